#pragma once

// The renderer's entry points that need no Qt types; not for use outside src/ui.

#include "ZEQImage.h"

namespace ui {
class Layer;
}

namespace ui::detail {

// The layer and its sublayers as shown now, drawn in the layer's own bounds (its position,
// transform and opacity left out) into an image of the bounds' size at the given scale.
ZEQImage renderLayerImage(const Layer& layer, bool opaque, double scale);

// When a subtree turned in perspective (a card or a screen in a 3-D flip) is drawn from a picture
// of itself: the picture is made once at the device's scale and drawn through the projective
// transform. While the subtree moves a cheaper filter is used, and at rest it is drawn exactly.
enum class TurnedLayerDrawing {
    PictureWhileMoving, // the default
    AlwaysPicture,      // every turned subtree, moving or not (tests of the picture path)
    AlwaysExact,        // never a picture (comparisons)
};
void setTurnedLayerDrawing(TurnedLayerDrawing drawing);
TurnedLayerDrawing turnedLayerDrawing();

// Makes ready, on a background queue, the pixels that drawing the subtree turned at the scale will
// take: its picture at the size it has now, and the pixels it is turned in.
void prepareTurnedDrawing(const Layer& layer, double scale);

} // namespace ui::detail
