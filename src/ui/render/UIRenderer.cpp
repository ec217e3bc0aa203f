/*
 * Paints a tree of layers with a QPainter, into a window or into an image. paintLayer is the
 * recursive core: it picks the layer's state, combines its transform and opacity with those handed
 * down, then draws the layer's own picture, its sublayers and its border, in that order.
 * paintWindowLayer wraps it in a recorded pass, so that screenAreaOfChange can later tell which
 * part of the screen a changed layer covered and covers now. renderLayerImage paints outside such
 * a pass and leaves those records as they were.
 */
#include "private/UIRenderer.h"

#include "UIGraphicsContext.h"
#include "UILayer.h"
#include "ZEQImageQt.h"
#include "private/UIQt.h"
#include "private/UIRenderCache.h"
#include "private/UIRenderState.h"
#include "private/UIRendering.h"
#include "private/UITurnedPicture.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace ui::detail {

// Bounds of 100 by 50 and a 200 by 200 image give scales of 0.5 and 0.25. ResizeAspect takes the
// smaller, so the image is 50 by 50 at x 25; ResizeAspectFill takes the larger, 100 by 100 at y
// -25, overflowing the bounds.
QRectF contentsRect(const LayerState& s, const QSizeF& imageSize)
{
    QRectF b = toQRectF(s.bounds);
    double iw = imageSize.width();
    double ih = imageSize.height();
    switch (s.contentsGravity) {
    case ContentsGravity::Resize:
        return b;
    case ContentsGravity::ResizeAspect:
    case ContentsGravity::ResizeAspectFill: {
        if (iw <= 0 || ih <= 0)
            return b;
        double sx = b.width() / iw;
        double sy = b.height() / ih;
        double k = s.contentsGravity == ContentsGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        QSizeF size(iw * k, ih * k);
        return QRectF(b.center().x() - size.width() / 2, b.center().y() - size.height() / 2, size.width(), size.height());
    }
    default:
        break;
    }
    // Unscaled gravities start centred. The first switch below then settles the vertical edge and
    // the second the horizontal one, so a corner appears in both and a gravity named in neither
    // stays centred.
    double x = b.center().x() - iw / 2;
    double y = b.center().y() - ih / 2;
    switch (s.contentsGravity) {
    case ContentsGravity::Top:
    case ContentsGravity::TopLeft:
    case ContentsGravity::TopRight:
        y = b.top();
        break;
    case ContentsGravity::Bottom:
    case ContentsGravity::BottomLeft:
    case ContentsGravity::BottomRight:
        y = b.bottom() - ih;
        break;
    default:
        break;
    }
    switch (s.contentsGravity) {
    case ContentsGravity::Left:
    case ContentsGravity::TopLeft:
    case ContentsGravity::BottomLeft:
        x = b.left();
        break;
    case ContentsGravity::Right:
    case ContentsGravity::TopRight:
    case ContentsGravity::BottomRight:
        x = b.right() - iw;
        break;
    default:
        break;
    }
    return QRectF(x, y, iw, ih);
}

QPainterPath boundsShape(const LayerState& s)
{
    QPainterPath path;
    QRectF b = toQRectF(s.bounds);
    if (s.cornerRadius > 0)
        path.addRoundedRect(b, s.cornerRadius, s.cornerRadius);
    else
        path.addRect(b);
    return path;
}

// Maps the layer's coordinates to its superlayer's: the anchor point moves to the origin, the
// transform acts around it, and the result moves to the position. Bounds of 100 by 50 anchored at
// their middle with position (200, 100) put their corner at (150, 75). On false, out is left
// unwritten and the layer can't be drawn.
bool layerTransform(const LayerState& s, QTransform* out)
{
    double w = s.bounds.size.width;
    double h = s.bounds.size.height;
    QTransform pre = QTransform::fromTranslate(-s.bounds.origin.x - s.anchorPoint.x * w, -s.bounds.origin.y - s.anchorPoint.y * h);
    QTransform post = QTransform::fromTranslate(s.position.x, s.position.y);
    if (s.transform.isIdentity()) {
        *out = pre * post;
        return true;
    }
    auto m = s.transform.projective2D();
    QTransform projective(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    // A near-zero determinant means the layer is squashed to a line or a point, as when it is
    // turned edge-on.
    if (std::abs(projective.determinant()) < 1e-6)
        return false;
    if (projective.isAffine() == false) {
        double x0 = -s.anchorPoint.x * w, y0 = -s.anchorPoint.y * h;
        // This is the divisor of the perspective division, taken at each corner relative to the
        // anchor point. It varies linearly over the rectangle, so being positive at all four
        // corners makes it positive everywhere inside; at zero or below, the corner would map to
        // infinity or flip over.
        for (auto [x, y] : {std::pair{x0, y0}, {x0 + w, y0}, {x0, y0 + h}, {x0 + w, y0 + h}})
            if (x * m[2] + y * m[5] + m[8] <= 1e-6)
                return false;
    }
    *out = pre * projective * post;
    return true;
}

namespace {

// The layer's own picture beneath its sublayers: its shadow, its background and its contents
// (clipped to its shape when it masks to its bounds).
void paintLayerOwnPicture(QPainter& painter, Layer& layer, const LayerState& s, const QPainterPath& shape, LayerRenderCache& cache)
{
    // The shadow comes before the clip is set, since it falls outside the shape and would be cut
    // away.
    if (s.shadowOpacity > 0 && s.shadowColor.alpha > 0)
        paintShadow(painter, s, cache);

    if (s.backgroundColor && s.backgroundColor->alpha > 0) {
        if (s.cornerRadius > 0) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(shape, toQColor(*s.backgroundColor));
        } else {
            painter.fillRect(toQRectF(s.bounds), toQColor(*s.backgroundColor));
        }
    }

    bool clipContents = s.masksToBounds;
    if (clipContents) {
        painter.save();
        painter.setClipPath(shape, Qt::IntersectClip);
    }
    if (layer.hasLiveContents()) {
        GraphicsContext::Impl impl{&painter};
        GraphicsContext context(impl);
        layer.drawLiveContents(context, s);
    } else if (layer.drawsContent()) {
        paintDrawnContents(painter, layer, s, cache);
    } else if (!s.contents.isNull()) {
        const QRectF target = contentsRect(s, QSizeF(s.contents.width(), s.contents.height()));
        if (auto caps = s.contents.capInsets())
            drawStretchableCached(painter, s.contents, *caps, target, cache);
        else
            drawImageCached(painter, layer, ZEQImageQt::toQImage(s.contents), target, cache);
    }
    if (clipContents)
        painter.restore();
}

// The sublayers in the order of their z positions, those of one position in the order they were
// added.
void paintLayerSublayers(QPainter& painter, const Layer& layer, const LayerState& s, const QPainterPath& shape, const QTransform& transform,
                         double opacity)
{
    const auto& sublayers = layer.sublayers();
    if (sublayers.empty())
        return;
    // Each sublayer sets its own transform and opacity on the painter, so the state is saved here,
    // along with the clip, and brought back afterwards.
    painter.save();
    if (s.masksToBounds)
        painter.setClipPath(shape, Qt::IntersectClip);
    bool ordered = std::all_of(sublayers.begin(), sublayers.end(), [](const auto& l) { return l->zPosition() == 0; });
    if (ordered) {
        for (const auto& sublayer : sublayers)
            paintLayer(painter, *sublayer, transform, opacity);
    } else {
        std::vector<const Layer*> sorted;
        for (const auto& sublayer : sublayers)
            sorted.push_back(sublayer.get());
        // Stability keeps equal positions in the order added: A, B, C, D at 1, 0, 1, 0 are painted
        // B, D, A, C.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Layer* a, const Layer* b) { return a->zPosition() < b->zPosition(); });
        for (const Layer* sublayer : sorted)
            paintLayer(painter, *sublayer, transform, opacity);
    }
    painter.restore();
}

// The border, drawn above the sublayers.
void paintLayerBorder(QPainter& painter, const LayerState& s, const QTransform& transform, double opacity)
{
    painter.setTransform(transform);
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so insetting by half the width keeps it inside the bounds.
    // A width of 4 with a corner radius of 10 strokes a path inset by 2 with radius 8, whose outer
    // edge has radius 10 again.
    QRectF inner = toQRectF(s.bounds).adjusted(s.borderWidth / 2, s.borderWidth / 2, -s.borderWidth / 2, -s.borderWidth / 2);
    QPainterPath border;
    double radius = std::max(0.0, s.cornerRadius - s.borderWidth / 2);
    if (radius > 0)
        border.addRoundedRect(inner, radius, radius);
    else
        border.addRect(inner);
    painter.strokePath(border, QPen(toQColor(s.borderColor), s.borderWidth));
}

} // namespace

// As the root, a layer ignores its own position, transform, opacity and hidden flag, and the
// origin of its bounds lands on the parent's origin. Otherwise an undrawable layer returns early,
// which drops its whole subtree and leaves its painted record untouched.
void paintLayer(QPainter& painter, const Layer& constLayer, const QTransform& parent, double parentOpacity, bool asRoot)
{
    // Painting changes the layer's render cache, though callers see the layer as const.
    Layer& layer = const_cast<Layer&>(constLayer);
    LayerState presentation;
    const LayerState* state = &layer.model();
    if (layer.hasAnimations()) {
        presentation = layer.presentation();
        state = &presentation;
    }
    const LayerState& s = *state;
    if (!asRoot && (s.hidden || s.opacity <= 0.001))
        return;
    if (!asRoot && (s.bounds.size.width < 0 || s.bounds.size.height < 0))
        return;

    QTransform local;
    if (asRoot)
        local = QTransform::fromTranslate(-s.bounds.origin.x, -s.bounds.origin.y);
    else if (!layerTransform(s, &local))
        return;
    // QTransform applies the left factor first: layer to superlayer, then superlayer to device.
    // Opacities multiply down the tree, so 0.5 within 0.5 paints at 0.25.
    const QTransform transform = local * parent;
    const double opacity = parentOpacity * (asRoot ? 1.0 : s.opacity);
    LayerRenderCache& cache = RenderAccess::cache(layer);
    // Under perspective the subtree may be painted as one picture; if that call answers false, the
    // layer is painted the ordinary way below.
    if (!asRoot && !transform.isAffine() && paintTurnedSubtree(painter, layer, s, local, transform, parent, opacity, cache))
        return;

    countLayerPainted();
    painter.setTransform(transform);
    painter.setOpacity(opacity);
    const QPainterPath shape = boundsShape(s);
    paintLayerOwnPicture(painter, layer, s, shape, cache);
    paintLayerSublayers(painter, layer, s, shape, transform, opacity);
    if (s.borderWidth > 0 && s.borderColor.alpha > 0)
        paintLayerBorder(painter, s, transform, opacity);
    // Must follow the sublayers, whose extents from this pass are united into this one.
    recordPaintedArea(layer, s, local, transform, cache, nullptr);
}

void paintWindowLayer(QPainter& painter, const Layer& windowLayer)
{
    const QTransform device = painter.transform();
    g_screenPaint.active = true;
    // A new number for each pass tells records made now from those left by earlier ones.
    ++g_screenPaint.pass;
    g_screenPaint.deviceToScene = device.inverted();
    paintLayer(painter, windowLayer, device, 1.0);
    g_screenPaint.active = false;
    painter.setTransform(device);
}

// Gives one rectangle covering where the layer was last painted and where it stands now: a move
// from x 0–10 to 50–60 yields 0–60. An empty optional means no such rectangle can be given,
// because of perspective or a size that is not finite.
std::optional<Rect> screenAreaOfChange(const Layer& layer)
{
    // The transform from the layer to the screen as it stands now; the root is a window, placed
    // on the screen by its own position and transform.
    const LayerRenderCache& cache = RenderAccess::cache(layer);
    const Rect old = cache.paintedPass
                         ? Rect{cache.screenRect.x(), cache.screenRect.y(), cache.screenRect.width(), cache.screenRect.height()}
                         : Rect{};
    QTransform toScreen;
    for (const Layer* l = &layer; l; l = l->superlayer()) {
        QTransform t;
        bool shown = l->hasAnimations() ? layerTransform(l->presentation(), &t) : layerTransform(l->model(), &t);
        if (!shown)
            return old; // edge-on now: only where it was needs painting
        toScreen = toScreen * t;
    }
    const LayerState& s = layer.model();
    // A painted layer reuses its recorded extent, joined with its present bounds in case they
    // grew; one never painted has no record, so its extent is worked out from the subtree.
    QRectF area = cache.paintedPass ? (cache.localExtent | toQRectF(s.bounds)) : subtreeExtent(layer, s);
    if (!toScreen.isAffine())
        return std::nullopt;
    QRectF changed = toScreen.mapRect(area);
    if (cache.paintedPass)
        changed |= cache.screenRect;
    if (!std::isfinite(changed.width()) || !std::isfinite(changed.height()))
        return std::nullopt;
    return Rect{changed.x(), changed.y(), changed.width(), changed.height()};
}

ZEQImage renderLayerImage(const Layer& layer, bool opaque, double scale)
{
    const Rect bounds = layer.presentation().bounds;
    // Rounding up keeps a partly covered last column or row: 10.3 points at scale 2 make 21
    // pixels. Empty bounds give a null image.
    int width = static_cast<int>(std::ceil(bounds.size.width * scale));
    int height = static_cast<int>(std::ceil(bounds.size.height * scale));
    if (width <= 0 || height <= 0)
        return {};
    QImage canvas = makeCanvas(width, height, opaque);
    {
        // The inner block ends the painter before the canvas is turned into the result.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        paintLayer(painter, layer, QTransform::fromScale(scale, scale), 1.0, true);
    }
    return ZEQImageQt::fromQImage(canvas, scale);
}

} // namespace ui::detail
