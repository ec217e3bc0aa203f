#include "private/UIRenderState.h"

#include "UILayer.h"
#include "private/UIQt.h"
#include "private/UIRenderCache.h"

namespace ui::detail {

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
        if (s.shadowOpacity > 0 && s.shadowColor.alpha > 0) {
            double margin = s.shadowRadius * 2 + 1;
            extent |= extent.adjusted(-margin, -margin, margin, margin).translated(s.shadowOffset.width, s.shadowOffset.height);
        }
        if (!s.masksToBounds) {
            for (const auto& sublayer : layer.sublayers()) {
                const LayerRenderCache& sub = RenderAccess::cache(*sublayer);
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
