#pragma once

#include "ZEQImage.h"
#include "ZEQVideoFrame.h"

#include <memory>

// A part of a picture, in its pixels.
struct ZEQPixelRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const ZEQPixelRegion&) const = default;
};

// Turns video frames (YUV) and movie images into opaque images of the size they are shown at, in
// one pass of swscale: no full-size copy of the frame is made on the way. It keeps its scaler and
// its pixels from one call to the next: when the previous result is no longer held by anyone, the
// next result is written over its pixels instead of into new memory.
//
// Not thread-safe: one owner uses it from one thread.
class ZEQVideoFrameScaler {
public:
    ZEQVideoFrameScaler();
    ~ZEQVideoFrameScaler();
    ZEQVideoFrameScaler(const ZEQVideoFrameScaler&) = delete;
    ZEQVideoFrameScaler& operator=(const ZEQVideoFrameScaler&) = delete;

    // The `source` part of the frame (clamped to it; subsampled formats round it to their chroma
    // grid) scaled to pixelWidth x pixelHeight, left and right swapped when `mirrored`. The result
    // has one pixel per point. The null image for a null frame, an empty size or a failed scale.
    ZEQImage scale(const ZEQVideoFrame& frame, ZEQPixelRegion source, int pixelWidth, int pixelHeight, bool mirrored);
    ZEQImage scale(const ZEQImage& image, ZEQPixelRegion source, int pixelWidth, int pixelHeight, bool mirrored);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
