#pragma once

#include "NSQReachability.h"
#include "ZEQDeck.h"
#include "ZEQDeckInfo.h"
#include "ZEQDeckWebInfo.h"
#include "ZEQError.h"
#include "ZEQFileCoordinator.h"
#include "ZEQGuarded.h"
#include "ZEQNotificationCenter.h"
#include "ZEQOnAirWordsUpdate.h"
#include "ZEQOperationQueue.h"
#include "ZEQQueue.h"
#include "ZEQSerialSection.h"
#include "ZEQTimer.h"
#include "ZEQWebManager.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Notifications of the deck manager; the object is always the manager. Unless noted they reach
// their observers on the main queue.
//
// The registry changed. No user information.
inline constexpr const char* ZEQDeckManagerDecksDidChangeNotification = "ZEQDeckManagerDecksDidChangeNotification";
// Start-up is about to read the installed decks. User information: ZEQOwnedDeckInfosKey.
inline constexpr const char* ZEQDeckManagerWillLoadOwnedDecksNotification = "ZEQDeckManagerWillLoadOwnedDecksNotification";
// Start-up has processed the owned decks of the resources. User information: ZEQOwnedDeckInfosKey.
// Posted on the background thread of that step.
inline constexpr const char* ZEQDeckManagerDidLoadOwnedDecksNotification = "ZEQDeckManagerDidLoadOwnedDecksNotification";
inline constexpr const char* ZEQDeckManagerDidLoadBundledObtainableDecksNotification =
    "ZEQDeckManagerDidLoadBundledObtainableDecksNotification";
inline constexpr const char* ZEQDeckManagerDidFinishLoadingDecksNotification = "ZEQDeckManagerDidFinishLoadingDecksNotification";
inline constexpr const char* ZEQDeckManagerWillUpdateDownloadableResourcesNotification =
    "ZEQDeckManagerWillUpdateDownloadableResourcesNotification";
inline constexpr const char* ZEQDeckManagerDidUpdateDownloadableResourcesNotification =
    "ZEQDeckManagerDidUpdateDownloadableResourcesNotification";
inline constexpr const char* ZEQDeckManagerDiskSpaceLowDidChangeNotification = "ZEQDeckManagerDiskSpaceLowDidChangeNotification";
inline constexpr const char* ZEQDeckManagerOnlineConnectionAvailableDidChangeNotification =
    "ZEQDeckManagerOnlineConnectionAvailableDidChangeNotification";
inline constexpr const char* ZEQDeckManagerNewDecksButtonImageDidUpdateNotification =
    "ZEQDeckManagerNewDecksButtonImageDidUpdateNotification";
// A deck left in the error state is about to be deleted. User information: "deck", "error".
// Posted synchronously on the caller's thread.
inline constexpr const char* ZEQDeckManagerWillDeleteDeckAfterErrorNotification = "ZEQDeckManagerWillDeleteDeckAfterErrorNotification";
// A deck folder's deletion ended. User information: "deck", and "error" when it failed. Posted on
// a background thread.
inline constexpr const char* ZEQDeckManagerDidDeleteDeckNotification = "ZEQDeckManagerDidDeleteDeckNotification";
// Start-up progress. User information: "progress" (float, 0 to 1) and, when there is a text, "message".
inline constexpr const char* ZEQDeckManagerLoadDecksStatusNotification = "ZEQDeckManagerLoadDecksStatusNotification";

// User-information keys. ZEQOwnedDeckInfosKey holds a ZEQDeckInfoArray, "deck" a
// std::shared_ptr<ZEQDeck>, "error" a ZEQError, "message" a std::string, "progress" a float.
inline constexpr const char* ZEQOwnedDeckInfosKey = "ZEQOwnedDeckInfosKey";
inline constexpr const char* ZEQDeckManagerDeckKey = "deck";
inline constexpr const char* ZEQDeckManagerErrorKey = "error";
inline constexpr const char* ZEQDeckManagerMessageKey = "message";
inline constexpr const char* ZEQDeckManagerProgressKey = "progress";

using ZEQDeckArray = std::vector<std::shared_ptr<ZEQDeck>>;
using ZEQDeckInfoArray = std::vector<std::shared_ptr<ZEQDeckInfo>>;
// Deck identifiers in the order the shelf lists them.
using ZEQDeckOrder = std::vector<std::string>;

enum ZEQDeckModificationType : std::int64_t {
    ZEQDeckModificationTypeDeletion = 1, // delete the deck as soon as it is closed
};

// One waiting change of a deck.
struct ZEQDeckModificationItem {
    ZEQDeckModificationItem(std::shared_ptr<ZEQDeck> deckToChange, ZEQDeckModificationType type)
        : deck(std::move(deckToChange))
        , modificationType(type)
    {
    }
    std::shared_ptr<ZEQDeck> deck;
    ZEQDeckModificationType modificationType;
};

// The one owner of every deck on the device: the registry of decks by identifier, the owned and
// obtainable lists with their orders, start-up loading, custom-deck creation and the backlog of
// deletions that wait for a deck to close. It never calls a screen: every change is announced
// through its notifications.
//
// Every completion runs on the main queue unless its declaration says otherwise.
class ZEQDeckManager final : public ZEQFilePresenter, public std::enable_shared_from_this<ZEQDeckManager> {
public:
    using ZEQVoidCompletion = std::function<void()>;

    // The shared manager, made on the first call.
    static std::shared_ptr<ZEQDeckManager> sharedManager();
    // Tests: puts another manager in its place (nullptr makes the next call create a new one).
    static void setSharedManager(std::shared_ptr<ZEQDeckManager> manager);
    // A new manager for the current environment: creates the folders "Decks" and "Resources" in
    // Application Support, registers its observers and presents Application Support.
    static std::shared_ptr<ZEQDeckManager> init();
    ~ZEQDeckManager() override;
    ZEQDeckManager(const ZEQDeckManager&) = delete;
    ZEQDeckManager& operator=(const ZEQDeckManager&) = delete;

    // --- Start-up flags, each set once and never cleared ---

    bool didLoadOwnedDecks() const { return m_didLoadOwnedDecks.load(); }
    bool didLoadBundledObtainableDecks() const { return m_didLoadBundledObtainableDecks.load(); }
    bool didFinishLoadingDecks() const { return m_didFinishLoadingDecks.load(); }
    bool didFinishAllInitialDeckUpdates() const { return m_didFinishAllInitialDeckUpdates.load(); }

    // --- Folders ---

    // Application Support "Decks": one folder per deck, named by its identifier.
    std::string decksDirectoryURL() const;
    // Application Support "Resources".
    std::string resourcesDirectoryURL() const;

    // --- Registry (ZEQDeckManager.cpp) ---

    // A snapshot of the registry split into owned (playable or getting its contents) and
    // obtainable decks (offered custom decks first), each in its order. Fills only what is given.
    void getOwnedDecks(ZEQDeckArray* ownedDecks, ZEQDeckArray* obtainableDecks);
    ZEQDeckArray ownedDecks();
    ZEQDeckArray obtainableDecks();
    // The registry decks named by newlyAddedDeckIdentifiers, in that order.
    ZEQDeckArray newObtainableDecks();
    // The items the keys name, in the keys' order, then the others by identifier (character order).
    static ZEQDeckArray sortDecks(const ZEQDeckArray& decks, const std::optional<ZEQDeckOrder>& keys);
    static ZEQDeckInfoArray sortDeckInfos(const ZEQDeckInfoArray& infos, const std::optional<ZEQDeckOrder>& keys);
    std::shared_ptr<ZEQDeck> deckWithIdentifier(const std::string& deckIdentifier);
    std::shared_ptr<ZEQDeck> deckWithName(const std::string& deckName);
    // Stores the deck under its identifier, replacing an earlier one.
    void addDeck(const std::shared_ptr<ZEQDeck>& deck, bool notify);
    // Removes the deck from the registry at once and its folder in the background; see
    // ZEQDeckManagerDidDeleteDeckNotification. Only a folder directly inside the decks folder is
    // ever removed.
    void deleteDeck(const std::shared_ptr<ZEQDeck>& deck, bool notify);
    ZEQDeckArray allDecks();

    // The infos of the items directly inside the folder, by identifier; with the flag only those
    // with playable contents.
    static std::map<std::string, std::shared_ptr<ZEQDeckInfo>> deckInfosForDirectoryURL(const std::string& folder, bool onlyPlayable);

    // --- Orders and other shared state ---

    std::optional<ZEQDeckOrder> ownedSortKeys() const { return m_ownedSortKeys.get(); }
    void setOwnedSortKeys(std::optional<ZEQDeckOrder> keys) { m_ownedSortKeys.set(std::move(keys)); }
    std::optional<ZEQDeckOrder> obtainableSortKeys() const { return m_obtainableSortKeys.get(); }
    void setObtainableSortKeys(std::optional<ZEQDeckOrder> keys) { m_obtainableSortKeys.set(std::move(keys)); }
    // The user default "OldObtainableDeckIdentifiers"; none removes it.
    std::optional<ZEQDeckOrder> newlyAddedDeckIdentifiers() const;
    void setNewlyAddedDeckIdentifiers(const std::optional<ZEQDeckOrder>& identifiers);
    // The language every deck the manager creates is given.
    std::string selectedLocalization() const;

    ZEQCustomCoverImageCreationBlock deckCustomCoverImageCreationBlock() const { return m_customCoverBlock.get(); }
    void setDeckCustomCoverImageCreationBlock(ZEQCustomCoverImageCreationBlock block) { m_customCoverBlock.set(std::move(block)); }
    ZEQCustomCoverImageCreationBlock deckCustomBackImageCreationBlock() const { return m_customBackBlock.get(); }
    void setDeckCustomBackImageCreationBlock(ZEQCustomCoverImageCreationBlock block) { m_customBackBlock.set(std::move(block)); }

    // Whether a deletion waits for the deck with this identifier to close.
    bool hasScheduledModificationForDeckIdentifier(const std::string& deckIdentifier) const;

    // --- Posting helpers ---

    // Reads the owned deck infos on the global queue, then posts on the main queue; the
    // completion, when given, runs on the main queue right after the post.
    void postWillLoadOwnedDecksNotification(ZEQVoidCompletion completion = nullptr);
    // Reads the installed decks' infos and posts on the caller's thread.
    void postDidLoadOwnedDecksNotification();
    // Hands the post to the main queue.
    void postLoadDecksStatusNotificationWithMessage(const std::optional<std::string>& message, float progress);
    void postWillUpdateDownloadableResourcesNotification();
    void postDidUpdateDownloadableResourcesNotification(const std::optional<ZEQError>& error);
    // Posts synchronously on the caller's thread.
    void postWillDeleteDeckAfterErrorNotificationForDeck(const std::shared_ptr<ZEQDeck>& deck, const ZEQError& error);

    void registerForNotifications();
    void unregisterForNotifications();

    // --- Start-up (ZEQDeckManager+Loading.cpp) ---

    // Runs the start-up chain once per manager; later calls do nothing. Main thread.
    void loadDecks();
    // Reads the installed decks into the registry; decks that fail to load or have expired are
    // removed. The completion runs on the main queue.
    void loadDecksWithCompletionHandler(ZEQVoidCompletion completion);
    // The owned decks of the resources, the decks owned with an older version, then the offered
    // decks of the resources.
    void updateBundledDecksWithInstallationCompletionHandler(ZEQVoidCompletion completion);
    void updateBundledOwnedDecksWithCompletionHandler(ZEQVoidCompletion completion);
    void updateBundledObtainableDecksWithCompletionHandler(ZEQVoidCompletion completion);
    // The resources' deck list of the running edition by deck identifier; the identifiers in list
    // order, each once, go to the out-parameter when given. None when there is no usable list.
    std::optional<std::map<std::string, std::shared_ptr<ZEQDeckWebInfo>>> deckInfoDictionaryForStoreDecksFolderWithSortedDeckIdentifiers(
        ZEQDeckOrder* sortedDeckIdentifiers);
    // Deletes every owned and offered deck; the completion runs on the main queue.
    void cleanupDecksDirectoryWithCompletionHandler(ZEQVoidCompletion completion);

    // Whether the item belongs to the running edition: its identifier begins with the bundle
    // identifier followed by ".Deck.".
    static bool isDeckIdentifierOfRunningEdition(const std::string& deckIdentifier);

    // --- Deck orders (ZEQDeckManager+DeckOrder.cpp) ---

    using ZEQDeckOrderCompletion = std::function<void(std::optional<ZEQDeckOrder> order, std::optional<ZEQError> error)>;
    using ZEQDeckOrdersCompletion = std::function<void(std::optional<ZEQDeckOrder> ownedOrder, std::optional<ZEQDeckOrder> obtainableOrder,
                                                       std::optional<ZEQError> error)>;
    // Cleaned identifier to its line index in the default owned order.
    using ZEQPriorityIndexLookup = std::map<std::string, std::size_t>;
    using ZEQPriorityIndexLookupCompletion = std::function<void(std::optional<ZEQPriorityIndexLookup> lookup)>;

    // The owned order, then the saved obtainable order. A failed owned order ends it with (none,
    // none, its error).
    void loadDeckOrdersWithCompletionHandler(ZEQDeckOrdersCompletion completion);
    // The saved owned order, else the older version's order, each with the priority decks of the
    // default order inserted; else the default order itself.
    void loadOwnedDeckOrderWithCompletionHandler(ZEQDeckOrderCompletion completion);
    void loadObtainableDeckOrderWithCompletionHandler(ZEQDeckOrderCompletion completion);
    // Reads one order file, one entry per line; with the flag every entry is cleaned.
    void loadDeckOrderWithURL(const std::optional<std::string>& url, bool clean, ZEQDeckOrderCompletion completion);
    void loadOwnedPriorityIndexLookupDictionaryWithCompletionHandler(ZEQPriorityIndexLookupCompletion completion);
    void saveOwnedDeckOrder(const ZEQDeckOrder& order, ZEQDeckCompletion completion);
    void saveObtainableDeckOrder(const ZEQDeckOrder& order, ZEQDeckCompletion completion);
    // Writes the entries joined by line feeds into a new file that then replaces the old one, so
    // that a failed write leaves the old order in place.
    void saveDeckOrder(const ZEQDeckOrder& order, const std::string& url, ZEQDeckCompletion completion);
    // Makes the order the owned sort keys at once and saves it.
    void updateOwnedDecksOrder(const ZEQDeckOrder& order);
    // Takes the deck out of the owned order, and saves it, unless the deck is owned: a deck being
    // fetched is listed as owned, and one whose download failed is offered again. A deck the older
    // version recorded as owned keeps its place when its restore fails: it is the user's, and the
    // next start-up fetches it again. Main thread.
    void removeFromOwnedDecksOrderUnlessOwned(const std::shared_ptr<ZEQDeck>& deck);
    // Whether the older version of the game recorded the deck as owned ("ZEPurchasedDecksKey").
    static bool isDeckOwnedByOlderVersion(const std::string& deckIdentifier);
    // Without spaces, and without a final ".x" priority mark.
    static std::string cleanDeckIdentifier(const std::string& entry);
    void removeSavedDeckOrders();
    // The default owned order in the resources; none when the resources lack it.
    static std::optional<std::string> bundledOwnedDeckOrderURL();
    std::string ownedDeckOrderURL() const;
    std::string obtainableDeckOrderURL() const;
    static std::string ownedDeckOrderFileName();
    static std::string obtainableDeckOrderFileName();

    // --- Custom decks (ZEQDeckManager+BuildYourOwn.cpp) ---

    // Answers the new deck (or none) and an error (none for success).
    using ZEQDeckCreationCompletion = std::function<void(std::shared_ptr<ZEQDeck> deck, std::optional<ZEQError> error)>;

    static std::string customDeckIdentifierWithIndex(std::int64_t index);
    // The smallest index from 1 on that no owned custom deck uses.
    std::int64_t findNextFreeCustomDeckIndex();
    void createBuildYourOwnDeckWithIndex(std::int64_t index, ZEQDeckCreationCompletion completion);
    void createBuildYourOwnDeckWithIdentifier(const std::string& deckIdentifier, ZEQDeckCreationCompletion completion);
    void createBuildYourOwnDeckWithIdentifier(const std::string& deckIdentifier, const std::string& templateURL,
                                              ZEQDeckCreationCompletion completion);
    // Offers one empty custom deck unless one is offered already; then completes with (none, none).
    void addObtainableCustomDeckIfNeededWithCompletionHandler(ZEQDeckCreationCompletion completion);
    std::string nextAvailableCustomDeckIdentifier();
    std::string nextAvailableCustomDeckName();

    // --- Words of a deck by identifier (ZEQDeckManager+Brovix.cpp), on the caller's thread ---

    // Off Da Rud: restores the deck's stack and gives its position as the start index; in Da Rud
    // mode the start index is 0.
    std::vector<std::string> wordsForDeck(const std::shared_ptr<ZEQDeck>& deck, std::uint64_t* startIndex);
    std::vector<std::string> reshuffleWordsForDeck(const std::string& deckIdentifier);
    // The cards' terms (the card set in Da Rud mode, else the stack), each term once at its first place.
    static std::vector<std::string> wordsOrderedSetForDeck(const std::shared_ptr<ZEQDeck>& deck);
    void finishedPlaying(const std::string& deckIdentifier, std::uint64_t index);
    std::optional<ZEQColor> deckBackTextColorForID(const std::string& deckIdentifier);
    bool deckDescriptionShadowIsDarkForID(const std::string& deckIdentifier);
    bool shouldShowSpanishStickerForDeckID(const std::string& deckIdentifier);
    std::optional<std::vector<std::string>> newDeckIDs();
    std::optional<std::string> _shuffledDeckPathForID(const std::string& deckIdentifier);
    std::shared_ptr<ZEQDeck> firstEmptyCustomDeck();

    // --- ZEQFilePresenter: the manager presents Application Support and handles no notices ---

    std::string presentedItemPath() const override { return m_presentedItemURL; }
    ZEQOperationQueue* presentedItemOperationQueue() override { return m_presentedItemOperationQueue.get(); }

private:
    ZEQDeckManager();
    void setUp();

    // A new deck object for decksDirectoryURL/<identifier>; none for an identifier that cannot
    // name a folder directly inside the decks folder.
    std::shared_ptr<ZEQDeck> makeDeckWithIdentifier(const std::string& deckIdentifier);
    void postDecksDidChangeOnMainQueue();
    // The folder removal of deleteDeck, on a background thread; posts ZEQDeckManagerDidDeleteDeckNotification.
    void removeDeckFolder(const std::shared_ptr<ZEQDeck>& deck);
    void post(const char* name, ZEQUserInfo userInfo = {});
    void deckOpenedDidChange(const std::shared_ptr<ZEQDeck>& deck);
    void scheduleDeletionOfOpenedDeck(const std::shared_ptr<ZEQDeck>& deck);
    // The expiry rule: an open deck is deleted once it closes, any other deck now. `deletionLog`
    // is the place's own log line; answers whether the deck was deleted now.
    bool removeExpiredDeck(const std::shared_ptr<ZEQDeck>& deck, bool notify, const std::string& deletionLog);

    // Start-up steps (ZEQDeckManager+Loading.cpp).
    void finishLoadingDecks();
    void finishAllInitialDeckUpdates();
    void handleLoadedDeck(const std::shared_ptr<ZEQDeck>& deck, const std::optional<ZEQError>& error, bool& changed);
    // Removes the staging folders that installations of a killed process left in the deck
    // folders and beside them. Only before any installation of this process has begun.
    void removeUnfinishedInstallations();
    struct BundledStep;
    void processBundledOwnedDeck(const std::string& packageURL, const std::shared_ptr<BundledStep>& step);
    void processBundledObtainableDeck(const std::string& deckIdentifier, const std::shared_ptr<ZEQDeckWebInfo>& entry,
                                      const std::shared_ptr<BundledStep>& step);

    // Steps of the start-up chain and of the watching that live in their own files
    // (ZEQDeckManager+ContentHost.cpp, +Restore.cpp, +Catalogue.cpp, +DiskSpace.cpp).
    void setupContentHostClient();
    void restorePreviouslyOwnedDecksWithCompletionHandler(std::function<void(std::optional<ZEQDeckArray> restoredDecks)> completion);
    void restoreLegacyCustomDeckContentWithCompletionHandler(ZEQVoidCompletion completion);
    void updateDownloadableResources();
    void setupDiskSpaceTimer();
    void cleanupDiskSpaceTimer();

    std::atomic<bool> m_didLoadOwnedDecks{false};
    std::atomic<bool> m_didLoadBundledObtainableDecks{false};
    std::atomic<bool> m_didFinishLoadingDecks{false};
    std::atomic<bool> m_didFinishAllInitialDeckUpdates{false};
    std::atomic<bool> m_loadDecksStarted{false};

    // The registry, touched only inside "DeckQueue".
    std::map<std::string, std::shared_ptr<ZEQDeck>> m_decks;
    ZEQSerialSection m_deckQueue{"DeckQueue"};
    ZEQQueue m_waitingQueue{"WaitingQueue"};
    // Every read and write of the order files, in the order they were asked for: of two quick
    // saves of one file, the later one is the one that stays.
    ZEQQueue m_deckOrderQueue{"DeckOrderQueue"};

    ZEQGuarded<std::optional<ZEQDeckOrder>> m_ownedSortKeys;
    ZEQGuarded<std::optional<ZEQDeckOrder>> m_obtainableSortKeys;
    std::string m_presentedItemURL;
    std::unique_ptr<ZEQOperationQueue> m_presentedItemOperationQueue;
    ZEQObserverToken m_deckOpenedObserver;

    mutable std::mutex m_backlogMutex;
    std::map<std::string, ZEQDeckModificationItem> m_decksModificationBacklog;

    ZEQGuarded<ZEQCustomCoverImageCreationBlock> m_customCoverBlock;
    ZEQGuarded<ZEQCustomCoverImageCreationBlock> m_customBackBlock;

    // ==== The content host: its client, the catalogue update, deck downloads, expiry and
    //      deletion (ZEQDeckManager+ContentHost.cpp, ZEQDeckManager+Catalogue.cpp,
    //      ZEQDeckManager+NewDecksButton.cpp, ZEQDeckManager+Downloads.cpp) ====
public:
    // Answers whether the work ran to its end, and an error (none for success).
    using ZEQUpdateCompletion = std::function<void(bool success, std::optional<ZEQError> error)>;
    // Answers whether the deck's contents were installed, and an error (none for success).
    using ZEQDownloadCompletion = std::function<void(bool updated, std::optional<ZEQError> error)>;

    // The content host's address in front of the edition's folder: $BROVIX_CONTENT_HOST when set,
    // else the loopback server that the run command starts.
    static std::string contentHostURL();
    static constexpr const char* kDefaultContentHostURL = "http://127.0.0.1:8765/";
    // The client, made by the start-up chain; none before.
    std::shared_ptr<ZEQWebManager> webManager() const { return m_webManager.get(); }

    bool isUpdatingDownloadableResources() const { return m_updatingDownloadableResources.load(); }
    bool isUpdatingOnAirResources() const { return m_onAirWordsUpdate->isUpdatingOnAirResources(); }
    bool didAddNewDecksInLastUpdate() const { return m_didAddNewDecksInLastUpdate.load(); }
    bool didupdateDownloadableResourcesSuccessfully() const { return m_didupdateDownloadableResourcesSuccessfully.load(); }
    // The one-shot timer of the next catalogue update, while one is set.
    std::shared_ptr<ZEQTimer> nextUpdateDownloadableResourcesTimer() const { return m_nextUpdateDownloadableResourcesTimer.get(); }

    // Brings the registry in line with the content host's catalogue. Refused (false, none) until
    // start-up has ended and while another update or a Da Rud word-list update runs; (false, the
    // error) when the catalogue could not be read; (true, none) when it ran to its end, whatever
    // became of single decks. Call on the main thread.
    void updateDownloadableResourcesWithCompletionHandler(ZEQUpdateCompletion completion);

    // The new-decks button: fetches the catalogue's artwork unless it is the one installed, or
    // removes the installed image when the catalogue names none. Main thread.
    void updateNewDecksButtonArtworkWithSettingsInfo(const std::shared_ptr<ZEQWebGlobalSettingsInfo>& settings);
    // Installs the first PNG image of the archive as the button image, or, without an archive,
    // removes the image. Runs on the calling thread; the completion runs on the main queue.
    void updateNewDecksButtonArtworkWithDownloadedContentURL(const std::optional<std::string>& archiveURL, ZEQUpdateCompletion completion);
    // Resources/NewDecksButton.png.
    std::string decksButtonImageURL() const;
    // The installed button image; the null image when there is none.
    ZEQImage decksButtonImage() const;

    // Fetches and installs the deck's contents; an offered custom deck is taken over without a
    // download. The begin handler (when the download starts) and the completion run on the main
    // queue.
    void downloadDeck(const std::shared_ptr<ZEQDeck>& deck, ZEQVoidCompletion beginHandler, ZEQDownloadCompletion completion);
    void downloadDeck(const std::shared_ptr<ZEQDeck>& deck, ZEQDownloadCompletion completion);
    // Whether a catalogue update runs.
    bool isUpdating() const { return isUpdatingDownloadableResources(); }
    // Checks every 250 milliseconds, on "WaitingQueue", whether a catalogue update still runs, for
    // at most the time-out; answers on the main queue whether none runs any more.
    void waitForUpdatesWithTimeout(double timeoutSeconds, std::function<void(bool finished)> completion);

private:
    struct CatalogueUpdate;
    void applyCatalogue(const std::shared_ptr<CatalogueUpdate>& update);
    void listCatalogueEntries(const std::shared_ptr<CatalogueUpdate>& update);
    void scheduleNextUpdate(ZEQDate displayDate);
    void fetchCatalogueContents(const std::shared_ptr<CatalogueUpdate>& update);
    void downloadCatalogueContents(const std::shared_ptr<CatalogueUpdate>& update, const std::shared_ptr<ZEQDeck>& deck,
                                   const std::string& url, const std::string& version, ZEQDeckContentType contentType);
    void finishCatalogueUpdate(const std::shared_ptr<CatalogueUpdate>& update);
    // Settles a deck that an installation the manager started left in the error state: back to
    // its best stable state when it kept usable contents, else announced and deleted.
    void settleDeckAfterInstallationError(const std::shared_ptr<ZEQDeck>& deck, const ZEQError& error);
    // Keeps a download's completion until the installation of its file has ended, except on the
    // main queue, where the client hands over local files that need no wait.
    // A deck's download and the installation of the downloaded file (ZEQDeckManager+Downloads.cpp).
    void loadDeckContents(const std::shared_ptr<ZEQDeck>& deck, const std::string& url, const std::shared_ptr<ZEQWebManager>& client,
                          ZEQDeckState previousState, const std::string& function, ZEQDownloadCompletion finish);
    void installDownloadedDeckContents(const std::shared_ptr<ZEQDeck>& deck, const std::string& location, const std::string& function,
                                       ZEQDownloadCompletion finishDownload);
    static void waitForInstallationOfDownloadedFile(std::promise<void>& ended);
    void pollForUpdates(double limitSeconds, double waitedSeconds, std::function<void(bool finished)> completion);

    ZEQGuarded<std::shared_ptr<ZEQWebManager>> m_webManager;
    std::atomic<bool> m_updatingDownloadableResources{false};
    std::atomic<bool> m_didAddNewDecksInLastUpdate{false};
    std::atomic<bool> m_didupdateDownloadableResourcesSuccessfully{false};
    ZEQGuarded<std::shared_ptr<ZEQTimer>> m_nextUpdateDownloadableResourcesTimer;
    // ==== end of the content host ====

    // ==== Disk space and reachability, the Da Rud word-list update and the restore of the older
    //      version's decks (ZEQDeckManager+DiskSpace.cpp, ZEQDeckManager+Reachability.cpp,
    //      ZEQOnAirWordsUpdate.cpp, ZEQDeckManager+Restore.cpp) ====
public:
    // Free space is low at or below this many bytes (512 MiB).
    static constexpr std::uint64_t kLowDiskSpaceBytes = 536'870'912;
    // Free space was low at the last check; NO while the application is not active.
    bool isDiskSpaceLow() const { return m_diskSpaceLow.load(); }
    // The last reachability status read was not "Not Reachable".
    bool isOnlineConnectionAvailable() const { return m_onlineConnectionAvailable.load(); }
    // The watcher of the address 0.0.0.0; none when the platform made none.
    std::shared_ptr<NSQReachability> reachability() const { return m_reachability; }
    // The repeating disk-space check while it runs (main thread).
    std::shared_ptr<ZEQTimer> diskSpaceTimer() const { return m_diskSpaceTimer; }
    // ZEQDeckErrorCodeLowDiskSpace with the deck identifier when free space is low now; a download
    // refuses to start then.
    std::optional<ZEQError> lowDiskSpaceErrorForDownloadOfDeck(const std::shared_ptr<ZEQDeck>& deck) const;

    // The Da Rud word-list update (ZEQOnAirWordsUpdate, which says what each does). Its alerts go
    // to the presenter the screens set.
    using ZEQOnAirMessageCompletion = ZEQOnAirWordsUpdate::ZEQOnAirMessageCompletion;
    using ZEQOnAirDeckNamesCompletion = ZEQOnAirWordsUpdate::ZEQOnAirDeckNamesCompletion;
    void setOnAirAlertPresenter(std::shared_ptr<ZEQOnAirAlertPresenter> presenter)
    {
        m_onAirWordsUpdate->setOnAirAlertPresenter(std::move(presenter));
    }
    std::shared_ptr<ZEQOnAirAlertPresenter> onAirAlertPresenter() const { return m_onAirWordsUpdate->onAirAlertPresenter(); }
    static std::string onAirWordsBaseURL() { return ZEQOnAirWordsUpdate::onAirWordsBaseURL(); }
    static std::optional<std::string> tamloWordListURLForDeckName(const std::string& deckName)
    {
        return ZEQOnAirWordsUpdate::tamloWordListURLForDeckName(deckName);
    }
    void updateOnAirDeck(const std::shared_ptr<ZEQDeck>& deck, ZEQOnAirMessageCompletion completion)
    {
        m_onAirWordsUpdate->updateOnAirDeck(deck, std::move(completion));
    }
    void downloadAndProcessOnAirWordsForOnAirDeck(const std::shared_ptr<ZEQDeck>& deck, bool reset, ZEQOnAirMessageCompletion completion)
    {
        m_onAirWordsUpdate->downloadAndProcessOnAirWordsForOnAirDeck(deck, reset, std::move(completion));
    }
    std::optional<std::vector<std::string>> downloadWordsForDeck(const std::shared_ptr<ZEQDeck>& deck)
    {
        return m_onAirWordsUpdate->downloadWordsForDeck(deck);
    }
    std::optional<std::vector<std::string>> downloadBrovixWordsForDeck(const std::shared_ptr<ZEQDeck>& deck)
    {
        return m_onAirWordsUpdate->downloadBrovixWordsForDeck(deck);
    }
    std::optional<std::vector<std::string>> downloadTamloWordsForDeck(const std::shared_ptr<ZEQDeck>& deck)
    {
        return m_onAirWordsUpdate->downloadTamloWordsForDeck(deck);
    }
    void updateOnAirDecksWithDownloadBeginHandler(std::function<void(std::string deckIdentifier)> downloadBeginHandler,
                                                  ZEQOnAirDeckNamesCompletion completion)
    {
        m_onAirWordsUpdate->updateOnAirDecksWithDownloadBeginHandler(std::move(downloadBeginHandler), std::move(completion));
    }

    // Deck identifier to the older custom-deck folder for every such folder in Documents "Decks";
    // none when there is no such folder or it cannot be listed. The error is never set.
    std::optional<std::map<std::string, std::string>> legacyCustomDeckContentsWithError(std::optional<ZEQError>* error);

private:
    void setupReachability();
    void registerForWatchingNotifications();
    void unregisterForWatchingNotifications();
    void reachabilityDidChange();
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    // Starts a catalogue update and the offer of an empty custom deck when online and the
    // content-host client exists.
    void startUpdatesIfOnline(bool online);
    void checkDiskSpace();
    struct PreviousDecksRestore;
    void restorePreviouslyOwnedDeck(const std::string& deckName, const std::shared_ptr<PreviousDecksRestore>& restore);
    void restorePreviouslyOwnedCustomDeck(const std::string& identifier, const std::shared_ptr<ZEQDeck>& deck,
                                          const std::shared_ptr<PreviousDecksRestore>& restore);
    void installRestoredDeckContents(const std::shared_ptr<ZEQDeck>& deck, const std::string& local, const std::string& contentVersion);
    void downloadRestoredDeck(const std::shared_ptr<ZEQDeck>& deck, const std::shared_ptr<PreviousDecksRestore>& restore);

    std::shared_ptr<NSQReachability> m_reachability;
    std::atomic<bool> m_onlineConnectionAvailable{false};
    // The network status last seen, so that a notice that changes nothing starts no update.
    std::atomic<int> m_reachabilityStatus{NSQReachabilityStatusNotReachable};
    std::shared_ptr<ZEQTimer> m_diskSpaceTimer; // main thread only
    std::atomic<bool> m_diskSpaceLow{false};
    ZEQObserverToken m_reachabilityObserver;
    ZEQObserverToken m_appDidBecomeActiveObserver;
    ZEQObserverToken m_appWillResignActiveObserver;
    // Made with the manager, before anything can call it.
    std::unique_ptr<ZEQOnAirWordsUpdate> m_onAirWordsUpdate;
    // ==== end of disk space, reachability, Da Rud word lists and the restore ====
};
