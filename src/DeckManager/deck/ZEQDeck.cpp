/*
 * Builds a deck from the path of its folder, holds its live state and announces changes on the
 * main queue. Creation registers the deck as a file presenter and as a listener for card images,
 * and destruction undoes both. A card image notification reaches the decks through one shared
 * observer and can turn a deck playable. State setters store the value first and post afterwards,
 * so a receiver does not read the value from before the change. The questions about dates, folders
 * and versions are worked out from the stored values at each call.
 */
#include "ZEQDeck.h"

#include "NSDate+ZEQAdditions.h"
#include "NSString+ZEQAdditions.h"
#include "NSURL+ZEQAdditions.h"
#include "ZEQDeckDates.h"
#include "ZEQDeckFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace {

constexpr int kCardsOperationQueueConcurrency = 2;
constexpr int kPresenterQueueConcurrency = 1;
constexpr double kSecondsPerDay = 86400.0;

// A missing date counts as not passed, so a deck without a limit does not expire.
bool hasPassed(const std::optional<ZEQDate>& date)
{
    return date && NSDate::hasDatePassed(*date);
}

// Truncates toward zero: 36 hours ahead gives 1, 36 hours ago gives -1, and 12 hours ahead or 12
// hours ago both give 0. A result of 0 therefore does not tell whether the date has passed;
// hasPassed does.
std::int64_t wholeDaysFromNow(const ZEQDate& date)
{
    double seconds = date.secondsSince1970 - ZEQDate::now().secondsSince1970;
    return static_cast<std::int64_t>(std::trunc(seconds / kSecondsPerDay));
}

// The decks that hear of new card images, all through one observer of the process.
struct CardImageListeners {
    // Guards both the map and the observer token.
    std::mutex mutex;
    // The address is only a lookup key, which a deck can still give in its destructor when its
    // weak pointer has expired. The deck itself is reached through the weak pointer.
    std::unordered_map<const ZEQDeck*, std::weak_ptr<ZEQDeck>> decks;
    ZEQObserverToken observer;
};

// Never destroyed: decks may go away during static destruction.
CardImageListeners& cardImageListeners()
{
    // The static's initialization runs once even when threads race, and leaving the object on the
    // heap keeps the mutex valid for a late stopObservingCardImages.
    static auto* listeners = new CardImageListeners();
    return *listeners;
}

} // namespace

std::shared_ptr<ZEQDeck> ZEQDeck::initWithURL(ZEQDeckManagerKey, const std::optional<std::string>& deckURL,
                                              std::string selectedLocalization,
                                              ZEQCustomCoverImageCreationBlock customCoverImageCreationBlock,
                                              ZEQCustomCoverImageCreationBlock customBackImageCreationBlock)
{
    if (!deckURL || !validateDeckIdentifier(ZEQDeckFolder::lastPathComponent(*deckURL)))
        return nullptr;
    // A shared_ptr must own the deck before the registrations below: weak_from_this is still empty
    // inside the constructor, and the listener entry would then never lock.
    std::shared_ptr<ZEQDeck> deck(new ZEQDeck(*deckURL, std::move(selectedLocalization), std::move(customCoverImageCreationBlock),
                                              std::move(customBackImageCreationBlock)));
    ZEQFileCoordinator::addFilePresenter(deck);
    deck->startObservingCardImages();
    return deck;
}

// Both versions start at kNoContentVersion, so bestStableDeckState answers unknown until one of
// them is raised.
ZEQDeck::ZEQDeck(const std::string& deckURL, std::string selectedLocalization,
                 ZEQCustomCoverImageCreationBlock customCoverImageCreationBlock,
                 ZEQCustomCoverImageCreationBlock customBackImageCreationBlock)
    : m_deckIdentifier(ZEQDeckFolder::lastPathComponent(deckURL))
    , m_presentedItemURL(deckURL)
    , m_contentVersion(ZEQDeckFolder::kNoContentVersion)
    , m_storeContentVersion(ZEQDeckFolder::kNoContentVersion)
    , m_contentsURL(ZEQDeckFolder::appendingPathComponent(deckURL, ZEQDeckFolder::kContents))
    , m_userContentsURL(ZEQDeckFolder::appendingPathComponent(deckURL, ZEQDeckFolder::kUserContents))
    , m_selectedLocalization(std::move(selectedLocalization))
    , m_customCoverImageCreationBlock(std::move(customCoverImageCreationBlock))
    , m_customBackImageCreationBlock(std::move(customBackImageCreationBlock))
{
}

const ZEQQueue& ZEQDeck::updateQueue() const
{
    return m_updateQueue.get([this] { return ZEQQueue(m_deckIdentifier + ".UpdateQueue"); });
}

const ZEQQueue& ZEQDeck::imageProcessingQueue() const
{
    return m_imageProcessingQueue.get([this] { return ZEQQueue(m_deckIdentifier + ".ImageProcessingQueue"); });
}

ZEQOperationQueue& ZEQDeck::cardsOperationQueue() const
{
    // The deck owns the queue, so the returned reference must not outlive the deck.
    return *m_cardsOperationQueue.get(
        [this] { return std::make_unique<ZEQOperationQueue>(m_deckIdentifier + ".CardsOperationQueue", kCardsOperationQueueConcurrency); });
}

ZEQOperationQueue* ZEQDeck::presentedItemOperationQueue()
{
    return m_presentedItemOperationQueue
        .get([this] { return std::make_unique<ZEQOperationQueue>(m_deckIdentifier + ".PresenterQueue", kPresenterQueueConcurrency); })
        .get();
}

// No shared pointer to the deck can be made any more, so both registrations are removed by
// address.
ZEQDeck::~ZEQDeck()
{
    ZEQFileCoordinator::removeFilePresenter(this);
    stopObservingCardImages();
}

// One observer serves every deck: with an observer of its own for each deck, every deck created and
// every notification posted anywhere in the process cost a step per deck.
void ZEQDeck::startObservingCardImages()
{
    auto& listeners = cardImageListeners();
    std::lock_guard lock(listeners.mutex);
    // A weak entry keeps the list from holding decks alive. Calling this twice for a deck just
    // replaces its entry.
    listeners.decks[this] = weak_from_this();
    // Tested under the lock, so two decks created at the same moment cannot both add an observer.
    if (!listeners.observer) {
        listeners.observer = ZEQNotificationCenter::defaultCenter().addObserverForName(
            ZECardImageDidChangeNotification, nullptr,
            [](const ZEQNotification& notification) { ZEQDeck::cardImageDidChangeForEveryDeck(notification); });
    }
}

bool ZEQDeck::observesCardImages() const
{
    auto& listeners = cardImageListeners();
    std::lock_guard lock(listeners.mutex);
    return listeners.observer && listeners.decks.count(this) != 0;
}

void ZEQDeck::stopObservingCardImages()
{
    auto& listeners = cardImageListeners();
    std::lock_guard lock(listeners.mutex);
    // The observer stays when the last deck leaves: a notification then finds an empty map, and
    // the next deck reuses the observer.
    listeners.decks.erase(this);
}

void ZEQDeck::cardImageDidChangeForEveryDeck(const ZEQNotification& notification)
{
    // Strong references are gathered under the lock but used and released after it. If one of them
    // is the last, the deck's destructor runs here and takes the same mutex, which would deadlock
    // if it were still held.
    std::vector<std::shared_ptr<ZEQDeck>> decks;
    {
        auto& listeners = cardImageListeners();
        std::lock_guard lock(listeners.mutex);
        decks.reserve(listeners.decks.size());
        for (const auto& entry : listeners.decks) {
            // Fails for a deck whose destruction has begun but which has not yet erased its entry;
            // that deck is skipped.
            if (auto deck = entry.second.lock())
                decks.push_back(std::move(deck));
        }
    }
    for (const auto& deck : decks)
        deck->cardImageDidChange(notification);
}

// A card's new image can make a deck without images playable. Only the deck's own cards count:
// another deck's card says nothing about this deck.
void ZEQDeck::cardImageDidChange(const ZEQNotification& notification)
{
    auto cards = cardSet();
    if (!cards || !notification.object)
        return;
    // Compares addresses, so an equal card held in a different object does not count as this
    // deck's own.
    bool ownCard = std::any_of(cards->begin(), cards->end(),
                               [&](const std::shared_ptr<ZEQCard>& card) { return card.get() == notification.object.get(); });
    if (ownCard && !cardsWithImage().empty())
        setDeckState(ZEQDeckStatePlayable);
}

void ZEQDeck::postOnMainQueue(const char* notificationName)
{
    // During construction or destruction there is nothing to lock and the post is dropped, where
    // shared_from_this would throw.
    auto deck = weak_from_this().lock();
    if (!deck)
        return;
    std::string name = notificationName;
    // The block holds a strong reference, so the deck lives at least until its notification has
    // been posted.
    ZEQQueue::main().async(
        [deck = std::move(deck), name = std::move(name)] { ZEQNotificationCenter::defaultCenter().postNotificationName(name, deck); });
}

// The old state is not compared, so setting the same state again posts again. Posting is
// asynchronous: after two quick changes, the receiver of the first notification may already read
// the second state.
void ZEQDeck::setDeckState(ZEQDeckState state)
{
    m_deckState.store(state);
    postOnMainQueue(ZEQDeckStateDidChangeNotification);
}

void ZEQDeck::setDownloadProgress(float progress)
{
    m_downloadProgress.store(progress);
    postOnMainQueue(ZEQDeckDownloadProgressDidChangeNotification);
}

void ZEQDeck::setDeckOpened(bool opened)
{
    m_deckOpened.store(opened);
    // Only closing cleans up, and it does so before the notification is queued.
    if (!opened)
        cleanupAdditions();
    postOnMainQueue(ZEQDeckOpenedDidChangeNotification);
}

// Drops the cards and string tables that belong to the previous language. Nothing is loaded here;
// the tables stay null until loadLocalizations fills them for the new language.
void ZEQDeck::setSelectedLocalization(std::string localization)
{
    m_selectedLocalization.set(std::move(localization));
    setCardSet(std::nullopt);
    setShuffledCardSet(std::nullopt);
    setDeckLocalizations(nullptr);
    setCardsLocalizations(nullptr);
    setCustomDeckLocalizations(nullptr);
    setCustomCardsLocalizations(nullptr);
}

// The result is empty both when no cards are loaded and when none of them has an image.
ZEQCardSet ZEQDeck::cardsWithImage() const
{
    ZEQCardSet result;
    if (auto cards = cardSet()) {
        std::copy_if(cards->begin(), cards->end(), std::back_inserter(result),
                     [](const std::shared_ptr<ZEQCard>& card) { return card->hasImage(); });
    }
    return result;
}

std::optional<std::string> ZEQDeck::userContentsCardsDirectoryURL() const
{
    auto userContents = userContentsURL();
    if (!userContents)
        return std::nullopt;
    return ZEQDeckFolder::appendingPathComponent(*userContents, "Cards");
}

std::optional<std::string> ZEQDeck::defaultCardsDirectoryURL() const
{
    auto contents = contentsURL();
    if (!contents)
        return std::nullopt;
    return ZEQDeckFolder::appendingPathComponent(*contents, "Cards");
}

// The type alone picks the folder. When that folder's path is missing the result is empty, with no
// fall back to the other one.
std::optional<std::string> ZEQDeck::cardsDirectoryURL() const
{
    ZEQDeckType type = deckType();
    if (type == ZEQDeckTypeScavengerHunt || type == ZEQDeckTypeCustom)
        return userContentsCardsDirectoryURL();
    return defaultCardsDirectoryURL();
}

// The presence of the order file decides; its content is not read.
bool ZEQDeck::hasCustomWordOrder() const
{
    auto userContents = userContentsURL();
    return userContents
           && NSURL::quicklyCheckResourceIsReachableAndReturnError(
               ZEQDeckFolder::appendingPathComponent(*userContents, ZEQDeckFolder::kCustomCardsOrder), nullptr);
}

ZEQDeckState ZEQDeck::bestStableDeckState() const
{
    auto contents = contentsURL();
    // Versions count only while the contents folder is reachable, so a deck whose folder has gone
    // is unknown whatever versions it still holds.
    if (!contents || !NSURL::quicklyCheckResourceIsReachableAndReturnError(*contents, nullptr))
        return ZEQDeckStateUnknown;
    return bestStableDeckStateOfReachableContents();
}

// The caller must already know that the contents folder is reachable. Installed content is tested
// first, so a deck with both versions is playable, not obtainable.
ZEQDeckState ZEQDeck::bestStableDeckStateOfReachableContents() const
{
    if (NSString::isVersionNewerThan(contentVersion(), ZEQDeckFolder::kNoContentVersion))
        return ZEQDeckStatePlayable;
    if (NSString::isVersionNewerThan(storeContentVersion(), ZEQDeckFolder::kNoContentVersion))
        return ZEQDeckStateObtainable;
    return ZEQDeckStateUnknown;
}

bool ZEQDeck::isUpdating() const
{
    ZEQDeckState state = deckState();
    // Relies on the order of the enumerators: a state declared between these two counts as
    // updating. The state is read once, so both comparisons see the same value.
    return state >= ZEQDeckStateDownloadingContent && state <= ZEQDeckStateInstallingStoreContent;
}

bool ZEQDeck::shouldDeckAppear() const
{
    return ZEQDeckDates::shouldDeckAppear(displayAfterDate(), allowInstallationUntilDate(), allowPlayingUntilDate());
}

bool ZEQDeck::isAllowInstallationUntilDateExpired() const
{
    return hasPassed(allowInstallationUntilDate());
}

bool ZEQDeck::isAllowPlayingUntilDateExpired() const
{
    return hasPassed(allowPlayingUntilDate());
}

// False when there is no date, although daysTillDisplayAfterDateReached gives 0 for the same deck.
bool ZEQDeck::isDisplayAfterDateReached() const
{
    return hasPassed(displayAfterDate());
}

std::int64_t ZEQDeck::daysTillAllowInstallationDateExpiration() const
{
    auto date = allowInstallationUntilDate();
    // Without a date the largest value stands for no limit, so a test such as "fewer than 7 days
    // left" fails. Adding to it would overflow.
    return date ? wholeDaysFromNow(*date) : std::numeric_limits<std::int64_t>::max();
}

std::int64_t ZEQDeck::daysTillAllowPlayingDateExpiration() const
{
    auto date = allowPlayingUntilDate();
    return date ? wholeDaysFromNow(*date) : std::numeric_limits<std::int64_t>::max();
}

std::int64_t ZEQDeck::daysTillDisplayAfterDateReached() const
{
    auto date = displayAfterDate();
    // Without a date there is nothing to wait for, hence 0 and not the largest value used for the
    // two expirations.
    return date ? wholeDaysFromNow(*date) : 0;
}

// Takes a plain int, so a number outside the enumeration is accepted and named as the default
// type.
std::string ZEQDeck::stringFromDeckType(int deckType)
{
    switch (deckType) {
    case ZEQDeckTypeUnknown:
        return "ZEQDeckTypeUnknown";
    case ZEQDeckTypeCustom:
        return "ZEQDeckTypeCustom";
    case ZEQDeckTypeScavengerHunt:
        return "ZEQDeckTypeScavengerHunt";
    default:
        return "ZEQDeckTypeDefault";
    }
}

std::string ZEQDeck::stringFromDeckState(int deckState)
{
    switch (deckState) {
    case ZEQDeckStatePlayable:
        return "ZEQDeckStatePlayable";
    case ZEQDeckStateDownloadingContent:
        return "ZEQDeckStateDownloadingContent";
    case ZEQDeckStateInstallingContent:
        return "ZEQDeckStateInstallingContent";
    case ZEQDeckStateDownloadingStoreContent:
        return "ZEQDeckStateDownloadingStoreContent";
    case ZEQDeckStateInstallingStoreContent:
        return "ZEQDeckStateInstallingStoreContent";
    case ZEQDeckStateObtainable:
        return "ZEQDeckStateObtainable";
    case ZEQDeckStateError:
        return "ZEQDeckStateError";
    default:
        return "ZEQDeckStateUnknown";
    }
}

std::string ZEQDeck::description() const
{
    // The fixed text and terminator take 12 bytes and a 64-bit address in hexadecimal about 18, so
    // 64 is ample; snprintf would cut off anything longer.
    char base[64];
    std::snprintf(base, sizeof base, "<ZEQDeck: %p>", static_cast<const void*>(this));
    return std::string(base) + ": " + deckIdentifier() + " (v" + contentVersion() + ", state: " + deckStateString()
           + ", type: " + deckTypeString() + ", isOpened: " + (isDeckOpened() ? "1" : "0") + ")";
}
