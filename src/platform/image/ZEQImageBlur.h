#pragma once

#include "ZEQColor.h"
#include "ZEQImage.h"

#include <optional>

// The blur behind the screens that slide over others (the blurred backdrop of a screen).
namespace ZEQImageBlur {

// A Gaussian-like blur whose radius (in points, the standard deviation of the blur) is turned into
// pixels by the image's scale; then the saturation is multiplied by `saturationFactor` (1 keeps
// it, 0 gives grey) and the tint colour, when given, is laid over the blurred image with its own
// alpha. With a mask, the blurred result shows only where the mask (stretched to the image) is
// opaque, over the unblurred image elsewhere. Edges are blurred as if their pixels continued
// outwards, so they do not darken. A null image gives the null image; a radius of zero or less
// skips the blur but not the saturation and tint.
ZEQImage applyBlur(const ZEQImage& image, double radius, std::optional<ZEQColor> tintColor = std::nullopt, double saturationFactor = 1.0,
                   const ZEQImage& mask = ZEQImage());

} // namespace ZEQImageBlur
