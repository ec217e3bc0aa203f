#pragma once

// Work the renderer does ahead of the frames that need it, on a background queue: pixels made and
// touched before a turned picture takes them, and large images scaled to the size they are shown
// at. A frame in the middle of an animation then neither waits for fresh memory (the first touch
// of each page is slow, under a hypervisor very slow) nor for a smooth rescale of a photograph.
// Main thread only, except where said; not for use outside src/ui.

#include "ZEQImage.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <vector>

namespace ui::detail {

// Pixels of exactly the size (transparent, already touched) that were made ready or kept from an
// earlier picture, or a null image when there are none.
QImage takeReadyPixels(const QSize& size);
// Whether pixels of exactly the size are ready, or are being made ready.
bool hasReadyPixels(const QSize& size);
// Keeps the pixels of a picture that is no longer needed for the next picture of the same size.
// Only a few are kept, the latest first.
void keepReadyPixels(QImage&& pixels);
// Makes transparent pixels of each size on a background queue and keeps them for takeReadyPixels.
void preparePixels(const std::vector<QSize>& sizes);
// Lets go of pixels no longer needed; the megabytes of a large picture are given back to the
// system on a background queue, where the time that takes keeps no frame waiting.
void releasePixels(QImage&& pixels);
// The same for the image a layer showed, when the layer goes.
void releaseContents(ZEQImage&& contents);

// Whether scaling the image to the size is slow enough to be done off the main thread.
bool scalesInBackground(const QImage& image, const QSize& size);
// Scales the image smoothly to the size on a background queue and hands the result to `done` on
// the main queue.
void scaleInBackground(const QImage& image, const QSize& size, std::function<void(QImage)> done);

} // namespace ui::detail
