/*
 * Moves frames from the chosen camera to the preview and remembers the newest one. The camera
 * delivers to a shared target on a capture thread; the target stores the frame under its lock,
 * publishes it to the slot and then calls the arrival handler. The session switches that target on
 * and off around each run and can replace the camera without replacing the slot, so a view holding
 * the slot keeps working.
 */
#include "ZEQCamCaptureSession.h"

#include "UIVideoView.h"
#include "ZEQClock.h"

class ZEQCamCaptureSession::Target final : public ZEQVideoTarget {
public:
    explicit Target(std::shared_ptr<ui::VideoFrameSlot> slot)
        : m_slot(std::move(slot))
    {
    }

    // Frames are taken only between begin and end, so that none still on its way from a stopped
    // camera shows after the preview was cleared.
    void end()
    {
        std::lock_guard lock(m_mutex);
        m_taking = false;
    }

    // The clock restarts here so that the wait for a first frame is measured from the start. The
    // frame count is not reset and goes on across runs.
    void begin()
    {
        std::lock_guard lock(m_mutex);
        m_taking = true;
        m_latest = ZEQVideoFrame();
        m_lastTime = ZEQClock::shared().monotonicSeconds();
    }

    void receiveVideoFrame(const ZEQVideoFrame& frame, int) override
    {
        std::function<void()> arrival;
        {
            std::lock_guard lock(m_mutex);
            if (!m_taking)
                return;
            m_latest = frame;
            m_lastTime = ZEQClock::shared().monotonicSeconds();
            ++m_count;
            // The handler is copied under the lock but called after it is released: the mutex is
            // not recursive, so a handler that asked for the latest frame would otherwise
            // deadlock.
            arrival = m_arrival;
        }
        m_slot->publish(frame);
        if (arrival)
            arrival();
    }

    void setArrival(std::function<void()> arrival)
    {
        std::lock_guard lock(m_mutex);
        m_arrival = std::move(arrival);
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
    bool m_taking = false;
    std::function<void()> m_arrival;
    ZEQVideoFrame m_latest;
    double m_lastTime = 0;
    std::uint64_t m_count = 0;
};

// The slot is declared before the target in the class, so it already exists when the target
// receives it.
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
    return ZEQVideoCamera::availablePositions();
}

bool ZEQCamCaptureSession::setInputPosition(ZEQCameraPosition position)
{
    const auto positions = availablePositions();
    if (positions.empty())
        return false;
    bool known = false;
    for (auto candidate : positions)
        known = known || candidate == position;
    // With only a back camera present, asking for the front one chooses the back one and still
    // succeeds.
    const ZEQCameraPosition chosen = known ? position : positions.front();
    if (m_camera && m_camera->position() == chosen)
        return true;
    auto camera = std::make_unique<ZEQVideoCamera>(ZEQCaptureSessionPreset::High, chosen);
    // Tested before the old camera is touched, so a new one without a usable format leaves the
    // current run undisturbed.
    if (!camera->activeFormatDimensions())
        return false;
    // Read first, because stopRunning resets the flag.
    const bool wasRunning = m_running;
    stopRunning();
    // Kept until the new camera has started, as the way back if it does not.
    auto previous = std::move(m_camera);
    if (previous)
        previous->removeAllTargets();
    m_camera = std::move(camera);
    m_camera->setRuntimeErrorHandler(m_runtimeErrorHandler);
    m_camera->addTarget(m_target);
    if (wasRunning && !startRunning()) {
        // A camera that does not start gives the session back to the one it had.
        m_camera = std::move(previous);
        if (m_camera) {
            m_camera->addTarget(m_target);
            startRunning();
        }
        return false;
    }
    return true;
}

std::optional<ZEQCameraPosition> ZEQCamCaptureSession::inputPosition() const
{
    return m_camera ? std::optional<ZEQCameraPosition>(m_camera->position()) : std::nullopt;
}

void ZEQCamCaptureSession::setFrameArrivalHandler(std::function<void()> handler)
{
    m_target->setArrival(std::move(handler));
}

std::optional<std::string> ZEQCamCaptureSession::inputDevicePath() const
{
    return m_camera ? m_camera->devicePath() : std::nullopt;
}

void ZEQCamCaptureSession::setRuntimeErrorHandler(std::function<void(const ZEQError& error)> handler)
{
    // Stored as well as passed on, so that a camera chosen later gets the same handler.
    m_runtimeErrorHandler = std::move(handler);
    if (m_camera)
        m_camera->setRuntimeErrorHandler(m_runtimeErrorHandler);
}

std::optional<ZEQPixelSize> ZEQCamCaptureSession::negotiatedSize() const
{
    return m_camera ? m_camera->activeFormatDimensions() : std::nullopt;
}

bool ZEQCamCaptureSession::startRunning()
{
    if (m_running)
        return true;
    if (!m_camera)
        return false;
    // The target must accept frames before capture starts, or the first ones would be dropped.
    m_target->begin();
    m_running = m_camera->startCameraCapture();
    return m_running;
}

void ZEQCamCaptureSession::stopRunning()
{
    if (!m_running)
        return;
    // The target refuses frames before the camera stops, and the slot is cleared last, once
    // capture has been told to end.
    m_running = false;
    m_target->end();
    if (m_camera)
        m_camera->stopCameraCapture();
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

// Before any start the stored time is 0, so the result is the clock's full reading.
double ZEQCamCaptureSession::secondsSinceLastFrame() const
{
    return ZEQClock::shared().monotonicSeconds() - m_target->lastTime();
}

std::uint64_t ZEQCamCaptureSession::frameCount() const
{
    return m_target->count();
}
