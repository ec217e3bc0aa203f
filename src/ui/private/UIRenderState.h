#pragma once

// What the parts of the renderer share while they draw: the pass over a window on the screen, in
// which each layer records where it was painted; the way subtrees turned in perspective are drawn;
// and the scale a drawing is made at for a transform. The state is the main thread's; a render of
// an image on another thread records nothing. Not for use outside src/ui.

#include "private/UIRendering.h"

#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ui {
class Layer;
struct LayerState;
}

namespace ui::detail {

struct LayerRenderCache;

// While a window is painted on the screen, each layer records where it was painted.
struct ScreenPaint {
    bool active = false;
    std::uint64_t pass = 0;
    QTransform deviceToScene;
};
extern ScreenPaint g_screenPaint;

extern TurnedLayerDrawing g_turnedLayerDrawing;

// Records the area the layer (and its sublayers painted in this pass) covered on the screen: the
// given area, or without one its bounds, its shadow and the sublayers it does not clip.
void recordPaintedArea(const Layer& layer, const LayerState& s, const QTransform& local, const QTransform& transform,
                       LayerRenderCache& cache, const QRectF* area);

// The renderer's counts (UIRenderCounts.h): pixels resampled, layers painted, pictures made.
void countResampledPixels(qint64 pixels);
void countLayerPainted();
void countPictureRendered();
// Whether a picture of `pictureSize` pixels drawn into `target` through the transform is copied
// pixel for pixel (the same size, a whole-pixel position, nothing turned).
bool copiesPixelForPixel(const QTransform& t, const QRectF& target, const QSizeF& pictureSize);
// Counts a picture drawn into `target` through the painter's transform as resampled, unless it is
// copied pixel for pixel: the device pixels it covers on the painter's device.
void countDrawnPicture(const QPainter& painter, const QRectF& target, const QSizeF& pictureSize);

// Makes the painter draw in device pixels, for copying a picture pixel for pixel: no transform, and
// no smooth-scaling hint (the screen's widget sets it for everything). With the hint, Qt's raster
// engine sends even a copy through its span filler, which it splits over its own thread pool and
// waits for; without it, a copy is one blend or blit on the calling thread. Call it between
// `save` and `restore`.
void useDevicePixels(QPainter& painter);

// The device pixels per point of a transform (the geometric mean of its axes).
inline double deviceScale(const QTransform& t)
{
    double s = std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
    return s > 0 ? s : 1;
}

// The scale a drawing is made at for a device scale: in quarter steps, so that small changes of a
// transform keep the drawing.
inline double drawingScale(double deviceScale)
{
    return std::clamp(std::ceil(deviceScale * 4) / 4, 0.25, 8.0);
}

} // namespace ui::detail
