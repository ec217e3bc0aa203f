#include "ZEQRecordFilterPipeline.h"

std::shared_ptr<ZEQRecordFilterPipeline> ZEQRecordFilterPipeline::create(std::shared_ptr<ZEQVideoOutput> camera,
                                                                         std::shared_ptr<ZEQVideoTarget> output)
{
    return std::shared_ptr<ZEQRecordFilterPipeline>(new ZEQRecordFilterPipeline(std::move(camera), std::move(output)));
}

ZEQRecordFilterPipeline::ZEQRecordFilterPipeline(std::shared_ptr<ZEQVideoOutput> camera,
                                                 std::shared_ptr<ZEQVideoTarget> output)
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

void ZEQRecordFilterPipeline::updateOverlayView(OverlayRenderer renderOverlayView)
{
    std::weak_ptr<ZEQRecordFilterPipeline> weak = weak_from_this();
    m_queue.after(kOverlayRefreshDelaySeconds, [weak, render = std::move(renderOverlayView)] {
        if (auto self = weak.lock())
            self->refreshOverlay(render);
    });
}

void ZEQRecordFilterPipeline::refreshOverlay(const OverlayRenderer& renderOverlayView)
{
    if (auto previous = overlay())
        previous->removeAllTargets();
    // The main thread never waits for this queue, so waiting for the main queue here is safe.
    ZEQImage image;
    ZEQQueue::main().sync([&] {
        if (renderOverlayView)
            image = renderOverlayView();
    });
    auto source = std::make_shared<ZEQStillImageSource>(image);
    source->addTarget(m_overlayFilter, 1);
    std::lock_guard lock(m_mutex);
    m_overlay = std::move(source);
}
