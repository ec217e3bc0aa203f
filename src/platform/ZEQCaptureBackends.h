#pragma once

// The capture devices behind ZEQVideoCamera, for src/platform .cpp files only. Each backend is
// driven by one capture thread: `next...` blocks until the device has something (or `stop` is
// set) and answers nothing when it has stopped or failed.

#include "ZEQVideoFrame.h"
#include "ZEQVideoPipeline.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class ZEQVideoCaptureBackend {
public:
    virtual ~ZEQVideoCaptureBackend() = default;
    virtual ZEQPixelSize size() const = 0;
    virtual ZEQVideoFrame nextFrame(const std::atomic<bool>& stop) = 0;
};

class ZEQAudioCaptureBackend {
public:
    virtual ~ZEQAudioCaptureBackend() = default;
    virtual std::optional<ZEQAudioBuffer> nextBuffer(const std::atomic<bool>& stop) = 0;
};

namespace ZEQCaptureBackends {

// Waits until the shared clock reads `time` (virtual clocks included); false when stopped first.
bool waitForClock(double time, const std::atomic<bool>& stop);

// The synthetic camera: a moving test picture at the size and rate, paced by the shared clock; its
// first frame is taken at `startTime` (seconds of the shared clock).
std::unique_ptr<ZEQVideoCaptureBackend> makeSyntheticCamera(ZEQPixelSize size, int framesPerSecond, double startTime);
// A V4L2 device asked for the size and rate; null when it cannot be opened.
std::unique_ptr<ZEQVideoCaptureBackend> makeDeviceCamera(const std::string& path, ZEQPixelSize size,
                                                         int framesPerSecond);
// The size a V4L2 device gives when asked for `size`, or none when it cannot be opened.
std::optional<ZEQPixelSize> probeDeviceCamera(const std::string& path, ZEQPixelSize size);

// Silence in buffers of 1024 samples from `startTime` on, paced by the shared clock.
std::unique_ptr<ZEQAudioCaptureBackend> makeSilentMicrophone(double startTime);
// The default PulseAudio source, else ALSA's default device; null when neither opens.
std::unique_ptr<ZEQAudioCaptureBackend> makeDeviceMicrophone();

} // namespace ZEQCaptureBackends
