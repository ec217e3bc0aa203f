/*
 * Runs one camera at a time and hands its frames to two readers: the preview, through the frame
 * slot, and the still, through the copy kept in Target. The camera calls Target, which checks the
 * frame's size, stores it under a mutex and then publishes it to the slot. Changing the camera
 * restarts a running session, so that Target learns the new size limit.
 */
#include "ZEQCamCaptureSession.h"

#include "UIVideoView.h"
#include "ZEQCaptureDevices.h"
#include "ZEQClock.h"

class ZEQCamCaptureSession::Target final : public ZEQVideoTarget {
public:
    explicit Target(std::shared_ptr<ui::VideoFrameSlot> slot)
        : m_slot(std::move(slot))
    {
    }

    // Starts a new run: the old frame is forgotten and the idle time counts from now. With a bound
    // of 1280 x 720, a frame of 1280 x 960 is refused; without a bound every frame is.
    void begin(std::optional<ZEQPixelSize> bound)
    {
        std::lock_guard lock(m_mutex);
        m_bound = bound;
        m_latest = ZEQVideoFrame();
        m_lastTime = ZEQClock::shared().monotonicSeconds();
    }

    void receiveVideoFrame(const ZEQVideoFrame& frame, int) override
    {
        {
            std::lock_guard lock(m_mutex);
            // A frame beyond the size the camera agreed to is not the camera's; it is not taken.
            if (!m_bound || frame.width() > m_bound->width || frame.height() > m_bound->height)
                return;
            m_latest = frame;
            m_lastTime = ZEQClock::shared().monotonicSeconds();
            // Not reset by begin, so the count runs on over restarts and camera changes.
            ++m_count;
        }
        // Published after the mutex is released, so the slot's own lock is not taken while this
        // one is held.
        m_slot->publish(frame);
    }

    ZEQVideoFrame latest() const
    {
        std::lock_guard lock(m_mutex);
        return m_latest;
    }
    double lastTime() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastTime;
    }
    std::uint64_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    std::shared_ptr<ui::VideoFrameSlot> m_slot;
    mutable std::mutex m_mutex;
    std::optional<ZEQPixelSize> m_bound;
    ZEQVideoFrame m_latest;
    double m_lastTime = 0;
    std::uint64_t m_count = 0;
};

ZEQCamCaptureSession::ZEQCamCaptureSession()
    : m_slot(std::make_shared<ui::VideoFrameSlot>())
    , m_target(std::make_shared<Target>(m_slot))
{
}

ZEQCamCaptureSession::~ZEQCamCaptureSession()
{
    stopRunning();
}

std::vector<ZEQCameraPosition> ZEQCamCaptureSession::availablePositions()
{
    // The capture layer offers one camera: the machine's first video device, or the synthetic one.
    if (!ZEQCaptureDevices::hasVideoDevice())
        return {};
    return {ZEQCameraPosition::Back};
}

bool ZEQCamCaptureSession::setInputPosition(ZEQCameraPosition position)
{
    const auto positions = availablePositions();
    if (positions.empty())
        return false;
    bool known = false;
    for (auto candidate : positions)
        known = known || candidate == position;
    const ZEQCameraPosition chosen = known ? position : positions.front();
    // The camera asked for is already open, so it is kept and a running session goes on
    // undisturbed.
    if (m_camera && m_camera->position() == chosen)
        return true;
    const bool wasRunning = m_running;
    // Needed for the restart below: startRunning returns at once while the session counts as
    // running, and the new size would not reach the target.
    stopRunning();
    auto camera = std::make_unique<ZEQVideoCamera>(ZEQCaptureSessionPreset::High, chosen);
    if (!camera->activeFormatDimensions())
        return false;
    if (m_camera)
        m_camera->removeAllTargets();
    m_camera = std::move(camera);
    m_camera->addTarget(m_target);
    if (wasRunning)
        startRunning();
    return true;
}

std::optional<ZEQCameraPosition> ZEQCamCaptureSession::inputPosition() const
{
    return m_camera ? std::optional<ZEQCameraPosition>(m_camera->position()) : std::nullopt;
}

std::optional<ZEQPixelSize> ZEQCamCaptureSession::negotiatedSize() const
{
    return m_camera ? m_camera->activeFormatDimensions() : std::nullopt;
}

void ZEQCamCaptureSession::startRunning()
{
    if (m_running)
        return;
    m_running = true;
    // Must come before the capture starts, since the target refuses frames until it has a bound.
    m_target->begin(negotiatedSize());
    if (m_camera)
        m_camera->startCameraCapture();
}

void ZEQCamCaptureSession::stopRunning()
{
    if (!m_running)
        return;
    m_running = false;
    if (m_camera)
        m_camera->stopCameraCapture();
    // Empties the preview only; latestFrame still returns the last frame until the next start.
    m_slot->clear();
}

bool ZEQCamCaptureSession::isRunning() const
{
    return m_running;
}

ZEQVideoFrame ZEQCamCaptureSession::latestFrame() const
{
    return m_target->latest();
}

double ZEQCamCaptureSession::secondsSinceLastFrame() const
{
    return ZEQClock::shared().monotonicSeconds() - m_target->lastTime();
}

std::uint64_t ZEQCamCaptureSession::frameCount() const
{
    return m_target->count();
}
