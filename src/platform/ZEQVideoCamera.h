#pragma once

#include "ZEQVideoPipeline.h"

#include <cstdint>
#include <memory>
#include <optional>

enum class ZEQCaptureSessionPreset {
    High,    // 640 x 480
    Medium,  // 480 x 360
};

enum class ZEQCameraPosition { Front, Back };

enum class ZEQInterfaceOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

// The camera source of the capture pipeline, with the microphone beside it. Capture runs on
// threads of its own: one reads the camera and hands each frame to every target through a lane of
// its own (a queue three frames deep with a worker thread), so that a slow target loses frames
// instead of holding up the camera; another reads the microphone and hands its sound to the audio
// target. The machine's devices are used when present (see ZEQCaptureDevices), synthetic ones
// otherwise. Frames come in the camera's landscape orientation.
class ZEQVideoCamera : public ZEQVideoOutput {
public:
    ZEQVideoCamera(ZEQCaptureSessionPreset preset, ZEQCameraPosition position);
    ~ZEQVideoCamera() override;

    static ZEQPixelSize dimensionsForPreset(ZEQCaptureSessionPreset preset);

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

    // Starts or stops the capture threads; both may be called from any thread.
    void startCameraCapture();
    void stopCameraCapture();
    bool isRunning() const;

    void setAudioEncodingTarget(std::shared_ptr<ZEQAudioTarget> target);
    std::shared_ptr<ZEQAudioTarget> audioEncodingTarget() const;

    void addTarget(const std::shared_ptr<ZEQVideoTarget>& target, int inputIndex = 0) override;
    void removeTarget(const std::shared_ptr<ZEQVideoTarget>& target) override;
    void removeAllTargets() override;

    // Counters since creation: frames read from the camera, and frames dropped by full lanes.
    std::uint64_t capturedFrameCount() const;
    std::uint64_t droppedFrameCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    ZEQCaptureSessionPreset m_preset;
    ZEQCameraPosition m_position;
    ZEQInterfaceOrientation m_orientation = ZEQInterfaceOrientation::Portrait;
    int m_frameRate = 30;
    std::optional<ZEQPixelSize> m_dimensions;
};
