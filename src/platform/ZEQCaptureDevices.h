#pragma once

#include "ZEQVideoFrame.h"

#include <optional>
#include <string>

// Which capture devices the game uses: the machine's camera (V4L2) and microphone (PulseAudio,
// else ALSA) when present, or a synthetic camera (a moving test picture) and a silent microphone.
class ZEQCaptureDevices {
public:
    enum class Mode {
        Automatic,  // real devices when present, synthetic ones otherwise
        Synthetic,  // always the synthetic camera and the silent microphone (tests)
        None,       // no camera and no microphone at all
    };

    // From BROVIX_CAPTURE ("synthetic", "none"; anything else is automatic) until set.
    static Mode mode();
    static void setMode(Mode mode);

    // The first V4L2 device that delivers video, in automatic mode; looked up once.
    static std::optional<std::string> videoDevicePath();
    // Whether a camera or a microphone (real or synthetic) is there to capture from.
    static bool hasVideoDevice();
    static bool hasAudioDevice();
};
