// The deck manager's registry: creation, the owned and obtainable lists, ordering, adding and
// deleting decks, the deletion backlog and the posting helpers.

#include "ZEQDeckManager.h"

#include "NSError+ZEQAdditions.h"
#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "NSURL+ZEQAdditions.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeckFolder.h"
#include "ZEQDeckLanguage.h"
#include "ZEQLog.h"
#include "ZEQUserDefaults.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// The stored key's text differs from the constant's name. A list saved on a device is found only
// under this exact string, so changing it would make lists saved earlier unreadable to
// newlyAddedDeckIdentifiers.
constexpr const char* kNewlyAddedDeckIdentifiersKey = "OldObtainableDeckIdentifiers";
constexpr int kManagerPresenterQueueConcurrency = 1;

// The mutex and the slot below are function-local statics. Each is built on first use, so a call
// made during another file's static initialisation still finds them ready.
std::mutex& sharedManagerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ZEQDeckManager>& sharedManagerSlot()
{
    static std::shared_ptr<ZEQDeckManager> manager;
    return manager;
}

// Orders items by the keys, then the rest by identifier in plain character order.
template <typename Item>
std::vector<std::shared_ptr<Item>> sortByKeys(const std::vector<std::shared_ptr<Item>>& items, const std::optional<ZEQDeckOrder>& keys)
{
    // std::map orders its keys by character, which is the order the rest is listed in.
    std::map<std::string, std::shared_ptr<Item>> remaining;
    // Null items are dropped, and of several items with one identifier only the last is kept, so
    // the result can be shorter than the input.
    for (const auto& item : items) {
        if (item)
            remaining[item->deckIdentifier()] = item;
    }
    std::vector<std::shared_ptr<Item>> sorted;
    sorted.reserve(remaining.size());
    if (keys) {
        // Each item is taken out as its key comes up, so a repeated key finds nothing the second
        // time and a key without an item is skipped. With items a, b, c and keys c, x, a, the loop
        // yields c, a, and b is left for the next loop.
        for (const auto& key : *keys) {
            auto found = remaining.find(key);
            if (found == remaining.end())
                continue;
            sorted.push_back(std::move(found->second));
            remaining.erase(found);
        }
    }
    for (auto& [identifier, item] : remaining)
        sorted.push_back(std::move(item));
    return sorted;
}

} // namespace

// --- Creation ---

std::shared_ptr<ZEQDeckManager> ZEQDeckManager::sharedManager()
{
    // The lock is held through init(), so two threads asking at once get the same manager. The
    // mutex is not recursive: anything that setUp() runs on this thread must not call
    // sharedManager(), or it would wait for itself.
    std::lock_guard<std::mutex> lock(sharedManagerMutex());
    auto& manager = sharedManagerSlot();
    if (!manager)
        manager = init();
    return manager;
}

void ZEQDeckManager::setSharedManager(std::shared_ptr<ZEQDeckManager> manager)
{
    // Declared outside the locked block so that the old manager, if this was its last owner, is
    // destroyed after the mutex is released. Its destructor stops the timer, removes observers and
    // the file presenter, and none of that should run under this lock.
    std::shared_ptr<ZEQDeckManager> previous;
    {
        std::lock_guard<std::mutex> lock(sharedManagerMutex());
        previous = std::exchange(sharedManagerSlot(), std::move(manager));
    }
}

// Creation has two steps because setUp() uses weak_from_this() and shared_from_this(). Inside the
// constructor no shared_ptr owns the object yet: the first would give an empty pointer, so the
// observers would never reach the manager, and the second would throw.
std::shared_ptr<ZEQDeckManager> ZEQDeckManager::init()
{
    std::shared_ptr<ZEQDeckManager> manager(new ZEQDeckManager());
    manager->m_onAirWordsUpdate = std::make_unique<ZEQOnAirWordsUpdate>(manager);
    manager->setUp();
    return manager;
}

ZEQDeckManager::ZEQDeckManager()
    : m_presentedItemURL(ZEQAppEnvironment::shared().applicationSupportPath())
    , m_presentedItemOperationQueue(std::make_unique<ZEQOperationQueue>("ZEQDeckManager.PresenterQueue", kManagerPresenterQueueConcurrency))
{
}

// The network status is read before the observers are registered, because reachabilityDidChange
// compares each new status with the stored one. The two folders are made before the manager is
// registered as a file presenter.
void ZEQDeckManager::setUp()
{
    setupReachability();
    registerForNotifications();
    for (const std::string& folder : {decksDirectoryURL(), resourcesDirectoryURL()}) {
        if (!NSURL::quicklyCheckResourceIsReachableAndReturnError(folder, nullptr)) {
            // A folder that cannot be made shows up as a failure of the first read or write in it.
            std::error_code ignored;
            fs::create_directories(folder, ignored);
        }
    }
    ZEQFileCoordinator::addFilePresenter(shared_from_this());
    setupDiskSpaceTimer();
}

// Undoes what setUp() started. The presenter is removed by raw pointer because shared_from_this()
// throws once the last owner is gone; for the same reason nothing called from here may use post().
ZEQDeckManager::~ZEQDeckManager()
{
    cleanupDiskSpaceTimer();
    unregisterForNotifications();
    ZEQFileCoordinator::removeFilePresenter(this);
}

std::string ZEQDeckManager::decksDirectoryURL() const
{
    return ZEQDeckFolder::appendingPathComponent(m_presentedItemURL, "Decks");
}

std::string ZEQDeckManager::resourcesDirectoryURL() const
{
    return ZEQDeckFolder::appendingPathComponent(m_presentedItemURL, "Resources");
}

std::string ZEQDeckManager::selectedLocalization() const
{
    return ZEQDeckLanguage::selectedLocalization();
}

// Returns null, after logging the reason, when no folder can be derived from the identifier.
// Callers have to expect that; addDeck ignores a null deck. The new deck is not entered in the
// registry here.
std::shared_ptr<ZEQDeck> ZEQDeckManager::makeDeckWithIdentifier(const std::string& deckIdentifier)
{
    auto folder = ZEQDeck::deckFolderURLForIdentifier(decksDirectoryURL(), deckIdentifier);
    if (!folder) {
        ZEQ_LOG_ERROR(folder.error());
        return nullptr;
    }
    return ZEQDeck::initWithURL(ZEQDeckManagerKey(), folder.value(), selectedLocalization(), deckCustomCoverImageCreationBlock(),
                                deckCustomBackImageCreationBlock());
}

// --- Observers ---

void ZEQDeckManager::registerForNotifications()
{
    // The manager holds the observer's token, so a strong pointer in the block could keep the
    // manager alive for good. With a weak one, a notice that arrives after the manager is gone
    // does nothing.
    std::weak_ptr<ZEQDeckManager> weakManager = weak_from_this();
    m_deckOpenedObserver = ZEQNotificationCenter::defaultCenter().addObserverForName(
        ZEQDeckOpenedDidChangeNotification, nullptr, weakManager, [weakManager](const ZEQNotification& notification) {
            auto manager = weakManager.lock();
            auto deck = notification.objectAs<ZEQDeck>();
            if (manager && deck)
                manager->deckOpenedDidChange(deck);
        });
    registerForWatchingNotifications();
}

void ZEQDeckManager::unregisterForNotifications()
{
    unregisterForWatchingNotifications();
    if (m_deckOpenedObserver)
        m_deckOpenedObserver->remove();
    // Emptying the token makes a second call skip the removal.
    m_deckOpenedObserver.reset();
}

// --- Backlog ---

void ZEQDeckManager::deckOpenedDidChange(const std::shared_ptr<ZEQDeck>& deck)
{
    // Carries out a deletion that was put off because the deck was open. The work moves to a
    // global queue, so the poster of the notice does not wait for it. The deck is held strongly
    // until the block has run, the manager only weakly.
    std::weak_ptr<ZEQDeckManager> weakManager = weak_from_this();
    ZEQQueue::global().async([weakManager, deck] {
        auto manager = weakManager.lock();
        if (!manager)
            return;
        std::optional<ZEQDeckModificationItem> item;
        {
            std::lock_guard<std::mutex> lock(manager->m_backlogMutex);
            auto found = manager->m_decksModificationBacklog.find(deck->deckIdentifier());
            // The entry's own deck is asked, not the one that sent the notice. While it is open
            // the entry stays in the backlog and a later notice tries again.
            if (found == manager->m_decksModificationBacklog.end() || found->second.deck->isDeckOpened())
                return;
            // The entry is moved out and erased under the lock, so two notices in quick succession
            // cannot both carry it out. The lock ends with this block, before deleteDeck waits on
            // the deck queue.
            item = std::move(found->second);
            manager->m_decksModificationBacklog.erase(found);
        }
        if (item->modificationType == ZEQDeckModificationTypeDeletion) {
            ZEQLog(ZEQ_FUNCTION_NAME + " - Executing scheduled deletion of deck '" + item->deck->deckIdentifier() + "'.");
            // A postponed deletion always notifies: the notify value given to removeExpiredDeck is
            // not kept in the backlog.
            manager->deleteDeck(item->deck, true);
        } else {
            ZEQLog(ZEQ_FUNCTION_NAME + " - Unhandled ModificationType (" + std::to_string(item->modificationType) + ") for deck '"
                   + item->deck->deckIdentifier() + "'");
        }
    });
}

void ZEQDeckManager::scheduleDeletionOfOpenedDeck(const std::shared_ptr<ZEQDeck>& deck)
{
    std::lock_guard<std::mutex> lock(m_backlogMutex);
    // There is one entry per identifier; scheduling the same deck again replaces the earlier
    // entry, so it is deleted once.
    m_decksModificationBacklog.insert_or_assign(deck->deckIdentifier(), ZEQDeckModificationItem(deck, ZEQDeckModificationTypeDeletion));
}

bool ZEQDeckManager::hasScheduledModificationForDeckIdentifier(const std::string& deckIdentifier) const
{
    std::lock_guard<std::mutex> lock(m_backlogMutex);
    return m_decksModificationBacklog.count(deckIdentifier) > 0;
}

// True means the deletion has begun, not that it is finished: the deck has left the registry,
// while its folder goes later in the background. False means the deck is open, stays registered
// and waits in the backlog for its opened state to change.
bool ZEQDeckManager::removeExpiredDeck(const std::shared_ptr<ZEQDeck>& deck, bool notify, const std::string& deletionLog)
{
    if (deck->isDeckOpened()) {
        ZEQLog(ZEQ_FUNCTION_NAME + " - Will schedule removal of currently opened deck '" + deck->deckIdentifier()
               + "' cause it has expired.");
        scheduleDeletionOfOpenedDeck(deck);
        return false;
    }
    ZEQLog(deletionLog);
    deleteDeck(deck, notify);
    return true;
}

// --- Registry ---

void ZEQDeckManager::getOwnedDecks(ZEQDeckArray* ownedDecks, ZEQDeckArray* obtainableDecks)
{
    // Works on a copy of the list, so the decks are asked for their states without holding up the
    // deck queue.
    ZEQDeckArray snapshot = allDecks();
    ZEQDeckArray owned;
    ZEQDeckArray offeredCustom;
    ZEQDeckArray offered;
    for (const auto& deck : snapshot) {
        ZEQDeckState best = deck->bestStableDeckState();
        ZEQDeckState state = deck->deckState();
        // The order of the tests decides. A deck whose best stable state is playable counts as
        // owned even while its store content is downloading, because this test comes first. A deck
        // that matches none of the tests appears in neither list.
        if (best == ZEQDeckStatePlayable || state == ZEQDeckStateDownloadingContent || state == ZEQDeckStateInstallingContent)
            owned.push_back(deck);
        else if (best == ZEQDeckStateObtainable)
            (deck->deckType() == ZEQDeckTypeCustom ? offeredCustom : offered).push_back(deck);
        else if (state == ZEQDeckStateDownloadingStoreContent || state == ZEQDeckStateInstallingStoreContent)
            offered.push_back(deck);
    }
    if (ownedDecks)
        *ownedDecks = sortDecks(owned, ownedSortKeys());
    if (!obtainableDecks)
        return;
    if (!ZEQAppEnvironment::shared().isTamloEdition()) {
        // The word edition never offers the custom deck numbered 00.
        const std::string hidden = ZEQDeck::customDeckIdentifierPrefix() + "00";
        // This is an "ends with" test. The size check comes first because the subtraction would
        // wrap around for a shorter identifier. With a hidden text of 10 characters and an
        // identifier of 25, the comparison starts at position 15.
        std::erase_if(offeredCustom, [&](const std::shared_ptr<ZEQDeck>& deck) {
            const std::string identifier = deck->deckIdentifier();
            return identifier.size() >= hidden.size() && identifier.compare(identifier.size() - hidden.size(), hidden.size(), hidden) == 0;
        });
    }
    auto keys = obtainableSortKeys();
    // The two groups are sorted separately and then joined, so custom decks lead whatever the keys
    // say. With keys b, c1, a and c1 the only custom deck, the list is c1, b, a.
    ZEQDeckArray result = sortDecks(offeredCustom, keys);
    ZEQDeckArray others = sortDecks(offered, keys);
    result.insert(result.end(), others.begin(), others.end());
    *obtainableDecks = std::move(result);
}

ZEQDeckArray ZEQDeckManager::ownedDecks()
{
    ZEQDeckArray owned;
    getOwnedDecks(&owned, nullptr);
    return owned;
}

ZEQDeckArray ZEQDeckManager::obtainableDecks()
{
    ZEQDeckArray obtainable;
    getOwnedDecks(nullptr, &obtainable);
    return obtainable;
}

ZEQDeckArray ZEQDeckManager::newObtainableDecks()
{
    // No stored list and an empty one give the same answer here, though the stored value keeps
    // them apart.
    auto identifiers = newlyAddedDeckIdentifiers();
    if (!identifiers || identifiers->empty())
        return {};
    // The registry is copied once, so all lookups see the same state. The decks come out in the
    // order of the stored identifiers, and those no longer registered are skipped.
    auto registry = m_deckQueue.sync([this] { return m_decks; });
    ZEQDeckArray decks;
    for (const auto& identifier : *identifiers) {
        if (auto found = registry.find(identifier); found != registry.end())
            decks.push_back(found->second);
    }
    return decks;
}

ZEQDeckArray ZEQDeckManager::sortDecks(const ZEQDeckArray& decks, const std::optional<ZEQDeckOrder>& keys)
{
    return sortByKeys(decks, keys);
}

ZEQDeckInfoArray ZEQDeckManager::sortDeckInfos(const ZEQDeckInfoArray& infos, const std::optional<ZEQDeckOrder>& keys)
{
    return sortByKeys(infos, keys);
}

std::shared_ptr<ZEQDeck> ZEQDeckManager::deckWithIdentifier(const std::string& deckIdentifier)
{
    // The returned pointer shares ownership, so the deck object stays valid for the caller even if
    // it is removed from the registry right afterwards.
    return m_deckQueue.sync([&]() -> std::shared_ptr<ZEQDeck> {
        auto found = m_decks.find(deckIdentifier);
        return found == m_decks.end() ? nullptr : found->second;
    });
}

std::shared_ptr<ZEQDeck> ZEQDeckManager::deckWithName(const std::string& deckName)
{
    // A name that gives no identifier is answered with null, just like a deck that isn't
    // registered.
    auto identifier = ZEQDeck::deckIdentifierForDeckName(deckName);
    return identifier ? deckWithIdentifier(identifier.value()) : nullptr;
}

ZEQDeckArray ZEQDeckManager::allDecks()
{
    return m_deckQueue.sync([this] {
        ZEQDeckArray decks;
        decks.reserve(m_decks.size());
        for (const auto& [identifier, deck] : m_decks)
            decks.push_back(deck);
        return decks;
    });
}

void ZEQDeckManager::addDeck(const std::shared_ptr<ZEQDeck>& deck, bool notify)
{
    if (!deck)
        return;
    // A deck with the same identifier is replaced. The notice is queued inside the block, so
    // notices reach the main queue in the order of the registry changes, but it is posted later,
    // outside the block.
    m_deckQueue.sync([&] {
        m_decks.insert_or_assign(deck->deckIdentifier(), deck);
        if (notify)
            postDecksDidChangeOnMainQueue();
    });
}

void ZEQDeckManager::deleteDeck(const std::shared_ptr<ZEQDeck>& deck, bool notify)
{
    if (!deck)
        return;
    const std::string identifier = deck->deckIdentifier();
    // The deck leaves the registry before this method returns, so lookups stop finding it at once,
    // while its files are still on disk until removeDeckFolder has run.
    m_deckQueue.sync([&] {
        m_decks.erase(identifier);
        if (notify)
            postDecksDidChangeOnMainQueue();
    });

    // The deck's cached artwork goes first, so that nothing of the deck is left behind once its
    // deletion is reported; the cache answers on the main queue.
    auto manager = shared_from_this();
    // The blocks hold the manager strongly, so it lives until the folder has been dealt with;
    // removeDeckFolder needs shared_from_this(). An error from the image cache is ignored and
    // doesn't stop the removal. The second hop to a global queue keeps the disk work off the main
    // queue.
    ZEQQueue::global().async([manager, deck] {
        deck->invalidateImageCacheWithCompletionHandler(
            [manager, deck](std::optional<ZEQError>) { ZEQQueue::global().async([manager, deck] { manager->removeDeckFolder(deck); }); });
    });
}

void ZEQDeckManager::removeDeckFolder(const std::shared_ptr<ZEQDeck>& deck)
{
    const std::string identifier = deck->deckIdentifier();
    // Only a folder directly inside the decks folder and named by a valid identifier is ever
    // removed, whatever location the deck object carries.
    std::optional<ZEQError> error;
    auto expected = ZEQDeck::deckFolderURLForIdentifier(decksDirectoryURL(), identifier);
    // The paths are compared as text after tidying, without asking the disk: "/a/Decks/./x"
    // matches "/a/Decks/x", while "/a/Other/x" does not and ends as an invalid-identifier error
    // with nothing removed.
    if (!expected || fs::path(expected.value()).lexically_normal() != fs::path(deck->presentedItemURL()).lexically_normal()) {
        error = NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeInvalidDeckIdentifier, identifier);
    } else {
        std::optional<ZEQError> coordinationError;
        NSFileCoordinator::coordinateWritingItemAtURL(
            expected.value(), ZEQFileCoordinatorWritingForDeleting, shared_from_this(), &coordinationError, [&](const std::string& folder) {
                std::error_code status;
                // symlink_status looks at the entry itself, so a link whose target is gone still
                // counts as existing. The check is needed because remove_all reports no error for
                // a missing path.
                if (!fs::exists(fs::symlink_status(folder, status))) {
                    error = ZEQFileError(ZEQFileNoSuchFileError, folder,
                                         "\u201c" + identifier + "\u201d couldn\u2019t be removed because it doesn\u2019t exist.");
                    return;
                }
                std::error_code removal;
                // When this fails part of the folder may already be gone. For a symbolic link it
                // removes the link and not what it points to.
                fs::remove_all(folder, removal);
                if (removal)
                    error = ZEQFileError(ZEQFileWriteUnknownError, folder, "\u201c" + identifier + "\u201d couldn\u2019t be removed.")
                                .withUnderlyingError(ZEQPOSIXError(removal.value(), folder));
            });
        // A coordination error takes precedence over one set in the block.
        if (coordinationError)
            error = coordinationError;
    }
    if (error)
        ZEQLog(ZEQ_FUNCTION_NAME + ":" + std::to_string(__LINE__) + " - Error deleting deck: " + error->description());

    // The notice goes out whether the removal worked or not; only the presence of the error key
    // tells the two apart. It is posted from the background queue this method runs on, without the
    // hop to the main queue that other helpers here make.
    ZEQUserInfo userInfo{{ZEQDeckManagerDeckKey, deck}};
    if (error)
        userInfo[ZEQDeckManagerErrorKey] = *error;
    post(ZEQDeckManagerDidDeleteDeckNotification, std::move(userInfo));
}

std::map<std::string, std::shared_ptr<ZEQDeckInfo>> ZEQDeckManager::deckInfosForDirectoryURL(const std::string& folder, bool onlyPlayable)
{
    std::map<std::string, std::shared_ptr<ZEQDeckInfo>> infos;
    std::error_code error;
    // The error-code overloads don't throw. A missing folder gives an empty map, and an error part
    // way ends the loop with the infos gathered so far.
    for (fs::directory_iterator item(folder, error), end; !error && item != end; item.increment(error)) {
        const std::string path = item->path().string();
        // The deck's own property list is preferred, and the content info list is read only when
        // that gives nothing.
        auto info = ZEQDeckInfo::initWithDeckPropertyListForDeckURL(path, ZEQDeckFolder::lastPathComponent(path));
        if (!info)
            info = ZEQDeckInfo::initWithContentInfoPropertyListForDeckURL(path);
        if (!info) {
            ZEQLog(ZEQ_FUNCTION_NAME + " -  No info for deck: " + path);
            continue;
        }
        if (onlyPlayable && !info->hasPlayableContent())
            continue;
        // If two folders carry the same identifier the one visited later wins, and directory
        // iteration has no fixed order.
        infos[info->deckIdentifier()] = info;
    }
    return infos;
}

// --- Shared state ---

std::optional<ZEQDeckOrder> ZEQDeckManager::newlyAddedDeckIdentifiers() const
{
    ZEQValue value = ZEQUserDefaults::standardUserDefaults().objectForKey(kNewlyAddedDeckIdentifiersKey);
    // Nothing stored, or a value of another type, is nullopt, which differs from an empty list.
    // Elements that are not strings are passed over.
    if (!value.isArray())
        return std::nullopt;
    ZEQDeckOrder identifiers;
    for (const auto& element : value.asArray()) {
        if (element.isString())
            identifiers.push_back(element.asString());
    }
    return identifiers;
}

void ZEQDeckManager::setNewlyAddedDeckIdentifiers(const std::optional<ZEQDeckOrder>& identifiers)
{
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    // An empty list is stored as an empty array, while nullopt removes the key, so the next read
    // can still tell the two apart.
    if (identifiers)
        defaults.setObject(ZEQValue(ZEQArray(identifiers->begin(), identifiers->end())), kNewlyAddedDeckIdentifiersKey);
    else
        defaults.removeObjectForKey(kNewlyAddedDeckIdentifiersKey);
    defaults.synchronize();
}

// --- Posting ---

void ZEQDeckManager::post(const char* name, ZEQUserInfo userInfo)
{
    // The manager is the sender of every notice posted through here. shared_from_this() requires a
    // living owner, so this can't be called from the constructor or destructor.
    ZEQNotificationCenter::defaultCenter().postNotificationName(name, shared_from_this(), std::move(userInfo));
}

void ZEQDeckManager::postDecksDidChangeOnMainQueue()
{
    auto manager = shared_from_this();
    ZEQQueue::main().async([manager] { manager->post(ZEQDeckManagerDecksDidChangeNotification); });
}

void ZEQDeckManager::postWillLoadOwnedDecksNotification(ZEQVoidCompletion completion)
{
    // The infos are read from disk, which the main thread is spared.
    auto manager = shared_from_this();
    // The completion runs on the main queue, after the post call has returned, and may be null.
    ZEQQueue::global().async([manager, completion = std::move(completion)]() mutable {
        auto installed = deckInfosForDirectoryURL(manager->decksDirectoryURL(), true);
        ZEQDeckInfoArray infos;
        for (auto& [identifier, info] : installed)
            infos.push_back(info);
        if (auto bundled = ZEQAppEnvironment::shared().pathForResource("Decks", "")) {
            for (auto& [identifier, info] : deckInfosForDirectoryURL(*bundled, true)) {
                // A bundled deck is listed only if it belongs to the running edition and no
                // installed playable deck has its identifier, so an installed copy hides the
                // bundled one. Installed decks are not filtered by edition.
                if (isDeckIdentifierOfRunningEdition(identifier) && !installed.count(identifier))
                    infos.push_back(info);
            }
        }
        infos = sortDeckInfos(infos, manager->ownedSortKeys());
        ZEQQueue::main().async([manager, infos = std::move(infos), completion = std::move(completion)] {
            manager->post(ZEQDeckManagerWillLoadOwnedDecksNotification, {{ZEQOwnedDeckInfosKey, infos}});
            if (completion)
                completion();
        });
    });
}

void ZEQDeckManager::postDidLoadOwnedDecksNotification()
{
    // Unlike the notice before loading, this one reads the disk and posts on the caller's thread,
    // and it lists installed decks only, without the bundled ones.
    ZEQDeckInfoArray infos;
    for (auto& [identifier, info] : deckInfosForDirectoryURL(decksDirectoryURL(), true))
        infos.push_back(info);
    post(ZEQDeckManagerDidLoadOwnedDecksNotification, {{ZEQOwnedDeckInfosKey, sortDeckInfos(infos, ownedSortKeys())}});
}

void ZEQDeckManager::postLoadDecksStatusNotificationWithMessage(const std::optional<std::string>& message, float progress)
{
    // The progress is in every notice, while the message key is left out when there is no message,
    // so observers have to check for it.
    ZEQUserInfo userInfo{{ZEQDeckManagerProgressKey, progress}};
    if (message)
        userInfo[ZEQDeckManagerMessageKey] = *message;
    auto manager = shared_from_this();
    ZEQQueue::main().async([manager, userInfo = std::move(userInfo)]() mutable {
        manager->post(ZEQDeckManagerLoadDecksStatusNotification, std::move(userInfo));
    });
}

void ZEQDeckManager::postWillUpdateDownloadableResourcesNotification()
{
    // Posted at once on the caller's thread, whereas the matching notice at the end of the update
    // is queued on the main queue.
    post(ZEQDeckManagerWillUpdateDownloadableResourcesNotification);
}

void ZEQDeckManager::postDidUpdateDownloadableResourcesNotification(const std::optional<ZEQError>& error)
{
    ZEQUserInfo userInfo;
    // A missing error key is how observers recognise an update that ended without an error.
    if (error)
        userInfo[ZEQDeckManagerErrorKey] = *error;
    auto manager = shared_from_this();
    ZEQQueue::main().async([manager, userInfo = std::move(userInfo)]() mutable {
        manager->post(ZEQDeckManagerDidUpdateDownloadableResourcesNotification, std::move(userInfo));
    });
}

void ZEQDeckManager::postWillDeleteDeckAfterErrorNotificationForDeck(const std::shared_ptr<ZEQDeck>& deck, const ZEQError& error)
{
    post(ZEQDeckManagerWillDeleteDeckAfterErrorNotification, {{ZEQDeckManagerDeckKey, deck}, {ZEQDeckManagerErrorKey, error}});
}

bool ZEQDeckManager::isDeckIdentifierOfRunningEdition(const std::string& deckIdentifier)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // With the bundle identifier "a.b", "a.b.Deck.7" passes; "a.bc.Deck.7" fails, because the dot
    // after the bundle identifier is part of the prefix.
    return deckIdentifier.rfind(ZEQAppEnvironment::shared().bundleIdentifier() + ".Deck.", 0) == 0;
}
