#pragma once

#include "ZEQQueue.h"
#include "ZEQVideoOverlayFilter.h"

#include <cstdint>
#include <memory>
#include <mutex>

// The record chain: every camera frame gets the overlay picture last taken in (the card of the
// round) drawn in and goes on to the movie writer. The overlay picture comes finished from the
// main thread, only when the overlay changes, never per frame; the chain's queue takes the latest
// one in and never waits for the main thread.
class ZEQRecordFilterPipeline : public std::enable_shared_from_this<ZEQRecordFilterPipeline> {
public:
    static constexpr const char* kQueueLabel = "ZEQRecordFilterPipeline";
    static constexpr double kOverlayRefreshDelaySeconds = 0.1;

    // Connects camera -> overlay filter -> output; the filter draws each camera frame without
    // waiting for a new overlay image.
    static std::shared_ptr<ZEQRecordFilterPipeline> create(std::shared_ptr<ZEQVideoOutput> camera, std::shared_ptr<ZEQVideoTarget> output);
    ~ZEQRecordFilterPipeline();

    const std::shared_ptr<ZEQVideoOutput>& camera() const { return m_camera; }
    const std::shared_ptr<ZEQVideoTarget>& output() const { return m_output; }
    const std::shared_ptr<ZEQVideoOverlayFilter>& overlayFilter() const { return m_overlayFilter; }
    const ZEQQueue& queue() const { return m_queue; }
    // The still-image source of the current overlay, or none before the first refresh.
    std::shared_ptr<ZEQStillImageSource> overlay() const;

    // Hands over the overlay's newest picture (any thread; the game screen draws it on the main
    // thread). 0.1 seconds (of the shared clock) after the call the pipeline's queue makes the
    // newest picture handed over by then the overlay: a picture replaced within that time is
    // never shown.
    void updateOverlayImage(ZEQImage picture);

private:
    ZEQRecordFilterPipeline(std::shared_ptr<ZEQVideoOutput> camera, std::shared_ptr<ZEQVideoTarget> output);
    void takeInLatestOverlayImage();

    std::shared_ptr<ZEQVideoOutput> m_camera;
    std::shared_ptr<ZEQVideoTarget> m_output;
    std::shared_ptr<ZEQVideoOverlayFilter> m_overlayFilter;
    ZEQQueue m_queue;
    mutable std::mutex m_mutex;
    std::shared_ptr<ZEQStillImageSource> m_overlay;
    // The latest picture handed over and whether the overlay shows it yet (under the mutex).
    ZEQImage m_latestOverlayImage;
    std::uint64_t m_overlayImagesHanded = 0;
    std::uint64_t m_overlayImagesTaken = 0;
};
