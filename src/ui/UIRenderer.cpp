/*
 * Paints a layer and its sublayers with a QPainter. paintLayer takes the layer's model values, or
 * its presentation values during an animation, combines transform and opacity with the parent's,
 * and paints shadow, background, contents, sublayers and border in that order, so each covers the
 * ones before. Bitmaps that are costly to make stay in the layer's LayerRenderCache beside the
 * values they were made from, and are made again when those differ. renderLayerImage runs the same
 * path into a canvas of its own and uses the same caches.
 */
#include "private/UIRenderer.h"

#include "UIGraphicsContext.h"
#include "UILayer.h"
#include "ZEQImageQt.h"
#include "private/UIQt.h"
#include "private/UIRendering.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace detail {

// The renderer's memory of one layer between frames.
struct LayerRenderCache {
    // Drawn contents, at the device scale they were last drawn at.
    QImage backing;
    // Starts at the largest value and not at 0, so a layer whose version is 0 does not look
    // already drawn.
    std::uint64_t backingVersion = ~0ull;
    QSizeF backingSize;
    double backingScale = 0;
    // The scale asked for by the latest paint, even if the backing was not redrawn for it.
    double requestedScale = 0;
    // The contents image scaled to the device size it is shown at.
    qint64 contentsKey = 0;
    // Belongs together with contentsKey: the bitmap counts only while the key is that of the image
    // to be shown.
    QImage scaledContents;
    QSize requestedSize;
    // The blurred shadow.
    QImage shadow;
    QString shadowKey;
};

// Gives the renderer its way to the layer's m_renderCache, filled on the first paint. The cast
// relies on nothing but a LayerRenderCache being stored there.
struct RenderAccess {
    static LayerRenderCache& cache(const Layer& layer)
    {
        if (!layer.m_renderCache)
            layer.m_renderCache = std::make_shared<LayerRenderCache>();
        return *static_cast<LayerRenderCache*>(layer.m_renderCache.get());
    }
};

} // namespace detail

namespace {

using detail::LayerRenderCache;

// The device pixels per point of a transform (the geometric mean of its axes).
double deviceScale(const QTransform& t)
{
    // The root of the area factor: scales of 2 and 8 give 4, and a rotation changes nothing. A
    // collapsed transform gives 1 instead of 0, since callers size bitmaps with the result.
    double s = std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
    return s > 0 ? s : 1;
}

// Draws an image into a rectangle; when the transform only scales and moves, the image is drawn
// once scaled to its device size and then copied pixel for pixel, which is much cheaper than
// resampling every frame. A new size is only cached once it has been asked for twice in a row,
// so that a layer that keeps changing size is not rescaled for nothing.
void drawImageCached(QPainter& painter, const QImage& image, const QRectF& target, LayerRenderCache& cache)
{
    const QTransform t = painter.transform();
    // Qt orders transform types by complexity, so this admits no rotation, shear or perspective.
    // Mirrored images have a negative scale and take the general way below.
    if (t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0) {
        QRectF device = t.mapRect(target);
        QSize size(qRound(device.width()), qRound(device.height()));
        if (size.isEmpty())
            return;
        const QImage* blit = nullptr;
        if (image.size() == size) {
            blit = &image;
        } else if (cache.contentsKey == image.cacheKey() && cache.scaledContents.size() == size) {
            // The key identifies the pixel data, so a different image of the same size is not
            // mistaken for the scaled one.
            blit = &cache.scaledContents;
        } else if (cache.requestedSize == size) {
            // For a steady new size, the first call draws directly, the second makes this bitmap
            // and the third reuses it.
            cache.scaledContents = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            cache.contentsKey = image.cacheKey();
            blit = &cache.scaledContents;
        }
        // Recorded even when a bitmap was found, so that the next call compares with this one and
        // not with an older size.
        cache.requestedSize = size;
        if (blit) {
            painter.save();
            // The target is already in device pixels; keeping the transform would scale it a
            // second time.
            painter.setTransform(QTransform());
            // Explicit rectangles: the image's own pixel ratio must not resize it.
            painter.drawImage(QRect(QPoint(qRound(device.left()), qRound(device.top())), size), *blit, blit->rect());
            painter.restore();
            return;
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

// Places an image within the bounds. Gravities without scaling start centred, then the two later
// switches move y and x to an edge: a corner changes both, a side one of them, and the centre
// neither.
QRectF contentsRect(const LayerState& s, const QSizeF& imageSize)
{
    QRectF b = detail::toQRectF(s.bounds);
    double iw = imageSize.width();
    double ih = imageSize.height();
    switch (s.contentsGravity) {
    case ContentsGravity::Resize:
        return b;
    case ContentsGravity::ResizeAspect:
    case ContentsGravity::ResizeAspectFill: {
        // An empty image would lead to a division by zero below.
        if (iw <= 0 || ih <= 0)
            return b;
        double sx = b.width() / iw;
        double sy = b.height() / ih;
        // In bounds of 100 by 100, an image of 200 by 100 has the factors 0.5 and 1. ResizeAspect
        // takes 0.5 and shows 100 by 50; ResizeAspectFill takes 1 and reaches 50 past the left and
        // right edges, where only masksToBounds cuts it off.
        double k = s.contentsGravity == ContentsGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        QSizeF size(iw * k, ih * k);
        return QRectF(b.center().x() - size.width() / 2, b.center().y() - size.height() / 2, size.width(), size.height());
    }
    default:
        break;
    }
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

// Background, clip and the shadow of a background share this outline, so their corners agree.
QPainterPath boundsShape(const LayerState& s)
{
    QPainterPath path;
    QRectF b = detail::toQRectF(s.bounds);
    if (s.cornerRadius > 0)
        path.addRoundedRect(b, s.cornerRadius, s.cornerRadius);
    else
        path.addRect(b);
    return path;
}

// Three box blurs of the alpha channel approximate a Gaussian of the given radius.
void blurAlpha(QImage& alpha, int radius)
{
    if (radius <= 0)
        return;
    int w = alpha.width();
    int h = alpha.height();
    std::vector<int> line(static_cast<std::size_t>(std::max(w, h)));
    // The half width of the window: radius 8 gives 4, so 9 pixels are averaged. Radius 1 would
    // give 0 and no blur at all, hence the minimum.
    int box = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            uchar* row = alpha.scanLine(y);
            // The row is overwritten while the window still needs its old values, so they are read
            // from this copy.
            for (int x = 0; x < w; ++x)
                line[static_cast<std::size_t>(x)] = row[x];
            int sum = 0;
            // The sum for the first pixel. Positions outside the image count as transparent, so
            // the caller must leave a margin for the blur to spread into.
            for (int x = -box; x <= box; ++x)
                sum += x >= 0 && x < w ? line[static_cast<std::size_t>(x)] : 0;
            for (int x = 0; x < w; ++x) {
                row[x] = static_cast<uchar>(sum / (2 * box + 1));
                int out = x - box;
                int in = x + box + 1;
                // Slides the window by one pixel, so the cost does not grow with the radius. With
                // a half width of 4, going from pixel 10 to 11 adds pixel 15 and drops pixel 6.
                sum += (in < w ? line[static_cast<std::size_t>(in)] : 0) - (out >= 0 ? line[static_cast<std::size_t>(out)] : 0);
            }
        }
        // The columns work on the rows' result; the two one-way blurs together equal a square one.
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[static_cast<std::size_t>(y)] = alpha.scanLine(y)[x];
            int sum = 0;
            for (int y = -box; y <= box; ++y)
                sum += y >= 0 && y < h ? line[static_cast<std::size_t>(y)] : 0;
            for (int y = 0; y < h; ++y) {
                alpha.scanLine(y)[x] = static_cast<uchar>(sum / (2 * box + 1));
                int out = y - box;
                int in = y + box + 1;
                sum += (in < h ? line[static_cast<std::size_t>(in)] : 0) - (out >= 0 ? line[static_cast<std::size_t>(out)] : 0);
            }
        }
    }
}

// The layer's shadow: the shadow path, else the background's shape, else the contents' alpha,
// blurred and tinted. It is kept until one of its inputs changes.
void paintShadow(QPainter& painter, const LayerState& s, LayerRenderCache& cache)
{
    QPainterPath shape;
    bool fromContents = false;
    if (s.shadowPath)
        shape = detail::toQPainterPath(*s.shadowPath);
    else if (s.backgroundColor && s.backgroundColor->alpha > 0)
        shape = boundsShape(s);
    else if (!s.contents.isNull())
        fromContents = true;
    else
        return;

    double k = deviceScale(painter.transform());
    QRectF area = fromContents ? detail::toQRectF(s.bounds) : shape.boundingRect();
    // Room for the blur: a radius of 8 at scale 1 leaves 17, while the three passes spread 4
    // pixels apiece, 12 in all.
    double margin = s.shadowRadius * 2 + 1;
    QRectF padded = area.adjusted(-margin, -margin, margin, margin);
    // The shadow's offset is not part of the key because it is applied when the bitmap is drawn,
    // so moving the shadow needs no new blur.
    QString key = QString("%1|%2|%3|%4|%5|%6|%7")
                      .arg(padded.width())
                      .arg(padded.height())
                      .arg(k)
                      .arg(s.shadowRadius)
                      .arg(fromContents ? s.contents.impl() ? ZEQImageQt::toQImage(s.contents).cacheKey() : 0 : 0)
                      .arg(shape.elementCount())
                      .arg(detail::toQColor(s.shadowColor.withAlphaComponent(s.shadowColor.alpha * s.shadowOpacity)).rgba());
    if (key != cache.shadowKey) {
        QSize size(std::max(1, static_cast<int>(std::ceil(padded.width() * k))), std::max(1, static_cast<int>(std::ceil(padded.height() * k))));
        QImage alpha(size, QImage::Format_Alpha8);
        // A new QImage has undefined pixels, so it must be cleared before shapes are drawn into
        // it.
        alpha.fill(0);
        {
            // The painter has its own block so that it has finished before blurAlpha changes the
            // pixels.
            QPainter p(&alpha);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(k, k);
            // Brings the padded area's corner to pixel 0. With a corner at (-17, -17) and scale 2,
            // the layer's point (0, 0) lands on pixel (34, 34).
            p.translate(-padded.topLeft());
            if (fromContents)
                p.drawImage(contentsRect(s, QSizeF(s.contents.width(), s.contents.height())), ZEQImageQt::toQImage(s.contents));
            else
                p.fillPath(shape, Qt::black);
        }
        // The blur counts pixels: a radius of 4 points at scale 2 is 8.
        blurAlpha(alpha, static_cast<int>(std::round(s.shadowRadius * k)));
        QImage tinted(size, QImage::Format_ARGB32_Premultiplied);
        tinted.fill(detail::toQColor(s.shadowColor.withAlphaComponent(s.shadowColor.alpha * s.shadowOpacity)));
        {
            QPainter p(&tinted);
            // Keeps the tint in proportion to the blurred alpha, which turns the evenly filled
            // bitmap into the shadow.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, alpha);
        }
        cache.shadow = tinted;
        cache.shadowKey = key;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(padded.translated(s.shadowOffset.width, s.shadowOffset.height), cache.shadow);
    painter.restore();
}

// Drawn contents: redrawn when the layer asks for it or when it is shown at another scale for
// two frames in a row; in between, the bitmap is reused.
void paintDrawnContents(QPainter& painter, Layer& layer, const LayerState& s, LayerRenderCache& cache)
{
    QSizeF size(s.bounds.size.width, s.bounds.size.height);
    if (size.isEmpty())
        return;
    // Rounded up to quarter steps, so small changes of scale share a bitmap: 2.1 becomes 2.25. The
    // limits keep a strongly enlarged layer from asking for a huge bitmap.
    double k = std::clamp(std::ceil(deviceScale(painter.transform()) * 4) / 4, 0.25, 8.0);
    // New content or a new size is redrawn at once, whereas a changed scale alone can wait, since
    // the old bitmap can be stretched meanwhile.
    bool stale = cache.backing.isNull() || cache.backingVersion != layer.displayVersion() || cache.backingSize != size;
    bool rescale = cache.backingScale != k && cache.requestedScale == k;
    // Must follow the comparison above, which needs the scale of the previous paint.
    cache.requestedScale = k;
    if (stale || rescale) {
        QImage canvas = detail::makeCanvas(static_cast<int>(std::ceil(size.width() * k)), static_cast<int>(std::ceil(size.height() * k)));
        {
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(k, k);
            // The layer draws in the coordinates of its bounds, whose origin need not be zero, as
            // in a scrolled layer.
            p.translate(-s.bounds.origin.x, -s.bounds.origin.y);
            GraphicsContext::Impl impl{&p};
            GraphicsContext context(impl);
            layer.drawInContext(context);
        }
        cache.backing = canvas;
        cache.backingVersion = layer.displayVersion();
        cache.backingSize = size;
        cache.backingScale = k;
    }
    // The size comes from the bitmap, not the bounds: a width of 10.3 at scale 2 has 21 pixels and
    // is shown 10.5 wide, so the pixels are not squeezed.
    QRectF target(s.bounds.origin.x, s.bounds.origin.y, cache.backing.width() / cache.backingScale, cache.backing.height() / cache.backingScale);
    const QTransform t = painter.transform();
    // When the bitmap's scale is exactly the one on screen, it is copied at whole pixels and stays
    // sharp. A scale of 2.1 with a bitmap of 2.25 goes through smoothing below.
    if (t.type() <= QTransform::TxScale && std::abs(deviceScale(t) - cache.backingScale) < 1e-6) {
        QPointF origin = t.map(target.topLeft());
        painter.save();
        painter.setTransform(QTransform());
        painter.drawImage(QRect(QPoint(qRound(origin.x()), qRound(origin.y())), cache.backing.size()), cache.backing, cache.backing.rect());
        painter.restore();
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, cache.backing);
    painter.restore();
}

// The transform from the layer's bounds to its superlayer, or false when the layer stands
// edge-on (or partly behind the viewer) and must not be drawn.
bool layerTransform(const LayerState& s, QTransform* out)
{
    double w = s.bounds.size.width;
    double h = s.bounds.size.height;
    // Brings the anchor point to the origin so that the layer turns and scales about it; the
    // second step then carries it to the position. With a size of 100 by 40, anchor (0.5, 0.5) and
    // position (200, 100), the corner (0, 0) goes to (-50, -20) and then to (150, 80).
    QTransform pre = QTransform::fromTranslate(-s.bounds.origin.x - s.anchorPoint.x * w, -s.bounds.origin.y - s.anchorPoint.y * h);
    QTransform post = QTransform::fromTranslate(s.position.x, s.position.y);
    if (s.transform.isIdentity()) {
        *out = pre * post;
        return true;
    }
    auto m = s.transform.projective2D();
    QTransform projective(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    // Without an area the layer is a mere line on screen, and the transform has no inverse.
    if (std::abs(projective.determinant()) < 1e-6)
        return false;
    if (projective.isAffine() == false) {
        // The corners as they lie after the first step, relative to the anchor. The divisor tested
        // below is linear in x and y, so its smallest value is at a corner and testing the four
        // covers the whole layer.
        double x0 = -s.anchorPoint.x * w, y0 = -s.anchorPoint.y * h;
        for (auto [x, y] : {std::pair{x0, y0}, {x0 + w, y0}, {x0, y0 + h}, {x0 + w, y0 + h}})
            if (x * m[2] + y * m[5] + m[8] <= 1e-6)
                return false;
    }
    *out = pre * projective * post;
    return true;
}

} // namespace

namespace detail {

void paintLayer(QPainter& painter, const Layer& constLayer, const QTransform& parent, double parentOpacity, bool asRoot)
{
    // Drawing contents needs a layer that is not const, although painting leaves the model values
    // alone here.
    Layer& layer = const_cast<Layer&>(constLayer);
    LayerState presentation;
    // The model is used in place, without a copy. The animated values live in a local variable
    // that must last as long as this pointer is used.
    const LayerState* state = &layer.model();
    if (layer.hasAnimations()) {
        presentation = layer.presentation();
        state = &presentation;
    }
    const LayerState& s = *state;
    // Returning here leaves out the sublayers too. The root is exempt, so a snapshot of a hidden
    // or transparent layer still shows it.
    if (!asRoot && (s.hidden || s.opacity <= 0.001))
        return;
    // A size of zero goes on, because sublayers can show outside an empty layer that does not
    // mask.
    if (!asRoot && (s.bounds.size.width < 0 || s.bounds.size.height < 0))
        return;

    QTransform local;
    // The root's position and transform are ignored; its bounds simply start at the corner of the
    // canvas.
    if (asRoot)
        local = QTransform::fromTranslate(-s.bounds.origin.x, -s.bounds.origin.y);
    else if (!layerTransform(s, &local))
        return;
    const QTransform transform = local * parent;
    // The painter's opacity is set outright, so the product is carried down: 0.5 inside 0.5 gives
    // 0.25. It applies to each layer by itself, so overlapping sublayers show through one another.
    const double opacity = parentOpacity * (asRoot ? 1.0 : s.opacity);
    LayerRenderCache& cache = RenderAccess::cache(layer);

    painter.setTransform(transform);
    painter.setOpacity(opacity);
    QPainterPath shape = boundsShape(s);

    // Comes before any clip of this layer, since the shadow lies mostly outside the bounds.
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
    if (layer.drawsContent())
        paintDrawnContents(painter, layer, s, cache);
    else if (!s.contents.isNull())
        drawImageCached(painter, ZEQImageQt::toQImage(s.contents), contentsRect(s, QSizeF(s.contents.width(), s.contents.height())), cache);
    if (clipContents)
        painter.restore();

    const auto& sublayers = layer.sublayers();
    if (!sublayers.empty()) {
        // Sublayers change the painter's transform and opacity. The clip is set after this save
        // and before the first of them, while the transform is still this layer's own.
        painter.save();
        if (s.masksToBounds)
            painter.setClipPath(shape, Qt::IntersectClip);
        // With no zPosition in use, the sublayers are painted in their own order without building
        // a sorted list.
        bool ordered = std::all_of(sublayers.begin(), sublayers.end(), [](const auto& l) { return l->zPosition() == 0; });
        if (ordered) {
            for (const auto& sublayer : sublayers)
                paintLayer(painter, *sublayer, transform, opacity);
        } else {
            std::vector<const Layer*> sorted;
            for (const auto& sublayer : sublayers)
                sorted.push_back(sublayer.get());
            // A stable sort keeps sublayers of equal zPosition in their original order, so they do
            // not change places between frames.
            std::stable_sort(sorted.begin(), sorted.end(), [](const Layer* a, const Layer* b) { return a->zPosition() < b->zPosition(); });
            for (const Layer* sublayer : sorted)
                paintLayer(painter, *sublayer, transform, opacity);
        }
        painter.restore();
    }

    if (s.borderWidth > 0 && s.borderColor.alpha > 0) {
        painter.setTransform(transform);
        painter.setOpacity(opacity);
        painter.setRenderHint(QPainter::Antialiasing);
        // The stroke is centred on its path, so half the width is taken off each side: a border of
        // 4 runs 2 inside the edge and covers 0 to 4.
        QRectF inner = toQRectF(s.bounds).adjusted(s.borderWidth / 2, s.borderWidth / 2, -s.borderWidth / 2, -s.borderWidth / 2);
        QPainterPath border;
        // Reduced by the same half width so that the outer edge keeps the layer's radius: 10 with
        // a border of 4 gives 8.
        double radius = std::max(0.0, s.cornerRadius - s.borderWidth / 2);
        if (radius > 0)
            border.addRoundedRect(inner, radius, radius);
        else
            border.addRect(inner);
        painter.strokePath(border, QPen(toQColor(s.borderColor), s.borderWidth));
    }
}

ZEQImage renderLayerImage(const Layer& layer, bool opaque, double scale)
{
    const Rect bounds = layer.presentation().bounds;
    // Rounded up so that a partly covered last pixel is kept: 10.3 points at scale 2 give 21
    // pixels. An empty layer gives the null image.
    int width = static_cast<int>(std::ceil(bounds.size.width * scale));
    int height = static_cast<int>(std::ceil(bounds.size.height * scale));
    if (width <= 0 || height <= 0)
        return {};
    QImage canvas = makeCanvas(width, height, opaque);
    {
        // The painter must be finished before the canvas is turned into an image, hence the block.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        // The scale stands in for a parent's transform, so sublayers and cached bitmaps follow it
        // as they would on screen.
        paintLayer(painter, layer, QTransform::fromScale(scale, scale), 1.0, true);
    }
    return ZEQImageQt::fromQImage(canvas, scale);
}

} // namespace detail
} // namespace ui
