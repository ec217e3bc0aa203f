#pragma once

#include "ZEQError.h"
#include "ZEQMediaAuthorization.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Asks for access to the photo album with texts naming the edition, then saves a video there.
// Every completion runs on the main queue.
class ZEQPhotoLibraryAuthorizationHelper : public std::enable_shared_from_this<ZEQPhotoLibraryAuthorizationHelper> {
public:
    using SaveCompletion = std::function<void(bool success, std::optional<ZEQError> error)>;
    using HintCompletion = std::function<void(ZEQAuthorizationStatus status, bool accepted)>;

    static std::shared_ptr<ZEQPhotoLibraryAuthorizationHelper> create();

    // "Brovix!" in the word edition, "Tamlo" in the Tamlo edition.
    static std::string displayName();
    static std::string permissionTitle();

    // Saving for the video site shows the hint when access was refused; saving for the social
    // network does not. Both are `saveVideoWithURL`.
    void saveVideoForVirurovuzWithURL(const std::string& videoURL, SaveCompletion completion);
    void saveVideoForFacebookWithURL(const std::string& videoURL, SaveCompletion completion);
    // Saves when access is granted, or not yet determined and the user agrees at the hint;
    // otherwise the completion gets (false, no error) and nothing is saved.
    void saveVideoWithURL(const std::string& videoURL, bool showHintOnDenied, SaveCompletion completion);
    // Not determined: asks with "Cancel" and "OK" (completion: not determined, whether "OK").
    // Restricted or denied with the hint flag: explains where to allow it, one "OK" (completion:
    // the status, false). Otherwise: completion (the status, false) at once.
    void showPhotoLibraryHintOnDenied(bool showHintOnDenied, HintCompletion completion);

    // The completion of the save under way (the last one asked for).
    SaveCompletion completionHandlerBlock;

private:
    ZEQPhotoLibraryAuthorizationHelper() = default;
    void videoSaved(std::optional<ZEQError> error);
};
