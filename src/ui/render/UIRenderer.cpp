#include "private/UIRenderer.h"

#include "UIGraphicsContext.h"
#include "UILayer.h"
#include "UIScreen.h"
#include "ZEQImageBlur.h"
#include "ZEQImageQt.h"
#include "private/UIInternal.h"
#include "private/UIQt.h"
#include "private/UIRenderPreparation.h"
#include "private/UIRendering.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace ui {

namespace detail {

// The renderer's memory of one layer between frames.
struct LayerRenderCache {
    // A turned picture's pixels serve the next picture of the same size: a new screen turning in
    // would otherwise take megabytes of fresh memory in the middle of its animation. The rest is
    // given back off the main thread: a screen torn down at the end of an animation lets go of
    // all its pictures at once.
    ~LayerRenderCache()
    {
        keepReadyPixels(std::move(raster));
        releasePixels(std::move(backing));
        releasePixels(std::move(scaledContents));
        releasePixels(std::move(preparedContents));
        releasePixels(std::move(shadow));
    }

    // Drawn contents, at the device scale they were last drawn at.
    QImage backing;
    std::uint64_t backingVersion = ~0ull;
    QSizeF backingSize;
    double backingScale = 0;
    double requestedScale = 0;
    // The contents image scaled to the device size it is shown at.
    qint64 contentsKey = 0;
    QImage scaledContents;
    QSize requestedSize;
    qint64 requestedKey = 0;
    // The scaled contents being made on the background queue.
    qint64 scalingKey = 0;
    QSize scalingSize;
    // The contents scaled beforehand to the size they will be shown at once the layer has stopped
    // moving, taken as the scaled contents when first drawn at that size.
    QImage preparedContents;
    qint64 preparedKey = 0;
    // The image and size being prepared on the background queue.
    qint64 preparingKey = 0;
    QSize preparingSize;
    // The blurred shadow.
    QImage shadow;
    QString shadowKey;
    // The picture of the subtree while it is turned in perspective, covering `rasterArea` (the
    // layer's coordinates) at `rasterScale`.
    QImage raster;
    std::uint64_t rasterKey = 0;
    bool rasterReusable = false;
    double rasterScale = 0;
    QRectF rasterArea;
    QTransform lastTransform;
    bool settlePending = false;
    // Where the layer and its sublayers were last painted on the screen: their area in the
    // layer's coordinates, the transform to the superlayer, and the area in the scene (points of
    // the screen). Empty until painted.
    QRectF localExtent;
    QTransform toParent;
    QRectF screenRect;
    std::uint64_t paintedPass = 0;
};

struct RenderAccess {
    static LayerRenderCache& cache(const Layer& layer)
    {
        if (!layer.m_renderCache)
            layer.m_renderCache = std::make_shared<LayerRenderCache>();
        return *static_cast<LayerRenderCache*>(layer.m_renderCache.get());
    }
};

// Where the contents image of the given size goes in the layer's bounds, by its gravity.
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

} // namespace detail

namespace {

using detail::contentsRect;

using detail::LayerRenderCache;

// The device pixels per point of a transform (the geometric mean of its axes).
double deviceScale(const QTransform& t)
{
    double s = std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
    return s > 0 ? s : 1;
}

// The scale a drawing is made at for a device scale: in quarter steps, so that small changes of a
// transform keep the drawing.
double drawingScale(double deviceScale)
{
    return std::clamp(std::ceil(deviceScale * 4) / 4, 0.25, 8.0);
}

// Scales the layer's contents for its cache on the background queue; the result is kept if the
// layer still shows the same image at the same size when it arrives.
void scaleContentsInBackground(const Layer& layer, const QImage& image, const QSize& size, LayerRenderCache& cache)
{
    cache.scalingKey = image.cacheKey();
    cache.scalingSize = size;
    detail::scaleInBackground(image, size, [weakLayer = layer.weak_from_this(), key = image.cacheKey(), size](QImage scaled) {
        auto layer = weakLayer.lock();
        if (!layer)
            return;
        LayerRenderCache& cache = detail::RenderAccess::cache(*layer);
        if (cache.scalingKey != key || cache.scalingSize != size)
            return;
        cache.scalingKey = 0;
        cache.scalingSize = QSize();
        if (cache.requestedKey != key || cache.requestedSize != size)
            return;
        cache.scaledContents = std::move(scaled);
        cache.contentsKey = key;
        detail::layerNeedsRedraw(*layer);
    });
}

// Draws an image into a rectangle; when the transform only scales and moves, the image is drawn
// once scaled to its device size and then copied pixel for pixel, which is much cheaper than
// resampling every frame. An image is only scaled into the cache once the same image has been
// asked for at the same size twice in a row: a layer that keeps changing size, or contents that
// change every frame, are drawn directly instead of being rescaled for nothing. A large image is
// scaled on the background queue and drawn directly until its scaled copy is there.
void drawImageCached(QPainter& painter, const Layer& layer, const QImage& image, const QRectF& target, LayerRenderCache& cache)
{
    const QTransform t = painter.transform();
    if (t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0) {
        QRectF device = t.mapRect(target);
        QSize size(qRound(device.width()), qRound(device.height()));
        if (size.isEmpty())
            return;
        const QImage* blit = nullptr;
        if (image.size() == size) {
            blit = &image;
        } else if (cache.contentsKey == image.cacheKey() && cache.scaledContents.size() == size) {
            blit = &cache.scaledContents;
        } else if (cache.preparedKey == image.cacheKey() && cache.preparedContents.size() == size) {
            detail::releasePixels(std::exchange(cache.scaledContents, std::exchange(cache.preparedContents, QImage())));
            cache.contentsKey = std::exchange(cache.preparedKey, 0);
            blit = &cache.scaledContents;
        } else if (cache.requestedSize == size && cache.requestedKey == image.cacheKey()) {
            // A layer that no shared pointer holds could not be found again once its copy is done.
            if (!detail::scalesInBackground(image, size) || layer.weak_from_this().expired()) {
                cache.scaledContents = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                cache.contentsKey = image.cacheKey();
                blit = &cache.scaledContents;
            } else if (cache.scalingKey != image.cacheKey() || cache.scalingSize != size) {
                scaleContentsInBackground(layer, image, size, cache);
            }
        }
        cache.requestedSize = size;
        cache.requestedKey = image.cacheKey();
        if (blit) {
            painter.save();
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

// Draws a stretchable image into a rectangle. When the transform only scales and moves, the
// stretched picture is made once at its device size and then copied pixel for pixel.
void drawStretchableCached(QPainter& painter, const ZEQImage& image, ZEQEdgeInsets caps, const QRectF& target, LayerRenderCache& cache)
{
    const QTransform t = painter.transform();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0) {
        const QRectF device = t.mapRect(target);
        const QSize size(qRound(device.width()), qRound(device.height()));
        if (size.isEmpty()) {
            painter.restore();
            return;
        }
        // The key of a stretched picture: the pixels, the caps and the size.
        const qint64 key = ZEQImageQt::toQImage(image).cacheKey() ^ (qHash(QString("%1|%2|%3|%4").arg(caps.top).arg(caps.left).arg(caps.bottom).arg(caps.right)) << 1);
        if (cache.contentsKey != key || cache.scaledContents.size() != size) {
            QImage stretched = detail::makeCanvas(size.width(), size.height());
            QPainter p(&stretched);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.scale(size.width() / target.width(), size.height() / target.height());
            ZEQImageQt::drawStretchable(p, image, caps, QRectF(QPointF(0, 0), target.size()));
            p.end();
            cache.scaledContents = stretched;
            cache.contentsKey = key;
        }
        painter.setTransform(QTransform());
        painter.drawImage(QPoint(qRound(device.left()), qRound(device.top())), cache.scaledContents);
    } else {
        ZEQImageQt::drawStretchable(painter, image, caps, target);
    }
    painter.restore();
}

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
    double margin = s.shadowRadius * 2 + 1;
    QRectF padded = area.adjusted(-margin, -margin, margin, margin);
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
        QImage silhouette(size, QImage::Format_ARGB32_Premultiplied);
        silhouette.fill(Qt::transparent);
        {
            QPainter p(&silhouette);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(k, k);
            p.translate(-padded.topLeft());
            if (fromContents)
                p.drawImage(contentsRect(s, QSizeF(s.contents.width(), s.contents.height())), ZEQImageQt::toQImage(s.contents));
            else
                p.fillPath(shape, Qt::black);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(padded, detail::toQColor(s.shadowColor.withAlphaComponent(s.shadowColor.alpha * s.shadowOpacity)));
        }
        // The shadow radius spans about two standard deviations of the blur.
        cache.shadow = ZEQImageQt::toQImage(ZEQImageBlur::applyBlur(ZEQImageQt::fromQImage(silhouette, k), s.shadowRadius / 2));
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
    double k = drawingScale(deviceScale(painter.transform()));
    bool stale = cache.backing.isNull() || cache.backingVersion != layer.displayVersion() || cache.backingSize != size;
    bool rescale = cache.backingScale != k && cache.requestedScale == k;
    cache.requestedScale = k;
    if (stale || rescale) {
        QImage canvas = detail::makeCanvas(static_cast<int>(std::ceil(size.width() * k)), static_cast<int>(std::ceil(size.height() * k)));
        {
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(k, k);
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
    QRectF target(s.bounds.origin.x, s.bounds.origin.y, cache.backing.width() / cache.backingScale, cache.backing.height() / cache.backingScale);
    const QTransform t = painter.transform();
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
    QTransform pre = QTransform::fromTranslate(-s.bounds.origin.x - s.anchorPoint.x * w, -s.bounds.origin.y - s.anchorPoint.y * h);
    QTransform post = QTransform::fromTranslate(s.position.x, s.position.y);
    if (s.transform.isIdentity()) {
        *out = pre * post;
        return true;
    }
    auto m = s.transform.projective2D();
    QTransform projective(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    if (std::abs(projective.determinant()) < 1e-6)
        return false;
    if (projective.isAffine() == false) {
        double x0 = -s.anchorPoint.x * w, y0 = -s.anchorPoint.y * h;
        for (auto [x, y] : {std::pair{x0, y0}, {x0 + w, y0}, {x0, y0 + h}, {x0 + w, y0 + h}})
            if (x * m[2] + y * m[5] + m[8] <= 1e-6)
                return false;
    }
    *out = pre * projective * post;
    return true;
}

// While a window is painted on the screen, each layer records where it was painted.
struct ScreenPaint {
    bool active = false;
    std::uint64_t pass = 0;
    QTransform deviceToScene;
};
ScreenPaint g_screenPaint;

// Records the area the layer (and its sublayers painted in this pass) covered on the screen.
void recordPaintedArea(const Layer& layer, const LayerState& s, const QTransform& local, const QTransform& transform, LayerRenderCache& cache,
                       const QRectF* area)
{
    if (!g_screenPaint.active)
        return;
    QRectF extent;
    if (area) {
        extent = *area;
    } else {
        extent = detail::toQRectF(s.bounds);
        if (s.shadowOpacity > 0 && s.shadowColor.alpha > 0) {
            double margin = s.shadowRadius * 2 + 1;
            extent |= extent.adjusted(-margin, -margin, margin, margin).translated(s.shadowOffset.width, s.shadowOffset.height);
        }
        if (!s.masksToBounds) {
            for (const auto& sublayer : layer.sublayers()) {
                const LayerRenderCache& sub = detail::RenderAccess::cache(*sublayer);
                if (sub.paintedPass == g_screenPaint.pass)
                    extent |= sub.toParent.mapRect(sub.localExtent);
            }
        }
    }
    cache.localExtent = extent;
    cache.toParent = local;
    cache.screenRect = (transform * g_screenPaint.deviceToScene).mapRect(extent);
    cache.paintedPass = g_screenPaint.pass;
}

detail::TurnedLayerDrawing g_turnedLayerDrawing = detail::TurnedLayerDrawing::PictureWhileMoving;

// A key that changes whenever anything the picture of the subtree shows changes: what each layer
// draws, and where the sublayers are. The root's own placement is left out (it is what moves).
// False when the picture cannot be kept from one frame to the next (a sublayer moves by itself or
// shows video).
bool subtreeKey(const Layer& layer, bool isRoot, std::uint64_t& key)
{
    if (layer.hasLiveContents() || (!isRoot && layer.hasAnimations()))
        return false;
    auto mix = [&key](std::uint64_t value) { key = (key ^ value) * 0x100000001b3ull; };
    mix(reinterpret_cast<std::uintptr_t>(&layer));
    mix(layer.contentVersion());
    mix(layer.displayVersion());
    if (!isRoot)
        mix(layer.placementVersion());
    for (const auto& sublayer : layer.sublayers())
        if (!subtreeKey(*sublayer, false, key))
            return false;
    return true;
}

// The area that the layer and its visible sublayers draw on, in the layer's coordinates.
QRectF subtreeExtent(const Layer& layer, const LayerState& s)
{
    QRectF area = detail::toQRectF(s.bounds);
    if (s.shadowOpacity > 0 && s.shadowColor.alpha > 0) {
        double margin = s.shadowRadius * 2 + 1;
        area |= area.adjusted(-margin, -margin, margin, margin).translated(s.shadowOffset.width, s.shadowOffset.height);
    }
    if (s.masksToBounds)
        return area;
    for (const auto& sublayer : layer.sublayers()) {
        // A sublayer on its way is pictured where it is shown now.
        LayerState shown;
        const LayerState* sub = &sublayer->model();
        if (sublayer->hasAnimations()) {
            shown = sublayer->presentation();
            sub = &shown;
        }
        QTransform t;
        if (sub->hidden || sub->opacity <= 0.001 || !layerTransform(*sub, &t))
            continue;
        area |= t.mapRect(subtreeExtent(*sublayer, *sub));
    }
    return area;
}

// Asks for one more frame a little after the subtree stopped moving, so that its resting frame is
// drawn exactly.
void scheduleSettle(const Layer& layer, LayerRenderCache& cache)
{
    if (cache.settlePending || !QCoreApplication::instance())
        return;
    cache.settlePending = true;
    std::weak_ptr<const Layer> weakLayer = layer.weak_from_this();
    QTimer::singleShot(120, QCoreApplication::instance(), [weakLayer] {
        if (auto strong = weakLayer.lock()) {
            detail::RenderAccess::cache(*strong).settlePending = false;
            detail::layerNeedsRedraw(*strong);
        }
    });
}

// A size in pixels rounded up, so that a picture whose size changes a little from frame to frame
// keeps its pixels.
int roundedUp(int pixels)
{
    return (pixels + 63) / 64 * 64;
}

// The pixels of the picture of a turned subtree covering the area at scale k, rounded up so that
// the picture keeps its pixels while the area changes a little; none for an empty area or one too
// large to picture.
std::optional<QSize> turnedPictureSize(const QRectF& area, double k)
{
    const double width = std::ceil(area.width() * k), height = std::ceil(area.height() * k);
    if (area.isEmpty() || width * height > 16e6)
        return std::nullopt;
    return QSize(roundedUp(static_cast<int>(width)), roundedUp(static_cast<int>(height)));
}

// Fresh pixels of a few megabytes cost more than turning them: one set of pixels, as large as the
// whole target, serves every turned picture of the thread, frame after frame.
thread_local QImage t_warpedPixels;
// The size of the turning pixels asked of the background queue, so that they are asked for once.
thread_local QSize t_warpedPixelsPrepared;

// Draws a picture through a projective transform that keeps vertical lines vertical (a turn about
// the vertical axis, seen in perspective, then moved and scaled), sampling the nearest pixel: each
// column of the device takes one column of the picture, scaled along it. Much cheaper than the
// general projective drawing. False when the transform is not of that kind.
bool drawTurnedAboutVerticalAxis(QPainter& painter, const QImage& picture, const QTransform& m)
{
    if (std::abs(m.m21()) > 1e-9 || std::abs(m.m23()) > 1e-12 || std::abs(m.m22()) < 1e-9)
        return false;
    const int width = picture.width(), height = picture.height();
    for (double u : {0.0, static_cast<double>(width)})
        if (m.m13() * u + m.m33() <= 1e-6)
            return false;  // partly behind the viewer
    QRectF device = m.mapRect(QRectF(0, 0, width, height));
    if (painter.hasClipping())
        device &= painter.transform().mapRect(painter.clipBoundingRect());
    if (QPaintDevice* target = painter.device())
        device &= QRectF(0, 0, target->width(), target->height());
    const QRect pixels = device.toAlignedRect();
    if (pixels.isEmpty())
        return true;
    // Per device column: the picture's column and the straight line from device rows to picture rows.
    std::vector<int> column(static_cast<std::size_t>(pixels.width()), -1);
    std::vector<double> rowScale(static_cast<std::size_t>(pixels.width()));
    std::vector<double> rowOffset(static_cast<std::size_t>(pixels.width()));
    for (int i = 0; i < pixels.width(); ++i) {
        const double x = pixels.left() + i + 0.5;
        const double denominator = x * m.m13() - m.m11();
        if (std::abs(denominator) < 1e-12)
            continue;
        const double u = (m.m31() - x * m.m33()) / denominator;
        const double w = m.m13() * u + m.m33();
        if (u < 0 || u >= width || w <= 0)
            continue;
        column[static_cast<std::size_t>(i)] = static_cast<int>(u);
        rowScale[static_cast<std::size_t>(i)] = w / m.m22();
        rowOffset[static_cast<std::size_t>(i)] = -(m.m12() * u + m.m32()) / m.m22();
    }
    QImage& warped = t_warpedPixels;
    if (warped.width() < pixels.width() || warped.height() < pixels.height() || !warped.isDetached()) {
        QSize size = pixels.size();
        if (const QPaintDevice* device = painter.device())
            size = size.expandedTo(QSize(device->width(), device->height()));
        size = QSize(roundedUp(size.width()), roundedUp(size.height()));
        warped = detail::takeReadyPixels(size);
        if (warped.isNull())
            warped = detail::allocatePixels(size.width(), size.height());
    }
    const uchar* source = picture.constBits();
    const qsizetype sourceStride = picture.bytesPerLine();
    uchar* target = warped.bits();
    const qsizetype targetStride = warped.bytesPerLine();
    for (int j = 0; j < pixels.height(); ++j) {
        const double y = pixels.top() + j + 0.5;
        auto* out = reinterpret_cast<std::uint32_t*>(target + j * targetStride);
        for (int i = 0; i < pixels.width(); ++i) {
            const int u = column[static_cast<std::size_t>(i)];
            const double v = rowScale[static_cast<std::size_t>(i)] * y + rowOffset[static_cast<std::size_t>(i)];
            out[i] = u >= 0 && v >= 0 && v < height ? reinterpret_cast<const std::uint32_t*>(source + static_cast<qsizetype>(v) * sourceStride)[u] : 0;
        }
    }
    painter.save();
    painter.setTransform(QTransform());
    painter.drawImage(pixels.topLeft(), warped, QRect(QPoint(0, 0), pixels.size()));
    painter.restore();
    return true;
}

// Draws a subtree turned in perspective from its picture; false when it is to be drawn exactly.
bool paintTurnedSubtree(QPainter& painter, Layer& layer, const LayerState& s, const QTransform& local, const QTransform& transform,
                        const QTransform& parent, double opacity, LayerRenderCache& cache)
{
    if (g_turnedLayerDrawing == detail::TurnedLayerDrawing::AlwaysExact)
        return false;
    const bool moving = layer.hasAnimations() || cache.lastTransform != transform;
    cache.lastTransform = transform;
    if (g_turnedLayerDrawing == detail::TurnedLayerDrawing::PictureWhileMoving && !moving)
        return false;
    // While it moves the subtree is drawn upright into a picture and the picture is turned: drawing
    // each of its layers through the perspective costs several times as much. The picture is kept
    // for the next frame when nothing in it can change by itself; otherwise it is drawn anew.
    std::uint64_t key = 0xcbf29ce484222325ull;
    const bool reusable = (!layer.hasAnimations() || layer.animatesOnlyPlacement()) && subtreeKey(layer, true, key);
    const double k = drawingScale(deviceScale(parent));
    if (cache.raster.isNull() || !reusable || !cache.rasterReusable || cache.rasterKey != key || cache.rasterScale != k) {
        QRectF area = subtreeExtent(layer, s);
        const std::optional<QSize> pictureSize = turnedPictureSize(area, k);
        if (!pictureSize)
            return false;
        // The last picture's pixels are reused when its size still fits: its size is rounded up,
        // and the area grows with it.
        const QSize size = *pictureSize;
        area.setSize(QSizeF(size.width() / k, size.height() / k));
        QImage canvas = std::move(cache.raster);
        if (canvas.size() != size || !canvas.isDetached()) {
            QImage ready = detail::takeReadyPixels(size);
            detail::keepReadyPixels(std::move(canvas));
            canvas = std::move(ready);
        }
        if (canvas.isNull())
            canvas = detail::makeCanvas(size.width(), size.height(), false, true);
        else
            canvas.fill(Qt::transparent);
        {
            // The picture is no screen: nothing painted into it is recorded as painted there.
            const bool recording = std::exchange(g_screenPaint.active, false);
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing);
            // As a root the layer is drawn with its bounds' origin at (0, 0).
            QTransform place = QTransform::fromTranslate(s.bounds.origin.x - area.left(), s.bounds.origin.y - area.top()) * QTransform::fromScale(k, k);
            detail::paintLayer(p, layer, place, 1.0, true);
            p.end();
            g_screenPaint.active = recording;
        }
        cache.raster = canvas;
        cache.rasterKey = key;
        cache.rasterReusable = reusable;
        cache.rasterScale = k;
        cache.rasterArea = area;
    }
    painter.setTransform(transform);
    painter.setOpacity(opacity);
    // Moving, the picture is sampled at the nearest pixel: smoothing through a projective
    // transform costs several times as much, and the eye does not see it in flight.
    const QTransform pictureToDevice = QTransform::fromScale(1 / cache.rasterScale, 1 / cache.rasterScale) *
                                       QTransform::fromTranslate(cache.rasterArea.left(), cache.rasterArea.top()) * transform;
    if (!moving || !drawTurnedAboutVerticalAxis(painter, cache.raster, pictureToDevice)) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !moving);
        painter.drawImage(cache.rasterArea, cache.raster);
        painter.restore();
    }
    if (moving && g_turnedLayerDrawing == detail::TurnedLayerDrawing::PictureWhileMoving)
        scheduleSettle(layer, cache);
    recordPaintedArea(layer, s, local, transform, cache, &cache.rasterArea);
    return true;
}

} // namespace

namespace detail {

void paintLayer(QPainter& painter, const Layer& constLayer, const QTransform& parent, double parentOpacity, bool asRoot)
{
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
    const QTransform transform = local * parent;
    const double opacity = parentOpacity * (asRoot ? 1.0 : s.opacity);
    LayerRenderCache& cache = RenderAccess::cache(layer);
    if (!asRoot && !transform.isAffine() && paintTurnedSubtree(painter, layer, s, local, transform, parent, opacity, cache))
        return;

    painter.setTransform(transform);
    painter.setOpacity(opacity);
    QPainterPath shape = boundsShape(s);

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

    const auto& sublayers = layer.sublayers();
    if (!sublayers.empty()) {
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
        QRectF inner = toQRectF(s.bounds).adjusted(s.borderWidth / 2, s.borderWidth / 2, -s.borderWidth / 2, -s.borderWidth / 2);
        QPainterPath border;
        double radius = std::max(0.0, s.cornerRadius - s.borderWidth / 2);
        if (radius > 0)
            border.addRoundedRect(inner, radius, radius);
        else
            border.addRect(inner);
        painter.strokePath(border, QPen(toQColor(s.borderColor), s.borderWidth));
    }
    recordPaintedArea(layer, s, local, transform, cache, nullptr);
}

void paintWindowLayer(QPainter& painter, const Layer& windowLayer)
{
    const QTransform device = painter.transform();
    g_screenPaint.active = true;
    ++g_screenPaint.pass;
    g_screenPaint.deviceToScene = device.inverted();
    paintLayer(painter, windowLayer, device, 1.0);
    g_screenPaint.active = false;
    painter.setTransform(device);
}

std::optional<Rect> screenAreaOfChange(const Layer& layer)
{
    // The transform from the layer to the screen as it stands now; the root is a window, placed
    // on the screen by its own position and transform.
    const LayerRenderCache& cache = RenderAccess::cache(layer);
    const Rect old = cache.paintedPass ? Rect{cache.screenRect.x(), cache.screenRect.y(), cache.screenRect.width(), cache.screenRect.height()} : Rect{};
    QTransform toScreen;
    for (const Layer* l = &layer; l; l = l->superlayer()) {
        QTransform t;
        bool shown = l->hasAnimations() ? layerTransform(l->presentation(), &t) : layerTransform(l->model(), &t);
        if (!shown)
            return old;  // edge-on now: only where it was needs painting
        toScreen = toScreen * t;
    }
    const LayerState& s = layer.model();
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

namespace {

// Scales the large images of the subtree on the background queue to the size each is shown at
// where its layer is going, for drawingScale k: the first frame that shows one there, turned in a
// picture or upright, copies it instead of resampling a photograph.
void prepareContents(const Layer& layer, double k)
{
    const LayerState& s = layer.model();
    if (s.hidden)
        return;
    if (!s.contents.isNull() && !s.contents.capInsets() && !layer.drawsContent() && !layer.hasLiveContents()) {
        const QImage image = ZEQImageQt::toQImage(s.contents);
        const QRectF target = contentsRect(s, QSizeF(s.contents.width(), s.contents.height()));
        const QSize size(qRound(target.width() * k), qRound(target.height() * k));
        LayerRenderCache& cache = RenderAccess::cache(layer);
        const qint64 key = image.cacheKey();
        const bool ready = (cache.contentsKey == key && cache.scaledContents.size() == size) ||
                           (cache.preparedKey == key && cache.preparedContents.size() == size) ||
                           (cache.preparingKey == key && cache.preparingSize == size);
        if (!size.isEmpty() && image.size() != size && !ready && detail::scalesInBackground(image, size)) {
            cache.preparingKey = key;
            cache.preparingSize = size;
            detail::scaleInBackground(image, size, [weakLayer = layer.weak_from_this(), key, size](QImage scaled) {
                auto layer = weakLayer.lock();
                if (!layer)
                    return;
                LayerRenderCache& cache = RenderAccess::cache(*layer);
                if (cache.preparingKey == key && cache.preparingSize == size) {
                    cache.preparingKey = 0;
                    cache.preparingSize = QSize();
                }
                if (ZEQImageQt::toQImage(layer->model().contents).cacheKey() != key)
                    return;
                detail::releasePixels(std::exchange(cache.preparedContents, std::move(scaled)));
                cache.preparedKey = key;
            });
        }
    }
    for (const auto& sublayer : layer.sublayers())
        prepareContents(*sublayer, k);
}

} // namespace

void prepareTurnedDrawing(const Layer& layer, double scale)
{
    prepareContents(layer, drawingScale(scale));
    std::vector<QSize> sizes;
    // The picture paintTurnedSubtree will make of the subtree where it stands now, unless its
    // pixels are already there.
    if (auto size = turnedPictureSize(subtreeExtent(layer, layer.model()), drawingScale(scale)))
        if (RenderAccess::cache(layer).raster.size() != *size && !hasReadyPixels(*size))
            sizes.push_back(*size);
    // The pixels it is turned in, as large as the screen.
    const Rect screen = Screen::main().bounds();
    const QSize device(roundedUp(static_cast<int>(std::ceil(screen.width() * scale))), roundedUp(static_cast<int>(std::ceil(screen.height() * scale))));
    const bool warpedFits = t_warpedPixels.width() >= device.width() && t_warpedPixels.height() >= device.height();
    if (!warpedFits && t_warpedPixelsPrepared != device) {
        sizes.push_back(device);
        t_warpedPixelsPrepared = device;
    }
    preparePixels(sizes);
}

void setTurnedLayerDrawing(TurnedLayerDrawing drawing)
{
    g_turnedLayerDrawing = drawing;
}

TurnedLayerDrawing turnedLayerDrawing()
{
    return g_turnedLayerDrawing;
}

ZEQImage renderLayerImage(const Layer& layer, bool opaque, double scale)
{
    const Rect bounds = layer.presentation().bounds;
    int width = static_cast<int>(std::ceil(bounds.size.width * scale));
    int height = static_cast<int>(std::ceil(bounds.size.height * scale));
    if (width <= 0 || height <= 0)
        return {};
    QImage canvas = makeCanvas(width, height, opaque);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        paintLayer(painter, layer, QTransform::fromScale(scale, scale), 1.0, true);
    }
    return ZEQImageQt::fromQImage(canvas, scale);
}

} // namespace detail
} // namespace ui
