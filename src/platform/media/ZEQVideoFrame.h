#pragma once

#include "ZEQImage.h"

#include <memory>

struct ZEQPixelSize {
    int width = 0;
    int height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const ZEQPixelSize&) const = default;
};

// One video frame of the capture pipeline: planar YUV 4:2:0 pixels and the time it was captured,
// in seconds of the shared clock. Frames are immutable and shared between the pipeline's stages;
// copies are cheap.
class ZEQVideoFrame {
public:
    ZEQVideoFrame() = default; // the null frame

    bool isNull() const { return !m_impl; }
    int width() const;
    int height() const;
    ZEQPixelSize size() const { return {width(), height()}; }
    double time() const;

    // The pixels as an opaque image (one pixel per point); the null image for the null frame.
    ZEQImage toImage() const;
    // An opaque frame from an image (its alpha is dropped); the null frame for the null image.
    static ZEQVideoFrame fromImage(const ZEQImage& image, double time);

    struct Impl; // for src/platform only
    const std::shared_ptr<const Impl>& impl() const { return m_impl; }
    explicit ZEQVideoFrame(std::shared_ptr<const Impl> impl)
        : m_impl(std::move(impl))
    {
    }

private:
    std::shared_ptr<const Impl> m_impl;
};
