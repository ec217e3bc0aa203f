#pragma once

#include "ZEQError.h"
#include "ZEQVideoPipeline.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class ZEQCaptureSessionPreset {
    High,   // 640 x 480
    Medium, // 480 x 360
};

enum class ZEQCameraPosition { Front, Back };

enum class ZEQInterfaceOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

// The camera source of the capture pipeline, with the microphone beside it. Capture runs on
// threads of its own: one reads the camera and hands each frame to every target through a lane of
// its own (a queue three frames deep with a worker thread), so that a slow target loses frames
// instead of holding up the camera; another reads the microphone and hands its sound to the audio
// target. The camera is one of the system's device list (see ZEQCaptureDevices): the first is the
// back camera, the second the front one, and a single camera serves both positions. Frames larger
// than the size the device agreed to are dropped and counted. Frames come in the camera's landscape
// orientation.
class ZEQVideoCamera : public ZEQVideoOutput {
public:
    ZEQVideoCamera(ZEQCaptureSessionPreset preset, ZEQCameraPosition position);
    ~ZEQVideoCamera() override;

    static ZEQPixelSize dimensionsForPreset(ZEQCaptureSessionPreset preset);
    // The positions the system's cameras stand for: none, the back one, or back and front.
    static std::vector<ZEQCameraPosition> availablePositions();

    ZEQCaptureSessionPreset preset() const { return m_preset; }
    ZEQCameraPosition position() const { return m_position; }
    // Landscape right is the sensor's own orientation, the only one the game asks for; the
    // setting is kept for its callers and turns no frame.
    void setOutputImageOrientation(ZEQInterfaceOrientation orientation) { m_orientation = orientation; }
    ZEQInterfaceOrientation outputImageOrientation() const { return m_orientation; }
    // Frames per second; takes effect at the next start of capture.
    void setFrameRate(int framesPerSecond);
    int frameRate() const { return m_frameRate; }

    // The dimensions of the capture device's active format; none when there is no device.
    std::optional<ZEQPixelSize> activeFormatDimensions() const { return m_dimensions; }
    // The device list's path of the camera in use; none when there is no camera.
    const std::optional<std::string>& devicePath() const { return m_devicePath; }

    // Starts or stops the capture threads; both may be called from any thread. Starting answers
    // whether capture runs (false when the camera cannot be opened, with a logged error).
    bool startCameraCapture();
    void stopCameraCapture();
    bool isRunning() const;

    void setAudioEncodingTarget(std::shared_ptr<ZEQAudioTarget> target);
    std::shared_ptr<ZEQAudioTarget> audioEncodingTarget() const;

    void addTarget(const std::shared_ptr<ZEQVideoTarget>& target, int inputIndex = 0) override;
    void removeTarget(const std::shared_ptr<ZEQVideoTarget>& target) override;
    void removeAllTargets() override;

    // Called on the capture thread when the camera stops delivering without being asked to, such
    // as an unplugged device; capture counts as running until it is stopped.
    void setRuntimeErrorHandler(std::function<void(const ZEQError& error)> handler);

    // Counters since creation: frames read from the camera, frames dropped by full lanes, and
    // frames dropped for being larger than the agreed size.
    std::uint64_t capturedFrameCount() const;
    std::uint64_t droppedFrameCount() const;
    std::uint64_t oversizedFrameCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    ZEQCaptureSessionPreset m_preset;
    ZEQCameraPosition m_position;
    ZEQInterfaceOrientation m_orientation = ZEQInterfaceOrientation::Portrait;
    int m_frameRate = 30;
    std::optional<ZEQPixelSize> m_dimensions;
    std::optional<std::string> m_devicePath;
};
