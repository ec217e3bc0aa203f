// Start-up loading: the chain that fills the registry once per process from the saved orders, the
// installed decks and the decks in the application's resources, and the emptying of the decks
// folder for the Da Rud switch.
//
// The chain's steps follow each other strictly: each starts in the completion of the one before,
// on the main queue. No step keeps a worker of the pool waiting for its items: the last item to
// end carries the step on, so that the items' own work always finds workers.

#include "ZEQDeckManager.h"

#include "ZEQDeckLibraryCalls.h"

#include "NSError+ZEQAdditions.h"
#include "NSString+ZEQAdditions.h"
#include "NSURL+ZEQAdditions.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeckFolder.h"
#include "ZEQFileIO.h"
#include "ZEQGroup.h"
#include "ZEQHTTPClient.h"
#include "ZEQLog.h"
#include "ZEQPropertyList.h"
#include "ZEQZipArchive.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Each deck load may hold a worker of the pool while it waits for the image cache, whose answers
// come through the main queue. Starting a few loads at a time leaves workers for everything else.
constexpr std::size_t kConcurrentDeckLoads = 8;

constexpr const char* kLoadingDecksMessage = "Loading decks";
constexpr double kBundledOwnedProgressBase = 0.0;
constexpr double kBundledObtainableProgressBase = 0.66;

void completeOnMainQueue(ZEQDeckManager::ZEQVoidCompletion completion)
{
    if (completion)
        ZEQQueue::main().async(std::move(completion));
}

std::vector<std::string> itemsOfFolder(const std::string& folder)
{
    std::vector<std::string> items;
    std::error_code error;
    for (fs::directory_iterator item(folder, error), end; !error && item != end; item.increment(error))
        items.push_back(item->path().string());
    return items;
}

// A custom or scavenger-hunt deck keeps the user's own photos and texts in "UserContents".
bool holdsUserContents(const std::shared_ptr<ZEQDeck>& deck)
{
    std::error_code ignored;
    return fs::is_directory(ZEQDeckFolder::appendingPathComponent(deck->presentedItemURL(), ZEQDeckFolder::kUserContents), ignored);
}

// Whether the resources' deck list may point at the address: the list ships with the game, but a
// file address outside the resources would make the game install whatever lies there.
bool isResourceListAddress(const std::string& address)
{
    if (ZEQIsHTTPURL(address))
        return true;
    auto path = ZEQWebManager::localFilePathForURL(address);
    return path && ZEQDeckFolder::isInsideResources(*path);
}

// The load failed because the deck's playing or installing date has passed.
bool isExpiryError(const ZEQError& error)
{
    return error.domain == kZEQDeckErrorDomain
           && (error.code == ZEQDeckErrorCodeDeckPlayingExpiredIdentifier
               || error.code == ZEQDeckErrorCodeDeckInstallationExpiredIdentifier);
}

} // namespace

// The shared count of a step whose items end in any order on any thread: each ended item posts
// one progress value, and the last one hands the step's end on.
struct ZEQDeckManager::BundledStep {
    BundledStep(std::shared_ptr<ZEQDeckManager> stepManager, std::size_t itemCount, double progressBase,
                std::function<void(bool changed)> end)
        : manager(std::move(stepManager))
        , total(itemCount)
        , base(progressBase)
        , whenAllEnded(std::move(end))
    {
    }

    void markChanged()
    {
        std::lock_guard<std::mutex> lock(mutex);
        changed = true;
    }

    // Counts the item and posts its progress value under the step's lock, so that every item posts
    // a distinct value and the values reach the main queue in rising order.
    void endItem()
    {
        std::function<void(bool)> end;
        bool stepChanged = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++ended;
            double progress = base + (static_cast<double>(ended) / static_cast<double>(total)) / 3.0;
            manager->postLoadDecksStatusNotificationWithMessage(std::string(kLoadingDecksMessage), static_cast<float>(progress));
            if (ended < total)
                return;
            end = std::exchange(whenAllEnded, nullptr);
            stepChanged = changed;
        }
        if (end)
            end(stepChanged);
    }

    // A step without items ends at once.
    void endIfEmpty()
    {
        std::function<void(bool)> end;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (total > 0)
                return;
            end = std::exchange(whenAllEnded, nullptr);
        }
        if (end)
            end(false);
    }

    std::shared_ptr<ZEQDeckManager> manager;
    std::mutex mutex;
    const std::size_t total;
    const double base;
    std::size_t ended = 0;
    bool changed = false;
    std::function<void(bool changed)> whenAllEnded;
};

// --- The chain ---

void ZEQDeckManager::loadDecks()
{
    if (m_loadDecksStarted.exchange(true))
        return;
    auto manager = shared_from_this();
    const std::string function = ZEQ_FUNCTION_NAME;
    loadDeckOrdersWithCompletionHandler(
        [manager, function](std::optional<ZEQDeckOrder> owned, std::optional<ZEQDeckOrder> obtainable, std::optional<ZEQError> error) {
            // Until the first catalogue or deck list has been saved there is no obtainable order: a
            // first launch is no error.
            const bool firstLaunch = owned && error && error->domain == ZEQCocoaErrorDomain && error->code == ZEQFileReadNoSuchFileError;
            if (error && !firstLaunch)
                ZEQLog(function + " Error loading initial deck order: " + error->description());
            manager->setOwnedSortKeys(std::move(owned));
            manager->setObtainableSortKeys(std::move(obtainable));
            manager->postWillLoadOwnedDecksNotification([manager] {
                manager->loadDecksWithCompletionHandler([manager] {
                    manager->setupContentHostClient();
                    manager->updateBundledDecksWithInstallationCompletionHandler([manager] { manager->finishLoadingDecks(); });
                });
            });
        });
}

void ZEQDeckManager::finishLoadingDecks()
{
    ZEQDeckOrder identifiers;
    for (const auto& deck : ownedDecks())
        identifiers.push_back(deck->deckIdentifier());
    updateOwnedDecksOrder(identifiers);
    postLoadDecksStatusNotificationWithMessage(std::string("Finished loading decks"), 1.0f);
    m_didFinishLoadingDecks.store(true);
    // The progress above is handed to the main queue; this notice follows it there.
    auto manager = shared_from_this();
    ZEQQueue::main().async([manager] { manager->post(ZEQDeckManagerDidFinishLoadingDecksNotification); });
    ZEQLog("restore legacy custom decks content");
    restoreLegacyCustomDeckContentWithCompletionHandler([manager] { manager->finishAllInitialDeckUpdates(); });
}

void ZEQDeckManager::finishAllInitialDeckUpdates()
{
    ZEQLog("restore legacy custom decks content done");
    m_didFinishAllInitialDeckUpdates.store(true);
    post(ZEQDeckManagerDecksDidChangeNotification);
    addObtainableCustomDeckIfNeededWithCompletionHandler(nullptr);
    updateDownloadableResources();
}

void ZEQDeckManager::updateBundledDecksWithInstallationCompletionHandler(ZEQVoidCompletion completion)
{
    auto manager = shared_from_this();
    ZEQLog("loading bundled owned");
    updateBundledOwnedDecksWithCompletionHandler([manager, completion = std::move(completion)]() mutable {
        ZEQLog("loading previously owned decks");
        manager->restorePreviouslyOwnedDecksWithCompletionHandler(
            [manager, completion = std::move(completion)](std::optional<ZEQDeckArray>) mutable {
                ZEQLog("loading bundled obtainable");
                manager->updateBundledObtainableDecksWithCompletionHandler([completion = std::move(completion)] {
                    ZEQLog("done with bundled decks");
                    if (completion)
                        completion();
                });
            });
    });
}

// --- Installed decks ---

void ZEQDeckManager::loadDecksWithCompletionHandler(ZEQVoidCompletion completion)
{
    auto manager = shared_from_this();
    ZEQQueue::global().async([manager, completion = std::move(completion)]() mutable {
        struct Loads {
            ZEQDeckArray decks;
            std::size_t next = 0; // main queue only
            bool changed = false; // main queue only
            ZEQGroup group;
        };
        // Nothing of this process installs before its installed decks are read.
        manager->removeUnfinishedInstallations();
        auto loads = std::make_shared<Loads>();
        for (const auto& item : itemsOfFolder(manager->decksDirectoryURL())) {
            // An item whose name cannot be an identifier gives no deck and is left alone.
            if (auto deck = manager->makeDeckWithIdentifier(ZEQDeckFolder::lastPathComponent(item)))
                loads->decks.push_back(std::move(deck));
        }
        for (std::size_t i = 0; i < loads->decks.size(); ++i)
            loads->group.enter();

        // Loads start a few at a time; each completion (main queue) starts the next one.
        auto startNext = std::make_shared<std::function<void()>>();
        *startNext = [manager, loads, weakStart = std::weak_ptr<std::function<void()>>(startNext)] {
            if (loads->next >= loads->decks.size())
                return;
            auto deck = loads->decks[loads->next++];
            deck->loadWithCompletionHandler([manager, loads, deck, weakStart](std::optional<ZEQError> error) {
                manager->handleLoadedDeck(deck, error, loads->changed);
                if (auto start = weakStart.lock())
                    (*start)();
                loads->group.leave();
            });
        };
        loads->group.notify(ZEQQueue::global(), [manager, loads, startNext, completion = std::move(completion)]() mutable {
            if (loads->changed)
                manager->postDecksDidChangeOnMainQueue();
            completeOnMainQueue(std::move(completion));
        });
        ZEQQueue::main().async([startNext, count = std::min(kConcurrentDeckLoads, loads->decks.size())] {
            for (std::size_t i = 0; i < count; ++i)
                (*startNext)();
        });
    });
}

void ZEQDeckManager::removeUnfinishedInstallations()
{
    using Pattern = ZEQFileIO::LeftoverPattern;
    const Pattern stagingFolders[] = {
        {ZEQDeck::kInstallationStagingFolderPrefix, "", Pattern::Kind::Folder, "unfinished installation"},
        {ZEQZipStagingFolderPrefix, "", Pattern::Kind::Folder, "unfinished unpacking"},
    };
    const std::string tag = ZEQ_FUNCTION_NAME;
    const std::string decks = decksDirectoryURL();
    for (const auto& pattern : stagingFolders)
        ZEQFileIO::removeLeftovers(decks, pattern, tag);
    for (const auto& item : itemsOfFolder(decks)) {
        std::error_code error;
        // A deck folder itself, never what a link leads to.
        if (fs::symlink_status(item, error).type() != fs::file_type::directory)
            continue;
        for (const auto& pattern : stagingFolders)
            ZEQFileIO::removeLeftovers(item, pattern, tag);
    }
}

void ZEQDeckManager::handleLoadedDeck(const std::shared_ptr<ZEQDeck>& deck, const std::optional<ZEQError>& error, bool& changed)
{
    const std::string identifier = deck->deckIdentifier();
    if (error) {
        ZEQLog(lineTag(ZEQ_FUNCTION_NAME, __LINE__) + " - Error loading deck '" + identifier + "': " + error->description());
        // A deck the user has made or filled is never thrown away for failing to load: it stays on
        // disk, out of the registry, until it loads again. An expired deck is no such failure:
        // its dates end it whatever it holds.
        if (!isExpiryError(*error) && holdsUserContents(deck)) {
            ZEQLog(ZEQ_FUNCTION_NAME + " - Keeping deck '" + identifier + "' that failed to load: it holds the user's own contents.");
            return;
        }
        if (deck->deckState() == ZEQDeckStateError)
            postWillDeleteDeckAfterErrorNotificationForDeck(deck, *error);
        if (removeExpiredDeck(deck, true,
                              lineTag(ZEQ_FUNCTION_NAME, __LINE__) + " Deleting deck '" + identifier + "' because " + error->description()))
            changed = true;
        return;
    }
    if (deck->shouldDeckAppear()) {
        addDeck(deck, false);
        changed = true;
        return;
    }
    if (removeExpiredDeck(deck, true, lineTag(ZEQ_FUNCTION_NAME, __LINE__) + " Deleting deck '" + identifier + "' because (null)"))
        changed = true;
}

// --- Owned decks of the resources ---

void ZEQDeckManager::updateBundledOwnedDecksWithCompletionHandler(ZEQVoidCompletion completion)
{
    auto manager = shared_from_this();
    ZEQQueue::global().async([manager, completion = std::move(completion)]() mutable {
        auto finish = [manager, completion = std::move(completion)](bool changed) mutable {
            manager->m_didLoadOwnedDecks.store(true);
            manager->postDidLoadOwnedDecksNotification();
            if (changed)
                manager->postDecksDidChangeOnMainQueue();
            completeOnMainQueue(std::move(completion));
        };
        auto bundled = ZEQAppEnvironment::shared().pathForResource("Decks", "");
        if (!bundled) {
            finish(false);
            return;
        }
        auto items = itemsOfFolder(*bundled);
        // The step's end is handed to the global queue, since the last item may end on the main queue.
        auto step = std::make_shared<BundledStep>(
            manager, items.size(), kBundledOwnedProgressBase, [finish = std::move(finish)](bool changed) mutable {
                ZEQQueue::global().async([finish = std::move(finish), changed]() mutable { finish(changed); });
            });
        for (const auto& item : items)
            ZEQQueue::global().async([manager, item, step] { manager->processBundledOwnedDeck(item, step); });
        step->endIfEmpty();
    });
}

void ZEQDeckManager::processBundledOwnedDeck(const std::string& packageURL, const std::shared_ptr<BundledStep>& step)
{
    auto info = ZEQDeckInfo::initWithContentInfoPropertyListForDeckURL(packageURL);
    if (!info || info->deckIdentifier().empty()
        || !NSString::isVersionNewerThan(info->contentVersion(), ZEQDeckFolder::kNoContentVersion)) {
        ZEQLog(lineTag(ZEQ_FUNCTION_NAME, __LINE__) + ": Warning: unable to load deck info at " + packageURL);
        step->endItem();
        return;
    }
    const std::string identifier = info->deckIdentifier();
    // The resources hold the packages of both editions; each edition owns only its own.
    if (!isDeckIdentifierOfRunningEdition(identifier)) {
        step->endItem();
        return;
    }

    auto deck = deckWithIdentifier(identifier);
    if (!deck && !info->shouldDeckAppear()) {
        step->endItem();
        return;
    }
    if (!deck) {
        deck = makeDeckWithIdentifier(identifier);
        if (!deck) {
            step->endItem();
            return;
        }
        addDeck(deck, false);
        step->markChanged();
    }

    if (!deck->shouldDeckAppear()) {
        if (removeExpiredDeck(deck, false, ZEQ_FUNCTION_NAME + " - Deleting deck '" + identifier + "' cause it has expired."))
            step->markChanged();
        step->endItem();
        return;
    }
    if (!NSString::isVersionNewerThan(info->contentVersion(), deck->contentVersion())) {
        step->endItem();
        return;
    }
    auto manager = shared_from_this();
    const std::string tag = lineTag(ZEQ_FUNCTION_NAME, __LINE__);
    deck->updateContentWithURL(ZEQDeckFolder::appendingPathComponent(packageURL, ZEQDeckFolder::kContents), info->contentVersion(),
                               ZEQDeckContentTypeContent, false, ZEQDeckContentSourceBundle,
                               [manager, deck, step, tag](bool, std::optional<ZEQError> error) {
                                   if (error) {
                                       ZEQLog(tag + " - Error while updating bundled content: " + error->description());
                                       if (deck->deckState() == ZEQDeckStateError) {
                                           manager->postWillDeleteDeckAfterErrorNotificationForDeck(deck, *error);
                                           manager->deleteDeck(deck, true);
                                       }
                                   }
                                   step->endItem();
                               });
}

// --- Offered decks of the resources ---

std::optional<std::map<std::string, std::shared_ptr<ZEQDeckWebInfo>>> ZEQDeckManager::
    deckInfoDictionaryForStoreDecksFolderWithSortedDeckIdentifiers(ZEQDeckOrder* sortedDeckIdentifiers)
{
    auto storeDecks = ZEQAppEnvironment::shared().pathForResource("StoreDecks", "");
    if (!storeDecks)
        return std::nullopt;
    // The folder holds the lists of both editions; the running edition reads its own.
    const std::string listURL = ZEQDeckFolder::appendingPathComponent(*storeDecks,
                                                                      ZEQAppEnvironment::shared().bundleIdentifier() + ".Decks.plist");
    if (!NSURL::quicklyCheckResourceIsReachableAndReturnError(listURL, nullptr)) {
        ZEQLog(lineTag(ZEQ_FUNCTION_NAME, __LINE__) + " - no decks.plist found");
        return std::nullopt;
    }
    auto list = ZEQPropertyList::readFile(listURL);
    if (!list) {
        ZEQLog(lineTag(ZEQ_FUNCTION_NAME, __LINE__) + " - Error loading bundled store content: " + list.error().description());
        return std::nullopt;
    }
    const ZEQValue& entries = list.value().isDictionary() ? list.value()["Decks"] : ZEQValue();
    if (!entries.isArray()) {
        ZEQLog(lineTag(ZEQ_FUNCTION_NAME, __LINE__) + " - no entries found");
        return std::nullopt;
    }

    std::map<std::string, std::shared_ptr<ZEQDeckWebInfo>> dictionary;
    ZEQDeckOrder identifiers;
    for (const auto& element : entries.asArray()) {
        auto entry = ZEQDeckWebInfo::initWithDictionary(
            ZEQDeckWebInfo::entryWithAllowedAddressesOnly(element, isResourceListAddress, lineTag(ZEQ_FUNCTION_NAME, __LINE__),
                                                          "only http and https addresses and files in the resources are loaded"));
        if (!entry || !entry->shouldDeckAppear())
            continue;
        // Only the deck name counts, so the list may name decks with another prefix.
        static const std::string kDeckMarker = ".Deck.";
        std::size_t marker = entry->deckIdentifier().find(kDeckMarker);
        if (marker == std::string::npos)
            continue;
        auto identifier = ZEQDeck::deckIdentifierForDeckName(entry->deckIdentifier().substr(marker + kDeckMarker.size()));
        if (!identifier)
            continue;
        // A repeated deck counts once, at its first place, with the later entry.
        if (!dictionary.count(identifier.value()))
            identifiers.push_back(identifier.value());
        dictionary[identifier.value()] = entry;
    }
    if (sortedDeckIdentifiers)
        *sortedDeckIdentifiers = std::move(identifiers);
    return dictionary;
}

void ZEQDeckManager::updateBundledObtainableDecksWithCompletionHandler(ZEQVoidCompletion completion)
{
    auto manager = shared_from_this();
    ZEQQueue::global().async([manager, completion = std::move(completion)]() mutable {
        ZEQDeckOrder identifiers;
        auto entries = manager->deckInfoDictionaryForStoreDecksFolderWithSortedDeckIdentifiers(&identifiers);
        auto finish = [manager, identifiers, completion = std::move(completion)](bool changed) mutable {
            if (!manager->obtainableSortKeys()) {
                manager->setObtainableSortKeys(identifiers);
                manager->saveObtainableDeckOrder(identifiers, nullptr);
            }
            if (changed)
                manager->postDecksDidChangeOnMainQueue();
            manager->m_didLoadBundledObtainableDecks.store(true);
            ZEQQueue::main().async([manager] { manager->post(ZEQDeckManagerDidLoadBundledObtainableDecksNotification); });
            completeOnMainQueue(std::move(completion));
        };
        auto step = std::make_shared<BundledStep>(
            manager, identifiers.size(), kBundledObtainableProgressBase, [finish = std::move(finish)](bool changed) mutable {
                ZEQQueue::global().async([finish = std::move(finish), changed]() mutable { finish(changed); });
            });
        for (const auto& identifier : identifiers)
            manager->processBundledObtainableDeck(identifier, (*entries)[identifier], step);
        step->endIfEmpty();
    });
}

void ZEQDeckManager::processBundledObtainableDeck(const std::string& deckIdentifier, const std::shared_ptr<ZEQDeckWebInfo>& entry,
                                                  const std::shared_ptr<BundledStep>& step)
{
    auto storeDecks = ZEQAppEnvironment::shared().pathForResource("StoreDecks", "");
    std::optional<std::string> local;
    for (const auto& url : {entry->storeContentsURL(), entry->downloadContentsURL()}) {
        if (!url || local)
            continue;
        const std::string name = ZEQDeckFolder::lastPathComponent(*url);
        for (const std::string& candidate : {name, ZEQDeckFolder::deletingPathExtension(name)}) {
            // The name comes from the list's URLs; only a plain name inside the folder is looked at.
            if (!storeDecks || !ZEQDeckFolder::isPlainPathComponent(candidate))
                continue;
            std::string path = ZEQDeckFolder::appendingPathComponent(*storeDecks, candidate);
            if (NSURL::quicklyCheckResourceIsReachableAndReturnError(path, nullptr)) {
                local = path;
                break;
            }
        }
    }
    if (!local) {
        step->endItem();
        return;
    }

    auto deck = deckWithIdentifier(deckIdentifier);
    if (deck
        && (deck->deckState() != ZEQDeckStateObtainable
            || !NSString::isVersionNewerThan(entry->contentVersion(), deck->storeContentVersion()))) {
        deck->setDownloadContentsURL(entry->downloadContentsURL());
        deck->setRemoteContentVersion(entry->contentVersion());
        step->endItem();
        return;
    }
    if (deck) {
        deck->setDeckState(ZEQDeckStateDownloadingStoreContent);
    } else {
        deck = makeDeckWithIdentifier(deckIdentifier);
        if (!deck) {
            step->endItem();
            return;
        }
        deck->setDeckState(ZEQDeckStateDownloadingStoreContent);
        addDeck(deck, false);
    }
    step->markChanged();
    deck->setDownloadContentsURL(entry->downloadContentsURL());
    deck->setRemoteContentVersion(entry->contentVersion());

    auto source = ZEQDeckFolder::pathExtension(*local) == "zip" ? ZEQDeckContentSourceBundledArchive : ZEQDeckContentSourceBundle;
    auto manager = shared_from_this();
    const std::string tag = lineTag(ZEQ_FUNCTION_NAME, __LINE__);
    deck->updateContentWithURL(*local, entry->contentVersion(), ZEQDeckContentTypeStoreContent, true, source,
                               [manager, deck, step, tag](bool, std::optional<ZEQError> error) {
                                   if (error) {
                                       ZEQLog(tag + " - Error creating deck " + deck->deckIdentifier());
                                       manager->deleteDeck(deck, true);
                                   }
                                   step->endItem();
                               });
}

// --- Emptying for the Da Rud switch ---

void ZEQDeckManager::cleanupDecksDirectoryWithCompletionHandler(ZEQVoidCompletion completion)
{
    auto manager = shared_from_this();
    ZEQQueue::main().async([manager, completion = std::move(completion)] {
        ZEQDeckArray owned;
        ZEQDeckArray obtainable;
        manager->getOwnedDecks(&owned, &obtainable);
        for (const auto& deck : owned)
            manager->deleteDeck(deck, false);
        for (const auto& deck : obtainable)
            manager->deleteDeck(deck, false);
        if (completion)
            completion();
    });
}
