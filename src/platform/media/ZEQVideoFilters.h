#pragma once

#include "ZEQVideoPipeline.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// A one-input filter of the capture pipeline: it processes each frame on the thread that hands it
// in and passes the result to its own targets.
class ZEQVideoFilter : public ZEQVideoTarget, public ZEQVideoOutput {
public:
    ~ZEQVideoFilter() override;
    void receiveVideoFrame(const ZEQVideoFrame& frame, int inputIndex) override;

protected:
    ZEQVideoFilter();
    // The FFmpeg filter chain for a frame of the given size ("eq=contrast=3"), applied to YUV 4:2:0.
    virtual std::string filterDescription(ZEQPixelSize inputSize) const = 0;
    // Asks for the chain to be built again before the next frame (after a change of a setting).
    void invalidateFilterChain();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Multiplies the distance of each colour from mid-grey by `contrast`.
class ZEQContrastFilter : public ZEQVideoFilter {
public:
    double contrast() const { return m_contrast; }
    void setContrast(double contrast);

protected:
    std::string filterDescription(ZEQPixelSize inputSize) const override;

private:
    double m_contrast = 1.0;
};

// A Gaussian blur of `blurRadiusInPixels` (the standard deviation, in pixels of the processing
// size); when a processing size is forced, frames are first scaled to fit inside it keeping their
// aspect ratio, and leave the filter at that size.
class ZEQGaussianBlurFilter : public ZEQVideoFilter {
public:
    double blurRadiusInPixels() const { return m_radius; }
    void setBlurRadiusInPixels(double radius);
    void forceProcessingAtSizeRespectingAspectRatio(ZEQPixelSize size);
    std::optional<ZEQPixelSize> forcedProcessingSize() const { return m_processingSize; }

    // The size a frame is processed at.
    static ZEQPixelSize processingSizeFor(ZEQPixelSize inputSize, std::optional<ZEQPixelSize> bounds);

protected:
    std::string filterDescription(ZEQPixelSize inputSize) const override;

private:
    double m_radius = 2.0;
    std::optional<ZEQPixelSize> m_processingSize;
};

// The end of a chain that keeps the last frame as an image (the game screen's preview).
class ZEQVideoImageOutput : public ZEQVideoTarget {
public:
    // Called on the pipeline's thread with every new image; set it before frames arrive.
    std::function<void(const ZEQImage&)> onNewImage;

    void receiveVideoFrame(const ZEQVideoFrame& frame, int inputIndex) override;
    ZEQImage lastImage() const;

private:
    mutable std::mutex m_mutex;
    ZEQImage m_lastImage;
};
