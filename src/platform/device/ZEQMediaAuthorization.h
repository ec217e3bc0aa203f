#pragma once

#include <functional>
#include <string>

enum ZEQAuthorizationStatus : int {
    ZEQAuthorizationStatusNotDetermined = 0,
    ZEQAuthorizationStatusRestricted = 1,
    ZEQAuthorizationStatusDenied = 2,
    ZEQAuthorizationStatusAuthorized = 3,
};

enum class ZEQMediaType { Video, Audio, Photos };

// Access to the camera, the microphone and the photo album. A desktop has no permission system of
// its own, so this stand-in answers from whether the device exists (restricted when it does not)
// and from a setting: the user default "ZEQMediaAuthorization.<video|audio|photos>" with a status
// number; without the setting access is granted. Tests script the setting and the answer to a
// request.
class ZEQMediaAuthorization {
public:
    static ZEQAuthorizationStatus authorizationStatus(ZEQMediaType type);
    static void setAuthorizationStatus(ZEQMediaType type, ZEQAuthorizationStatus status);
    static std::string settingKey(ZEQMediaType type);

    // When the status is not determined, asks (the answerer; by default yes) and keeps the answer
    // as the new status. The completion runs on a background queue with whether access is granted.
    static void requestAccessForMediaType(ZEQMediaType type, std::function<void(bool granted)> completion);

    using Answerer = std::function<bool(ZEQMediaType)>;
    // Tests: how a request is answered; an empty function restores "yes".
    static void setRequestAnswerer(Answerer answerer);
};
