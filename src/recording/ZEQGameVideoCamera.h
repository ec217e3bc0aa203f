#pragma once

#include "ZEQVideoCamera.h"

#include <string>

// The front camera as the game records it: its quality is decided once, at creation, from the
// machine identifier, and frames come in landscape right.
class ZEQGameVideoCamera : public ZEQVideoCamera {
public:
    enum class Quality { Medium, High };

    ZEQGameVideoCamera();

    // High for iPhones from "iPhone5,1" and iPads from "iPad3,4" on (numbers compared by value);
    // medium for everything else, a missing identifier included.
    static Quality qualityForMachineIdentifier(const std::string& identifier);
    static ZEQCaptureSessionPreset presetForQuality(Quality quality);
    static int framesPerSecondForQuality(Quality quality);

    Quality quality() const { return m_quality; }
    // The pixel size of the device's active format, or a zero size when there is none.
    ZEQPixelSize videoSize() const;

private:
    explicit ZEQGameVideoCamera(Quality quality);
    Quality m_quality;
};
