/*
 * Decides access to media from whether the device exists, then from the stored user default, and,
 * when a request finds the status undetermined, from a replaceable answerer. A request stores its
 * answer through setAuthorizationStatus, so later queries see it. The answerer is shared by the
 * whole process and guarded by its own mutex.
 */
#include "ZEQMediaAuthorization.h"

#include "ZEQAppEnvironment.h"
#include "ZEQCaptureDevices.h"
#include "ZEQQueue.h"
#include "ZEQUserDefaults.h"

#include <mutex>

namespace {

// Function-local statics are built on first use, so the mutex and the answerer are ready even for
// a call made during static initialisation.
std::mutex& answererMutex()
{
    static std::mutex mutex;
    return mutex;
}

ZEQMediaAuthorization::Answerer& answerer()
{
    static ZEQMediaAuthorization::Answerer current;
    return current;
}

bool deviceExists(ZEQMediaType type)
{
    switch (type) {
    case ZEQMediaType::Video:
        return ZEQCaptureDevices::hasVideoDevice();
    case ZEQMediaType::Audio:
        return ZEQCaptureDevices::hasAudioDevice();
    case ZEQMediaType::Photos:
        return !ZEQAppEnvironment::shared().albumPath().empty();
    }
    return false;
}

} // namespace

std::string ZEQMediaAuthorization::settingKey(ZEQMediaType type)
{
    switch (type) {
    case ZEQMediaType::Video:
        return "ZEQMediaAuthorization.video";
    case ZEQMediaType::Audio:
        return "ZEQMediaAuthorization.audio";
    case ZEQMediaType::Photos:
        return "ZEQMediaAuthorization.photos";
    }
    return {};
}

ZEQAuthorizationStatus ZEQMediaAuthorization::authorizationStatus(ZEQMediaType type)
{
    // Comes first, so a missing device is restricted whatever the setting says.
    if (!deviceExists(type))
        return ZEQAuthorizationStatusRestricted;
    ZEQValue value = ZEQUserDefaults::standardUserDefaults().objectForKey(settingKey(type));
    // The null check tells a missing setting, which grants access, from a stored 0, which means
    // not determined.
    if (value.isNull())
        return ZEQAuthorizationStatusAuthorized;
    std::int64_t number = ZEQUserDefaults::standardUserDefaults().integerForKey(settingKey(type));
    // A number outside 0 to 3, such as 7, denies access.
    if (number < ZEQAuthorizationStatusNotDetermined || number > ZEQAuthorizationStatusAuthorized)
        return ZEQAuthorizationStatusDenied;
    return static_cast<ZEQAuthorizationStatus>(number);
}

void ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType type, ZEQAuthorizationStatus status)
{
    ZEQUserDefaults::standardUserDefaults().setInteger(status, settingKey(type));
}

void ZEQMediaAuthorization::requestAccessForMediaType(ZEQMediaType type, std::function<void(bool granted)> completion)
{
    ZEQAuthorizationStatus status = authorizationStatus(type);
    if (status == ZEQAuthorizationStatusNotDetermined) {
        // The answerer is copied and then called without the lock, so it may itself call
        // setRequestAnswerer.
        Answerer answer;
        {
            std::lock_guard lock(answererMutex());
            answer = answerer();
        }
        bool granted = answer ? answer(type) : true;
        status = granted ? ZEQAuthorizationStatusAuthorized : ZEQAuthorizationStatusDenied;
        setAuthorizationStatus(type, status);
    }
    bool granted = status == ZEQAuthorizationStatusAuthorized;
    // An answer that was already known also goes through the queue rather than by a direct call.
    if (completion)
        ZEQQueue::global().async([completion, granted] { completion(granted); });
}

void ZEQMediaAuthorization::setRequestAnswerer(Answerer newAnswerer)
{
    std::lock_guard lock(answererMutex());
    answerer() = std::move(newAnswerer);
}
