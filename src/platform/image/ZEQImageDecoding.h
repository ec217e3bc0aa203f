#pragma once

#include "ZEQImage.h"

#include <cstdint>
#include <optional>

// PNG and JPEG data decoded by Qt's readers, whole (ZEQImage::decode) or at the size a picture is
// used at. Any thread.
namespace ZEQImageDecoding {

// The largest picture decoded at the size it is used at (a 18 000 x 13 500 photo).
inline constexpr std::uint64_t kMaximumScaledDecodePixels = 250'000'000;

// For a use that needs no more pixels than a box of `fillPixels` (a side of 0 does not bound):
// the picture comes out no larger than needed to cover the box in its upright orientation, its
// aspect kept, and never enlarged. The reader scales while it decodes, so the full-size pixels of
// a large photo are never held. The declared size is checked against `maximumPixels` before any
// pixel is decoded; errors are those of ZEQImage::decode.
ZEQResult<ZEQImage> decodeToFill(const ZEQData& data, ZEQSize fillPixels, double scale = 1.0,
                                 std::uint64_t maximumPixels = kMaximumScaledDecodePixels);

// The common decoder: whole without a box.
ZEQResult<ZEQImage> decode(const ZEQData& data, std::optional<ZEQSize> fillPixels, double scale, std::uint64_t maximumPixels);

} // namespace ZEQImageDecoding
