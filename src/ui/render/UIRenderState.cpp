/*
 * Keeps the renderer's work counters and the record of where layers were last painted on the
 * screen. The counters are process-wide atomics, added to from whichever thread draws. During a
 * window's pass, recordPaintedArea stores a layer's extent, its transform to its superlayer and
 * its screen rectangle in the layer's cache, building on what the sublayers stored earlier in that
 * pass. Outside a pass it leaves the caches alone.
 */
#include "private/UIRenderState.h"

#include "UILayer.h"
#include "private/UIQt.h"
#include "UIRenderCounts.h"
#include "private/UIRenderCache.h"

#include <QPaintDevice>

#include <atomic>
#include <cmath>

namespace ui {

namespace {

std::atomic<std::uint64_t> g_resampledPixels{0};
std::atomic<std::uint64_t> g_layersPainted{0};
std::atomic<std::uint64_t> g_picturesRendered{0};

} // namespace

RenderCounts renderCounts()
{
    return {g_resampledPixels.load(std::memory_order_relaxed), g_layersPainted.load(std::memory_order_relaxed),
            g_picturesRendered.load(std::memory_order_relaxed)};
}

void resetRenderCounts()
{
    g_resampledPixels = 0;
    g_layersPainted = 0;
    g_picturesRendered = 0;
}

} // namespace ui

namespace ui::detail {

void countResampledPixels(qint64 pixels)
{
    // A negative count cast to unsigned would add a number near 2^64.
    if (pixels > 0)
        g_resampledPixels.fetch_add(static_cast<std::uint64_t>(pixels), std::memory_order_relaxed);
}

void countLayerPainted()
{
    g_layersPainted.fetch_add(1, std::memory_order_relaxed);
}

void countPictureRendered()
{
    g_picturesRendered.fetch_add(1, std::memory_order_relaxed);
}

// Transform types grow in value with complexity, so anything beyond a translation is refused. The
// rest is judged after mapping: a target at 10.5 moved by 0.5 lands on 11 and passes, provided its
// size equals the picture's.
bool copiesPixelForPixel(const QTransform& t, const QRectF& target, const QSizeF& pictureSize)
{
    if (t.type() > QTransform::TxTranslate)
        return false;
    const QRectF device = t.mapRect(target);
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    return whole(device.left()) && whole(device.top()) && std::abs(device.width() - pictureSize.width()) < 1e-6
           && std::abs(device.height() - pictureSize.height()) < 1e-6;
}

void useDevicePixels(QPainter& painter)
{
    painter.setTransform(QTransform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

void countDrawnPicture(const QPainter& painter, const QRectF& target, const QSizeF& pictureSize)
{
    const QTransform t = painter.transform();
    if (copiesPixelForPixel(t, target, pictureSize))
        return;
    QRectF device = t.mapRect(target);
    if (const QPaintDevice* surface = painter.device())
        device &= QRectF(0, 0, surface->width(), surface->height());
    // The clip's bounds come in the painter's own coordinates, so they are mapped to the device
    // before intersecting.
    if (painter.hasClipping())
        device &= t.mapRect(painter.clipBoundingRect());
    // Rounds outward: a span from 10.2 to 20.7 counts as 11 pixels.
    const QRect pixels = device.toAlignedRect();
    if (!pixels.isEmpty())
        countResampledPixels(qint64(pixels.width()) * pixels.height());
}

ScreenPaint g_screenPaint;

TurnedLayerDrawing g_turnedLayerDrawing = TurnedLayerDrawing::PictureWhileMoving;

void setTurnedLayerDrawing(TurnedLayerDrawing drawing)
{
    g_turnedLayerDrawing = drawing;
}

TurnedLayerDrawing turnedLayerDrawing()
{
    return g_turnedLayerDrawing;
}

void recordPaintedArea(const Layer& layer, const LayerState& s, const QTransform& local, const QTransform& transform,
                       LayerRenderCache& cache, const QRectF* area)
{
    if (!g_screenPaint.active)
        return;
    QRectF extent;
    if (area) {
        extent = *area;
    } else {
        extent = toQRectF(s.bounds);
        // A radius of 3 gives a margin of 7: bounds of 100 by 50 with an offset of (0, 2) grow to
        // (-7, -5) through (107, 59).
        if (s.shadowOpacity > 0 && s.shadowColor.alpha > 0) {
            double margin = s.shadowRadius * 2 + 1;
            extent |= extent.adjusted(-margin, -margin, margin, margin).translated(s.shadowOffset.width, s.shadowOffset.height);
        }
        if (!s.masksToBounds) {
            for (const auto& sublayer : layer.sublayers()) {
                const LayerRenderCache& sub = RenderAccess::cache(*sublayer);
                // A sublayer skipped in this pass, such as a hidden one, still carries an older
                // pass number and adds nothing.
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

} // namespace ui::detail
