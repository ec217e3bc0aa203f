// Installing contents into a deck: from a folder of the application's resources used in place,
// from a ZIP archive, or from a folder copied into the deck.
//
// New contents are put together beside the deck's "Contents" and take its place in one step only
// once they are complete and hold a deck, and "Info.plist" names the new version only after that.
// A failure, or a process that ends half-way, therefore leaves the deck with its old contents at
// its old version.

#include "ZEQDeckInstallation.h"

#include "ZEQDeckLibraryCalls.h"

#include "NSError+ZEQAdditions.h"
#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "NSString+ZEQAdditions.h"
#include "NSURL+ZEQAdditions.h"
#include "UIImage+ZEQAdditions.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeckFolder.h"
#include "ZEQDeckStringTable.h"
#include "ZEQGroup.h"
#include "ZEQLog.h"
#include "ZEQPropertyList.h"
#include "ZEQZipArchive.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <vector>

namespace fs = std::filesystem;

namespace {

void answer(ZEQDeck::ZEQContentInstallCompletion completion, bool success, std::optional<ZEQError> error)
{
    if (!completion)
        return;
    ZEQQueue::main().async([completion = std::move(completion), success, error = std::move(error)] { completion(success, error); });
}

// A hidden folder beside `target` for putting new contents together; none when it cannot be made.
std::optional<std::string> makeStagingFolder(const fs::path& target)
{
    std::string staging = (target.parent_path() / (std::string(ZEQDeck::kInstallationStagingFolderPrefix) + "XXXXXX")).string();
    if (!::mkdtemp(staging.data()))
        return std::nullopt;
    return staging;
}

// Puts the complete folder `staging` in the place of `target` in one step, so that readers see
// the old or the new folder and never neither; the old one is removed afterwards.
int exchangeFolder(const std::string& staging, const std::string& target)
{
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
        return errno;
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return 0;
}

// Why the folder holds no contents a deck could load, or none when it does: its "Deck.plist" must
// read as a dictionary, every string table it ships must read, there must be texts, and full
// contents of a deck that is not the user's own must name cards.
std::optional<std::string> reasonForNoDeck(const std::string& folder, ZEQDeckContentType type)
{
    using namespace ZEQDeckFolder;
    auto settings = ZEQPropertyList::readFile(appendingPathComponent(folder, kDeckPlist));
    if (!settings.ok())
        return std::string("its Deck.plist is missing or cannot be read");
    if (!settings.value().isDictionary())
        return std::string("its Deck.plist holds no settings");

    // The places a load looks for tables: every language folder and the contents folder itself.
    std::vector<std::string> places = {folder};
    std::error_code error;
    for (fs::directory_iterator item(folder, error), end; !error && item != end; item.increment(error)) {
        if (pathExtension(item->path().filename().string()) == kLanguageFolderExtension)
            places.push_back(item->path().string());
    }
    bool anyTable = false;
    std::size_t cardCount = 0;
    for (const auto& place : places) {
        for (const char* name : {kDeckStrings, kCardsStrings}) {
            const std::string path = appendingPathComponent(place, name);
            if (!fs::exists(path, error))
                continue;
            auto table = ZEQDeckStringTable::readFile(path);
            if (!table)
                return lastPathComponent(place) + "/" + name + " cannot be read";
            anyTable = true;
            if (std::string(name) == kCardsStrings)
                cardCount = std::max(cardCount, table->size());
        }
    }
    if (!anyTable)
        return std::string("it has no texts");
    const ZEQValue& deckType = settings.value()[kDeckTypeKey];
    const bool custom = deckType.isNumber() && deckType.toInteger() == ZEQDeckTypeCustom;
    if (type == ZEQDeckContentTypeContent && !custom && cardCount == 0)
        return std::string("it has no cards");
    return std::nullopt;
}

// Copies the folder into the deck folder's contents place, whole or not at all, and only when the
// copy passes the check.
std::optional<ZEQError> copyFolderIntoPlace(const std::string& source, const std::string& target,
                                            const std::function<std::optional<ZEQError>(const std::string&)>& check)
{
    auto staging = makeStagingFolder(fs::path(target));
    if (!staging)
        return ZEQPOSIXError(errno, fs::path(target).parent_path().string());
    std::error_code error;
    fs::copy(source, *staging, fs::copy_options::recursive, error);
    if (!error) {
        if (auto refusal = check(*staging)) {
            fs::remove_all(*staging, error);
            return refusal;
        }
    }
    int failure = error ? error.value() : exchangeFolder(*staging, target);
    if (failure) {
        fs::remove_all(*staging, error);
        return ZEQFileError(ZEQFileWriteUnknownError, target, "The folder \u201c" + source + "\u201d couldn\u2019t be copied.")
            .withUnderlyingError(ZEQPOSIXError(failure, target));
    }
    return std::nullopt;
}

// The source's path relative to the application's resources, when it lies inside them.
std::optional<std::string> pathInsideResources(const std::string& source)
{
    const std::string& resources = ZEQAppEnvironment::shared().resourcesPath();
    if (resources.empty())
        return std::nullopt;
    fs::path relative = fs::path(source).lexically_normal().lexically_relative(fs::path(resources).lexically_normal());
    std::string text = relative.string();
    if (text.empty() || text == "." || relative.is_absolute() || *relative.begin() == "..")
        return std::nullopt;
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

// Waits on the update queue for an answer that arrives on the main queue. The update queue holds
// no coordinated claim while it waits, and the main queue never waits for it.
template <typename Start>
void waitForAnswer(Start start)
{
    ZEQSemaphore answered;
    start([answered] { answered.signal(); });
    answered.wait();
}

} // namespace

ZEQDeckInstallation::ZEQDeckInstallation(std::shared_ptr<ZEQDeck> deck, std::optional<std::string> source,
                                         std::optional<std::string> version, ZEQDeckContentType type, ZEQDeckContentSource kind,
                                         ZEQDeck::ZEQContentInstallCompletion completion)
    : m_deck(std::move(deck))
    , m_source(std::move(source))
    , m_version(std::move(version))
    , m_type(type)
    , m_kind(kind)
    , m_completion(std::move(completion))
{
}

void ZEQDeckInstallation::run()
{
    if (!acceptInstallation())
        return;
    setAsideInstalledContent();
    if (auto placeError = placeContentsCoordinated()) {
        failInstallation(*placeError, true);
        return;
    }
    adoptPlacedContents();

    std::optional<ZEQError> thumbnailError = renewCoverThumbnail();
    renewImageCache();
    if (thumbnailError) {
        failInstallation(*thumbnailError, false);
        return;
    }
    completeInstallation();
}

// Answers and refuses an installation whose source cannot be reached, whose content type is
// unknown or whose version is not newer than the installed one.
bool ZEQDeckInstallation::acceptInstallation()
{
    const std::string identifier = m_deck->deckIdentifier();
    const std::string source = m_source.value_or(std::string());
    if (source.empty() || !NSURL::quicklyCheckResourceIsReachableAndReturnError(source, nullptr)) {
        ZEQLog("Failed to updated content. Unable to access " + source);
        // Answering with an error lets the caller leave its downloading state.
        answer(std::move(m_completion), false,
               ZEQFileError(ZEQFileNoSuchFileError, source,
                            "The file \u201c" + source + "\u201d couldn\u2019t be opened because there is no such file."));
        return false;
    }

    const std::string offered = m_version.value_or("(null)");
    const auto refuse = [&] {
        answer(std::move(m_completion), false,
               NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeContentUpToDateOrNewer, identifier));
    };
    if (m_type != ZEQDeckContentTypeContent && m_type != ZEQDeckContentTypeStoreContent) {
        ZEQLog(lineTag(ZEQ_FUNCTION_NAME, __LINE__) + " - Unknown content type for updating deck " + identifier);
        refuse();
        return false;
    }
    const bool store = m_type == ZEQDeckContentTypeStoreContent;
    const std::string installed = store ? m_deck->storeContentVersion() : m_deck->contentVersion();
    if (!m_version || !NSString::isVersionNewerThan(*m_version, installed)) {
        ZEQLog(identifier
               + (store ? ": Failed to updated store content. Store content is already newer or no version provided."
                        : ": Failed to updated content. Content is already newer or no version provided.")
               + " content: " + installed + " update content: " + offered);
        refuse();
        return false;
    }
    ZEQLog(identifier + ": Updating Content from: " + installed + " to " + offered);
    return true;
}

// The deck goes to its installing state and forgets its versions, texts and look; what it held
// is kept in the installation, to be put back when the new contents cannot be placed.
void ZEQDeckInstallation::setAsideInstalledContent()
{
    m_deck->setDeckState(m_deck->deckState() == ZEQDeckStateDownloadingStoreContent ? ZEQDeckStateInstallingStoreContent
                                                                                    : ZEQDeckStateInstallingContent);
    m_previousContentVersion = m_deck->contentVersion();
    m_previousStoreContentVersion = m_deck->storeContentVersion();
    m_previousMainBundleContentsPath = m_deck->mainBundleContentsPath();
    m_previousContentsURL = m_deck->contentsURL();
    m_deck->setContentVersion(ZEQDeckFolder::kNoContentVersion);
    m_deck->setStoreContentVersion(ZEQDeckFolder::kNoContentVersion);
    m_deck->setDeckLocalizations(nullptr);
    m_deck->setCardsLocalizations(nullptr);
    m_deck->setCustomDeckLocalizations(nullptr);
    m_deck->setCustomCardsLocalizations(nullptr);
    m_deck->cleanupAdditions();
}

// Places the contents under a coordinated read of the source and a coordinated replacing write
// of the deck folder.
std::optional<ZEQError> ZEQDeckInstallation::placeContentsCoordinated()
{
    std::optional<ZEQError> stepError;
    std::optional<ZEQError> coordinationError;
    NSFileCoordinator::coordinateReadingItemAtURL(
        m_source.value_or(std::string()), ZEQFileCoordinatorReadingWithoutChanges, m_deck->presentedItemURL(),
        ZEQFileCoordinatorWritingForReplacing, &coordinationError,
        [&](const std::string& readSource, const std::string& deckFolder) { stepError = placeContents(readSource, deckFolder); });
    if (coordinationError)
        stepError = coordinationError;
    return stepError;
}

// The deck reads its property list and texts from the contents just placed.
void ZEQDeckInstallation::adoptPlacedContents()
{
    if (auto path = m_deck->mainBundleContentsPath())
        m_deck->setContentsURL(ZEQDeckFolder::mainBundleContentsFolder(*path));
    else
        m_deck->setContentsURL(ZEQDeckFolder::appendingPathComponent(m_deck->presentedItemURL(), ZEQDeckFolder::kContents));
    if (m_kind == ZEQDeckContentSourceBundle && !m_previousMainBundleContentsPath)
        m_unusedContentsFolder = ZEQDeckFolder::appendingPathComponent(m_deck->presentedItemURL(), ZEQDeckFolder::kContents);
    m_deck->loadDecksPropertyList();
    m_deck->loadLocalizations();
}

// The new version, a stable state, the save; then the old contents folder goes and the caller and
// the deck's observers hear of it on the main queue.
void ZEQDeckInstallation::completeInstallation()
{
    const bool store = m_type == ZEQDeckContentTypeStoreContent;
    m_deck->setContentVersion(!store && m_version ? *m_version : ZEQDeckFolder::kNoContentVersion);
    m_deck->setStoreContentVersion(store && m_version ? *m_version : ZEQDeckFolder::kNoContentVersion);
    m_deck->setDownloadProgress(0);
    m_deck->setDeckState(m_deck->bestStableDeckState());

    std::optional<ZEQError> saveError;
    waitForAnswer([&](std::function<void()> done) {
        m_deck->saveWithCompletionHandler([&saveError, done = std::move(done)](std::optional<ZEQError> error) {
            saveError = std::move(error);
            done();
        });
    });
    // The old contents folder is given up only once "Info.plist" no longer leads to it.
    if (m_unusedContentsFolder && !saveError) {
        NSFileCoordinator::coordinateWritingItemAtURL(*m_unusedContentsFolder, ZEQFileCoordinatorWritingForDeleting, nullptr,
                                                      [](const std::string& folder) {
                                                          std::error_code ignored;
                                                          fs::remove_all(folder, ignored);
                                                      });
    }
    auto deck = m_deck;
    ZEQQueue::main().async([deck, completion = std::move(m_completion), saveError] {
        ZEQQueue::main().async(
            [deck] { ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQDeckContentDidUpdateNotification, deck); });
        if (completion)
            completion(!saveError, saveError);
    });
}

// Puts the new contents in place inside the coordinated access of the source and the deck folder.
std::optional<ZEQError> ZEQDeckInstallation::placeContents(const std::string& source, const std::string& deckFolder)
{
    switch (m_kind) {
    case ZEQDeckContentSourceBundledArchive:
    case ZEQDeckContentSourceDownloadedArchive:
        return placeArchivedContents(source, deckFolder);
    case ZEQDeckContentSourceBundle:
        return placeBundledContents(source);
    case ZEQDeckContentSourceFolder:
        return placeCopiedContents(source, deckFolder);
    }
    ZEQLog(lineTag(ZEQ_FUNCTION_NAME, __LINE__) + " - Error unknown content update source for deck " + m_deck->deckIdentifier());
    return NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeWrongParameterSet, std::nullopt, m_deck->deckIdentifier());
}

// New contents that a load of this deck could not use are refused before they replace anything.
std::optional<ZEQError> ZEQDeckInstallation::refuseContentsWithoutDeck(const std::string& folder)
{
    auto reason = reasonForNoDeck(folder, m_type);
    if (!reason)
        return std::nullopt;
    const std::string identifier = m_deck->deckIdentifier();
    ZEQLog(lineTag(ZEQ_FUNCTION_NAME, __LINE__) + " - Error: the new contents of deck " + identifier + " hold no deck: " + *reason);
    return NSError::errorWithZEQErrorCode(
        ZEQDeckErrorCodeUnarchiveFailure,
        ZEQFileError(ZEQFileReadCorruptFileError, folder, "The new contents of " + identifier + " hold no deck: " + *reason + "."),
        identifier);
}

// The archive is unpacked beside the contents and checked there; the old contents stay in place
// until the new ones have passed.
std::optional<ZEQError> ZEQDeckInstallation::placeArchivedContents(const std::string& source, const std::string& deckFolder)
{
    const std::string identifier = m_deck->deckIdentifier();
    const std::string contents = ZEQDeckFolder::appendingPathComponent(deckFolder, ZEQDeckFolder::kContents);
    const auto deckError = [&](std::optional<ZEQError> underlying = std::nullopt) {
        return NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeUnarchiveFailure, std::move(underlying), identifier);
    };
    if (!ZEQZipArchive::hasZipSignature(source)) {
        ZEQLog(lineTag(ZEQ_FUNCTION_NAME, __LINE__) + " - Error due to invalid archive for deck update " + identifier);
        return deckError();
    }
    std::error_code fsError;
    fs::create_directories(deckFolder, fsError);
    std::optional<std::string> staging;
    if (!fsError)
        staging = makeStagingFolder(fs::path(contents));
    if (!staging)
        return deckError(ZEQPOSIXError(fsError ? fsError.value() : errno, deckFolder));
    const std::string staged = ZEQDeckFolder::appendingPathComponent(*staging, ZEQDeckFolder::kContents);
    ZEQZipExtractionOptions options;
    options.nameForErrors = identifier;
    std::optional<ZEQError> failure;
    if (auto extracted = extractArchiveSafely(source, staged, options); !extracted) {
        ZEQ_LOG_ERROR(extracted.error().description());
        failure = deckError(extracted.error());
    } else if (auto refusal = refuseContentsWithoutDeck(staged)) {
        failure = refusal;
    } else if (int exchanged = exchangeFolder(staged, contents)) {
        failure = deckError(ZEQPOSIXError(exchanged, contents));
    }
    fs::remove_all(*staging, fsError);
    if (failure)
        return failure;
    m_deck->setMainBundleContentsPath(std::nullopt);
    return std::nullopt;
}

// The stored path names a folder inside the resources; a source elsewhere could make the deck read
// any folder.
std::optional<ZEQError> ZEQDeckInstallation::placeBundledContents(const std::string& source)
{
    auto relative = pathInsideResources(source);
    if (!relative || !ZEQDeckFolder::mainBundleContentsFolder(*relative)) {
        ZEQLog(lineTag(ZEQ_FUNCTION_NAME, __LINE__)
               + " - Error due to invalid parameter set. Update content source and URL are not matching. " + source);
        return NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeWrongParameterSet, std::nullopt, m_deck->deckIdentifier());
    }
    if (auto refusal = refuseContentsWithoutDeck(source))
        return refusal;
    m_deck->setMainBundleContentsPath(*relative);
    return std::nullopt;
}

// A folder is copied whole into the contents place, and only when the copy holds a deck.
std::optional<ZEQError> ZEQDeckInstallation::placeCopiedContents(const std::string& source, const std::string& deckFolder)
{
    std::error_code error;
    fs::create_directories(deckFolder, error);
    if (error)
        return ZEQPOSIXError(error.value(), deckFolder);
    const std::string contents = ZEQDeckFolder::appendingPathComponent(deckFolder, ZEQDeckFolder::kContents);
    auto check = [this](const std::string& folder) { return refuseContentsWithoutDeck(folder); };
    if (auto copyError = copyFolderIntoPlace(source, contents, check)) {
        ZEQ_LOG_ERROR_NO_LINE(*copyError);
        return copyError;
    }
    m_deck->setMainBundleContentsPath(std::nullopt);
    return std::nullopt;
}

// Makes a new cover thumbnail from the installed cover, unless the user's own cover stands in for
// it. The cover is decoded and scaled inside the coordinated access; the thumbnail is saved after
// the claim is released, because the saver answers on the main queue.
std::optional<ZEQError> ZEQDeckInstallation::renewCoverThumbnail()
{
    const std::string cover = ZEQDeckFolder::appendingPathComponent(m_deck->contentsURL().value_or(std::string()), ZEQDeckFolder::kCover);
    const std::string thumbnail = m_deck->coverThumbnailImageURL();
    const std::string customCover = ZEQDeckFolder::appendingPathComponent(m_deck->userContentsURL().value_or(std::string()),
                                                                          ZEQDeckFolder::kCover);
    const std::string function = ZEQ_FUNCTION_NAME;
    ZEQImage resized;
    std::optional<ZEQError> coordinationError;
    NSFileCoordinator::coordinateReadingItemAtURL(cover, ZEQFileCoordinatorReadingWithoutChanges, thumbnail,
                                                  ZEQFileCoordinatorWritingForReplacing, &coordinationError,
                                                  [&](const std::string& coverPath, const std::string& thumbnailPath) {
                                                      if (NSURL::quicklyCheckResourceIsReachableAndReturnError(thumbnailPath, nullptr)
                                                          && NSURL::quicklyCheckResourceIsReachableAndReturnError(customCover, nullptr))
                                                          return;
                                                      if (!NSURL::quicklyCheckResourceIsReachableAndReturnError(coverPath, nullptr))
                                                          return;
                                                      std::error_code ignored;
                                                      fs::remove(thumbnailPath, ignored);
                                                      if (auto image = ZEQImage::readFile(coverPath))
                                                          resized = UIImage::resizedImageWithSize(image.value(), ZEQDeck::thumbnailSize());
                                                      else
                                                          ZEQLogError(function, __LINE__, image.error());
                                                  });
    if (coordinationError)
        return coordinationError;
    if (resized.isNull())
        return std::nullopt;

    waitForAnswer([&](std::function<void()> done) {
        m_deck->saveCoverThumbnailImage(resized, [function, done = std::move(done)](std::optional<ZEQError> error) {
            if (error)
                ZEQLogError(function, __LINE__, *error);
            done();
        });
    });
    return std::nullopt;
}

// Drops the deck's cached artwork, which shows the old contents, and loads the new thumbnail once
// so that the cache holds it again.
void ZEQDeckInstallation::renewImageCache()
{
    std::optional<ZEQError> invalidationError;
    waitForAnswer([&](std::function<void()> done) {
        m_deck->invalidateImageCacheWithCompletionHandler([&invalidationError, done = std::move(done)](std::optional<ZEQError> error) {
            invalidationError = std::move(error);
            done();
        });
    });
    if (invalidationError) {
        ZEQLog(lineTag(ZEQ_FUNCTION_NAME, __LINE__) + " - Error invalidating image cache for deck " + m_deck->deckIdentifier() + ": "
               + invalidationError->description());
        return;
    }
    const std::string identifier = m_deck->deckIdentifier();
    const std::string tag = lineTag(ZEQ_FUNCTION_NAME, __LINE__);
    waitForAnswer([&](std::function<void()> done) {
        m_deck->loadPreferredCoverThumbnailWithCompletionHandler(
            [identifier, tag, done = std::move(done)](ZEQImage, std::optional<ZEQError> error) {
                if (error)
                    ZEQLog(tag + " - Error loading thumbnail for deck " + identifier + ": " + error->description());
                done();
            });
    });
}

// The deck goes to the error state with the error, as any failure after the start does. When the
// old contents are still in place, its versions and texts become those of the old contents again.
void ZEQDeckInstallation::failInstallation(ZEQError error, bool keptOldContents)
{
    if (keptOldContents) {
        m_deck->setContentVersion(m_previousContentVersion);
        m_deck->setStoreContentVersion(m_previousStoreContentVersion);
        m_deck->setMainBundleContentsPath(m_previousMainBundleContentsPath);
        m_deck->setContentsURL(m_previousContentsURL);
        m_deck->loadDecksPropertyList();
        m_deck->loadLocalizations();
    }

    m_deck->setError(error);
    m_deck->setDownloadProgress(0);
    m_deck->setDeckState(ZEQDeckStateError);
    answer(m_completion, false, std::move(error));
}
