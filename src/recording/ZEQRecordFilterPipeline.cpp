/*
 * Places an overlay filter between camera and output and swaps its still picture on the pipeline's
 * own queue. Each update stores the newest picture, counts it under the mutex and schedules a
 * delayed refresh. The refresh compares the two counters to learn whether a picture is still
 * waiting.
 */
#include "ZEQRecordFilterPipeline.h"

std::shared_ptr<ZEQRecordFilterPipeline> ZEQRecordFilterPipeline::create(std::shared_ptr<ZEQVideoOutput> camera,
                                                                         std::shared_ptr<ZEQVideoTarget> output)
{
    return std::shared_ptr<ZEQRecordFilterPipeline>(new ZEQRecordFilterPipeline(std::move(camera), std::move(output)));
}

ZEQRecordFilterPipeline::ZEQRecordFilterPipeline(std::shared_ptr<ZEQVideoOutput> camera, std::shared_ptr<ZEQVideoTarget> output)
    : m_camera(std::move(camera))
    , m_output(std::move(output))
    , m_overlayFilter(std::make_shared<ZEQVideoOverlayFilter>())
    , m_queue(kQueueLabel)
{
    m_overlayFilter->disableSecondFrameCheck();
    m_overlayFilter->addTarget(m_output);
    if (m_camera)
        m_camera->addTarget(m_overlayFilter);
}

ZEQRecordFilterPipeline::~ZEQRecordFilterPipeline()
{
    if (m_camera)
        m_camera->removeTarget(m_overlayFilter);
}

std::shared_ptr<ZEQStillImageSource> ZEQRecordFilterPipeline::overlay() const
{
    std::lock_guard lock(m_mutex);
    return m_overlay;
}

void ZEQRecordFilterPipeline::updateOverlayImage(ZEQImage picture)
{
    {
        std::lock_guard lock(m_mutex);
        m_latestOverlayImage = std::move(picture);
        ++m_overlayImagesHanded;
    }
    std::weak_ptr<ZEQRecordFilterPipeline> weak = weak_from_this();
    // The weak pointer lets a refresh that comes due after the pipeline is gone do nothing.
    m_queue.after(kOverlayRefreshDelaySeconds, [weak] {
        if (auto self = weak.lock())
            self->takeInLatestOverlayImage();
    });
}

void ZEQRecordFilterPipeline::takeInLatestOverlayImage()
{
    ZEQImage picture;
    std::shared_ptr<ZEQStillImageSource> previous;
    {
        std::lock_guard lock(m_mutex);
        // Three updates in quick succession schedule three refreshes: if the first finds 3 handed
        // and 0 taken, it sets taken to 3, and the other two return here.
        if (m_overlayImagesTaken == m_overlayImagesHanded)
            return;
        m_overlayImagesTaken = m_overlayImagesHanded;
        picture = m_latestOverlayImage;
        previous = m_overlay;
    }
    // The old source lets go of the filter before the new one joins at input 1. The mutex is not
    // held meanwhile, so callers of overlay() need not wait for the filter work.
    if (previous)
        previous->removeAllTargets();
    auto source = std::make_shared<ZEQStillImageSource>(picture);
    source->addTarget(m_overlayFilter, 1);
    std::lock_guard lock(m_mutex);
    m_overlay = std::move(source);
}
