#pragma once

#include "ZEQError.h"

#include <functional>
#include <optional>
#include <string>

// The saved-photos album: the album folder of the environment (ZEQAppEnvironment::albumPath).
class ZEQPhotoLibrary {
public:
    static constexpr const char* kErrorDomain = "ZEQPhotoLibraryErrorDomain";
    enum ErrorCode : int { ErrorCodeAccessDenied = 1, ErrorCodeNotAFile = 2, ErrorCodeCopyFailed = 3 };

    // Copies the video file into the album under its own name, or with " 2", " 3", ... before the
    // extension when that name is taken: a file in the album is never overwritten. Access to the
    // photos is asked first when it is not determined; without it nothing is saved. The
    // completion runs on the main queue with the saved file's path or the error.
    using SaveCompletion = std::function<void(std::optional<std::string> savedPath, std::optional<ZEQError> error)>;
    static void saveVideoAtPathToSavedPhotosAlbum(const std::string& path, SaveCompletion completion);

    // The copy itself, on the caller's thread (no access check).
    static ZEQResult<std::string> copyIntoAlbum(const std::string& path);
};
