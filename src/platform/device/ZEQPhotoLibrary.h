#pragma once

#include "ZEQError.h"

#include <functional>
#include <optional>
#include <string>

// The saved-photos album: the album folder of the environment (ZEQAppEnvironment::albumPath).
class ZEQPhotoLibrary {
public:
    static constexpr const char* kErrorDomain = "ZEQPhotoLibraryErrorDomain";
    enum ErrorCode : int { ErrorCodeAccessDenied = 1, ErrorCodeNotAFile = 2, ErrorCodeCopyFailed = 3, ErrorCodeNotAnImage = 4 };

    // Copies the video file into the album under its own name, or with " 2", " 3", ... before the
    // extension when that name is taken: a file in the album is never overwritten. Access to the
    // photos is asked first when it is not determined; without it nothing is saved. The
    // completion runs on the main queue with the saved file's path or the error.
    using SaveCompletion = std::function<void(std::optional<std::string> savedPath, std::optional<ZEQError> error)>;
    static void saveVideoAtPathToSavedPhotosAlbum(const std::string& path, SaveCompletion completion);

    // Copies the photo file (PNG or JPEG, told by its content) into the album as a new photo named
    // "Photo <date> at <time>" with its format's extension, numbered like a video when that name
    // is taken. Access and the completion as for a video; a file that is not a photo is refused.
    static void saveImageAtPathToSavedPhotosAlbum(const std::string& path, SaveCompletion completion);

    // The copy itself, on the caller's thread (no access check), under the source's own name.
    static ZEQResult<std::string> copyIntoAlbum(const std::string& path);
    // The same under another name: the stem and the extension (with its dot) are given.
    static ZEQResult<std::string> copyIntoAlbum(const std::string& path, const std::string& stem, const std::string& extension);
};
