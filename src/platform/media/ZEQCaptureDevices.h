#pragma once

#include "ZEQVideoFrame.h"

#include <optional>
#include <string>
#include <vector>

// Which capture devices the game uses: the machine's cameras (V4L2) and microphone (PulseAudio,
// else ALSA) when present, or synthetic cameras (a moving test picture) and a silent microphone.
class ZEQCaptureDevices {
public:
    enum class Mode {
        Automatic, // real devices when present, synthetic ones otherwise
        Synthetic, // always the synthetic cameras and the silent microphone (tests)
        None,      // no camera and no microphone at all
    };

    // How a synthetic camera behaves; tests change it while the camera runs to stand in for a
    // faulty or unplugged device.
    enum class SyntheticBehaviour {
        Delivering, // the moving test picture at the size it was asked for
        Oversized,  // pictures larger than the size it agreed to
        Stalled,    // stays open and delivers nothing
        Gone,       // fails like an unplugged device: reading stops and opening fails
    };

    // From BROVIX_CAPTURE ("synthetic", "none"; anything else is automatic) until set.
    static Mode mode();
    static void setMode(Mode mode);

    // The system's device list of cameras, the first (the back camera) first: in automatic mode the
    // V4L2 capture nodes that libavdevice lists, looked up once and ordered by node number, else the
    // synthetic cameras; none in mode None. Cameras are opened only by a path of this list.
    static std::vector<std::string> videoDevicePaths();
    static bool isListedVideoDevice(const std::string& path);
    // The index of a synthetic camera's path ("synthetic:<index>"), none for any other path.
    static std::optional<int> syntheticCameraIndex(const std::string& path);

    // How many synthetic cameras the list offers (1 or 2): BROVIX_SYNTHETIC_CAMERAS until set.
    static int syntheticCameraCount();
    static void setSyntheticCameraCount(int count);
    static SyntheticBehaviour syntheticBehaviour(int index);
    static void setSyntheticBehaviour(int index, SyntheticBehaviour behaviour);

    // Whether a camera or a microphone (real or synthetic) is there to capture from.
    static bool hasVideoDevice();
    static bool hasAudioDevice();

    // At start, in automatic mode: opens the machine's microphone once, in the background, so that
    // a machine without one is told so at once ("no microphone: ...") rather than at a round.
    static void checkMicrophone();
};
