#pragma once

// The renderer's memory of each layer between frames, and the drawing of a layer's own picture
// through it: contents images scaled once to the size they are shown at, stretchable images made
// once at theirs, drawn contents kept at their scale, and the blurred shadow. Main thread, except
// the renders of an image, which draw the same way on their own thread. Not for use outside src/ui.

#include "UILayer.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <memory>

namespace ui::detail {

// The renderer's memory of one layer between frames.
struct LayerRenderCache {
    // A turned picture's pixels serve the next picture of the same size: a new screen turning in
    // would otherwise take megabytes of fresh memory in the middle of its animation. The rest is
    // given back off the main thread: a screen torn down at the end of an animation lets go of
    // all its pictures at once.
    ~LayerRenderCache();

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
    // The contents as shown turned in the plane (rotated, sheared or mirrored): drawn once through
    // the transform without its move, with the fraction of a pixel the move had then, and copied
    // from then on while image, target and the rest of the transform stay as they are.
    QImage turnedContents;
    qint64 turnedKey = 0;
    QTransform turnedLinear;
    QRectF turnedTarget;
    QPointF turnedOffset; // the picture's top-left relative to the transform's move, in device pixels
    // What was asked for on the last frame: a picture is made only when asked for twice in a row.
    qint64 turnedRequestedKey = 0;
    QTransform turnedRequestedLinear;
    QRectF turnedRequestedTarget;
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

// Draws an image into a rectangle; when the transform only scales and moves, the image is drawn
// once scaled to its device size and then copied pixel for pixel, which is much cheaper than
// resampling every frame. Turned in the plane (rotated, sheared, mirrored), it is drawn once
// through the transform and then copied at whole-pixel positions while it only moves. An image is only scaled into the cache once the same image has been
// asked for at the same size twice in a row: a layer that keeps changing size, or contents that
// change every frame, are drawn directly instead of being rescaled for nothing. A large image is
// scaled on the background queue and drawn directly until its scaled copy is there.
void drawImageCached(QPainter& painter, const Layer& layer, const QImage& image, const QRectF& target, LayerRenderCache& cache);

// Draws a stretchable image into a rectangle. When the transform only scales and moves, the
// stretched picture is made once at its device size and then copied pixel for pixel.
void drawStretchableCached(QPainter& painter, const ZEQImage& image, ZEQEdgeInsets caps, const QRectF& target, LayerRenderCache& cache);

// The layer's shadow: the shadow path, else the background's shape, else the contents' alpha,
// blurred and tinted. It is kept until one of its inputs changes.
void paintShadow(QPainter& painter, const LayerState& s, LayerRenderCache& cache);

// Drawn contents: redrawn when the layer asks for it or when it is shown at another scale for
// two frames in a row; in between, the bitmap is reused.
void paintDrawnContents(QPainter& painter, Layer& layer, const LayerState& s, LayerRenderCache& cache);

// Scales the large images of the subtree on the background queue to the size each is shown at
// where its layer is going, for drawingScale k: the first frame that shows one there, turned in a
// picture or upright, copies it instead of resampling a photograph.
void prepareContents(const Layer& layer, double k);

} // namespace ui::detail
