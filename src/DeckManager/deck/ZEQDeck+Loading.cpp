// Loading a deck from its folder's saved state and contents, and saving the state back.

#include "ZEQDeck.h"

#include "NSDate+ZEQAdditions.h"
#include "NSError+ZEQAdditions.h"
#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "NSURL+ZEQAdditions.h"
#include "ZEQBackupExclusion.h"
#include "ZEQDeckFolder.h"
#include "ZEQDeckInfo.h"
#include "ZEQDeckLibraryCalls.h"
#include "ZEQFileIO.h"
#include "ZEQLog.h"
#include "ZEQPropertyList.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

void callOnMainQueue(ZEQDeckCompletion completion, std::optional<ZEQError> error)
{
    if (!completion)
        return;
    ZEQQueue::main().async([completion = std::move(completion), error = std::move(error)] { completion(error); });
}

// Creates the folder with any missing parents; an existing folder is success.
ZEQStatus createFolder(const std::string& path)
{
    std::error_code error;
    fs::create_directories(path, error);
    if (error || !fs::is_directory(path)) {
        int code = error ? error.value() : ENOTDIR;
        return ZEQFileError(ZEQFileWriteUnknownError, path, "The folder \u201c" + path + "\u201d couldn\u2019t be created.")
            .withUnderlyingError(ZEQPOSIXError(code, path));
    }
    return {};
}

ZEQValue stringTableValue(const ZEQStringTable& table)
{
    return ZEQValue(*table);
}

// The quick existence test of the contents folder. Contents inside the claimed deck folder hold
// Deck.plist, which the load reads in any case: when it can be read, the folder is there, and the
// bytes are kept for the load, which saves looking the long path up once more. Only when it
// cannot be read is the folder itself looked for.
bool contentsFolderIsReachable(const std::string& contents, const std::string& claimedFolder, std::optional<ZEQData>& contentsSettings)
{
    if (ZEQDeckFolder::componentAfterFolder(contents, claimedFolder) == ZEQDeckFolder::kContents) {
        auto settings = ZEQFileIO::readFile(ZEQDeckFolder::appendingPathComponent(contents, ZEQDeckFolder::kDeckPlist));
        if (settings) {
            contentsSettings = std::move(settings.value());
            return true;
        }
    }
    return NSURL::quicklyCheckResourceIsReachableAndReturnError(contents, nullptr);
}

} // namespace

void ZEQDeck::loadWithCompletionHandler(ZEQDeckCompletion completion)
{
    auto deck = shared_from_this();
    ZEQQueue::global().async([deck, completion = std::move(completion)]() mutable {
        std::optional<ZEQError> stepError;
        std::optional<ZEQError> coordinationError;
        NSFileCoordinator::coordinateReadingItemAtURL(deck->presentedItemURL(), 0, deck, &coordinationError,
                                                      [&](const std::string& folder) { stepError = deck->readDeckFolder(folder); });
        if (std::optional<ZEQError> error = coordinationError ? coordinationError : stepError) {
            deck->setError(error);
            deck->assignDeckStateNoticedByTheLoad(ZEQDeckStateError);
            ZEQQueue::main().async([deck, completion = std::move(completion), error = std::move(error)]() mutable {
                deck->postStateNoticeOfTheLoad();
                if (completion)
                    completion(std::move(error));
            });
            return;
        }
        deck->finishLoading(std::move(completion));
    });
}

void ZEQDeck::assignDeckStateNoticedByTheLoad(ZEQDeckState state)
{
    m_deckState.store(state);
}

// Observers learn of the state that a load assigned in the main-queue job that completes the load,
// just before the completion: one job per deck instead of one for the notice and another for the
// report. The state itself is assigned when the load knows it, as ever.
void ZEQDeck::postStateNoticeOfTheLoad()
{
    ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQDeckStateDidChangeNotification, shared_from_this());
}

// One coordinated read of the deck folder serves the whole load: "Info.plist", then Deck.plist and
// the string tables of the contents and of the user's contents, which lie inside it (only contents
// in the resources take a claim of their own).
std::optional<ZEQError> ZEQDeck::readDeckFolder(const std::string& deckFolder)
{
    ClaimedDeckFolder claimed;
    claimed.path = deckFolder;
    if (auto error = readSavedState(claimed))
        return error;
    setError(std::nullopt);
    // The saved state has found the contents folder.
    assignDeckStateNoticedByTheLoad(bestStableDeckStateOfReachableContents());
    const std::string userContents = ZEQDeckFolder::appendingPathComponent(deckFolder, ZEQDeckFolder::kUserContents);
    claimed.userContentsExists = NSURL::quicklyCheckResourceIsReachableAndReturnError(userContents, nullptr);
    loadDecksPropertyList(&claimed);
    loadLocalizations(&claimed);
    return std::nullopt;
}

// The steps of loading that read "Info.plist", in order; the first failing step ends them. The
// caller holds a coordinated read of the folder.
std::optional<ZEQError> ZEQDeck::readSavedState(ClaimedDeckFolder& claimed)
{
    const std::string& deckFolder = claimed.path;
    const std::string identifier = deckIdentifier();
    auto info = ZEQDeckInfo::initWithDeckPropertyListInCoordinatedDeckURL(deckFolder);
    if (!info)
        return NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeInvalidDeckIdentifier, identifier);

    if (info->mainBundleContentsPath()) {
        setMainBundleContentsPath(info->mainBundleContentsPath());
        setContentsURL(info->contentsURL());
    } else {
        setContentsURL(ZEQDeckFolder::appendingPathComponent(deckFolder, ZEQDeckFolder::kContents));
    }
    auto contents = contentsURL();
    if (!contents || !contentsFolderIsReachable(*contents, deckFolder, claimed.contentsSettings))
        return NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeContentNotAvailable, identifier);

    setUserContentsURL(ZEQDeckFolder::appendingPathComponent(deckFolder, ZEQDeckFolder::kUserContents));

    if (const auto& playing = info->allowPlayingUntilDate()) {
        if (NSDate::hasDatePassed(*playing))
            return NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeDeckPlayingExpiredIdentifier, identifier);
        setAllowPlayingUntilDate(playing);
    }
    if (const auto& installing = info->allowInstallationUntilDate()) {
        if (NSDate::hasDatePassed(*installing))
            return NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeDeckInstallationExpiredIdentifier, identifier);
        setAllowInstallationUntilDate(installing);
    }

    // The display-after date is not taken from here: Deck.plist alone decides it.
    setContentVersion(info->contentVersion());
    setStoreContentVersion(info->storeContentVersion());
    setPlayInOrder(info->playInOrder());
    setCardIDsShuffled(std::move(*info).cardIDsShuffled());
    setCardLastIndex(static_cast<std::uint64_t>(info->cardLastIndex()));
    return std::nullopt;
}

// The cover thumbnail is loaded once while the deck loads, so that the shelf finds it ready. The
// load reports after the loader's answer, which arrives on the main queue, in the same job; no
// thread is kept waiting for it meanwhile.
void ZEQDeck::finishLoading(ZEQDeckCompletion completion)
{
    auto deck = shared_from_this();
    const int line = __LINE__;
    ZEQDeckArtworkLoading::shared()->loadPreferredCoverThumbnail(
        deck, [deck, line, completion = std::move(completion)](ZEQImage, std::optional<ZEQError> error) mutable {
            auto report = [deck, line, completion = std::move(completion), error = std::move(error)] {
                deck->postStateNoticeOfTheLoad();
                if (error) {
                    const std::string identifier = deck->deckIdentifier();
                    const std::string description = error->description();
                    std::string text = lineTag("ZEQDeck::loadWithCompletionHandler", line);
                    text.reserve(text.size() + 40 + identifier.size() + description.size());
                    text += " - Error loading thumbnail for deck ";
                    text += identifier;
                    text += ": ";
                    text += description;
                    ZEQLog(text);
                }
                if (completion)
                    completion(std::nullopt);
            };
            // The loader answers on the main queue, so the report can follow at once.
            if (ZEQQueue::isMainThread())
                report();
            else
                ZEQQueue::main().async(std::move(report));
        });
}

void ZEQDeck::saveWithCompletionHandler(ZEQDeckCompletion completion)
{
    auto deck = shared_from_this();
    ZEQQueue::global().async([deck, completion = std::move(completion)]() mutable {
        bool failed = false;
        std::optional<ZEQError> resultError;
        std::optional<ZEQError> coordinationError;
        NSFileCoordinator::coordinateWritingItemAtURL(
            deck->presentedItemURL(), 0, deck, &coordinationError,
            [&](const std::string& folder) { resultError = deck->writeSavedState(folder, failed); });
        if (coordinationError) {
            failed = true;
            resultError = coordinationError;
        }
        // A successful save leaves the state alone: it may have changed while the save ran, and
        // that change must stand.
        if (failed && deck->deckState() != ZEQDeckStateError)
            deck->setDeckState(ZEQDeckStateError);
        deck->setError(resultError);
        callOnMainQueue(std::move(completion), std::move(resultError));
    });
}

ZEQDictionary ZEQDeck::savedStateDictionary() const
{
    using namespace ZEQDeckFolder;
    ZEQDictionary state;
    state[kContentVersionKey] = contentVersion();
    state[kStoreContentVersionKey] = storeContentVersion();
    if (auto path = mainBundleContentsPath())
        state[kMainBundleContentsPathKey] = *path;
    if (deckType() == ZEQDeckTypeCustom && playInOrder())
        state[kPlayInOrderKey] = true;
    if (auto date = allowPlayingUntilDate())
        state[kAllowPlayingUntilDateKey] = NSDate::expirationDateStringRepresentation(*date);
    if (auto date = allowInstallationUntilDate())
        state[kAllowInstallingUntilDateKey] = NSDate::expirationDateStringRepresentation(*date);

    // Until the game restores the stack, the deck holds it only as the identifiers it loaded;
    // those are written back so that a save in between keeps the stack and the position.
    std::optional<ZEQArray> stack;
    if (auto shuffled = shuffledCardSet()) {
        stack.emplace();
        for (const auto& card : *shuffled)
            stack->push_back(card->cardIdentifier());
    } else if (auto identifiers = cardIDsShuffled()) {
        stack = ZEQArray(identifiers->begin(), identifiers->end());
    }
    if (stack) {
        state[kCardsShuffledKey] = std::move(*stack);
        state[kCardLastIndexKey] = static_cast<long long>(cardLastIndex());
    }
    return state;
}

// The steps of saving inside the folder's coordinated write. `failed` tells the caller that the
// deck's state must become the error state.
std::optional<ZEQError> ZEQDeck::writeSavedState(const std::string& deckFolder, bool& failed)
{
    if (auto created = createFolder(deckFolder); !created) {
        failed = true;
        return created.error();
    }

    const std::string identifier = deckIdentifier();
    auto written = ZEQPropertyList::writeFile(ZEQValue(savedStateDictionary()),
                                              ZEQDeckFolder::appendingPathComponent(deckFolder, ZEQDeckFolder::kInfoPlist));
    if (!written) {
        ZEQLog(ZEQ_FUNCTION_NAME + ":" + std::to_string(__LINE__) + ": TODO: Could not update Deck.plist for deck " + identifier);
        failed = true;
        return NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeFileWritingFailed, written.error(), identifier);
    }

    std::optional<ZEQError> result;
    if (deckType() == ZEQDeckTypeCustom) {
        std::string userContents = ZEQDeckFolder::appendingPathComponent(deckFolder, ZEQDeckFolder::kUserContents);
        if (auto createdUserContents = createFolder(userContents); !createdUserContents) {
            result = createdUserContents.error();
        } else {
            const std::pair<ZEQStringTable, const char*> tables[] = {
                {customDeckLocalizations(), ZEQDeckFolder::kDeckStrings},
                {customCardsLocalizations(), ZEQDeckFolder::kCardsStrings},
            };
            for (const auto& [table, fileName] : tables) {
                if (!table)
                    continue;
                auto tableWritten = ZEQPropertyList::writeFile(stringTableValue(table),
                                                               ZEQDeckFolder::appendingPathComponent(userContents, fileName));
                // The user's own texts are part of the deck like "Info.plist": losing them is a
                // failed save.
                if (!tableWritten && !result) {
                    failed = true;
                    result = NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeFileWritingFailed, tableWritten.error(), identifier);
                }
            }
        }
    }

    // Default decks can be installed again, and decks that are not playable hold nothing of the
    // user's: both stay out of backups.
    bool excluded = deckType() == ZEQDeckTypeDefault || deckState() != ZEQDeckStatePlayable;
    (void)ZEQBackupExclusion::setExcludedFromBackup(deckFolder, excluded);
    return result;
}
