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

} // namespace ui::detail
