// A deck's artwork: the cover, its thumbnail, the back and a custom deck's own cover, photo and
// back; composited with the overlays of the selected language and kept in the image cache.

#include "ZEQDeck.h"

#include "ZEQDeckLibraryCalls.h"

#include "NSError+ZEQAdditions.h"
#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "NSURL+ZEQAdditions.h"
#include "UIImage+ZEQAdditions.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeckFolder.h"
#include "ZEQFileIO.h"
#include "ZEQGroup.h"
#include "ZEQImageCache.h"
#include "ZEQLog.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;

namespace {

constexpr const char* kCoverOverlay = "CoverOverlay";
constexpr const char* kBackOverlay = "BackOverlay";
constexpr const char* kBack = "Back.png";
constexpr const char* kCoverBase = "CoverBase.png";
constexpr const char* kOverlayExtension = "png";
constexpr const char* kEnglish = "en";

// How long artwork work waits for the image cache's answer, which comes through the main queue.
// Past it the cache counts as having nothing, and the file is read.
constexpr double kCacheAnswerTimeoutSeconds = 10;

std::optional<std::string> inFolder(const std::optional<std::string>& folder, const char* name)
{
    // A missing folder is passed on as a missing URL, so a deck without contents or user contents
    // needs no separate test in the getters below.
    if (!folder)
        return std::nullopt;
    return ZEQDeckFolder::appendingPathComponent(*folder, name);
}

ZEQError fileNotFoundError(const std::string& path)
{
    constexpr std::string_view kBefore = "The file \u201c";
    constexpr std::string_view kAfter = "\u201d couldn\u2019t be opened because there is no such file.";
    std::string description;
    // The whole path's length is reserved although only its last component is added, which makes
    // it an upper bound. "/d/Back.png" is reported as “Back.png”.
    description.reserve(kBefore.size() + path.size() + kAfter.size());
    description += kBefore;
    description += ZEQDeckFolder::lastPathComponent(path);
    description += kAfter;
    return ZEQFileError(ZEQFileNoSuchFileError, path, std::move(description));
}

// The cache's answer to a look-up, waited for on the calling (image-processing) thread. The
// answer arrives on the main queue, which never waits for a deck's queues.
ZEQImage waitForCachedImage(ZEQImageCache& cache, const std::string& key, bool memoryCached)
{
    struct Answer {
        std::mutex mutex;
        ZEQImage image;
    };
    // The answer lives on the heap and is shared with the callback, because after a time-out this
    // function has returned while the callback may still arrive and write to it.
    auto answer = std::make_shared<Answer>();
    ZEQSemaphore answered;
    cache.imageForKeyMemoryCachedCompletionHandler(key, memoryCached, [answer, answered](ZEQImage image, std::optional<ZEQError>) {
        {
            std::lock_guard lock(answer->mutex);
            answer->image = std::move(image);
        }
        answered.signal();
    });
    // On the main thread this wait would block the very queue that delivers the answer and so run
    // into the time-out.
    if (!answered.wait(kCacheAnswerTimeoutSeconds))
        return ZEQImage();
    std::lock_guard lock(answer->mutex);
    return answer->image;
}

// Runs one cache operation and waits for its answer (or the time-out) on the calling thread.
void waitForCache(const std::function<void(ZEQImageCache::ErrorCompletion)>& operation)
{
    // The semaphore is captured by copy, so a late answer after the time-out still has something
    // to signal. The cache's own error is dropped: trouble with the cache does not stop the work
    // on the file.
    ZEQSemaphore answered;
    operation([answered](std::optional<ZEQError>) { answered.signal(); });
    (void)answered.wait(kCacheAnswerTimeoutSeconds);
}

// Reads and decodes one artwork file under a coordinated read with the deck as presenter.
ZEQImage readArtworkFile(const std::shared_ptr<ZEQDeck>& deck, const std::optional<std::string>& url, std::optional<ZEQError>* error)
{
    ZEQImage image;
    if (url) {
        NSFileCoordinator::coordinateReadingItemAtURL(*url, 0, deck, error, [&](const std::string& path) {
            // A file that is not there is not tried: many decks have no such artwork.
            if (NSURL::quicklyCheckResourceIsReachableAndReturnError(path, nullptr))
                image = ZEQImage::readFile(path).valueOr(ZEQImage());
        });
    }
    // A null image never leaves without an error: whatever the coordinator reported is kept, and
    // otherwise the file counts as not found. The error pointer itself must not be null.
    if (image.isNull() && !*error)
        *error = fileNotFoundError(url.value_or(""));
    return image;
}

// Each deletion starts from the previous one's answer on the main queue, so that none of them runs
// nested inside a job of the image-processing queue. Stops at the first error.
void deleteOneAfterAnother(std::shared_ptr<ZEQDeck> deck, std::vector<std::optional<std::string>> urls, std::size_t index,
                           ZEQDeckCompletion completion)
{
    if (index == urls.size()) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    // Copied out first, because the list is moved into the callback within the same call.
    std::optional<std::string> url = urls[index];
    deck->deleteImageAtURL(
        url, [deck, urls = std::move(urls), index, completion = std::move(completion)](std::optional<ZEQError> error) mutable {
            if (error) {
                if (completion)
                    completion(error);
                return;
            }
            deleteOneAfterAnother(std::move(deck), std::move(urls), index + 1, std::move(completion));
        });
}

} // namespace

// --- Locations ---

std::optional<std::string> ZEQDeck::coverImageURL() const
{
    return inFolder(contentsURL(), ZEQDeckFolder::kCover);
}

// The thumbnail lies in the deck's own folder rather than in its contents. It therefore has a
// location even when the deck has no contents, and the shipped and the custom cover share this one
// file.
std::string ZEQDeck::coverThumbnailImageURL() const
{
    return ZEQDeckFolder::appendingPathComponent(presentedItemURL(), ZEQDeckFolder::kCoverThumbnail);
}

std::optional<std::string> ZEQDeck::backImageURL() const
{
    return inFolder(contentsURL(), kBack);
}

std::optional<std::string> ZEQDeck::customCoverImageURL() const
{
    return inFolder(userContentsURL(), ZEQDeckFolder::kCover);
}

std::optional<std::string> ZEQDeck::customBaseImageURL() const
{
    return inFolder(userContentsURL(), kCoverBase);
}

std::optional<std::string> ZEQDeck::customBackImageURL() const
{
    return inFolder(userContentsURL(), kBack);
}

// The custom cover, photo and back are left out and are read from disk each time. They must stay
// out as long as keyForURL uses only the file name: the shipped and the custom back are both
// "Back.png" and would share one cache entry.
std::vector<std::string> ZEQDeck::cachedImageURLs() const
{
    std::vector<std::string> urls{coverThumbnailImageURL()};
    for (const auto& url : {coverImageURL(), backImageURL()}) {
        if (url)
            urls.push_back(*url);
    }
    return urls;
}

// Keep this a subset of cachedImageURLs: images are stored in the cache only for URLs in that
// list, so one listed here alone would be looked for in memory but not put there.
std::vector<std::string> ZEQDeck::memoryCachedImageURLs() const
{
    return {coverThumbnailImageURL()};
}

bool ZEQDeck::cacheImageForURL(const std::string& url) const
{
    // The strings are compared exactly, so a URL must come from the getters above; another
    // spelling of the same path counts as not cached.
    auto urls = cachedImageURLs();
    return std::find(urls.begin(), urls.end(), url) != urls.end();
}

bool ZEQDeck::memoryCacheImageForURL(const std::string& url) const
{
    auto urls = memoryCachedImageURLs();
    return std::find(urls.begin(), urls.end(), url) != urls.end();
}

// Deck "abc" with "/x/Back.png" in German gives "abc-Back-de". The language is part of the key
// because cached images already carry that language's overlay, and the identifier comes first so
// that invalidateImageCacheWithCompletionHandler can remove entries by prefix.
std::string ZEQDeck::keyForURL(const std::string& url) const
{
    return deckIdentifier() + "-" + ZEQDeckFolder::deletingPathExtension(ZEQDeckFolder::lastPathComponent(url)) + "-"
           + selectedLocalization();
}

ZEQSize ZEQDeck::thumbnailSize()
{
    const auto& environment = ZEQAppEnvironment::shared();
    // The edition is tested before the device, so its size holds on tablets and phones alike.
    if (environment.isTamloEdition())
        return {124, 173};
    if (!environment.deviceProfile().isTablet())
        return {138, 217};
    return {238, 368};
}

// --- Loaders ---

void ZEQDeck::loadCoverImageWithCompletionHandler(ZEQImageCompletion completion)
{
    loadImageWithURL(coverImageURL(), kCoverOverlay, std::move(completion));
}

void ZEQDeck::loadCoverThumbnailWithCompletionHandler(ZEQImageCompletion completion)
{
    loadImageWithURL(coverThumbnailImageURL(), kCoverOverlay, std::move(completion));
}

void ZEQDeck::loadCustomCoverImageWithCompletionHandler(ZEQImageCompletion completion)
{
    // Custom artwork is loaded without an overlay name and so is shown just as it was stored.
    loadImageWithURL(customCoverImageURL(), std::nullopt, std::move(completion));
}

void ZEQDeck::loadBackImageWithCompletionHandler(ZEQImageCompletion completion)
{
    loadImageWithURL(backImageURL(), kBackOverlay, std::move(completion));
}

void ZEQDeck::loadCustomBackImageWithCompletionHandler(ZEQImageCompletion completion)
{
    loadImageWithURL(customBackImageURL(), std::nullopt, std::move(completion));
}

void ZEQDeck::loadCustomBaseImageWithCompletionHandler(ZEQImageCompletion completion)
{
    loadImageWithURL(customBaseImageURL(), std::nullopt, std::move(completion));
}

// The choice is made at the time of the call by looking for the custom file. If that file vanishes
// before the read, the completion gets an error and the shipped cover is not tried.
void ZEQDeck::loadPreferredCoverImageWithCompletionHandler(ZEQImageCompletion completion)
{
    auto custom = customCoverImageURL();
    if (custom && NSURL::quicklyCheckResourceIsReachableAndReturnError(*custom, nullptr))
        loadImageWithURL(custom, std::nullopt, std::move(completion));
    else
        loadCoverImageWithCompletionHandler(std::move(completion));
}

void ZEQDeck::loadPreferredCoverThumbnailWithCompletionHandler(ZEQImageCompletion completion)
{
    std::string thumbnail = coverThumbnailImageURL();
    bool hasThumbnail = NSURL::quicklyCheckResourceIsReachableAndReturnError(thumbnail, nullptr);
    // Without a thumbnail file the full cover is loaded in its own size; the caller has to scale
    // it.
    std::optional<std::string> url = hasThumbnail ? std::optional<std::string>(thumbnail) : coverImageURL();
    std::string identifier = deckIdentifier();
    loadImageWithURL(url, kCoverOverlay,
                     [hasThumbnail, identifier, completion = std::move(completion)](ZEQImage image, std::optional<ZEQError> error) {
                         if (image.isNull()) {
                             // The completion is called without a test on both paths here, so it
                             // must not be empty.
                             completion(image, error);
                             return;
                         }
                         if (!hasThumbnail)
                             ZEQLog("Using regular cover cause no thumbnail seems to be available for: " + identifier);
                         completion(image, std::nullopt);
                     });
}

void ZEQDeck::loadPreferredCoverThumbnailWhileLoadingWithCompletionHandler(ZEQImageCompletion completion)
{
    // Many decks have no cover artwork of their own. For them the deck's queue, the cache and a
    // coordinated read would only find that out, at a cost that came near that of reading the
    // deck itself.
    if (!NSURL::quicklyCheckResourceIsReachableAndReturnError(coverThumbnailImageURL(), nullptr)) {
        // A missing cover file alone is not enough to give up, as the cache may still hold the
        // finished image. The quick answer is given only when the file is missing and the cache is
        // sure to have nothing under that key.
        auto cover = coverImageURL();
        if (!cover
            || (!NSURL::quicklyCheckResourceIsReachableAndReturnError(*cover, nullptr)
                && ZEQImageCache::sharedCache()->surelyLacksImageForKey(keyForURL(*cover)))) {
            answerOnMainQueue(std::move(completion), ZEQImage(), std::optional<ZEQError>(fileNotFoundError(cover.value_or(""))));
            return;
        }
    }
    loadPreferredCoverThumbnailWithCompletionHandler(std::move(completion));
}

void ZEQDeck::loadPreferredBackImageWithCompletionHandler(ZEQImageCompletion completion)
{
    auto custom = customBackImageURL();
    if (custom && NSURL::quicklyCheckResourceIsReachableAndReturnError(*custom, nullptr))
        loadImageWithURL(custom, std::nullopt, std::move(completion));
    else
        loadBackImageWithCompletionHandler(std::move(completion));
}

void ZEQDeck::loadImageWithURL(const std::optional<std::string>& imageURL, const std::optional<std::string>& overlayName,
                               ZEQImageCompletion completion)
{
    // Decided on the caller's thread, so that a change of language afterwards does not mix keys.
    const bool cached = imageURL && cacheImageForURL(*imageURL);
    const bool memoryCached = imageURL && memoryCacheImageForURL(*imageURL);
    // With no URL the key is empty and goes unused, since both cache flags are false then; the job
    // below ends with a not-found error.
    const std::string key = imageURL ? keyForURL(*imageURL) : std::string();
    auto cache = ZEQImageCache::sharedCache();

    // The shelf asks for thumbnails while it scrolls: those held in memory are answered without
    // touching the deck's queue.
    if (memoryCached) {
        // A null image here only means a miss in memory; the request then goes on to the queue,
        // where the cache is asked again and then the file.
        ZEQImage image = cache->memoryCachedImageForKey(key);
        if (!image.isNull()) {
            answerOnMainQueue(std::move(completion), std::move(image), std::nullopt);
            return;
        }
    }

    // The job holds the deck and the cache, so both live until it is done even if the caller lets
    // go of them.
    auto deck = shared_from_this();
    imageProcessingQueue().async([deck, cache, imageURL, overlayName, cached, memoryCached, key, completion = std::move(completion)] {
        // The cache is asked unless it can tell at once that it has nothing: its answer comes
        // through its own queue and the main queue, which costs more than a miss is worth.
        if (cached && !cache->surelyLacksImageForKey(key)) {
            // Cached images already carry their overlay.
            ZEQImage image = waitForCachedImage(*cache, key, memoryCached);
            if (!image.isNull()) {
                answerOnMainQueue(completion, std::move(image), std::nullopt);
                return;
            }
        }
        std::optional<ZEQError> error;
        // The order from here on is file, overlay, answer, cache. The image is stored only after
        // its overlay has been drawn, because a cached image is returned above as it is.
        ZEQImage image = readArtworkFile(deck, imageURL, &error);
        if (!image.isNull() && overlayName) {
            ZEQImage overlay = deck->overlayForName(*overlayName);
            if (!overlay.isNull()) {
                // One overlay serves several sizes: on a 238 x 368 thumbnail, an overlay drawn for
                // the full cover is first brought to 238 x 368. When no overlay is found, the
                // image is answered without one.
                if (overlay.width() != image.width() || overlay.height() != image.height())
                    overlay = UIImage::resizedImageWithSize(overlay, image.size());
                image = UIImage::imageWithForegroundImage(image, overlay);
            }
        }
        // The caller is answered before the cache is filled, so it does not wait for the storing;
        // the image is copied here because it is still needed below.
        answerOnMainQueue(completion, image, error);
        if (cached && !image.isNull())
            cache->setImage(image, key, memoryCached);
    });
}

// Looks in the selected language's folder, then in the English one. A failure is logged and ends
// here as a null image, so a broken or missing overlay does not keep the artwork itself from being
// shown.
ZEQImage ZEQDeck::overlayForName(const std::string& name)
{
    const std::string function = ZEQ_FUNCTION_NAME;
    const std::string identifier = deckIdentifier();
    const std::string localization = selectedLocalization();
    const std::string fileName = name + "." + kOverlayExtension;
    auto contents = contentsURL();

    std::optional<ZEQError> error;
    ZEQImage overlay;
    // Returns whether the file is there, not whether it could be decoded. A damaged German overlay
    // is therefore reported as an error and not covered up by the English one.
    auto lookUp = [&](const std::string& folder, const std::string& language) {
        std::string path = ZEQDeckFolder::appendingPathComponent(
            ZEQDeckFolder::appendingPathComponent(folder, language + "." + ZEQDeckFolder::kLanguageFolderExtension), fileName);
        if (!NSURL::quicklyCheckResourceIsReachableAndReturnError(path, nullptr))
            return false;
        auto decoded = ZEQImage::readFile(path);
        if (decoded)
            overlay = decoded.value();
        else
            error = decoded.error();
        return true;
    };
    if (contents) {
        NSFileCoordinator::coordinateReadingItemAtURL(*contents, 0, shared_from_this(), &error, [&](const std::string& folder) {
            // With English selected there is nothing further to try, and a missing overlay is then
            // no error: the result is a null image without a log entry.
            if (lookUp(folder, localization) || localization == kEnglish)
                return;
            ZEQLog(function + " - " + identifier + ": No overlay found for localization '" + localization + "'. Trying english default.");
            if (!lookUp(folder, kEnglish))
                error = fileNotFoundError(fileName);
        });
    }
    if (error) {
        ZEQLog(function + " - (" + identifier + ") Error loading overlay: " + error->localizedDescription);
        return ZEQImage();
    }
    return overlay;
}

// --- Savers ---

void ZEQDeck::saveCoverImage(const ZEQImage& image, ZEQDeckCompletion completion)
{
    // Goes through saveImage, so the thumbnail is made anew from the same picture;
    // saveCoverThumbnailImage writes the thumbnail alone.
    saveImage(image, coverImageURL(), coverThumbnailImageURL(), std::move(completion));
}

void ZEQDeck::saveCoverThumbnailImage(const ZEQImage& image, ZEQDeckCompletion completion)
{
    saveImageToURLCompletionHandler(image, coverThumbnailImageURL(), std::move(completion));
}

void ZEQDeck::saveBackImage(const ZEQImage& image, ZEQDeckCompletion completion)
{
    saveImageToURLCompletionHandler(image, backImageURL(), std::move(completion));
}

void ZEQDeck::saveCustomCoverImage(const ZEQImage& image, ZEQDeckCompletion completion)
{
    // Writes its thumbnail to the same file as saveCoverImage, so the thumbnail shows whichever
    // cover was saved last.
    saveImage(image, customCoverImageURL(), coverThumbnailImageURL(), std::move(completion));
}

void ZEQDeck::saveCustomBackImage(const ZEQImage& image, ZEQDeckCompletion completion)
{
    saveImageToURLCompletionHandler(image, customBackImageURL(), std::move(completion));
}

void ZEQDeck::saveCustomBaseImage(const ZEQImage& image, ZEQDeckCompletion completion)
{
    saveImageToURLCompletionHandler(image, customBaseImageURL(), std::move(completion));
}

void ZEQDeck::saveImageToURLCompletionHandler(const ZEQImage& image, const std::optional<std::string>& imageURL,
                                              ZEQDeckCompletion completion)
{
    // Writing nothing and reporting success would leave the caller believing its artwork stored.
    if (image.isNull() || !imageURL) {
        answerOnMainQueue(std::move(completion),
                          NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeWrongParameterSet, deckIdentifier()));
        return;
    }
    // As in loadImageWithURL, flags and key are settled on the caller's thread; a change of
    // language while the job is waiting does not move the image to another key.
    const bool cached = cacheImageForURL(*imageURL);
    const bool memoryCached = memoryCacheImageForURL(*imageURL);
    const std::string key = keyForURL(*imageURL);
    auto cache = ZEQImageCache::sharedCache();
    auto deck = shared_from_this();
    imageProcessingQueue().async([deck, cache, image, url = *imageURL, cached, memoryCached, key, completion = std::move(completion)] {
        // The cache gets the new image before the file is written, and the job waits for that, so
        // that a later load does not receive the old artwork from the cache.
        if (cached) {
            waitForCache([&](ZEQImageCache::ErrorCompletion answer) { cache->setImage(image, key, memoryCached, std::move(answer)); });
        }
        auto png = image.pngData();
        if (!png) {
            answerOnMainQueue(completion, png.error());
            return;
        }
        // The coordinated write covers the folder and not just the file, because the folder itself
        // may have to be created inside the block.
        const std::string folder = fs::path(url).parent_path().string();
        const std::string fileName = ZEQDeckFolder::lastPathComponent(url);
        std::optional<ZEQError> writeError;
        std::optional<ZEQError> coordinationError;
        NSFileCoordinator::coordinateWritingItemAtURL(folder, 0, deck, &coordinationError, [&](const std::string& path) {
            std::error_code created;
            // The result is not looked at: an existing folder is fine, and if none could be made,
            // the write that follows fails and reports it.
            fs::create_directories(path, created);
            writeError = ZEQFileIO::writeFileAtomically(ZEQDeckFolder::appendingPathComponent(path, fileName), png.value()).optionalError();
        });
        // A coordination error goes first, since the block may not have run then and there is no
        // write error to report.
        answerOnMainQueue(completion, coordinationError ? coordinationError : writeError);
    });
}

void ZEQDeck::saveImage(const ZEQImage& image, const std::optional<std::string>& imageURL, const std::optional<std::string>& thumbnailURL,
                        ZEQDeckCompletion completion)
{
    // Two saves in a row: the thumbnail is begun only after the full image has been stored. The
    // completion runs once, either here after an error or a missing thumbnail URL, or from the
    // second save. If the second one fails, the full image stays in place and the caller still
    // gets the error.
    auto deck = shared_from_this();
    saveImageToURLCompletionHandler(
        image, imageURL, [deck, image, thumbnailURL, completion = std::move(completion)](std::optional<ZEQError> error) mutable {
            if (error || !thumbnailURL) {
                if (completion)
                    completion(error);
                return;
            }
            // Scaling is image work: it belongs on the deck's queue, not on the main thread.
            deck->imageProcessingQueue().async([deck, image, thumbnailURL, completion = std::move(completion)]() mutable {
                ZEQImage thumbnail = UIImage::resizedImageWithSize(image, thumbnailSize());
                deck->saveImageToURLCompletionHandler(thumbnail, thumbnailURL, std::move(completion));
            });
        });
}

// --- Deletion and invalidation ---

void ZEQDeck::deleteImageAtURL(const std::optional<std::string>& imageURL, ZEQDeckCompletion completion)
{
    // Having nothing to delete is reported as an error, not as success, just like a file that is
    // missing on disk.
    if (!imageURL) {
        answerOnMainQueue(std::move(completion), fileNotFoundError(""));
        return;
    }
    const bool cached = cacheImageForURL(*imageURL);
    const std::string key = keyForURL(*imageURL);
    auto cache = ZEQImageCache::sharedCache();
    auto deck = shared_from_this();
    imageProcessingQueue().async([deck, cache, url = *imageURL, cached, key, completion = std::move(completion)] {
        // The cache entry goes first and its removal is waited for, so that a load after the
        // deletion does not bring the image back from the cache.
        if (cached) {
            waitForCache([&](ZEQImageCache::ErrorCompletion answer) { cache->removeImageForKeyCompletionHandler(key, std::move(answer)); });
        }
        std::optional<ZEQError> removeError;
        std::optional<ZEQError> coordinationError;
        NSFileCoordinator::coordinateWritingItemAtURL(
            url, ZEQFileCoordinatorWritingForDeleting, &coordinationError, [&](const std::string& path) {
                std::error_code error;
                // fs::remove also returns false, without setting the error, when there was no such
                // file; that case is turned into the not-found error here.
                if (!fs::remove(path, error))
                    removeError = error ? ZEQPOSIXError(error.value(), path) : fileNotFoundError(path);
            });
        answerOnMainQueue(completion, coordinationError ? coordinationError : removeError);
    });
}

// Deletes the cover, the thumbnail and the photo in that order; the custom back is not touched. As
// the chain stops at the first error and a missing file is one, a deck without a custom cover
// keeps its thumbnail and photo, and the caller is told why.
void ZEQDeck::deleteCustomArtworkWithCompletionHandler(ZEQDeckCompletion completion)
{
    deleteOneAfterAnother(shared_from_this(), {customCoverImageURL(), coverThumbnailImageURL(), customBaseImageURL()}, 0,
                          std::move(completion));
}

void ZEQDeck::invalidateImageCacheWithCompletionHandler(ZEQDeckCompletion completion)
{
    // The keys begin with the identifier, so for deck "abc" this removes "abc-Back-de" and
    // "abc-Back-en" alike, whichever language is selected. The files on disk stay, and later loads
    // fill the cache again from them.
    ZEQImageCache::sharedCache()->removeImagesForKeyPrefix(deckIdentifier(), std::move(completion));
}
