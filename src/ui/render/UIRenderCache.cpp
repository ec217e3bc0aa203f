/*
 * Draws a layer's costly parts (scaled, turned and stretched images, shadows, drawn contents) from
 * pictures kept in its LayerRenderCache, and makes a picture again when its key no longer matches.
 * Scaling an image, turning it or changing the scale of a backing waits until two draws in a row
 * ask for the same result; meanwhile the painter resamples what there is. Some images are scaled
 * on a background queue, and a result is dropped if the layer has moved on. prepareContents queues
 * copies ahead of drawing, and drawImageCached takes them into use when the size fits.
 */
#include "private/UIRenderCache.h"

#include "UIGraphicsContext.h"
#include "ZEQImageBlur.h"
#include "ZEQImageQt.h"
#include "private/UIInternal.h"
#include "private/UIQt.h"
#include "private/UIRenderPreparation.h"
#include "private/UIRenderState.h"
#include "private/UIRenderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ui::detail {

LayerRenderCache::~LayerRenderCache()
{
    // Each picture is passed on by move, so that the helper gets the cache's own reference to the
    // pixels and not a further one.
    keepReadyPixels(std::move(raster));
    releasePixels(std::move(backing));
    releasePixels(std::move(scaledContents));
    releasePixels(std::move(preparedContents));
    releasePixels(std::move(turnedContents));
    releasePixels(std::move(shadow));
}

namespace {

// Scales the layer's contents for its cache on the background queue; the result is kept if the
// layer still shows the same image at the same size when it arrives.
void scaleContentsInBackground(const Layer& layer, const QImage& image, const QSize& size, LayerRenderCache& cache)
{
    // Recorded before the work is queued: drawImageCached reads these to avoid queueing the same
    // copy in the next frame, and the callback reads them to see whether a newer request has taken
    // over.
    cache.scalingKey = image.cacheKey();
    cache.scalingSize = size;
    // Only a weak pointer goes along, so a waiting copy does not keep the layer alive.
    scaleInBackground(image, size, [weakLayer = layer.weak_from_this(), key = image.cacheKey(), size](QImage scaled) {
        auto layer = weakLayer.lock();
        if (!layer)
            return;
        LayerRenderCache& cache = RenderAccess::cache(*layer);
        if (cache.scalingKey != key || cache.scalingSize != size)
            return;
        // Cleared before the next test, so that a result nobody wants any more does not block a
        // later request for the same size.
        cache.scalingKey = 0;
        cache.scalingSize = QSize();
        // The last draw may have asked for something else. If the layer went from 200 to 300
        // pixels wide while the copy for 200 was made, that copy is dropped here.
        if (cache.requestedKey != key || cache.requestedSize != size)
            return;
        cache.scaledContents = std::move(scaled);
        cache.contentsKey = key;
        layerNeedsRedraw(*layer);
    });
}

// Draws an image turned in the plane from its picture made through the transform without its
// move; false when there is no picture for it yet (it is made the second frame in a row that
// asks for the same one, as a layer that keeps turning would make it for nothing).
bool drawTurnedInPlaneCached(QPainter& painter, const QImage& image, const QRectF& target, LayerRenderCache& cache)
{
    // The linear part decides how the pixels look, the move only where they go. The move is left
    // out of the key, so a turned layer that slides keeps its picture.
    const QTransform t = painter.transform();
    const QTransform linear(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
    const QPointF move(t.dx(), t.dy());
    const bool same = cache.turnedKey == image.cacheKey() && cache.turnedLinear == linear && cache.turnedTarget == target;
    const bool askedBefore = cache.turnedRequestedKey == image.cacheKey() && cache.turnedRequestedLinear == linear
                             && cache.turnedRequestedTarget == target;
    cache.turnedRequestedKey = image.cacheKey();
    cache.turnedRequestedLinear = linear;
    cache.turnedRequestedTarget = target;
    if (!same && !askedBefore)
        return false;
    if (!same) {
        // The picture covers the turned target from the whole pixel at or before its corner, so
        // that it is drawn where it is shown now exactly.
        const QRectF box = linear.mapRect(target);
        // With a left edge of -5.3 and a move of 10.5 the edge falls at 5.2. The floor is 5, so
        // the corner is -5.5 and the picture starts at pixel 5. A right edge of 5.3 then gives a
        // width of ceil(5.3 + 5.5) = 11.
        const QPointF corner(std::floor(box.left() + move.x()) - move.x(), std::floor(box.top() + move.y()) - move.y());
        const QSize size(static_cast<int>(std::ceil(box.right() - corner.x())), static_cast<int>(std::ceil(box.bottom() - corner.y())));
        // The product is taken in 64 bits, as two int sides could overflow. 4000 by 4000 is still
        // kept; for more pixels the caller draws the image through the transform.
        if (size.isEmpty() || qint64(size.width()) * size.height() > 16'000'000)
            return false;
        QImage picture = makeCanvas(size.width(), size.height(), false, true);
        {
            QPainter p(&picture);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setRenderHint(QPainter::Antialiasing);
            // The turn applies first, then the shift that brings the corner to pixel (0, 0).
            p.setTransform(linear * QTransform::fromTranslate(-corner.x(), -corner.y()));
            p.drawImage(target, image);
        }
        releasePixels(std::exchange(cache.turnedContents, std::move(picture)));
        cache.turnedKey = image.cacheKey();
        cache.turnedLinear = linear;
        cache.turnedTarget = target;
        cache.turnedOffset = corner;
        countResampledPixels(qint64(size.width()) * size.height());
        countPictureRendered();
    }
    painter.save();
    useDevicePixels(painter);
    // The offset belongs to the move of the frame that made the picture: -5.5 + 10.5 is exactly 5.
    // A later move of 12.7 gives 7.2 and rounds to 7, so a reused picture can sit up to half a
    // pixel off.
    painter.drawImage(QPoint(qRound(cache.turnedOffset.x() + move.x()), qRound(cache.turnedOffset.y() + move.y())), cache.turnedContents);
    painter.restore();
    return true;
}

} // namespace

// Tries the cheapest source first: the image itself if it has the size on screen, then the scaled
// copy, the prepared copy and a new copy. If none is at hand, the painter scales the image for
// this frame.
void drawImageCached(QPainter& painter, const Layer& layer, const QImage& image, const QRectF& target, LayerRenderCache& cache)
{
    const QTransform t = painter.transform();
    if (t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0) {
        QRectF device = t.mapRect(target);
        // The size is rounded apart from the position, so a layer that moves by fractions of a
        // pixel keeps its copy. A target of 100 by 40 at scale 1.5 needs 150 by 60 pixels.
        QSize size(qRound(device.width()), qRound(device.height()));
        if (size.isEmpty())
            return;
        const QImage* blit = nullptr;
        if (image.size() == size) {
            blit = &image;
        } else if (cache.contentsKey == image.cacheKey() && cache.scaledContents.size() == size) {
            blit = &cache.scaledContents;
        } else if (cache.preparedKey == image.cacheKey() && cache.preparedContents.size() == size) {
            // The prepared copy becomes the scaled one, its slot is left empty and the copy it
            // replaces is released. The key moves along with the pixels.
            releasePixels(std::exchange(cache.scaledContents, std::exchange(cache.preparedContents, QImage())));
            cache.contentsKey = std::exchange(cache.preparedKey, 0);
            blit = &cache.scaledContents;
        } else if (cache.requestedSize == size && cache.requestedKey == image.cacheKey()) {
            // A layer that no shared pointer holds could not be found again once its copy is done.
            if (!scalesInBackground(image, size) || layer.weak_from_this().expired()) {
                cache.scaledContents = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                cache.contentsKey = image.cacheKey();
                countResampledPixels(qint64(size.width()) * size.height());
                countPictureRendered();
                blit = &cache.scaledContents;
            } else if (cache.scalingKey != image.cacheKey() || cache.scalingSize != size) {
                // blit stays null here, so the painter scales the image below until the copy
                // arrives.
                scaleContentsInBackground(layer, image, size, cache);
            }
        }
        // Written after the tests above, so a new copy is made at the second draw in a row with
        // the same size at the earliest. An image that is resized in every frame does not get that
        // far.
        cache.requestedSize = size;
        cache.requestedKey = image.cacheKey();
        if (blit) {
            painter.save();
            useDevicePixels(painter);
            // Explicit rectangles: the image's own pixel ratio must not resize it.
            painter.drawImage(QRect(QPoint(qRound(device.left()), qRound(device.top())), size), *blit, blit->rect());
            painter.restore();
            return;
        }
    }
    // Tested again because an upright image without a copy also arrives here, and it must not take
    // the turned path.
    const bool upright = t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0;
    if (!upright && t.isAffine() && drawTurnedInPlaneCached(painter, image, target, cache))
        return;
    countDrawnPicture(painter, target, image.size());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

// Uses the same contentsKey and scaledContents as drawImageCached, but makes its picture at once,
// without waiting for a second draw or using the queue.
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
        const qint64 key = ZEQImageQt::toQImage(image).cacheKey()
                           ^ (qHash(QString("%1|%2|%3|%4").arg(caps.top).arg(caps.left).arg(caps.bottom).arg(caps.right)) << 1);
        if (cache.contentsKey != key || cache.scaledContents.size() != size) {
            QImage stretched = makeCanvas(size.width(), size.height());
            QPainter p(&stretched);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // A target without width or height has already returned as an empty size, so nothing
            // is divided by zero. The factor fits the target to the rounded size: a width of 100.2
            // at scale 2 becomes 200 pixels, a factor of about 1.996.
            p.scale(size.width() / target.width(), size.height() / target.height());
            ZEQImageQt::drawStretchable(p, image, caps, QRectF(QPointF(0, 0), target.size()));
            p.end();
            cache.scaledContents = stretched;
            cache.contentsKey = key;
            countResampledPixels(qint64(size.width()) * size.height());
            countPictureRendered();
        }
        useDevicePixels(painter);
        painter.drawImage(QPoint(qRound(device.left()), qRound(device.top())), cache.scaledContents);
    } else {
        countDrawnPicture(painter, target, QSizeF());
        ZEQImageQt::drawStretchable(painter, image, caps, target);
    }
    painter.restore();
}

// The shape is the shadow path if there is one, else the bounds if the background is not fully
// clear, else the pixels of the contents. With none of these nothing is drawn and the cache is
// left as it is.
void paintShadow(QPainter& painter, const LayerState& s, LayerRenderCache& cache)
{
    QPainterPath shape;
    bool fromContents = false;
    if (s.shadowPath)
        shape = toQPainterPath(*s.shadowPath);
    else if (s.backgroundColor && s.backgroundColor->alpha > 0)
        shape = boundsShape(s);
    else if (!s.contents.isNull())
        fromContents = true;
    else
        return;

    double k = deviceScale(painter.transform());
    QRectF area = fromContents ? toQRectF(s.bounds) : shape.boundingRect();
    // Room for the blur to fade out: a radius of 3 adds 7 on each side.
    double margin = s.shadowRadius * 2 + 1;
    QRectF padded = area.adjusted(-margin, -margin, margin, margin);
    // The offset is left out, as it only moves the finished picture. Colour and opacity are in the
    // key because they are painted into the pixels.
    QString key = QString("%1|%2|%3|%4|%5|%6|%7")
                      .arg(padded.width())
                      .arg(padded.height())
                      .arg(k)
                      .arg(s.shadowRadius)
                      .arg(fromContents ? s.contents.impl() ? ZEQImageQt::toQImage(s.contents).cacheKey() : 0 : 0)
                      .arg(shape.elementCount())
                      .arg(toQColor(s.shadowColor.withAlphaComponent(s.shadowColor.alpha * s.shadowOpacity)).rgba());
    if (key != cache.shadowKey) {
        QSize size(std::max(1, static_cast<int>(std::ceil(padded.width() * k))),
                   std::max(1, static_cast<int>(std::ceil(padded.height() * k))));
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
            // SourceIn keeps the alpha drawn so far and replaces the colour, so a many-coloured
            // image still casts a shadow of one colour, weaker where the image is translucent.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(padded, toQColor(s.shadowColor.withAlphaComponent(s.shadowColor.alpha * s.shadowOpacity)));
        }
        // The shadow radius spans about two standard deviations of the blur.
        cache.shadow = ZEQImageQt::toQImage(ZEQImageBlur::applyBlur(ZEQImageQt::fromQImage(silhouette, k), s.shadowRadius / 2));
        cache.shadowKey = key;
        countPictureRendered();
        if (fromContents)
            countResampledPixels(qint64(size.width()) * size.height());
    }
    // The target includes the margin, so the shape inside the picture lines up with the layer
    // before the offset is applied.
    const QRectF shadowTarget = padded.translated(s.shadowOffset.width, s.shadowOffset.height);
    painter.save();
    const QTransform t = painter.transform();
    if (t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0 && std::abs(t.m11() - k) < 1e-6 && std::abs(t.m22() - k) < 1e-6) {
        // Made at the device's scale: copied pixel for pixel from the nearest whole pixel (the
        // blur hides the fraction of a pixel it moves).
        const QPointF origin = t.map(shadowTarget.topLeft());
        useDevicePixels(painter);
        painter.drawImage(QPoint(qRound(origin.x()), qRound(origin.y())), cache.shadow);
    } else {
        // A turned, mirrored or unevenly scaled layer has its shadow resampled from the picture
        // made at scale k.
        countDrawnPicture(painter, shadowTarget, cache.shadow.size());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(shadowTarget, cache.shadow);
    }
    painter.restore();
}

void paintDrawnContents(QPainter& painter, Layer& layer, const LayerState& s, LayerRenderCache& cache)
{
    QSizeF size(s.bounds.size.width, s.bounds.size.height);
    if (size.isEmpty())
        return;
    double k = drawingScale(deviceScale(painter.transform()));
    // A new display version or size redraws at once, as the old pixels would be wrong. A new scale
    // alone can wait for a second draw that asks for it, which spares a drawInContext in each
    // frame of a zoom.
    bool stale = cache.backing.isNull() || cache.backingVersion != layer.displayVersion() || cache.backingSize != size;
    bool rescale = cache.backingScale != k && cache.requestedScale == k;
    cache.requestedScale = k;
    if (stale || rescale) {
        QImage canvas = makeCanvas(static_cast<int>(std::ceil(size.width() * k)), static_cast<int>(std::ceil(size.height() * k)));
        {
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(k, k);
            // Brings the origin of the bounds to the first pixel, so drawInContext can draw in
            // bounds coordinates when that origin is not zero.
            p.translate(-s.bounds.origin.x, -s.bounds.origin.y);
            GraphicsContext::Impl impl{&p};
            GraphicsContext context(impl);
            layer.drawInContext(context);
        }
        cache.backing = canvas;
        cache.backingVersion = layer.displayVersion();
        cache.backingSize = size;
        cache.backingScale = k;
        countPictureRendered();
    }
    // Measured from the bitmap, whose sides were rounded up, and not from the bounds. A width of
    // 10.3 at scale 2 has 21 pixels and covers 10.5; fitting it into 10.3 would squeeze the
    // drawing.
    QRectF target(s.bounds.origin.x, s.bounds.origin.y, cache.backing.width() / cache.backingScale,
                  cache.backing.height() / cache.backingScale);
    const QTransform t = painter.transform();
    // The scales can differ because drawingScale chose another one or a rescale is still waiting;
    // the bitmap is then resampled below.
    if (t.type() <= QTransform::TxScale && std::abs(deviceScale(t) - cache.backingScale) < 1e-6) {
        QPointF origin = t.map(target.topLeft());
        painter.save();
        useDevicePixels(painter);
        painter.drawImage(QRect(QPoint(qRound(origin.x()), qRound(origin.y())), cache.backing.size()), cache.backing, cache.backing.rect());
        painter.restore();
        return;
    }
    countDrawnPicture(painter, target, cache.backing.size());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, cache.backing);
    painter.restore();
}

// Queues copies for a whole subtree at k pixels per unit. It goes by the model state and passes k
// down unchanged, so the layers' own transforms do not count. A hidden layer ends the walk for
// everything under it.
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
        // A copy that is still on its way counts as ready, so repeated calls do not queue it
        // twice.
        const bool ready = (cache.contentsKey == key && cache.scaledContents.size() == size)
                           || (cache.preparedKey == key && cache.preparedContents.size() == size)
                           || (cache.preparingKey == key && cache.preparingSize == size);
        if (!size.isEmpty() && image.size() != size && !ready && scalesInBackground(image, size)) {
            cache.preparingKey = key;
            cache.preparingSize = size;
            scaleInBackground(image, size, [weakLayer = layer.weak_from_this(), key, size](QImage scaled) {
                auto layer = weakLayer.lock();
                if (!layer)
                    return;
                LayerRenderCache& cache = RenderAccess::cache(*layer);
                if (cache.preparingKey == key && cache.preparingSize == size) {
                    cache.preparingKey = 0;
                    cache.preparingSize = QSize();
                }
                // The layer may show another image by now. The size is not tested here, as
                // drawImageCached compares it before using the copy.
                if (ZEQImageQt::toQImage(layer->model().contents).cacheKey() != key)
                    return;
                // Kept apart from scaledContents, so the copy in use stays until a draw asks for
                // the new size.
                releasePixels(std::exchange(cache.preparedContents, std::move(scaled)));
                cache.preparedKey = key;
            });
        }
    }
    for (const auto& sublayer : layer.sublayers())
        prepareContents(*sublayer, k);
}

} // namespace ui::detail
