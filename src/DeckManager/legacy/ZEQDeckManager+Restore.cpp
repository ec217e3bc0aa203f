// The restore of what an older version of the game knew: the decks it recorded as owned (by deck
// name in the user defaults) and the contents of its custom decks (folders in Documents). Both
// steps run at every start-up and only read the older data, so whatever is missing or behind is
// brought back again.
//
// Like the other start-up steps, the restore keeps no worker of the pool waiting for its items:
// the last name to end hands the step's end on.

#include "ZEQDeckManager.h"

#include "ZEQDeckLibraryCalls.h"

#include "NSString+ZEQAdditions.h"
#include "NSURL+ZEQAdditions.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeckFolder.h"
#include "ZEQLegacyCustomDecks.h"
#include "ZEQLog.h"
#include "ZEQUserDefaults.h"

#include <algorithm>

namespace {

constexpr const char* kPurchasedDecksKey = "ZEPurchasedDecksKey";
constexpr const char* kInstallingDecksMessage = "Installing decks";
constexpr double kRestoreProgressBase = 0.33;

std::vector<std::string> purchasedDeckNames()
{
    ZEQValue value = ZEQUserDefaults::standardUserDefaults().objectForKey(kPurchasedDecksKey);
    std::vector<std::string> names;
    if (!value.isArray())
        return names;
    for (const auto& element : value.asArray()) {
        if (element.isString())
            names.push_back(element.asString());
    }
    return names;
}

// The identifier of a deck the older version recorded by name; none for a name no deck can have.
std::optional<std::string> identifierOfOlderOwnedDeck(const std::string& deckName)
{
    auto named = ZEQDeck::deckIdentifierForDeckName(deckName);
    return named ? ZEQDeck::translatedDeckIdentifierFromExternal(named.value()) : std::nullopt;
}

// The last path component of an address as it stands there (without query or fragment); none
// when it is no plain file name, so that an entry can never name a file outside "StoreDecks".
std::optional<std::string> lastPathComponentOfURL(const std::string& url)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    std::string component = path.substr(path.find_last_of('/') + 1);
    if (!ZEQDeckFolder::isPlainPathComponent(component))
        return std::nullopt;
    return component;
}

// The resources' copy of the contents an entry downloads: "StoreDecks/<file>", or the same
// without the file's extension (a folder).
std::optional<std::string> bundledContentsForEntry(const ZEQDeckWebInfo& entry)
{
    auto storeDecks = ZEQAppEnvironment::shared().pathForResource("StoreDecks", "");
    auto file = entry.downloadContentsURL() ? lastPathComponentOfURL(*entry.downloadContentsURL()) : std::nullopt;
    if (!storeDecks || !file)
        return std::nullopt;
    const std::string archive = ZEQDeckFolder::appendingPathComponent(*storeDecks, *file);
    if (NSURL::quicklyCheckResourceIsReachableAndReturnError(archive, nullptr))
        return archive;
    const std::size_t dot = file->find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    const std::string folder = ZEQDeckFolder::appendingPathComponent(*storeDecks, file->substr(0, dot));
    if (NSURL::quicklyCheckResourceIsReachableAndReturnError(folder, nullptr))
        return folder;
    return std::nullopt;
}

bool hasZipExtension(const std::string& path)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".zip") == 0;
}

} // namespace

// The shared state of one restore of the older owned decks: every name ends once, posting one
// progress value, and the last one to end calls the completion.
struct ZEQDeckManager::PreviousDecksRestore {
    PreviousDecksRestore(std::shared_ptr<ZEQDeckManager> restoreManager, std::size_t nameCount,
                         std::optional<std::map<std::string, std::shared_ptr<ZEQDeckWebInfo>>> storeEntries,
                         std::function<void(std::optional<ZEQDeckArray>)> end)
        : manager(std::move(restoreManager))
        , total(nameCount)
        , entries(std::move(storeEntries))
        , completion(std::move(end))
    {
    }

    void addRestored(const std::shared_ptr<ZEQDeck>& deck)
    {
        std::lock_guard<std::mutex> lock(mutex);
        restored.push_back(deck);
    }

    // Under the lock, so that every name posts a distinct value and the values reach the main
    // queue in rising order.
    void endName()
    {
        std::function<void(std::optional<ZEQDeckArray>)> end;
        ZEQDeckArray decks;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++ended;
            const double progress = kRestoreProgressBase + (static_cast<double>(ended) / static_cast<double>(total)) / 3.0;
            manager->postLoadDecksStatusNotificationWithMessage(std::string(kInstallingDecksMessage), static_cast<float>(progress));
            if (ended < total)
                return;
            end = std::exchange(completion, nullptr);
            decks = restored;
        }
        if (end)
            ZEQQueue::main().async([end, decks = std::move(decks)] { end(decks); });
    }

    std::shared_ptr<ZEQDeckManager> manager;
    const std::size_t total;
    const std::optional<std::map<std::string, std::shared_ptr<ZEQDeckWebInfo>>> entries;
    std::mutex mutex;
    std::size_t ended = 0;
    ZEQDeckArray restored;
    std::function<void(std::optional<ZEQDeckArray>)> completion;
};

void ZEQDeckManager::restorePreviouslyOwnedDecksWithCompletionHandler(
    std::function<void(std::optional<ZEQDeckArray> restoredDecks)> completion)
{
    auto manager = shared_from_this();
    ZEQQueue::global().async([manager, completion = std::move(completion)]() mutable {
        const std::vector<std::string> names = purchasedDeckNames();
        if (names.empty()) {
            if (completion)
                ZEQQueue::main().async([completion = std::move(completion)] { completion(std::nullopt); });
            return;
        }
        auto restore = std::make_shared<PreviousDecksRestore>(
            manager, names.size(), manager->deckInfoDictionaryForStoreDecksFolderWithSortedDeckIdentifiers(nullptr), std::move(completion));
        for (const auto& name : names)
            ZEQQueue::global().async([manager, name, restore] { manager->restorePreviouslyOwnedDeck(name, restore); });
    });
}

void ZEQDeckManager::restorePreviouslyOwnedDeck(const std::string& deckName, const std::shared_ptr<PreviousDecksRestore>& restore)
{
    auto identifier = identifierOfOlderOwnedDeck(deckName);
    if (!identifier) {
        ZEQLog(lineTag(ZEQ_FUNCTION_NAME, __LINE__) + " - Error: no deck can be named '" + deckName + "'");
        restore->endName();
        return;
    }
    auto deck = deckWithIdentifier(*identifier);
    if (identifier->rfind(ZEQDeck::customDeckIdentifierPrefix(), 0) == 0) {
        restorePreviouslyOwnedCustomDeck(*identifier, deck, restore);
        return;
    }

    std::shared_ptr<ZEQDeckWebInfo> entry;
    if (restore->entries) {
        if (auto found = restore->entries->find(*identifier); found != restore->entries->end())
            entry = found->second;
    }
    const bool wanted = entry && entry->downloadContentsURL()
                        && (!deck || deck->deckState() != ZEQDeckStatePlayable
                            || NSString::isVersionNewerThan(entry->contentVersion(), deck->contentVersion()));
    if (!wanted) {
        restore->endName();
        return;
    }

    auto local = bundledContentsForEntry(*entry);
    if (!deck) {
        deck = makeDeckWithIdentifier(*identifier);
        if (!deck) {
            restore->endName();
            return;
        }
        addDeck(deck, false);
    }
    deck->setRemoteContentVersion(entry->contentVersion());
    deck->setDownloadContentsURL(entry->downloadContentsURL());
    restore->addRestored(deck);

    if (local) {
        installRestoredDeckContents(deck, *local, entry->contentVersion());
        // The installation runs on the deck's own queue and is not waited for.
        restore->endName();
        return;
    }
    downloadRestoredDeck(deck, restore);
}

// A custom deck comes back empty, made anew from the template, unless it is there already.
void ZEQDeckManager::restorePreviouslyOwnedCustomDeck(const std::string& identifier, const std::shared_ptr<ZEQDeck>& deck,
                                                      const std::shared_ptr<PreviousDecksRestore>& restore)
{
    if (deck) {
        restore->endName();
        return;
    }
    const std::string function = ZEQ_FUNCTION_NAME;
    auto manager = shared_from_this();
    createBuildYourOwnDeckWithIdentifier(identifier,
                                         [manager, restore, function](std::shared_ptr<ZEQDeck> created, std::optional<ZEQError> error) {
                                             if (error || !created) {
                                                 ZEQLog(lineTag(function, __LINE__) + " - Error creating custom deck: "
                                                        + (error ? error->description() : std::string("(null)")));
                                             } else {
                                                 restore->addRestored(created);
                                                 created->makeCustomDeckPlayable();
                                                 manager->addDeck(created, false);
                                             }
                                             restore->endName();
                                         });
}

// Installs the contents that the resources hold for a restored deck.
void ZEQDeckManager::installRestoredDeckContents(const std::shared_ptr<ZEQDeck>& deck, const std::string& local,
                                                 const std::string& contentVersion)
{
    const std::string function = ZEQ_FUNCTION_NAME;
    auto manager = shared_from_this();
    deck->setDeckState(ZEQDeckStateInstallingContent);
    const ZEQDeckContentSource source = hasZipExtension(local) ? ZEQDeckContentSourceBundledArchive : ZEQDeckContentSourceBundle;
    deck->updateContentWithURL(local, contentVersion, ZEQDeckContentTypeContent, false, source,
                               [manager, deck, function](bool, std::optional<ZEQError> error) {
                                   if (!error)
                                       return;
                                   ZEQLog(lineTag(function, __LINE__) + " - Error creating deck " + deck->deckIdentifier());
                                   // The failed installation kept what the deck had: a deck that can
                                   // still be played stays, and the next start-up tries again.
                                   const ZEQDeckState best = deck->bestStableDeckState();
                                   if (best == ZEQDeckStatePlayable)
                                       deck->setDeckState(best);
                                   else
                                       manager->deleteDeck(deck, true);
                               });
}

// Downloads a restored deck's contents. The deck's name ends once: with the download's start, or
// with its failure when it never started.
void ZEQDeckManager::downloadRestoredDeck(const std::shared_ptr<ZEQDeck>& deck, const std::shared_ptr<PreviousDecksRestore>& restore)
{
    const std::string function = ZEQ_FUNCTION_NAME;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto endOnce = [restore, ended] {
        if (!ended->exchange(true))
            restore->endName();
    };
    downloadDeck(
        deck,
        [restore, deck, endOnce] {
            restore->addRestored(deck);
            endOnce();
        },
        [deck, function, endOnce](bool, std::optional<ZEQError> error) {
            if (error)
                ZEQLog(lineTag(function, __LINE__) + " - Error restoring deck " + deck->deckIdentifier() + ": " + error->description());
            endOnce();
        });
}

bool ZEQDeckManager::isDeckOwnedByOlderVersion(const std::string& deckIdentifier)
{
    const std::vector<std::string> names = purchasedDeckNames();
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return identifierOfOlderOwnedDeck(name) == deckIdentifier; });
}

std::optional<std::map<std::string, std::string>> ZEQDeckManager::legacyCustomDeckContentsWithError(std::optional<ZEQError>*)
{
    return ZEQLegacyCustomDecks::legacyCustomDeckContents();
}

void ZEQDeckManager::restoreLegacyCustomDeckContentWithCompletionHandler(ZEQVoidCompletion completion)
{
    auto manager = shared_from_this();
    ZEQQueue::global().async([manager, completion = std::move(completion)]() mutable {
        auto finish = [&completion] {
            if (completion)
                ZEQQueue::main().async(std::move(completion));
        };
        ZEQDeckArray customDecks;
        for (const auto& deck : manager->ownedDecks()) {
            if (deck->deckIdentifier().rfind(ZEQDeck::customDeckIdentifierPrefix(), 0) == 0)
                customDecks.push_back(deck);
        }
        if (customDecks.empty()) {
            finish();
            return;
        }
        auto folders = manager->legacyCustomDeckContentsWithError(nullptr);
        if (folders) {
            const std::string function = ZEQ_FUNCTION_NAME;
            ZEQLegacyCustomDecks::importLegacyCustomDeckContents(
                customDecks, *folders, [function](std::shared_ptr<ZEQDeck> deck, bool, std::optional<ZEQError> error) {
                    if (!error)
                        return;
                    // The user's custom deck is kept whatever became of the older folder: the
                    // import changes the deck only once it has read that folder, and a later
                    // start-up tries again while the deck's version still allows it.
                    ZEQLog(function + " - keeping custom deck " + deck->deckIdentifier() + " after the failed import");
                    if (deck->deckState() == ZEQDeckStateError)
                        deck->setDeckState(deck->bestStableDeckState());
                });
        }
        // The imports run on the decks' own queues and are not waited for.
        finish();
    });
}
