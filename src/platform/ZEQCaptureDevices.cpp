/*
 * Keeps one capture mode for the whole process, read from the environment on first use and
 * replaceable at any time, and derives the other answers from it. The search for a real camera
 * runs at most once, on the first question asked in automatic mode.
 */
#include "ZEQCaptureDevices.h"

#include "ZEQFFmpegInternal.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

ZEQCaptureDevices::Mode modeFromEnvironment()
{
    const char* value = std::getenv("BROVIX_CAPTURE");
    if (value && std::strcmp(value, "synthetic") == 0)
        return ZEQCaptureDevices::Mode::Synthetic;
    if (value && std::strcmp(value, "none") == 0)
        return ZEQCaptureDevices::Mode::None;
    return ZEQCaptureDevices::Mode::Automatic;
}

// The static is initialised by the first call, even when that call comes from setMode, whose value
// then replaces the environment's.
std::atomic<ZEQCaptureDevices::Mode>& currentMode()
{
    static std::atomic<ZEQCaptureDevices::Mode> mode{modeFromEnvironment()};
    return mode;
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

std::optional<std::string> ZEQCaptureDevices::videoDevicePath()
{
    // Checked before the search, so the other modes open no device, and a path found earlier is
    // withheld after a switch to them.
    if (mode() != Mode::Automatic)
        return std::nullopt;
    static std::once_flag once;
    static std::optional<std::string> found;
    // An empty result is kept as well: a camera plugged in after the search stays unnoticed while
    // the process runs.
    std::call_once(once, [] {
        ZEQFFmpeg::initialize();
        const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
        if (!v4l2)
            return;
        for (int index = 0; index < 10; ++index) {
            std::string path = "/dev/video" + std::to_string(index);
            AVFormatContext* raw = nullptr;
            if (avformat_open_input(&raw, path.c_str(), v4l2, nullptr) < 0)
                continue;
            ZEQFFmpeg::InputContextPtr context(raw);
            if (context->nb_streams > 0 && context->streams[0]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                found = path;
                return;
            }
        }
    });
    return found;
}

bool ZEQCaptureDevices::hasVideoDevice()
{
    return mode() != Mode::None;
}

bool ZEQCaptureDevices::hasAudioDevice()
{
    return mode() != Mode::None;
}
