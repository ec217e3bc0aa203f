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
    // The size the device agreed to when it was opened.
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

// The camera at a path of the system's device list (ZEQCaptureDevices), asked for the size and rate:
// a V4L2 device, or a synthetic camera whose first frame is taken at `startTime` (seconds of the
// shared clock). Null, with a logged error, for a path that is not on the list or a camera that
// cannot be opened.
std::unique_ptr<ZEQVideoCaptureBackend> makeCamera(const std::string& path, ZEQPixelSize size, int framesPerSecond, double startTime);
// The size a V4L2 device gives when asked for `size`, or none when it cannot be opened.
std::optional<ZEQPixelSize> probeDeviceCamera(const std::string& path, ZEQPixelSize size);

// Silence in buffers of 1024 samples from `startTime` on, paced by the shared clock.
std::unique_ptr<ZEQAudioCaptureBackend> makeSilentMicrophone(double startTime);
// The default PulseAudio source, else ALSA's default device; null when neither opens.
std::unique_ptr<ZEQAudioCaptureBackend> makeDeviceMicrophone();

} // namespace ZEQCaptureBackends
