/*
 * Finds the most recently written photo in the album folder by scanning its direct entries once.
 * lastAsset does the scan on the calling thread and returns a photo, nothing or an error;
 * lastAssetWithCompletionHandler turns that result into a callback.
 */
#include "ALAssetsLibrary+ALQLastAsset.h"

#include "ZEQAppEnvironment.h"
#include "ZEQQueue.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace ALAssetsLibrary {

namespace {

// The extension is lowered first, so "A.JPG" counts as well. The unsigned char parameter matters
// because tolower is undefined for negative values.
bool isPhoto(const fs::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension == ".jpg" || extension == ".jpeg" || extension == ".png";
}

// The file clock's epoch is left to the implementation, so the time is converted to the system
// clock before its seconds are counted.
ZEQDate dateOf(fs::file_time_type time)
{
    auto system = std::chrono::file_clock::to_sys(time);
    auto seconds = std::chrono::duration<double>(system.time_since_epoch()).count();
    return ZEQDate{seconds};
}

} // namespace

ZEQResult<std::optional<ALAsset>> lastAsset()
{
    const std::string album = ZEQAppEnvironment::shared().albumPath();
    std::error_code error;
    // A missing folder counts as an empty album, not as an error.
    if (!fs::exists(album, error))
        return std::optional<ALAsset>();
    fs::directory_iterator entries(album, error);
    std::optional<ALAsset> newest;
    fs::file_time_type newestTime;
    // An error while stepping ends the loop and is returned below, even if a photo was already
    // found.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const auto& entry = *entries;
        std::error_code statError;
        // A failure on a single entry has its own error code, so it skips that entry and the scan
        // goes on.
        if (!entry.is_regular_file(statError) || !isPhoto(entry.path()))
            continue;
        auto time = entry.last_write_time(statError);
        if (statError)
            continue;
        // With equal times the photo met first stays.
        if (!newest || time > newestTime) {
            newest = ALAsset{entry.path().string(), dateOf(time)};
            newestTime = time;
        }
    }
    if (error)
        return ZEQError::make("ALAssetsLibraryErrorDomain", error.value(),
                              "The photo album " + album + " cannot be read: " + error.message());
    return newest;
}

// A failed scan is reported before this call returns, a found photo later on the main queue;
// without a photo the handler is not called.
void lastAssetWithCompletionHandler(std::function<void(std::optional<ALAsset>, std::optional<ZEQError>)> completion)
{
    auto newest = lastAsset();
    if (!newest) {
        if (completion)
            completion(std::nullopt, newest.error());
        return;
    }
    if (!newest.value() || !completion)
        return;
    ZEQQueue::main().async([completion = std::move(completion), asset = *newest.value()] { completion(asset, std::nullopt); });
}

} // namespace ALAssetsLibrary
