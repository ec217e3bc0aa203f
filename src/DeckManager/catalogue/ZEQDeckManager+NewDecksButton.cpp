// The artwork of the shelf's new-decks button: a ZIP archive named by the catalogue, whose first
// PNG image becomes Resources/NewDecksButton.png. The user default names the source of the file
// present, so that the same artwork is not fetched twice.

#include "ZEQDeckManager.h"

#include "ZEQDeckLibraryCalls.h"

#include "NSError+ZEQAdditions.h"
#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeckFolder.h"
#include "ZEQFileIO.h"
#include "ZEQHTTPClient.h"
#include "ZEQLog.h"
#include "ZEQUUID.h"
#include "ZEQUserDefaults.h"
#include "ZEQZipArchive.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The value kept under this key is only the path part that pathOfURL gives, so a move to another
// host or a new query string does not count as new artwork.
constexpr const char* kArtworkSourceKey = "CurrentNewDecksButtonArtworkSourceURL";
constexpr const char* kButtonImageFileName = "NewDecksButton.png";

// The path part of an absolute URL: "/brovix/artwork/NewDecksButton.zip".
std::string pathOfURL(const std::string& url)
{
    std::size_t start = url.find("://");
    start = start == std::string::npos ? 0 : url.find('/', start + 3);
    if (start == std::string::npos)
        return {};
    std::size_t end = url.find_first_of("?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The first top-level file, by name, that ends with "png", hidden items skipped.
std::optional<std::string> firstImageName(const std::string& folder, std::optional<ZEQError>* error)
{
    // The two empty results differ: a folder that can't be listed sets the error, while a folder
    // without a matching file leaves it unset. The caller must look at the error before it reads
    // the missing name as "no image".
    std::vector<std::string> names;
    std::error_code status;
    for (fs::directory_iterator item(folder, status), end; !status && item != end; item.increment(status)) {
        std::string name = item->path().filename().string();
        std::error_code ignored;
        // The suffix test is case-sensitive, so "A.PNG" is passed over. An item whose type can't
        // be read counts as no regular file and is skipped without ending the listing.
        if (!name.starts_with(".") && name.ends_with("png") && item->is_regular_file(ignored))
            names.push_back(std::move(name));
    }
    if (status) {
        *error = ZEQPOSIXError(status.value(), folder);
        return std::nullopt;
    }
    if (names.empty())
        return std::nullopt;
    // Directory order is unspecified, so the smallest name is taken to give the same choice on
    // each run. The comparison is by character code: "B.png" comes before "a.png".
    return *std::min_element(names.begin(), names.end());
}

// The image by its name without a scale suffix: the variant for the device's scale when the
// folder has one, else the plain file, else another scale's variant.
ZEQResult<ZEQImage> loadImageNamed(const std::string& folder, const std::string& itemName)
{
    std::string base = itemName.substr(0, itemName.rfind('.'));
    base = base.substr(0, base.find('@'));
    const int deviceScale = static_cast<int>(std::lround(ZEQAppEnvironment::shared().deviceProfile().scale));
    std::vector<std::pair<std::string, double>> candidates;
    // At scale 3 the order is "@3x", plain, "@2x", "@3x". The repeated suffix does no harm, since
    // it is reached only when the earlier candidates were absent or failed to load.
    if (deviceScale > 1)
        candidates.emplace_back("@" + std::to_string(deviceScale) + "x", deviceScale);
    candidates.emplace_back("", 1.0);
    for (int scale : {2, 3})
        candidates.emplace_back("@" + std::to_string(scale) + "x", scale);
    std::optional<ZEQError> failure;
    for (const auto& [suffix, scale] : candidates) {
        const std::string path = ZEQDeckFolder::appendingPathComponent(folder, base + suffix + ".png");
        std::error_code ignored;
        if (!fs::is_regular_file(path, ignored))
            continue;
        auto image = ZEQImage::readFile(path, scale);
        if (image)
            return image;
        // A file that exists but can't be read does not end the search. Its error is kept and
        // reported only if no later candidate loads.
        failure = image.error();
    }
    return failure.value_or(ZEQFileError(ZEQFileReadNoSuchFileError, folder, "No image named " + base + ".png"));
}

// Removes the installed button image, when there is one.
void removeNewDecksButtonImage(const std::string& target, bool& success, std::optional<ZEQError>& error,
                               std::optional<ZEQError>& coordinationError)
{
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // present and is removed. With nothing there, success stays false and no error is set, which
    // the completion takes as no change.
    std::error_code ignored;
    if (!fs::exists(fs::symlink_status(target, ignored)))
        return;
    NSFileCoordinator::coordinateWritingItemAtURL(target, ZEQFileCoordinatorWritingForDeleting, &coordinationError,
                                                  [&](const std::string& path) {
                                                      std::error_code removal;
                                                      // fs::remove also gives false when the file vanished
                                                      // after the check above. That is no error, so only
                                                      // the error code decides whether one is reported.
                                                      success = fs::remove(path, removal);
                                                      if (removal)
                                                          error = ZEQPOSIXError(removal.value(), path);
                                                  });
}

// Writes the first image of the unpacked folder in place of the button's image. An image that does
// not load leaves the installed one in place.
void writeNewDecksButtonImage(const std::string& folder, const std::string& destination, bool& success, std::optional<ZEQError>& error)
{
    std::optional<ZEQError> listingError;
    auto name = firstImageName(folder, &listingError);
    if (listingError) {
        error = listingError;
        return;
    }
    // Neither success nor an error is set here, so the completion leaves the installed image and
    // the stored source as they are, and sends no notification.
    if (!name) {
        ZEQLog(lineTag(ZEQ_FUNCTION_NAME, __LINE__) + " - Error updating new decks button artwork: No image file in archive\t");
        return;
    }
    auto image = loadImageNamed(folder, *name);
    // The image is decoded and encoded again before the installed file is touched, so a broken
    // picture is found while the old one is still there.
    auto png = image ? image.value().pngData() : ZEQResult<ZEQData>(image.error());
    if (!png) {
        error = png.error();
        return;
    }
    std::error_code status;
    if (fs::exists(fs::symlink_status(destination, status))) {
        std::error_code removal;
        fs::remove(destination, removal);
        // When the old file can't be removed it is still in place, so the stored source remains
        // true and the new image is not written.
        if (removal) {
            error = ZEQPOSIXError(removal.value(), destination);
            return;
        }
    }
    // A failed write is a failure: the button then has no image, and the stored source must not
    // claim one.
    auto written = ZEQFileIO::writeFileAtomically(destination, png.value());
    success = written.ok();
    error = written.optionalError();
}

// Unpacks the archive into a temporary folder, takes the button's image from it and removes the
// folder again.
void placeNewDecksButtonImage(const std::string& archive, const std::string& destination, bool& success, std::optional<ZEQError>& error)
{
    // The signature is checked before a folder is made. A file that is no ZIP archive is only
    // logged, with success false and no error, so nothing installed changes.
    if (!ZEQZipArchive::hasZipSignature(archive)) {
        ZEQLog(lineTag(ZEQ_FUNCTION_NAME, __LINE__) + " - Error updating new decks button artwork: archive invalid");
        return;
    }
    // A fresh UUID gives each run a folder of its own, so files of another run can't be mistaken
    // for this archive's content.
    const std::string folder = ZEQDeckFolder::appendingPathComponent(ZEQAppEnvironment::shared().temporaryPath(), ZEQUUIDString());
    ZEQZipExtractionOptions options;
    options.nameForErrors = "the new decks button artwork";
    if (auto unpacked = extractArchiveSafely(archive, folder, options); !unpacked)
        error = NSError::errorWithZEQErrorCodeUnderlayingError(ZEQDeckErrorCodeUnarchiveFailure, unpacked.error());
    else
        writeNewDecksButtonImage(folder, destination, success, error);
    // This runs after a failed extraction too, because part of the archive may have been unpacked
    // by then. A failure to clean up does not change the result of the update.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace

// Despite the name this is used as a plain file path: the filesystem calls and the image reader
// take it as it stands.
std::string ZEQDeckManager::decksButtonImageURL() const
{
    return ZEQDeckFolder::appendingPathComponent(resourcesDirectoryURL(), kButtonImageFileName);
}

// A missing or unreadable file gives a default-constructed image, and the read error is dropped.
ZEQImage ZEQDeckManager::decksButtonImage() const
{
    auto image = ZEQImage::readFile(decksButtonImageURL());
    return image ? image.value() : ZEQImage();
}

// Takes one of three ways: without an artwork URL the installed image is removed, with the stored
// source nothing happens, and with another source the archive is fetched and installed. Null
// settings count as no URL and so remove the image; a caller must not pass the null that stands
// for a failed catalogue load.
void ZEQDeckManager::updateNewDecksButtonArtworkWithSettingsInfo(const std::shared_ptr<ZEQWebGlobalSettingsInfo>& settings)
{
    const std::string function = ZEQ_FUNCTION_NAME;
    const ZEQValue stored = ZEQUserDefaults::standardUserDefaults().objectForKey(kArtworkSourceKey);
    const std::optional<std::string> artworkURL = settings ? settings->decksButtonArtworkURL() : std::nullopt;
    // The callbacks hold this pointer, so the manager lives until the download and the update have
    // reported. It must therefore be owned by a shared_ptr.
    auto manager = shared_from_this();
    ZEQUpdateCompletion installed = [manager, artworkURL, function](bool success, std::optional<ZEQError> error) {
        if (error) {
            ZEQLog(lineTag(function, __LINE__) + " - Error Updating new decks button artwork: " + error->description());
            // A failure after the old image was removed leaves no image: the stored source goes
            // too, so that the next update fetches the artwork again.
            std::error_code ignored;
            // The file tells the two kinds of failure apart: if the old image is still there, its
            // stored source stays valid and is kept.
            if (!fs::exists(manager->decksButtonImageURL(), ignored)) {
                auto& defaults = ZEQUserDefaults::standardUserDefaults();
                // The notification goes out only when a stored source is dropped, so repeated
                // failures with no image do not announce a change each time.
                if (!defaults.objectForKey(kArtworkSourceKey).isNull()) {
                    defaults.removeObjectForKey(kArtworkSourceKey);
                    defaults.synchronize();
                    manager->post(ZEQDeckManagerNewDecksButtonImageDidUpdateNotification);
                }
            }
            return;
        }
        if (!success)
            return;
        // The source is recorded only after the file is in place. Recording it earlier would make
        // a failed update look finished, and the artwork would not be fetched again.
        auto& defaults = ZEQUserDefaults::standardUserDefaults();
        if (artworkURL)
            defaults.setObject(ZEQValue(pathOfURL(*artworkURL)), kArtworkSourceKey);
        else
            defaults.removeObjectForKey(kArtworkSourceKey);
        defaults.synchronize();
        manager->post(ZEQDeckManagerNewDecksButtonImageDidUpdateNotification);
    };

    if (!artworkURL) {
        updateNewDecksButtonArtworkWithDownloadedContentURL(std::nullopt, std::move(installed));
        return;
    }
    // Only the stored source is compared, not the file, which is why the source has to be cleared
    // whenever the image is lost.
    if (stored.isString() && stored.asString() == pathOfURL(*artworkURL))
        return;
    auto client = webManager();
    if (!client)
        return;
    client->loadResourceWithURL(*artworkURL, nullptr,
                                [manager, function, installed](std::optional<std::string> location, std::optional<ZEQError> error) {
                                    if (!location) {
                                        ZEQLog(lineTag(function, __LINE__) + " - Error updating new decks button artwork: "
                                               + error.value_or(ZEQURLError(ZEQURLErrorCancelled, {})).description());
                                        return;
                                    }
                                    // A downloaded file is deleted once this callback returns, so
                                    // the update has to read the archive before then. It does, as
                                    // only its completion is deferred.
                                    manager->updateNewDecksButtonArtworkWithDownloadedContentURL(location, installed);
                                });
}

// Does the file work on the calling thread and reports on the main queue, with or without a
// change. No archive means that the installed image is to be removed.
void ZEQDeckManager::updateNewDecksButtonArtworkWithDownloadedContentURL(const std::optional<std::string>& archiveURL,
                                                                         ZEQUpdateCompletion completion)
{
    const std::string target = decksButtonImageURL();
    bool success = false;
    std::optional<ZEQError> error;
    std::optional<ZEQError> coordinationError;
    if (!archiveURL) {
        removeNewDecksButtonImage(target, success, error, coordinationError);
    } else {
        // The block writes to this method's local variables by reference, so it has to run before
        // the call returns. Coordinating the read and the write together covers the archive and
        // the button's file at once.
        NSFileCoordinator::coordinateReadingItemAtURL(*archiveURL, ZEQFileCoordinatorReadingWithoutChanges, target,
                                                      ZEQFileCoordinatorWritingForReplacing, &coordinationError,
                                                      [&](const std::string& archive, const std::string& destination) {
                                                          placeNewDecksButtonImage(archive, destination, success, error);
                                                      });
    }
    // A failed coordination takes precedence over whatever the block left in the two results.
    if (coordinationError) {
        success = false;
        error = coordinationError;
    }
    if (completion)
        ZEQQueue::main().async([completion = std::move(completion), success, error] { completion(success, error); });
}
