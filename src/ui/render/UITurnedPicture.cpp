#include "private/UITurnedPicture.h"

#include "UIScreen.h"
#include "private/UIInternal.h"
#include "private/UIQt.h"
#include "private/UIRenderCache.h"
#include "private/UIRenderPreparation.h"
#include "private/UIRenderState.h"
#include "private/UIRenderer.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace ui::detail {

namespace {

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
            RenderAccess::cache(*strong).settlePending = false;
            layerNeedsRedraw(*strong);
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
            return false; // partly behind the viewer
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
        warped = takeReadyPixels(size);
        if (warped.isNull())
            warped = allocatePixels(size.width(), size.height());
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
            out[i] = u >= 0 && v >= 0 && v < height
                         ? reinterpret_cast<const std::uint32_t*>(source + static_cast<qsizetype>(v) * sourceStride)[u]
                         : 0;
        }
    }
    countResampledPixels(qint64(pixels.width()) * pixels.height());
    painter.save();
    useDevicePixels(painter);
    painter.drawImage(pixels.topLeft(), warped, QRect(QPoint(0, 0), pixels.size()));
    painter.restore();
    return true;
}

} // namespace

QRectF subtreeExtent(const Layer& layer, const LayerState& s)
{
    QRectF area = toQRectF(s.bounds);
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

bool paintTurnedSubtree(QPainter& painter, Layer& layer, const LayerState& s, const QTransform& local, const QTransform& transform,
                        const QTransform& parent, double opacity, LayerRenderCache& cache)
{
    if (g_turnedLayerDrawing == TurnedLayerDrawing::AlwaysExact)
        return false;
    const bool moving = layer.hasAnimations() || cache.lastTransform != transform;
    cache.lastTransform = transform;
    if (g_turnedLayerDrawing == TurnedLayerDrawing::PictureWhileMoving && !moving)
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
            QImage ready = takeReadyPixels(size);
            keepReadyPixels(std::move(canvas));
            canvas = std::move(ready);
        }
        if (canvas.isNull())
            canvas = makeCanvas(size.width(), size.height(), false, true);
        else
            canvas.fill(Qt::transparent);
        {
            // The picture is no screen: nothing painted into it is recorded as painted there.
            const bool recording = std::exchange(g_screenPaint.active, false);
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing);
            // As a root the layer is drawn with its bounds' origin at (0, 0).
            QTransform place = QTransform::fromTranslate(s.bounds.origin.x - area.left(), s.bounds.origin.y - area.top())
                               * QTransform::fromScale(k, k);
            paintLayer(p, layer, place, 1.0, true);
            p.end();
            g_screenPaint.active = recording;
        }
        cache.raster = canvas;
        cache.rasterKey = key;
        cache.rasterReusable = reusable;
        cache.rasterScale = k;
        cache.rasterArea = area;
        countPictureRendered();
    }
    painter.setTransform(transform);
    painter.setOpacity(opacity);
    // Moving, the picture is sampled at the nearest pixel: smoothing through a projective
    // transform costs several times as much, and the eye does not see it in flight.
    const QTransform pictureToDevice = QTransform::fromScale(1 / cache.rasterScale, 1 / cache.rasterScale)
                                       * QTransform::fromTranslate(cache.rasterArea.left(), cache.rasterArea.top()) * transform;
    if (!moving || !drawTurnedAboutVerticalAxis(painter, cache.raster, pictureToDevice)) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !moving);
        countDrawnPicture(painter, cache.rasterArea, cache.raster.size());
        painter.drawImage(cache.rasterArea, cache.raster);
        painter.restore();
    }
    if (moving && g_turnedLayerDrawing == TurnedLayerDrawing::PictureWhileMoving)
        scheduleSettle(layer, cache);
    recordPaintedArea(layer, s, local, transform, cache, &cache.rasterArea);
    return true;
}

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
    const QSize device(roundedUp(static_cast<int>(std::ceil(screen.width() * scale))),
                       roundedUp(static_cast<int>(std::ceil(screen.height() * scale))));
    const bool warpedFits = t_warpedPixels.width() >= device.width() && t_warpedPixels.height() >= device.height();
    if (!warpedFits && t_warpedPixelsPrepared != device) {
        sizes.push_back(device);
        t_warpedPixelsPrepared = device;
    }
    preparePixels(sizes);
}

} // namespace ui::detail
