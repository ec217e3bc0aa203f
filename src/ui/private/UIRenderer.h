#pragma once

// The one drawing path of the view layer: windows on the screen, snapshots and test images all
// go through `paintLayer`, which walks a layer tree and places each layer. What each layer draws is
// kept between frames in its cache (UIRenderCache.h); turned subtrees are drawn from a picture
// (UITurnedPicture.h). Main thread, except renders of an image. Not for use outside src/ui.

#include "UIGeometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <optional>

namespace ui {
class Layer;
struct LayerState;
}

namespace ui::detail {

// Draws the layer and its sublayers (presentation values) with `parent` as the transform from
// the space the layer is placed in to the device. As a root, the layer's own position,
// transform, opacity and hidden flag are left out: it is drawn in its bounds.
void paintLayer(QPainter& painter, const Layer& layer, const QTransform& parent, double parentOpacity, bool asRoot = false);

// Paints a window's tree on the screen (the painter maps the scene, in points, to the device),
// recording where each layer was painted.
void paintWindowLayer(QPainter& painter, const Layer& windowLayer);

// The area of the screen (in points) that a change to the layer affects: where its subtree was
// painted last and where it goes now. None when it cannot be told cheaply (the whole window
// repaints); an empty rectangle when nothing new is shown.
std::optional<Rect> screenAreaOfChange(const Layer& layer);

// Where contents of the given size (in points) go in the layer's bounds, by its contents gravity.
QRectF contentsRect(const LayerState& state, const QSizeF& contentsSize);

// The shape of the layer's bounds, its corners rounded by its corner radius.
QPainterPath boundsShape(const LayerState& s);

// The transform from the layer's bounds to its superlayer, or false when the layer stands
// edge-on (or partly behind the viewer) and must not be drawn.
bool layerTransform(const LayerState& s, QTransform* out);

} // namespace ui::detail
