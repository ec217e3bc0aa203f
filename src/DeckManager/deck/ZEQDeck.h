#pragma once

#include "ZEQCard.h"
#include "ZEQCardDelegateProtocol.h"
#include "ZEQColor.h"
#include "ZEQDeckArtworkLoading.h"
#include "ZEQDeckManagerKey.h"
#include "ZEQDeckStringTable.h"
#include "ZEQDeckTypes.h"
#include "ZEQTextDrawingAttributes.h"
#include "ZEQError.h"
#include "ZEQFileCoordinator.h"
#include "ZEQGuarded.h"
#include "ZEQMadeOnFirstUse.h"
#include "ZEQImage.h"
#include "ZEQNotificationCenter.h"
#include "ZEQOperationQueue.h"
#include "ZEQQueue.h"
#include "ZEQText.h"
#include "ZEQValue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ZEQDeck;

// Deck notifications: object the deck, no user information, always posted on the main queue.
inline constexpr const char* ZEQDeckStateDidChangeNotification = "ZEQDeckStateDidChangeNotification";
inline constexpr const char* ZEQDeckDownloadProgressDidChangeNotification = "ZEQDeckDownloadProgressDidChangeNotification";
inline constexpr const char* ZEQDeckOpenedDidChangeNotification = "ZEQDeckOpenedDidChangeNotification";
inline constexpr const char* ZEQDeckContentDidUpdateNotification = "ZEQDeckContentDidUpdateNotification";
inline constexpr const char* ZEQDeckCardsDidChangeNotification = "ZEQDeckCardsDidChangeNotification";
inline constexpr const char* ZEQDeckCustomCoverImageDidChangeNotification = "ZEQDeckCustomCoverImageDidChangeNotification";
inline constexpr const char* ZEQDeckCustomBackImageDidChangeNotification = "ZEQDeckCustomBackImageDidChangeNotification";
// The height (points) a card's photo is stored at: a picked photo needs no more pixels than that.
inline constexpr double ZEQDeckStoredCardPhotoHeight = 640;

// Renders a custom deck's cover or back from the user's photo and the title; the completion
// takes the rendered image.
using ZEQCustomCoverImageCreationBlock =
    std::function<void(std::shared_ptr<ZEQDeck> deck, ZEQImage photo, std::string title, std::function<void(ZEQImage image)> completion)>;
// Answers an error, none for success.
using ZEQDeckCompletion = std::function<void(std::optional<ZEQError> error)>;
// A card set or shuffled stack; each card occurs once.
using ZEQCardSet = std::vector<std::shared_ptr<ZEQCard>>;
// Internal deck name to external deck name, or the other way round.
using ZEQDeckIdentifierTranslationTable = std::map<std::string, std::string>;

// One deck: the in-memory object for one deck folder, and the file presenter of that folder.
// Only the deck manager creates decks (see ZEQDeckManagerKey).
//
// A deck is used from the main thread, the global queue and its own queues. Every property is
// read and written as a whole under its own guard; compound changes (a load, an installation)
// are not atomic as a whole, and observers learn of them through the main-queue notifications.
class ZEQDeck final : public ZEQFilePresenter, public ZEQCardDelegateProtocol, public std::enable_shared_from_this<ZEQDeck> {
public:
    // Creates the deck object for a deck folder; nothing is read from disk. No location, or one
    // whose last component cannot be a deck identifier, gives no deck.
    static std::shared_ptr<ZEQDeck> initWithURL(ZEQDeckManagerKey key, const std::optional<std::string>& deckURL,
                                                std::string selectedLocalization,
                                                ZEQCustomCoverImageCreationBlock customCoverImageCreationBlock,
                                                ZEQCustomCoverImageCreationBlock customBackImageCreationBlock);
    ~ZEQDeck() override;
    ZEQDeck(const ZEQDeck&) = delete;
    ZEQDeck& operator=(const ZEQDeck&) = delete;

    // --- Identity (class operations) ---

    static std::string customDeckNamePrefix();       // "BuildYourOwn"
    static std::string customDeckIdentifierPrefix(); // "<bundle identifier>.Deck.BuildYourOwn"
    // "<bundle identifier>.Deck.<name>". A missing name, or one that is not a plain path component,
    // is refused with ZEQDeckErrorCodeInvalidDeckIdentifier.
    static ZEQResult<std::string> deckIdentifierForDeckName(const std::optional<std::string>& deckName);
    // The last "."-component.
    static std::string deckNameForDeckIdentifier(const std::string& deckIdentifier);
    // Refuses, with ZEQDeckErrorCodeInvalidDeckIdentifier, an identifier that cannot be a folder name:
    // empty, "." or "..", holding "/" or NUL, longer than 255 bytes, not well-formed UTF-8, or
    // holding a control character or a line separator.
    static ZEQStatus validateDeckIdentifier(const std::string& deckIdentifier);
    // The folder of the deck with that identifier inside the decks folder; refuses as above.
    static ZEQResult<std::string> deckFolderURLForIdentifier(const std::string& decksFolder, const std::string& deckIdentifier);

    // --- Identifier translation ---

    static const ZEQDeckIdentifierTranslationTable& internalToExternalTranslationsDict();
    static const ZEQDeckIdentifierTranslationTable& externalToInternalTranslationsDict();
    static std::optional<std::string> translateDeckIdentifier(const std::optional<std::string>& deckIdentifier,
                                                              const ZEQDeckIdentifierTranslationTable* table);
    static std::vector<std::string> translateDeckIdentifiers(const std::vector<std::string>& deckIdentifiers,
                                                             const ZEQDeckIdentifierTranslationTable* table);
    static std::optional<std::string> translatedDeckIdentifierToExternal(const std::optional<std::string>& deckIdentifier);
    static std::optional<std::string> translatedDeckIdentifierFromExternal(const std::optional<std::string>& deckIdentifier);
    static std::vector<std::string> translatedDeckIdentifiersToExternal(const std::vector<std::string>& deckIdentifiers);
    static std::vector<std::string> translatedDeckIdentifiersFromExternal(const std::vector<std::string>& deckIdentifiers);

    // --- Identity (instance) ---

    std::string deckIdentifier() const { return m_deckIdentifier; }
    std::string deckName() const;
    bool isCustomDeck() const;
    std::string reportingName() const;
    std::string translatedDeckIdentifierToExternal() const;

    // --- Names for logs ---

    static std::string stringFromDeckType(int deckType);
    static std::string stringFromDeckState(int deckState);
    std::string deckTypeString() const { return stringFromDeckType(deckType()); }
    std::string deckStateString() const { return stringFromDeckState(deckState()); }
    std::string description() const;

    // --- State, versions, progress ---

    ZEQDeckType deckType() const { return m_deckType.load(); }
    void setDeckType(ZEQDeckType type) { m_deckType.store(type); }
    // Every assignment, also of the same state, posts ZEQDeckStateDidChangeNotification.
    ZEQDeckState deckState() const { return m_deckState.load(); }
    void setDeckState(ZEQDeckState state);
    std::optional<ZEQError> error() const { return m_error.get(); }
    void setError(std::optional<ZEQError> error) { m_error.set(std::move(error)); }

    std::string contentVersion() const { return m_contentVersion.get(); }
    void setContentVersion(std::string version) { m_contentVersion.set(std::move(version)); }
    std::string storeContentVersion() const { return m_storeContentVersion.get(); }
    void setStoreContentVersion(std::string version) { m_storeContentVersion.set(std::move(version)); }
    std::optional<std::string> remoteContentVersion() const { return m_remoteContentVersion.get(); }
    void setRemoteContentVersion(std::optional<std::string> version) { m_remoteContentVersion.set(std::move(version)); }
    std::optional<std::string> downloadContentsURL() const { return m_downloadContentsURL.get(); }
    void setDownloadContentsURL(std::optional<std::string> url) { m_downloadContentsURL.set(std::move(url)); }
    std::optional<std::string> storeContentsURL() const { return m_storeContentsURL.get(); }
    void setStoreContentsURL(std::optional<std::string> url) { m_storeContentsURL.set(std::move(url)); }
    // 0 to 1. Every assignment posts ZEQDeckDownloadProgressDidChangeNotification.
    float downloadProgress() const { return m_downloadProgress.load(); }
    void setDownloadProgress(float progress);

    // --- Folders ---

    std::string presentedItemURL() const { return m_presentedItemURL; }
    std::optional<std::string> contentsURL() const { return m_contentsURL.get(); }
    void setContentsURL(std::optional<std::string> url) { m_contentsURL.set(std::move(url)); }
    std::optional<std::string> userContentsURL() const { return m_userContentsURL.get(); }
    void setUserContentsURL(std::optional<std::string> url) { m_userContentsURL.set(std::move(url)); }
    std::optional<std::string> mainBundleContentsPath() const { return m_mainBundleContentsPath.get(); }
    void setMainBundleContentsPath(std::optional<std::string> path) { m_mainBundleContentsPath.set(std::move(path)); }
    // UserContents/Cards for scavenger-hunt and custom decks, Contents/Cards for the others.
    std::optional<std::string> cardsDirectoryURL() const;
    std::optional<std::string> userContentsCardsDirectoryURL() const;
    std::optional<std::string> defaultCardsDirectoryURL() const;
    // Whether UserContents/CustomCardsOrder.plist exists.
    bool hasCustomWordOrder() const;

    // ZEQFilePresenter: the deck presents its folder and handles none of the presenter notices.
    std::string presentedItemPath() const override { return m_presentedItemURL; }
    ZEQOperationQueue* presentedItemOperationQueue() override;

    // --- Language ---

    std::string selectedLocalization() const { return m_selectedLocalization.get(); }
    // Clears the card set, the shuffled stack and the four string tables: they belong to the old language.
    void setSelectedLocalization(std::string localization);

    // --- Look ---

    std::optional<ZEQColor> textColor() const { return m_textColor.get(); }
    void setTextColor(std::optional<ZEQColor> color) { m_textColor.set(color); }
    bool hasDarkShadow() const { return m_hasDarkShadow.load(); }
    void setHasDarkShadow(bool flag) { m_hasDarkShadow.store(flag); }
    std::int64_t cardAspectRatio() const { return m_cardAspectRatio.load(); }
    void setCardAspectRatio(std::int64_t ratio) { m_cardAspectRatio.store(ratio); }
    bool playInOrder() const { return m_playInOrder.load(); }
    void setPlayInOrder(bool flag) { m_playInOrder.store(flag); }

    // Whether the deck screen shows this deck. Every assignment posts
    // ZEQDeckOpenedDidChangeNotification; clearing it first unloads the look's fonts.
    bool isDeckOpened() const { return m_deckOpened.load(); }
    void setDeckOpened(bool opened);

    // --- Availability ---

    std::optional<ZEQDate> allowInstallationUntilDate() const { return m_allowInstallationUntilDate.get(); }
    void setAllowInstallationUntilDate(std::optional<ZEQDate> date) { m_allowInstallationUntilDate.set(date); }
    std::optional<ZEQDate> allowPlayingUntilDate() const { return m_allowPlayingUntilDate.get(); }
    void setAllowPlayingUntilDate(std::optional<ZEQDate> date) { m_allowPlayingUntilDate.set(date); }
    std::optional<ZEQDate> displayAfterDate() const { return m_displayAfterDate.get(); }
    void setDisplayAfterDate(std::optional<ZEQDate> date) { m_displayAfterDate.set(date); }

    // --- Cards and the shuffled stack ---

    std::optional<ZEQCardSet> cardSet() const { return m_cardSet.get(); }
    void setCardSet(std::optional<ZEQCardSet> cards) { m_cardSet.set(std::move(cards)); }
    std::optional<ZEQCardSet> shuffledCardSet() const { return m_shuffledCardSet.get(); }
    void setShuffledCardSet(std::optional<ZEQCardSet> cards) { m_shuffledCardSet.set(std::move(cards)); }
    std::optional<ZEQCardSet> cards() const { return cardSet(); }
    std::optional<ZEQCardSet> cardsShuffled() const { return shuffledCardSet(); }
    // The cards of the set whose image file exists.
    ZEQCardSet cardsWithImage() const;
    // The stack's card identifiers as loaded from "Info.plist", kept until the stack is restored.
    std::optional<std::vector<std::string>> cardIDsShuffled() const { return m_cardIDsShuffled.get(); }
    void setCardIDsShuffled(std::optional<std::vector<std::string>> identifiers) { m_cardIDsShuffled.set(std::move(identifiers)); }
    std::uint64_t cardLastIndex() const { return m_cardLastIndex.load(); }
    void setCardLastIndex(std::uint64_t index) { m_cardLastIndex.store(index); }

    // --- String tables ---

    ZEQStringTable deckLocalizations() const { return m_deckLocalizations.get(); }
    void setDeckLocalizations(ZEQStringTable table) { m_deckLocalizations.set(std::move(table)); }
    ZEQStringTable cardsLocalizations() const { return m_cardsLocalizations.get(); }
    void setCardsLocalizations(ZEQStringTable table) { m_cardsLocalizations.set(std::move(table)); }
    ZEQStringTable customDeckLocalizations() const { return m_customDeckLocalizations.get(); }
    void setCustomDeckLocalizations(ZEQStringTable table) { m_customDeckLocalizations.set(std::move(table)); }
    ZEQStringTable customCardsLocalizations() const { return m_customCardsLocalizations.get(); }
    void setCustomCardsLocalizations(ZEQStringTable table) { m_customCardsLocalizations.set(std::move(table)); }

    // --- Renderers and queues ---

    ZEQCustomCoverImageCreationBlock customCoverImageCreationBlock() const { return m_customCoverImageCreationBlock.get(); }
    void setCustomCoverImageCreationBlock(ZEQCustomCoverImageCreationBlock block) { m_customCoverImageCreationBlock.set(std::move(block)); }
    ZEQCustomCoverImageCreationBlock customBackImageCreationBlock() const { return m_customBackImageCreationBlock.get(); }
    void setCustomBackImageCreationBlock(ZEQCustomCoverImageCreationBlock block) { m_customBackImageCreationBlock.set(std::move(block)); }
    // The deck's own queues are made when first asked for: a deck that is only loaded and shown
    // needs none of them.
    // "<identifier>.UpdateQueue": contents installation and the older-format import.
    const ZEQQueue& updateQueue() const;
    // "<identifier>.ImageProcessingQueue": artwork work.
    const ZEQQueue& imageProcessingQueue() const;
    // Card image loading, at most two operations at once.
    ZEQOperationQueue& cardsOperationQueue() const;
    // Whether the deck hears of new card images (ZECardImageDidChangeNotification); from its creation on.
    bool observesCardImages() const;

    // --- State predicates ---

    // 0 without a reachable contents folder; else 2 with contents, 8 with preview contents only, else 0.
    ZEQDeckState bestStableDeckState() const;
    // States 3 to 6.
    bool isUpdating() const;

    // --- Availability predicates ("passed" means earlier than now) ---

    bool shouldDeckAppear() const;
    bool isAllowInstallationUntilDateExpired() const;
    bool isAllowPlayingUntilDateExpired() const;
    bool isDisplayAfterDateReached() const;
    // Whole days from now to the date, truncated toward zero; the largest value without a date.
    std::int64_t daysTillAllowInstallationDateExpiration() const;
    std::int64_t daysTillAllowPlayingDateExpiration() const;
    // The same for the display-after date; 0 without one.
    std::int64_t daysTillDisplayAfterDateReached() const;

    // --- Loading and saving ---

    // Reads the saved state ("Info.plist"), then Deck.plist and the string tables, and sets the
    // state; the preferred cover thumbnail is loaded before the deck reports. Returns at once;
    // the work runs on the global queue and the completion, when given, runs on the main queue.
    // The load reports in one main-queue job: the notice of the state it assigned, then the
    // completion.
    void loadWithCompletionHandler(ZEQDeckCompletion completion);
    // Writes "Info.plist" and, for custom decks, the user's string tables, then marks the folder
    // for backup or not. Returns at once; the work runs on the global queue and the completion,
    // when given, runs on the main queue.
    void saveWithCompletionHandler(ZEQDeckCompletion completion);

    // --- Texts and localisation (run on the caller's thread) ---

    // Reads the presentation settings of Contents/Deck.plist and the text colour of UserContents/Deck.plist.
    void loadDecksPropertyList();
    // Reads the four string tables for the selected language.
    void loadLocalizations();
    // The language codes of the folder's "<code>.lproj" entries.
    std::vector<std::string> localizationsAtURL(const std::string& folder) const;
    // Reads Deck.strings and Cards.strings of the folder; true when at least one was read.
    bool loadLocalizationsAtURL(const std::string& folder);
    bool supportsLocalization(const std::string& localization) const;
    // The title and description the screens show, no longer than any screen lays out; the tables
    // keep the texts whole.
    std::string localizedTitle() const;
    std::optional<std::string> localizedDescription() const;
    // The title and description as the tables hold them, whole: what an edit keeps when it stores
    // the current ones.
    std::string storedTitle() const;
    std::optional<std::string> storedDescription() const;
    std::optional<std::string> customDescription() const;
    std::optional<ZEQDictionary> customImagePlacementDict() const;

    // Unloads the fonts of the deck's look.
    void cleanupAdditions();

    // ==== Cards and the shuffled stack (ZEQDeck+Cards.cpp, ZEQDeck+OnAir.cpp) ====

    // Answers the card set (none when the deck has none) and an error (none for success).
    using ZEQCardsCompletion = std::function<void(std::optional<ZEQCardSet> cards, std::optional<ZEQError> error)>;
    // Draws uniformly distributed unsigned 32-bit numbers for shuffling.
    using ZEQRandomSource = std::function<std::uint32_t()>;

    // Builds the card set from the deck folder and hands over `cards`. A deck of unknown type is
    // refused with ZEQDeckErrorCodeUnknownDeckTypeIdentifier and goes to the error state. Returns
    // at once; the set is built and assigned on the global queue, and the completion, when given,
    // runs on the main queue after the assignment.
    void loadCardsWithCompletionHandler(ZEQCardsCompletion completion);
    // One card per image file of the cards folder (custom decks of the Tamlo edition).
    void loadImageBasedCardsFromURL(const std::optional<std::string>& cardsFolder, ZEQCardsCompletion completion);
    // One card per term of the card string tables, or per Da Rud word on a Da Rud device.
    void loadTermBasedCardsFromURL(const std::optional<std::string>& cardsFolder, ZEQCardsCompletion completion);
    // The cards in the custom card order when there is one (the cards it does not name follow by
    // identifier), else by identifier. Runs on the caller's thread.
    ZEQCardSet sortCardArray(ZEQCardSet cards);
    // Whether the cards folder holds anything but the thumbnails folder.
    bool hasAnyImage() const;
    // The cards of the set whose image file does not exist.
    ZEQCardSet cardsWithoutImage() const;

    // Restores the saved stack when it still matches the card set, else makes a new one. Runs on
    // the caller's thread.
    void loadShuffledCardsStack();
    // Makes a new stack from the card set and answers it. Runs on the caller's thread.
    ZEQCardSet shuffleCards();
    // The source of random numbers for shuffling; none puts the system's back.
    void setRandomSource(ZEQRandomSource source);

    // Runs the change while no other change of this deck's card set or custom string tables runs,
    // so that a change computed from their current values never undoes another one. Changes may
    // nest. The change must not wait for another queue.
    void performCardSetChange(const std::function<void()>& change);

    // The Da Rud word list stored for this deck: "OnAirWords" in Application Support, one file
    // per deck name.
    static std::string onAirWordsRoot();
    std::string onAirWordsPath() const;
    // The stored list; none when there is no file or it holds no array.
    std::optional<std::vector<std::string>> brovixOnAirEnglishWords() const;

    // ==== Contents installation (ZEQDeck+Installation.cpp, ZEQDeckInstallation) ====

    // Answers whether the contents were installed and saved, and an error (none for success).
    using ZEQContentInstallCompletion = std::function<void(bool success, std::optional<ZEQError> error)>;

    // Installs contents into the deck when the offered version is newer than the installed one of
    // that type; an equal or older version, or none, is refused with
    // ZEQDeckErrorCodeContentUpToDateOrNewer, and a missing source with the file-not-found error,
    // both leaving the deck untouched. New contents replace the old ones only once they are
    // complete: a failed installation keeps the old contents and leaves the deck in the error
    // state. `excludeCards` has no effect. Returns at once; installations of one deck run one
    // after another on its update queue. The completion, when given, is called exactly once on the
    // main queue, before ZEQDeckContentDidUpdateNotification is delivered.
    void updateContentWithURL(const std::optional<std::string>& contentURL, const std::optional<std::string>& version,
                              ZEQDeckContentType contentType, bool excludeCards, ZEQDeckContentSource contentSource,
                              ZEQContentInstallCompletion completion);
    // New contents are put together in a hidden folder "<prefix>XXXXXX" inside the deck folder,
    // beside "Contents"; a process killed meanwhile leaves it there.
    static constexpr const char* kInstallationStagingFolderPrefix = ".install-";

    // ==== Custom-deck editing (ZEQDeck+Editing.cpp) ====
    // Completions run on the main queue. The card operations first load the card set when it is
    // not loaded, so that the user's card order is kept.

    // Answers the new card, the deck's cards and an error (none for success).
    using ZEQAddCardCompletion =
        std::function<void(std::shared_ptr<ZEQCard> card, std::optional<ZEQCardSet> cards, std::optional<ZEQError> error)>;

    // Stores the photo as the cover base, then renders and stores the cover with the current title.
    void updateCustomCoverWithImage(ZEQImage photo, ZEQDeckCompletion completion);
    // Stores the title, saves, then renders and stores the cover over the stored cover base.
    void updateCustomCoverWithTitle(std::string title, ZEQDeckCompletion completion);
    // Stores the title and the placement of the photo, then renders and stores the cover.
    void updateCustomCoverWithImage(ZEQImage photo, std::string title, std::optional<ZEQDictionary> placement,
                                    ZEQDeckCompletion completion);
    // Renders the cover (and, in the word edition, the back when the deck has a back renderer)
    // from the photo (null: the resources' "DeckCustomBackground") and the title (none: the
    // current title), stores them and announces each stored image. Call on the main queue.
    void updateCustomCoverWithImage(ZEQImage photo, std::optional<std::string> title, ZEQDeckCompletion completion);
    // Puts the title (none: the current one) into the custom deck table; nothing is saved.
    void storeDeckTitle(std::optional<std::string> title);
    // Puts the description (none: the current one) into the custom deck table and saves.
    void updateCustomDescription(std::optional<std::string> description, ZEQDeckCompletion completion);
    // Puts the placement (none removes it) into the custom deck table and saves.
    void updateCustomImagePlacementDict(std::optional<ZEQDictionary> placement, ZEQDeckCompletion completion);

    // Custom decks only; others are refused with ZEQDeckErrorCodeContentModificationNotAllowedIdentifier.
    // A new card with an empty term and no image file yet, placed after the ordered cards.
    void addCardWithCompletionHandler(ZEQAddCardCompletion completion);
    // One card per word, with the word as its term.
    void addCardsFromWordsArray(std::vector<std::string> words, ZEQCardsCompletion completion);
    // Removes the card, its image file and its term. The completion gets no cards and the save's error.
    void deleteCard(std::shared_ptr<ZEQCard> card, ZEQCardsCompletion completion);
    // Moves the card to the index and writes the order, on the caller's thread; any deck type.
    // Answers whether the order was written; an unknown card or an index past the end is refused.
    bool moveCard(const std::shared_ptr<ZEQCard>& card, std::size_t index, std::optional<ZEQError>* error);
    // Writes the card set's order to UserContents/CustomCardsOrder.plist on the caller's thread.
    // Answers whether it was written; the error out receives a coordination error.
    bool saveOrderedCardSetWithError(std::optional<ZEQError>* error);

private:
    ZEQCardSet makeImageBasedCards(const std::optional<std::string>& cardsFolder, std::optional<ZEQError>* error);
    ZEQCardSet makeTermBasedCards(const std::optional<std::string>& cardsFolder);
    // Builds and assigns the card set with the loader the deck's type and edition call for.
    std::optional<ZEQError> reloadCardSet();
    std::optional<std::vector<std::string>> readCustomCardOrder();
    std::weak_ptr<ZEQCardDelegateProtocol> cardDelegate();
    std::uint32_t nextRandomNumber();

    // Editing steps (ZEQDeck+Editing.cpp).
    void ensureCardSetLoaded();
    void saveAfterCardChange(bool playableWhenSaved, std::function<void(std::optional<ZEQError> error)> answer);
    void storeCustomDeckEntry(const char* key, std::optional<ZEQValue> value);

    std::recursive_mutex m_cardSetChangeMutex;
    ZEQGuarded<ZEQRandomSource> m_randomSource;
    // ==== end of cards, the shuffled stack, contents installation and custom-deck editing ====

    // ==== Da Rud word lists and the older custom-deck import: ZEQDeck+OnAirWords.cpp,
    //      ZEQDeck+LegacyImport.cpp ====
public:
    // Answers the words that matched no card (none when there are none to report) and an error
    // (none for success).
    using ZEQWordListCompletion =
        std::function<void(std::optional<std::vector<std::string>> unmatchedWords, std::optional<ZEQError> error)>;

    // The content version a deck gets once a Tamlo word list chose its cards: the largest unsigned
    // 64-bit number, so that no catalogue version is ever newer and its contents stay in place.
    static std::string onAirWordListContentVersion();

    // Custom decks only: content version "1.0", playable, saved (a save error is logged). Other
    // decks are left alone.
    void makeCustomDeckPlayable();

    // Word edition only: stores the list as this deck's Da Rud words, replacing an older list. It
    // takes effect when the cards are next loaded on a Da Rud device. Runs on the caller's thread;
    // a failure to store is ignored.
    void setBrovixOnAirEnglishWords(const std::vector<std::string>& words);

    // Tamlo edition only, for playable decks that are not custom: removes the deck's word list,
    // writes the new one from the words (none or no words only remove it) and reloads the cards.
    // The completion runs on the main queue.
    void updateTamloCustomWordListWithWords(const std::optional<std::vector<std::string>>& words, ZEQWordListCompletion completion);
    // Writes the custom card order from the cards whose English terms equal the words, in the
    // words' order. When no word matches, nothing is written and the deck keeps its own cards. The
    // file work runs on the global queue; the completion runs on the main queue.
    void writeTamloCustomWordListWithWords(const std::vector<std::string>& words, ZEQWordListCompletion completion);
    // Deletes the custom card order. The file work runs on the global queue; the completion runs
    // on the main queue.
    void removeTamloCustomWordListWithCompletionHandler(ZEQDeckCompletion completion);

    // Answers whether the older contents were imported, and an error (none for success).
    using ZEQLegacyImportCompletion = std::function<void(bool success, std::optional<ZEQError> error)>;

    // Custom decks only (others answer ZEQDeckErrorCodeGenericUpdateError): takes over an older
    // custom-deck folder (its "info.plist" and "image.png") as the photo, cover, title,
    // description, photo placement and cards of this deck, then sets the content version "2.0"
    // and saves. A folder that holds nothing to take over answers
    // ZEQDeckErrorCodeNoLegacyCustomContentFound and changes nothing; a failed coordinated access
    // puts the deck into the error state. The older folder is left in place. The work runs on the
    // update queue, which waits there for the editing steps on the main queue; the completion
    // runs on the main queue.
    void updateLegacyCustomDeckContentWithURL(const std::string& legacyDeckURL, ZEQLegacyImportCompletion completion);
    // The same import from the older folder of this deck's name, without versions or a save of
    // its own; the older folder is deleted only when everything it held was taken over. The
    // completion gets the error of adding the cards (or of reading the folder) and runs on the
    // main queue.
    void checkForLegacyCustomContentWithCompletionHandler(ZEQDeckCompletion completion);

private:
    // The work of writeTamloCustomWordListWithWords on the caller's thread.
    std::optional<ZEQError> writeTamloCustomCardOrder(const std::vector<std::string>& words, std::vector<std::string>& unmatchedWords);
    void finishTamloWordListUpdate(std::optional<std::vector<std::string>> unmatchedWords, ZEQWordListCompletion completion);
    // ==== end of Da Rud word lists and the older custom-deck import ====

private:
    ZEQDeck(const std::string& deckURL, std::string selectedLocalization, ZEQCustomCoverImageCreationBlock customCoverImageCreationBlock,
            ZEQCustomCoverImageCreationBlock customBackImageCreationBlock);

    void startObservingCardImages();
    void stopObservingCardImages();
    void cardImageDidChange(const ZEQNotification& notification);
    static void cardImageDidChangeForEveryDeck(const ZEQNotification& notification);
    void postOnMainQueue(const char* notificationName);

    // bestStableDeckState() once the contents folder is known to be there.
    ZEQDeckState bestStableDeckStateOfReachableContents() const;

    // Loading and saving steps (ZEQDeck+Loading.cpp).
    // What a load knows while it holds a coordinated read of the deck folder: folders inside it
    // take no claim of their own, whether the user's folder is there has been looked up once, and
    // Deck.plist of contents inside the folder may have been read already (its bytes, or none).
    struct ClaimedDeckFolder {
        std::string path;
        bool userContentsExists = false;
        std::optional<ZEQData> contentsSettings;
    };
    std::optional<ZEQError> readDeckFolder(const std::string& deckFolder);
    std::optional<ZEQError> readSavedState(ClaimedDeckFolder& claimed);
    // The readers of Deck.plist and the string tables (ZEQDeck+Localization.cpp) for such a load.
    void loadDecksPropertyList(const ClaimedDeckFolder* claimed);
    void loadLocalizations(const ClaimedDeckFolder* claimed);
    void finishLoading(ZEQDeckCompletion completion);
    // Assigns a load's state without a notice of its own: the load's report on the main queue
    // posts it (postStateNoticeOfTheLoad), just before the load's completion.
    void assignDeckStateNoticedByTheLoad(ZEQDeckState state);
    void postStateNoticeOfTheLoad();
    ZEQDictionary savedStateDictionary() const;
    std::optional<ZEQError> writeSavedState(const std::string& deckFolder, bool& failed);

    std::string m_deckIdentifier;
    std::string m_presentedItemURL;
    std::atomic<ZEQDeckType> m_deckType{ZEQDeckTypeDefault};
    std::atomic<ZEQDeckState> m_deckState{ZEQDeckStateUnknown};
    ZEQGuarded<std::optional<ZEQError>> m_error;
    ZEQGuarded<std::string> m_contentVersion;
    ZEQGuarded<std::string> m_storeContentVersion;
    ZEQGuarded<std::optional<std::string>> m_remoteContentVersion;
    ZEQGuarded<std::optional<std::string>> m_downloadContentsURL;
    ZEQGuarded<std::optional<std::string>> m_storeContentsURL;
    std::atomic<float> m_downloadProgress{0};
    ZEQGuarded<std::optional<std::string>> m_contentsURL;
    ZEQGuarded<std::optional<std::string>> m_userContentsURL;
    ZEQGuarded<std::optional<std::string>> m_mainBundleContentsPath;
    ZEQGuarded<std::string> m_selectedLocalization;
    ZEQGuarded<std::optional<ZEQColor>> m_textColor;
    std::atomic<bool> m_hasDarkShadow{false};
    std::atomic<std::int64_t> m_cardAspectRatio{0};
    std::atomic<bool> m_playInOrder{false};
    std::atomic<bool> m_deckOpened{false};
    ZEQGuarded<std::optional<ZEQDate>> m_allowInstallationUntilDate;
    ZEQGuarded<std::optional<ZEQDate>> m_allowPlayingUntilDate;
    ZEQGuarded<std::optional<ZEQDate>> m_displayAfterDate;
    ZEQGuarded<std::optional<ZEQCardSet>> m_cardSet;
    ZEQGuarded<std::optional<ZEQCardSet>> m_shuffledCardSet;
    ZEQGuarded<std::optional<std::vector<std::string>>> m_cardIDsShuffled;
    std::atomic<std::uint64_t> m_cardLastIndex{0};
    ZEQGuarded<ZEQStringTable> m_deckLocalizations;
    ZEQGuarded<ZEQStringTable> m_cardsLocalizations;
    ZEQGuarded<ZEQStringTable> m_customDeckLocalizations;
    ZEQGuarded<ZEQStringTable> m_customCardsLocalizations;
    ZEQGuarded<ZEQCustomCoverImageCreationBlock> m_customCoverImageCreationBlock;
    ZEQGuarded<ZEQCustomCoverImageCreationBlock> m_customBackImageCreationBlock;
    ZEQMadeOnFirstUse<ZEQQueue> m_updateQueue;
    ZEQMadeOnFirstUse<ZEQQueue> m_imageProcessingQueue;
    ZEQMadeOnFirstUse<std::unique_ptr<ZEQOperationQueue>> m_cardsOperationQueue;
    ZEQMadeOnFirstUse<std::unique_ptr<ZEQOperationQueue>> m_presentedItemOperationQueue;

    // ==== Artwork, card images and the look: ZEQDeck+Images.cpp, ZEQDeck+CardImages.cpp,
    //      ZEQDeck+Look.cpp, ZEQDeck+Additions.cpp ====
public:
    // --- Artwork locations ---

    std::optional<std::string> coverImageURL() const;       // Contents/Cover.png
    std::string coverThumbnailImageURL() const;             // CoverThumbnail.png in the deck folder
    std::optional<std::string> backImageURL() const;        // Contents/Back.png
    std::optional<std::string> customCoverImageURL() const; // UserContents/Cover.png
    std::optional<std::string> customBaseImageURL() const;  // UserContents/CoverBase.png, the photo under the custom cover
    std::optional<std::string> customBackImageURL() const;  // UserContents/Back.png
    // The artwork that goes through the image cache (cover thumbnail, cover, back) and the part of
    // it that is also held in memory (the cover thumbnail).
    std::vector<std::string> cachedImageURLs() const;
    std::vector<std::string> memoryCachedImageURLs() const;
    bool cacheImageForURL(const std::string& url) const;
    bool memoryCacheImageForURL(const std::string& url) const;
    // "<deck identifier>-<file name without extension>-<selected localisation>": one cache entry
    // per file and language, because the overlays differ by language.
    std::string keyForURL(const std::string& url) const;
    // The cover thumbnail's size in points for the edition and the device.
    static ZEQSize thumbnailSize();

    // --- Artwork loading, saving and deletion ---
    // Every completion runs asynchronously on the main queue, also when the answer comes from
    // memory. File work runs on the image-processing queue in the order it was asked for.

    void loadCoverImageWithCompletionHandler(ZEQImageCompletion completion);
    void loadCoverThumbnailWithCompletionHandler(ZEQImageCompletion completion);
    void loadCustomCoverImageWithCompletionHandler(ZEQImageCompletion completion);
    void loadBackImageWithCompletionHandler(ZEQImageCompletion completion);
    void loadCustomBackImageWithCompletionHandler(ZEQImageCompletion completion);
    void loadCustomBaseImageWithCompletionHandler(ZEQImageCompletion completion);
    // The custom cover when its file exists, else the cover with its overlay.
    void loadPreferredCoverImageWithCompletionHandler(ZEQImageCompletion completion);
    // The cover thumbnail when its file exists, else the cover; both with the cover overlay.
    void loadPreferredCoverThumbnailWithCompletionHandler(ZEQImageCompletion completion);
    // The same for a deck that is loading (the default artwork loader's work): when neither file
    // exists and the image cache holds no cover, the answer (the cover's file-not-found error)
    // comes at once instead of through the deck's queue.
    void loadPreferredCoverThumbnailWhileLoadingWithCompletionHandler(ZEQImageCompletion completion);
    // The custom back when its file exists, else the back with its overlay.
    void loadPreferredBackImageWithCompletionHandler(ZEQImageCompletion completion);
    // Loads the file (from the image cache when it goes through it) and composites the named
    // overlay of the selected language over it. A missing or undecodable file answers the
    // file-not-found error (code 4); a missing overlay only leaves the image without one.
    void loadImageWithURL(const std::optional<std::string>& imageURL, const std::optional<std::string>& overlayName,
                          ZEQImageCompletion completion);

    void saveCoverImage(const ZEQImage& image, ZEQDeckCompletion completion); // also writes the cover thumbnail
    void saveCoverThumbnailImage(const ZEQImage& image, ZEQDeckCompletion completion);
    void saveBackImage(const ZEQImage& image, ZEQDeckCompletion completion);
    void saveCustomCoverImage(const ZEQImage& image, ZEQDeckCompletion completion); // also writes the cover thumbnail
    void saveCustomBackImage(const ZEQImage& image, ZEQDeckCompletion completion);
    void saveCustomBaseImage(const ZEQImage& image, ZEQDeckCompletion completion);
    // Writes the image as PNG; a cached file's cache entry becomes the image as given. No image or
    // no location answers ZEQDeckErrorCodeWrongParameterSet.
    void saveImageToURLCompletionHandler(const ZEQImage& image, const std::optional<std::string>& imageURL, ZEQDeckCompletion completion);
    // The same, then the image stretched to thumbnailSize() to the thumbnail location; a failed
    // first save leaves the thumbnail alone.
    void saveImage(const ZEQImage& image, const std::optional<std::string>& imageURL, const std::optional<std::string>& thumbnailURL,
                   ZEQDeckCompletion completion);
    void deleteImageAtURL(const std::optional<std::string>& imageURL, ZEQDeckCompletion completion);
    // Deletes the custom cover, the cover thumbnail and the custom base, stopping at the first error.
    void deleteCustomArtworkWithCompletionHandler(ZEQDeckCompletion completion);
    // Removes every image-cache entry whose key begins with the deck identifier.
    void invalidateImageCacheWithCompletionHandler(ZEQDeckCompletion completion);
    // The named overlay of the selected language, else of "en"; the null image when there is none.
    ZEQImage overlayForName(const std::string& name);

    // --- Card images (ZEQCardDelegateProtocol): completions on the main queue ---

    void cardLoadImageWithCompletionHandler(const std::shared_ptr<ZEQCard>& card, ImageCompletion completion) override;
    // Thumbnail (64 high) and result image (180 high) requests share the card operation queue; of
    // the requests waiting there only the newest 7 are kept, and a dropped request never answers.
    void cardLoadThumbnailImageWithCompletionHandler(const std::shared_ptr<ZEQCard>& card, ImageCompletion completion) override;
    void cardLoadResultImageWithCompletionHandler(const std::shared_ptr<ZEQCard>& card, ImageCompletion completion) override;
    // Custom and scavenger-hunt decks only; no image answers ZEQDeckErrorCodeWrongParameterSet.
    void cardUpdateWithImageCompletionHandler(const std::shared_ptr<ZEQCard>& card, const ZEQImage& image,
                                              ErrorCompletion completion) override;
    // Custom decks only; a refusal answers at once on the caller's thread, the save on the main queue.
    void cardUpdateLocalizedTermCompletionHandler(const std::shared_ptr<ZEQCard>& card, const std::optional<std::string>& term,
                                                  ErrorCompletion completion) override;

    // Decodes the file on the global queue; a missing file gives no image and no error.
    void loadImageAtURL(const std::optional<std::string>& imageURL, ZEQImageCompletion completion);
    // Writes the image as JPEG (quality 1) on the global queue. Without an image it logs and
    // writes nothing, and reports no error.
    void saveImageAtURLCompletionHandler(const ZEQImage& image, const std::optional<std::string>& imageURL, ZEQDeckCompletion completion);
    // Answers the scaled image and whether it differs from the given one, on the main queue.
    using ZEQScaledImageCompletion = std::function<void(ZEQImage image, bool changed)>;
    void scaleImage(const ZEQImage& image, double maxHeight, ZEQScaledImageCompletion completion);
    void cropAndScaleImage(const ZEQImage& image, ZEQSize size, ZEQScaledImageCompletion completion);

    // --- The look: the "Additions" folder, read afresh at every call on the caller's thread ---

    std::optional<std::string> additionsDirectoryURL() const;
    std::optional<ZEQDictionary> additionsDictionary() const;
    // The raw value; the null value without a key or a dictionary.
    ZEQValue additionsValueForKey(const std::string& key) const;
    std::optional<std::string> additionsStringForKey(const std::string& key) const;
    bool additionsFlagForKey(const std::string& key) const;
    // A colour from "r,g,b" or "r,g,b,a"; none for fewer parts or a value that is no string.
    std::optional<ZEQColor> additionsColorForKey(const std::string& key) const;
    // The file in the Additions folder when it exists. A name that is not a plain file name is
    // refused (logged): the names come from downloaded contents.
    std::optional<std::string> additionsURLForFileName(const std::string& fileName) const;
    std::vector<std::string> availableAdditions() const;
    ZEQImage imageAdditionWithName(const std::string& fileName) const;
    std::optional<std::string> acvNormalFileURL() const;
    std::optional<std::string> acvCorrectFileURL() const;
    std::optional<std::string> acvPassFileURL() const;
    std::optional<std::string> acvTimeIsUpFileURL() const;

    std::optional<ZEQColor> cardColorNormal() const;
    std::optional<ZEQColor> cardColorCorrect() const;
    std::optional<ZEQColor> cardColorPass() const;
    std::optional<ZEQColor> cardColorTimeIsUp() const;
    std::optional<ZEQColor> scoreCardWordLabelBackgroundColor() const;
    std::optional<ZEQColor> scoreCardWordLabelTextColorEndedOn() const;
    std::optional<ZEQColor> scoreCardWordLabelTextColorCorrect() const;
    std::optional<ZEQColor> scoreCardWordLabelTextColorPass() const;
    std::optional<ZEQColor> scoreCardBackgroundColor() const;
    std::optional<ZEQColor> scoreCardAssetTintColor() const;
    bool scorecardImageIncludesPullDownCopy() const;
    bool scorecardImageIncludesWatchVideoCopy() const;
    bool videoPreviewCardImageIncludesShareButtonCopy() const;

    // The deck's font for card terms or its description: its own font file (registered with
    // ZEQFontManager) or an installed font, at the size for the device; none without one.
    std::optional<ZEQFont> cardCopyFont() const;
    std::optional<ZEQFont> descriptionCopyFont() const;
    std::optional<std::string> promotionURL() const;
    bool isFeaturedDeck() const;

    bool hasCardBackgrounds() const;
    // Answers the card's background and its cap insets exactly once, asynchronously on the main
    // queue; a card without a background gets the null image and zero insets.
    using ZEQCardBackgroundCompletion = std::function<void(ZEQImage image, ZEQEdgeInsets insets)>;
    void loadBackgroundImageForCard(const std::shared_ptr<ZEQCard>& card, ZEQCardBackgroundCompletion completion) const;
    ZEQImage cardBackgroundImageForName(const std::string& name) const;
    ZEQEdgeInsets resizingEdgeInsetsForCardBackgroundImageWithName(const std::string& name) const;

    std::optional<ZEQTextDrawingAttributes> textDrawingAttributesNamed(const std::string& key) const;
    std::optional<ZEQTextDrawingAttributes> cardTextDrawingAttributes() const;
    std::optional<ZEQTextDrawingAttributes> deckDescriptionTextDrawingAttributes() const;
    std::optional<ZEQTextDrawingAttributes> scoreCardWordLabelCorrectTextAttributes() const;
    // The raw margin for the device, or none.
    std::optional<ZEQValue> deckDescriptionTopMargin() const;

private:
    std::optional<ZEQFont> additionsFont(const char* fileNameKey, const char* fontNameKey, const char* padSizeKey,
                                         const char* phoneSizeKey) const;
    void loadCardImageOfHeight(const std::shared_ptr<ZEQCard>& card, double height, ImageCompletion completion);
    void loadOrMakeThumbnail(const std::shared_ptr<ZEQCard>& card, double height, ImageCompletion completion);
    void drawWordCardFace(const std::shared_ptr<ZEQCard>& card, ImageCompletion completion);

    // The thumbnail and result-image requests still waiting or running, oldest first.
    std::mutex m_cardImageRequestsMutex;
    std::vector<std::weak_ptr<ZEQOperation>> m_cardImageRequests;
    // ==== end of artwork, card images and the look ====
};
