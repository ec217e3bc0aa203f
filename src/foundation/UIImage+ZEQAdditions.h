#pragma once

#include "ZEQGeometry.h"
#include "ZEQImage.h"
#include "ZEQText.h"

#include <optional>

// Scaling, cropping, compositing and the card face. Every operation draws into a fresh canvas and
// returns a new image, or the receiver itself (the same shared pixels) where stated; none keeps
// state, and all may run on any thread. A scale of 0 means the screen scale of the device profile.
// Sizes with a zero side never divide by zero: they give the null image or the receiver, as
// stated for each operation.
namespace UIImage {

// The receiver stretched into a canvas of `size` at `scale`. An empty size gives the null image.
ZEQImage scaledToSize(const ZEQImage& image, ZEQSize size, double scale = 0);

// Scaled by the smaller of size.width / width and size.height / height (written to `ratio` when
// given). The null image (no width or height to divide by) is answered unchanged with ratio 0.
ZEQImage scaledToAspectFitSize(const ZEQImage& image, ZEQSize size, double* ratio = nullptr);

// Stretched into the integral rectangle (0, 0, size) with high interpolation, on a canvas that is
// opaque when the image has no alpha. An empty size gives the null image.
ZEQImage resizedImageWithSize(const ZEQImage& image, ZEQSize size, double scale = 0);

// Exactly `height` high with the width keeping the aspect ratio (truncated to whole points),
// through croppedAndScaledImageForSize; smaller images are enlarged. The receiver when the height
// or the image's height is zero.
ZEQImage scaledImageWithMaxHeight(const ZEQImage& image, double height);

// Fills `size` keeping the aspect ratio and crops the overflow equally on both sides, on a canvas
// at the screen scale. The receiver when a side of the size is zero, when the size is the
// receiver's own, or when the receiver has no height.
ZEQImage croppedAndScaledImageForSize(const ZEQImage& image, ZEQSize size);

// The centred square of the image (side: its width when it is narrower than `ratio`, else its
// height). The receiver when the ratio or the image has a zero side.
ZEQImage croppedImageWithRatio(const ZEQImage& image, ZEQSize ratio);

// width / height; 0 for an image without height.
double aspectRatioValue(const ZEQImage& image);

// The foreground centred over the receiver (both at their own sizes) on a canvas of the
// receiver's size; the receiver when the foreground is null.
ZEQImage imageWithForegroundImage(const ZEQImage& image, const ZEQImage& foreground);
// The same with the roles swapped: the background is drawn first, the receiver over it.
ZEQImage imageWithBackgroundImage(const ZEQImage& image, const ZEQImage& background);

// The card face of the game screen: the receiver (the background) stretched to `size` with its
// cap insets, the foreground (the card's image) centred on the area inside the insets at the full
// height, and the term, when given, laid out over the lower part with its font shrunk until it
// fits. With a term the foreground shrinks to 85 % and keeps its top edge. Without a foreground
// the term is laid out in the area inside the insets. An empty size gives the null image.
ZEQImage resizeImageToSize(const ZEQImage& background, ZEQSize size, ZEQEdgeInsets capInsets, const ZEQImage& foreground,
                           const std::optional<ZEQAttributedText>& term);

} // namespace UIImage
