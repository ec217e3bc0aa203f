/*
 * Decides which cameras may be opened and how the synthetic ones act. The mode picks the list:
 * nothing, synthetic paths, or the V4L2 nodes with the synthetic paths as fallback. Mode, camera
 * count and behaviours live in function-local atomics, so one thread can change them while a
 * capture thread reads them. The mode and count start from the environment at first use and then
 * change only through their setters, whereas the V4L2 scan runs once and its result is kept.
 */
#include "ZEQCaptureDevices.h"

#include "ZEQCaptureBackends.h"
#include "ZEQFFmpegInternal.h"
#include "ZEQQueue.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr int kMaxSyntheticCameras = 2;
constexpr const char* kSyntheticPrefix = "synthetic:";

ZEQCaptureDevices::Mode modeFromEnvironment()
{
    const char* value = std::getenv("BROVIX_CAPTURE");
    if (value && std::strcmp(value, "synthetic") == 0)
        return ZEQCaptureDevices::Mode::Synthetic;
    if (value && std::strcmp(value, "none") == 0)
        return ZEQCaptureDevices::Mode::None;
    return ZEQCaptureDevices::Mode::Automatic;
}

std::atomic<ZEQCaptureDevices::Mode>& currentMode()
{
    static std::atomic<ZEQCaptureDevices::Mode> mode{modeFromEnvironment()};
    return mode;
}

int clampedCameraCount(int count)
{
    return std::clamp(count, 1, kMaxSyntheticCameras);
}

std::atomic<int>& syntheticCount()
{
    // Text that is not a number gives 0 from atoi and is raised to 1, while "5" is lowered to 2,
    // so the synthetic list never comes out empty.
    static std::atomic<int> count{[] {
        const char* value = std::getenv("BROVIX_SYNTHETIC_CAMERAS");
        return clampedCameraCount(value ? std::atoi(value) : 1);
    }()};
    return count;
}

std::array<std::atomic<ZEQCaptureDevices::SyntheticBehaviour>, kMaxSyntheticCameras>& behaviours()
{
    // The empty braces zero the entries, and zero is Delivering, so a synthetic camera works until
    // a behaviour is set.
    static std::array<std::atomic<ZEQCaptureDevices::SyntheticBehaviour>, kMaxSyntheticCameras> all{};
    return all;
}

// The number at the end of a node name ("/dev/video10" -> 10), so that video2 sorts before video10.
long nodeNumber(const std::string& path)
{
    // Without a trailing number `digits` equals the length and the result is -1, which sorts
    // first. For a name of digits only, npos + 1 wraps to 0 and the whole name is read.
    std::size_t digits = path.find_last_not_of("0123456789") + 1;
    return digits < path.size() ? std::strtol(path.c_str() + digits, nullptr, 10) : -1;
}

// The V4L2 capture nodes as libavdevice lists them; it opens each node and keeps only those that
// capture video.
const std::vector<std::string>& v4l2Devices()
{
    static std::once_flag once;
    static std::vector<std::string> found;
    // An empty or failed scan is kept too, so a camera plugged in later is not listed until the
    // program restarts.
    std::call_once(once, [] {
        ZEQFFmpeg::initialize();
        const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
        AVDeviceInfoList* list = nullptr;
        if (!v4l2 || avdevice_list_input_sources(v4l2, nullptr, nullptr, &list) < 0) {
            avdevice_free_list_devices(&list);
            return;
        }
        for (int index = 0; index < list->nb_devices; ++index) {
            const char* name = list->devices[index]->device_name;
            if (name && std::strncmp(name, "/dev/video", 10) == 0)
                found.emplace_back(name);
        }
        avdevice_free_list_devices(&list);
        std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) { return nodeNumber(a) < nodeNumber(b); });
    });
    return found;
}

std::vector<std::string> syntheticDevices()
{
    std::vector<std::string> paths;
    for (int index = 0; index < syntheticCount().load(); ++index)
        paths.push_back(kSyntheticPrefix + std::to_string(index));
    return paths;
}

} // namespace

ZEQCaptureDevices::Mode ZEQCaptureDevices::mode()
{
    return currentMode().load();
}

void ZEQCaptureDevices::setMode(Mode mode)
{
    currentMode().store(mode);
}

std::vector<std::string> ZEQCaptureDevices::videoDevicePaths()
{
    switch (mode()) {
    case Mode::None:
        return {};
    case Mode::Synthetic:
        return syntheticDevices();
    case Mode::Automatic:
        break;
    }
    const auto& devices = v4l2Devices();
    // The synthetic paths stand in only when the scan found no node; the two kinds are never
    // mixed.
    return devices.empty() ? syntheticDevices() : devices;
}

bool ZEQCaptureDevices::isListedVideoDevice(const std::string& path)
{
    // The list is built anew for each check, so a path can stop being accepted after a change of
    // mode or synthetic count.
    const auto paths = videoDevicePaths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

std::optional<int> ZEQCaptureDevices::syntheticCameraIndex(const std::string& path)
{
    const std::string prefix = kSyntheticPrefix;
    // Exactly one character may follow the prefix: "synthetic:1" gives 1, but "synthetic:10" is
    // turned down by its length. The index is checked against the maximum of two, not the current
    // count; whether the path is listed is a separate question.
    if (path.size() != prefix.size() + 1 || path.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const int index = path.back() - '0';
    if (index < 0 || index >= kMaxSyntheticCameras)
        return std::nullopt;
    return index;
}

int ZEQCaptureDevices::syntheticCameraCount()
{
    return syntheticCount().load();
}

void ZEQCaptureDevices::setSyntheticCameraCount(int count)
{
    syntheticCount().store(clampedCameraCount(count));
}

ZEQCaptureDevices::SyntheticBehaviour ZEQCaptureDevices::syntheticBehaviour(int index)
{
    // An index outside the array reads as Gone, so a caller treats it as an unplugged camera.
    if (index < 0 || index >= kMaxSyntheticCameras)
        return SyntheticBehaviour::Gone;
    return behaviours()[static_cast<std::size_t>(index)].load();
}

void ZEQCaptureDevices::setSyntheticBehaviour(int index, SyntheticBehaviour behaviour)
{
    if (index >= 0 && index < kMaxSyntheticCameras)
        behaviours()[static_cast<std::size_t>(index)].store(behaviour);
}

bool ZEQCaptureDevices::hasVideoDevice()
{
    // The mode alone is enough, because automatic mode falls back to at least one synthetic
    // camera.
    return mode() != Mode::None;
}

bool ZEQCaptureDevices::hasAudioDevice()
{
    return mode() != Mode::None;
}

void ZEQCaptureDevices::checkMicrophone()
{
    // The other modes return here, so no real microphone is opened in them.
    if (mode() != Mode::Automatic)
        return;
    // Opening the microphone can take a moment; it is let go at once.
    ZEQQueue::global().async([] { ZEQCaptureBackends::makeDeviceMicrophone(); });
}
