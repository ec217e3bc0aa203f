/*
 * Decides from the authorization status, if need be after an alert, whether a video may go to the
 * photo album, and then saves it. The two named entry points share one save method and differ only
 * in whether a refusal is explained to the user. The hint method reduces each case to a status and
 * an accepted flag, the save method judges that pair, and the album's answer ends the chain in the
 * stored completion.
 */
#include "ZEQPhotoLibraryAuthorizationHelper.h"

#include "ZEQAppEnvironment.h"
#include "ZEQLog.h"
#include "ZEQPhotoLibrary.h"
#include "ZEQQueue.h"
#include "ZEQRecordingAlert.h"

std::shared_ptr<ZEQPhotoLibraryAuthorizationHelper> ZEQPhotoLibraryAuthorizationHelper::create()
{
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<ZEQPhotoLibraryAuthorizationHelper>(new ZEQPhotoLibraryAuthorizationHelper());
}

std::string ZEQPhotoLibraryAuthorizationHelper::displayName()
{
    return ZEQAppEnvironment::shared().isTamloEdition() ? "Tamlo" : "Brovix!";
}

std::string ZEQPhotoLibraryAuthorizationHelper::permissionTitle()
{
    return displayName() + " needs permission to save the video.";
}

void ZEQPhotoLibraryAuthorizationHelper::saveVideoForVirurovuzWithURL(const std::string& videoURL, SaveCompletion completion)
{
    saveVideoWithURL(videoURL, true, std::move(completion));
}

void ZEQPhotoLibraryAuthorizationHelper::saveVideoForFacebookWithURL(const std::string& videoURL, SaveCompletion completion)
{
    saveVideoWithURL(videoURL, false, std::move(completion));
}

void ZEQPhotoLibraryAuthorizationHelper::showPhotoLibraryHintOnDenied(bool showHintOnDenied, HintCompletion completion)
{
    ZEQAuthorizationStatus status = ZEQMediaAuthorization::authorizationStatus(ZEQMediaType::Photos);
    auto finish = [completion](ZEQAuthorizationStatus answered, bool accepted) {
        if (completion)
            completion(answered, accepted);
    };
    if (status == ZEQAuthorizationStatusNotDetermined) {
        ZEQAlertRequest request{permissionTitle(),
                                "To save a copy of the video recorded during the game " + displayName()
                                    + " needs permission to access your photo library.\n\nWould you like to "
                                      "automatically save those videos?",
                                "Cancel",
                                {"OK"}};
        // The status stays "not determined" even after "OK", since this alert is the application's
        // own question; the accepted flag carries the user's answer.
        ZEQRecordingAlerts::show(request, [finish](int button) { finish(ZEQAuthorizationStatusNotDetermined, button == 1); });
        return;
    }
    // With the hint flag off, a refusal skips the alert and takes the silent path at the end.
    if ((status == ZEQAuthorizationStatusRestricted || status == ZEQAuthorizationStatusDenied) && showHintOnDenied) {
        ZEQAlertRequest request{permissionTitle(),
                                "To allow saving a copy of the video\nto your photo library please go to\nSettings > " + displayName(),
                                "OK",
                                {}};
        ZEQRecordingAlerts::show(request, [finish, status](int) { finish(status, false); });
        return;
    }
    // Granted access also arrives here with accepted false, so callers must look at the status
    // before the flag. Queuing the answer keeps the completion from running inside this call.
    ZEQQueue::main().async([finish, status] { finish(status, false); });
}

void ZEQPhotoLibraryAuthorizationHelper::saveVideoWithURL(const std::string& videoURL, bool showHintOnDenied, SaveCompletion completion)
{
    // The pending alert does not keep the helper alive: if its owner lets go before the answer,
    // nothing is saved and the completion gets false.
    std::weak_ptr<ZEQPhotoLibraryAuthorizationHelper> weak = weak_from_this();
    showPhotoLibraryHintOnDenied(showHintOnDenied, [weak, videoURL, completion](ZEQAuthorizationStatus status, bool accepted) {
        auto self = weak.lock();
        bool allowed = status == ZEQAuthorizationStatusAuthorized || (status == ZEQAuthorizationStatusNotDetermined && accepted);
        if (!self || !allowed || !completion) {
            if (completion)
                completion(false, std::nullopt);
            return;
        }
        self->completionHandlerBlock = completion;
        // The helper stays alive until the album has answered, so that the completion runs.
        ZEQPhotoLibrary::saveVideoAtPathToSavedPhotosAlbum(
            videoURL, [self](std::optional<std::string>, std::optional<ZEQError> error) { self->videoSaved(std::move(error)); });
    });
}

void ZEQPhotoLibraryAuthorizationHelper::videoSaved(std::optional<ZEQError> error)
{
    if (error)
        ZEQLogf("%s:%d - Error saving video to camera roll when sharing to facebook: %s", ZEQ_FUNCTION_NAME.c_str(), __LINE__,
                error->description().c_str());
    // The field is emptied before the call, so a completion that stores a new handler does not
    // have it wiped afterwards.
    SaveCompletion completion = std::move(completionHandlerBlock);
    completionHandlerBlock = nullptr;
    if (completion)
        completion(!error, error);
}
