#pragma once

#include "ZEQQueue.h"
#include "ZEQVideoOverlayFilter.h"

#include <functional>
#include <memory>
#include <mutex>

// The record chain: every camera frame gets the overlay image last made (the card of the round)
// drawn in and goes on to the movie writer. The overlay image is remade only when the overlay
// changes, never per frame.
class ZEQRecordFilterPipeline : public std::enable_shared_from_this<ZEQRecordFilterPipeline> {
public:
    static constexpr const char* kQueueLabel = "ZEQRecordFilterPipeline";
    static constexpr double kOverlayRefreshDelaySeconds = 0.1;

    // Connects camera -> overlay filter -> output; the filter draws each camera frame without
    // waiting for a new overlay image.
    static std::shared_ptr<ZEQRecordFilterPipeline> create(std::shared_ptr<ZEQVideoOutput> camera,
                                                           std::shared_ptr<ZEQVideoTarget> output);
    ~ZEQRecordFilterPipeline();

    const std::shared_ptr<ZEQVideoOutput>& camera() const { return m_camera; }
    const std::shared_ptr<ZEQVideoTarget>& output() const { return m_output; }
    const std::shared_ptr<ZEQVideoOverlayFilter>& overlayFilter() const { return m_overlayFilter; }
    const ZEQQueue& queue() const { return m_queue; }
    // The still-image source of the current overlay, or none before the first refresh.
    std::shared_ptr<ZEQStillImageSource> overlay() const;

    // Renders the overlay view into an image and makes it the overlay, 0.1 seconds (of the shared
    // clock) after the call, on the pipeline's queue; the rendering itself runs synchronously on
    // the main queue, at one pixel per point. Refreshes run one after the other, in call order.
    using OverlayRenderer = std::function<ZEQImage()>;
    void updateOverlayView(OverlayRenderer renderOverlayView);

private:
    ZEQRecordFilterPipeline(std::shared_ptr<ZEQVideoOutput> camera, std::shared_ptr<ZEQVideoTarget> output);
    void refreshOverlay(const OverlayRenderer& renderOverlayView);

    std::shared_ptr<ZEQVideoOutput> m_camera;
    std::shared_ptr<ZEQVideoTarget> m_output;
    std::shared_ptr<ZEQVideoOverlayFilter> m_overlayFilter;
    ZEQQueue m_queue;
    mutable std::mutex m_mutex;
    std::shared_ptr<ZEQStillImageSource> m_overlay;
};
