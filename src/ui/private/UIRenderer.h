#pragma once

// The one drawing path of the view layer: windows on the screen, snapshots and test images all
// go through `paintLayer`. Not for use outside src/ui.

#include <QPainter>
#include <QTransform>

namespace ui {
class Layer;
}

namespace ui::detail {

// Draws the layer and its sublayers (presentation values) with `parent` as the transform from
// the space the layer is placed in to the device. As a root, the layer's own position,
// transform, opacity and hidden flag are left out: it is drawn in its bounds.
void paintLayer(QPainter& painter, const Layer& layer, const QTransform& parent, double parentOpacity, bool asRoot = false);

} // namespace ui::detail
