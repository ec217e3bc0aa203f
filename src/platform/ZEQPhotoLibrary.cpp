/*
 * Saves videos into the album folder, asking for access first. The save call waits for the answer,
 * runs the copy in the answer's callback and passes the outcome to the main queue. The copy goes
 * to a temporary file inside the album, which then gets the first free name by a hard link.
 */
#include "ZEQPhotoLibrary.h"

#include "ZEQAppEnvironment.h"
#include "ZEQLog.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQQueue.h"
#include "ZEQUUID.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

ZEQError libraryError(int code, const std::string& description)
{
    return ZEQError::make(ZEQPhotoLibrary::kErrorDomain, code, description);
}

} // namespace

ZEQResult<std::string> ZEQPhotoLibrary::copyIntoAlbum(const std::string& path)
{
    std::error_code error;
    // With an error code, a missing path gives false here instead of an exception.
    if (!fs::is_regular_file(path, error))
        return libraryError(ErrorCodeNotAFile, "There is no video file at " + path);
    fs::path album = ZEQAppEnvironment::shared().albumPath();
    fs::create_directories(album, error);
    if (error)
        return libraryError(ErrorCodeCopyFailed, "Could not create the album folder " + album.string() + ": " + error.message());

    // The copy is made under a hidden name and then linked to its final name, which fails rather
    // than replace a file that appeared in the meantime.
    fs::path partial = album / ("." + ZEQUUIDString() + ".part");
    // The temporary file lies in the album itself because a hard link cannot cross file systems.
    fs::copy_file(path, partial, error);
    if (error)
        return libraryError(ErrorCodeCopyFailed, "Could not copy " + path + " into the album: " + error.message());
    fs::path source(path);
    std::string stem = source.stem().string();
    std::string extension = source.extension().string();
    // For clip.mov the names tried are "clip.mov", "clip 2.mov", "clip 3.mov" and so on; an error
    // other than a taken name ends the search.
    for (int number = 1; number < 10000; ++number) {
        fs::path target = album / (number == 1 ? stem + extension : stem + " " + std::to_string(number) + extension);
        if (::link(partial.c_str(), target.c_str()) == 0) {
            // Both names now refer to the same file, so removing the hidden one leaves the saved
            // video in place.
            fs::remove(partial, error);
            return target.string();
        }
        if (errno != EEXIST)
            break;
    }
    // Kept before the clean-up, which may change errno.
    int code = errno;
    fs::remove(partial, error);
    return libraryError(ErrorCodeCopyFailed, "Could not save " + path + " into the album: " + std::strerror(code));
}

void ZEQPhotoLibrary::saveVideoAtPathToSavedPhotosAlbum(const std::string& path, SaveCompletion completion)
{
    ZEQMediaAuthorization::requestAccessForMediaType(ZEQMediaType::Photos, [path, completion](bool granted) {
        std::optional<std::string> saved;
        std::optional<ZEQError> failure;
        if (!granted) {
            failure = libraryError(ErrorCodeAccessDenied, "No access to the photo album to save " + path);
        } else {
            ZEQResult<std::string> result = copyIntoAlbum(path);
            if (result)
                saved = result.value();
            else
                failure = result.error();
        }
        // Exactly one of saved and failure is set by now.
        if (completion)
            ZEQQueue::main().async([completion, saved, failure] { completion(saved, failure); });
    });
}
