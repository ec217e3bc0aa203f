#pragma once

// A subtree turned in perspective (a card or a screen in a 3-D flip) drawn from a picture of
// itself: the subtree is drawn upright into the picture, which is kept while nothing in it changes,
// and the picture is turned onto the device, column by column while it turns about the vertical
// axis. Main thread (or the thread that renders an image); not for use outside src/ui.

#include "UILayer.h"

#include <QPainter>
#include <QRectF>
#include <QTransform>

namespace ui::detail {

struct LayerRenderCache;

// Draws a subtree turned in perspective from its picture; false when it is to be drawn exactly.
// `local` places the layer in its superlayer, `transform` on the device and `parent` places the
// superlayer there.
bool paintTurnedSubtree(QPainter& painter, Layer& layer, const LayerState& s, const QTransform& local, const QTransform& transform,
                        const QTransform& parent, double opacity, LayerRenderCache& cache);

// The area that the layer and its visible sublayers draw on, in the layer's coordinates.
QRectF subtreeExtent(const Layer& layer, const LayerState& s);

} // namespace ui::detail
