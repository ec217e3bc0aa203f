#pragma once

#include "ZEQVideoCamera.h"
#include "ZEQVideoFrame.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class VideoFrameSlot;
}

// The still camera's capture session: the camera in use feeds the preview's frame slot and keeps
// its newest frame for a still. The cameras come only from the system's device list (the machine's
// cameras, else the synthetic ones); the first is the back camera, the second the front one.
// Frames larger than the negotiated size never arrive (the camera drops them). Driven from one
// serial queue.
class ZEQCamCaptureSession {
public:
    ZEQCamCaptureSession();
    ~ZEQCamCaptureSession();

    // The cameras there are, back first; empty when the machine has none.
    static std::vector<ZEQCameraPosition> availablePositions();

    const std::shared_ptr<ui::VideoFrameSlot>& frameSlot() const { return m_slot; }
    // Called on a capture thread each time a frame has reached the slot; any thread may set it.
    void setFrameArrivalHandler(std::function<void()> handler);
    // Opens the camera at that position, or the first one when there is none there; false when
    // there is no camera at all.
    bool setInputPosition(ZEQCameraPosition position);
    std::optional<ZEQCameraPosition> inputPosition() const;
    // The device list's path of the camera in use.
    std::optional<std::string> inputDevicePath() const;
    std::optional<ZEQPixelSize> negotiatedSize() const;
    // Called on a capture thread when the running camera stops delivering on its own (unplugged);
    // the session counts as running until it is stopped.
    void setRuntimeErrorHandler(std::function<void(const ZEQError& error)> handler);

    // Answers whether the camera runs (false without a camera or when it cannot be opened).
    bool startRunning();
    void stopRunning();
    bool isRunning() const;
    // The newest frame since the session started; the null frame before the first.
    ZEQVideoFrame latestFrame() const;
    // Seconds of the shared clock since the last frame arrived (since the start before the first).
    double secondsSinceLastFrame() const;
    std::uint64_t frameCount() const;

private:
    class Target;
    std::shared_ptr<ui::VideoFrameSlot> m_slot;
    std::shared_ptr<Target> m_target;
    std::unique_ptr<ZEQVideoCamera> m_camera;
    std::function<void(const ZEQError&)> m_runtimeErrorHandler;
    bool m_running = false;
};
