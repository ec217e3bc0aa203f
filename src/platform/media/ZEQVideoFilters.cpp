/*
 * Runs each frame through an FFmpeg filter graph and delivers the result, or, in the last class,
 * turns it into an image and keeps it. The base class owns the graph and configures it on the
 * thread that brings the frame, when a setter has marked it invalid or the input's size or format
 * has changed. Subclasses hold settings and describe the chain as text.
 */
#include "ZEQVideoFilters.h"

#include "ZEQLog.h"
#include "ZEQVideoFrameInternal.h"

#include <algorithm>
#include <cmath>
#include <mutex>

struct ZEQVideoFilter::Impl {
    std::mutex mutex;
    ZEQFFmpeg::VideoFilterGraph graph;
    bool invalid = true;
    // Cleared by invalidateFilterChain only; a new frame size does not bring another attempt.
    bool failed = false; // logged once; the filter then passes nothing on
};

ZEQVideoFilter::ZEQVideoFilter()
    : m_impl(std::make_unique<Impl>())
{
}

ZEQVideoFilter::~ZEQVideoFilter() = default;

void ZEQVideoFilter::invalidateFilterChain()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->invalid = true;
    m_impl->failed = false;
}

void ZEQVideoFilter::receiveVideoFrame(const ZEQVideoFrame& frame, int inputIndex)
{
    if (frame.isNull())
        return;
    const AVFrame* input = frame.impl()->frame.get();
    ZEQVideoFrame output;
    {
        std::lock_guard lock(m_impl->mutex);
        auto format = static_cast<AVPixelFormat>(input->format);
        if (m_impl->invalid || !m_impl->graph.matches(input->width, input->height, format)) {
            // A chain that could not be built is logged once; a change of setting tries again.
            if (m_impl->failed)
                return;
            m_impl->invalid = false;
            ZEQStatus status = m_impl->graph.configure(filterDescription(frame.size()), input->width, input->height, format,
                                                       AV_PIX_FMT_YUV420P);
            if (!status) {
                m_impl->failed = true;
                ZEQ_LOG_ERROR(status.error());
                return;
            }
        }
        ZEQResult<ZEQFFmpeg::FramePtr> result = m_impl->graph.process(input);
        if (!result) {
            ZEQ_LOG_ERROR(result.error());
            return;
        }
        // The result keeps the input's capture time, so filtering does not shift a frame in time.
        output = ZEQFFmpeg::wrapFrame(std::move(result).value(), frame.time());
    }
    // Delivered after the mutex is released, so a slow target does not hold up a setter.
    deliverFrame(output);
}

void ZEQContrastFilter::setContrast(double contrast)
{
    m_contrast = contrast;
    invalidateFilterChain();
}

std::string ZEQContrastFilter::filterDescription(ZEQPixelSize) const
{
    // Scaling luma and both colour-difference planes about their middles by the same factor is
    // what scaling red, green and blue about mid-grey does.
    char text[96];
    // A contrast of 1.5 gives "eq=contrast=1.500:saturation=1.500".
    std::snprintf(text, sizeof text, "eq=contrast=%.3f:saturation=%.3f", m_contrast, m_contrast);
    return text;
}

void ZEQGaussianBlurFilter::setBlurRadiusInPixels(double radius)
{
    m_radius = std::max(0.0, radius);
    invalidateFilterChain();
}

void ZEQGaussianBlurFilter::forceProcessingAtSizeRespectingAspectRatio(ZEQPixelSize size)
{
    // An empty size lifts the forced size, and frames keep their own again.
    m_processingSize = size.isEmpty() ? std::nullopt : std::optional<ZEQPixelSize>(size);
    invalidateFilterChain();
}

ZEQPixelSize ZEQGaussianBlurFilter::processingSizeFor(ZEQPixelSize inputSize, std::optional<ZEQPixelSize> bounds)
{
    if (!bounds || inputSize.isEmpty())
        return inputSize;
    // The smaller ratio wins, so both sides fit. For 640 x 480 in 100 x 100 it is 0.15625, giving
    // 100 x 75, and the rounding to even sizes makes that 100 x 76. Frames smaller than the bounds
    // are enlarged.
    double scale = std::min(static_cast<double>(bounds->width) / inputSize.width, static_cast<double>(bounds->height) / inputSize.height);
    // Even sizes, because the frames are 4:2:0.
    auto even = [](double value) { return std::max(2, static_cast<int>(std::lround(value / 2)) * 2); };
    return {even(inputSize.width * scale), even(inputSize.height * scale)};
}

std::string ZEQGaussianBlurFilter::filterDescription(ZEQPixelSize inputSize) const
{
    ZEQPixelSize size = processingSizeFor(inputSize, m_processingSize);
    char text[128];
    // A radius of 0 is written as a sigma of 0.001, which keeps the value positive and the chain's
    // form the same.
    std::snprintf(text, sizeof text, "scale=%d:%d,gblur=sigma=%.3f", size.width, size.height, std::max(m_radius, 0.001));
    return text;
}

// Stores the image before the callback, so lastImage already returns it there, and calls back
// without the mutex that lastImage locks. A frame that gives no image leaves the previous one in
// place.
void ZEQVideoImageOutput::receiveVideoFrame(const ZEQVideoFrame& frame, int)
{
    ZEQImage image = frame.toImage();
    if (image.isNull())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_lastImage = image;
    }
    if (onNewImage)
        onNewImage(image);
}

ZEQImage ZEQVideoImageOutput::lastImage() const
{
    std::lock_guard lock(m_mutex);
    return m_lastImage;
}
