/*
 * Saves videos and photos as new files in the album folder. Both kinds pass through
 * saveWithAccess, which asks for access, runs the copy it was given and reports the outcome on the
 * main queue. A photo is first recognised by its leading bytes and given a dated name, while a
 * video keeps its own. Both then reach the three-argument copyIntoAlbum, which finds a free name.
 */
#include "ZEQPhotoLibrary.h"

#include "ZEQAppEnvironment.h"
#include "ZEQLog.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQQueue.h"
#include "ZEQUUID.h"
#include "ZEQValue.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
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
    // Only the last extension is split off: "clip.mov" gives "clip" and ".mov", "a.b.mov" gives
    // "a.b" and ".mov".
    const fs::path source(path);
    return copyIntoAlbum(path, source.stem().string(), source.extension().string());
}

ZEQResult<std::string> ZEQPhotoLibrary::copyIntoAlbum(const std::string& path, const std::string& stem, const std::string& extension)
{
    std::error_code error;
    // With the error argument this does not throw; a missing path and a directory both answer
    // false.
    if (!fs::is_regular_file(path, error))
        return libraryError(ErrorCodeNotAFile, "There is no file to save at " + path);
    fs::path album = ZEQAppEnvironment::shared().albumPath();
    fs::create_directories(album, error);
    if (error)
        return libraryError(ErrorCodeCopyFailed, "Could not create the album folder " + album.string() + ": " + error.message());

    // The copy is made under a hidden name and then linked to its final name, which fails rather
    // than replace a file that appeared in the meantime.
    fs::path partial = album / ("." + ZEQUUIDString() + ".part");
    // The partial copy lies in the album folder itself because a hard link cannot cross file
    // systems, and its UUID keeps simultaneous saves apart.
    fs::copy_file(path, partial, error);
    if (error)
        return libraryError(ErrorCodeCopyFailed, "Could not copy " + path + " into the album: " + error.message());
    for (int number = 1; number < 10000; ++number) {
        // The first try is the plain name: if "clip.mov" is taken, "clip 2.mov" follows, up to
        // "clip 9999.mov".
        fs::path target = album / (number == 1 ? stem + extension : stem + " " + std::to_string(number) + extension);
        if (::link(partial.c_str(), target.c_str()) == 0) {
            // The link is a second name for the same data, so removing the hidden name leaves the
            // finished file under its final one.
            fs::remove(partial, error);
            return target.string();
        }
        // Only a taken name is worth another number; other failures end the search.
        if (errno != EEXIST)
            break;
    }
    // Kept before the removal below, which may change errno. When every number was taken it is
    // still EEXIST.
    int code = errno;
    fs::remove(partial, error);
    return libraryError(ErrorCodeCopyFailed, "Could not save " + path + " into the album: " + std::strerror(code));
}

namespace {

// Asks for access to the photos, then runs the copy and answers on the main queue.
void saveWithAccess(const std::string& path, std::function<ZEQResult<std::string>()> copy, ZEQPhotoLibrary::SaveCompletion completion)
{
    ZEQMediaAuthorization::requestAccessForMediaType(ZEQMediaType::Photos, [path, copy, completion](bool granted) {
        // Exactly one of the two is set by the time the completion is queued.
        std::optional<std::string> saved;
        std::optional<ZEQError> failure;
        if (!granted) {
            failure = libraryError(ZEQPhotoLibrary::ErrorCodeAccessDenied, "No access to the photo album to save " + path);
        } else {
            ZEQResult<std::string> result = copy();
            if (result)
                saved = result.value();
            else
                failure = result.error();
        }
        // The completion may be empty; the copy has run all the same and its outcome is dropped.
        if (completion)
            ZEQQueue::main().async([completion, saved, failure] { completion(saved, failure); });
    });
}

// The extension of a photo file by its first bytes, or none when it is neither PNG nor JPEG.
std::optional<std::string> photoExtension(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char head[8] = {};
    file.read(reinterpret_cast<char*>(head), sizeof head);
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // A short file makes the read fail, but gcount still tells how many bytes arrived. A file that
    // cannot be opened gives 0 and matches neither format.
    if (file.gcount() == 8 && std::memcmp(head, png, 8) == 0)
        return std::string(".png");
    if (file.gcount() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return std::string(".jpg");
    return std::nullopt;
}

// "Photo 2026-12-16 at 21.04.05" in local time, from the shared clock.
std::string photoName()
{
    // The fraction of a second is dropped, so two photos saved within one second get the same name
    // and copyIntoAlbum numbers the later one, as in "Photo 2026-12-16 at 21.04.05 2.jpg".
    std::time_t now = static_cast<std::time_t>(ZEQDate::now().secondsSince1970);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64] = {};
    std::strftime(name, sizeof name, "Photo %Y-%m-%d at %H.%M.%S", &local);
    return name;
}

} // namespace

void ZEQPhotoLibrary::saveVideoAtPathToSavedPhotosAlbum(const std::string& path, SaveCompletion completion)
{
    saveWithAccess(
        path, [path] { return copyIntoAlbum(path); }, std::move(completion));
}

void ZEQPhotoLibrary::saveImageAtPathToSavedPhotosAlbum(const std::string& path, SaveCompletion completion)
{
    saveWithAccess(
        path,
        [path]() -> ZEQResult<std::string> {
            // Checked before the content is read, since photoExtension would answer none for a
            // missing file and the error would be ErrorCodeNotAnImage.
            std::error_code error;
            if (!fs::is_regular_file(path, error))
                return libraryError(ErrorCodeNotAFile, "There is no photo to save at " + path);
            std::optional<std::string> extension = photoExtension(path);
            if (!extension)
                return libraryError(ErrorCodeNotAnImage, "The file " + path + " is not a PNG or JPEG photo.");
            // The extension follows the content, so a JPEG file called "x.png" is saved with
            // ".jpg".
            return copyIntoAlbum(path, photoName(), *extension);
        },
        std::move(completion));
}
