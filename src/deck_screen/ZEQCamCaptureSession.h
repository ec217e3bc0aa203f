#pragma once

#include "ZEQVideoCamera.h"
#include "ZEQVideoFrame.h"

#include <cstdint>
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
// camera, else the synthetic one); the first is the back camera, a second would be the front one.
// Frames larger than the negotiated size are not taken. Driven from one serial queue.
class ZEQCamCaptureSession {
public:
    ZEQCamCaptureSession();
    ~ZEQCamCaptureSession();

    // The cameras there are, back first; empty when the machine has none.
    static std::vector<ZEQCameraPosition> availablePositions();

    const std::shared_ptr<ui::VideoFrameSlot>& frameSlot() const { return m_slot; }
    // Opens the camera at that position, or the first one when there is none there; false when
    // there is no camera at all.
    bool setInputPosition(ZEQCameraPosition position);
    std::optional<ZEQCameraPosition> inputPosition() const;
    std::optional<ZEQPixelSize> negotiatedSize() const;

    void startRunning();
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
    bool m_running = false;
};
