// The catalogue update: the registry brought in line with the content host's catalogue. New
// entries become listed decks, expired ones are removed, previews of offered decks and newer
// contents of owned decks are fetched, and the next update is timed for the moment a deck that
// is not shown yet becomes visible.
//
// The gates, the start, the catalogue's completion and the end run on the main queue; the two
// passes run on the global queue. The downloads end on the client's delegate queue, each waiting
// there for its installation; nothing waits for them on the main queue or on the pass's thread:
// the last download to end carries the update on.

#include "ZEQDeckManager.h"

#include "ZEQDeckLibraryCalls.h"

#include "NSDate+ZEQAdditions.h"
#include "NSString+ZEQAdditions.h"
#include "ZEQAppEnvironment.h"
#include "ZEQHTTPClient.h"
#include "ZEQLog.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <future>
#include <set>

namespace {

// The timer fires this long after a display date, so that by then the date counts as passed and
// the entry is listed instead of being put off again.
constexpr double kNextUpdateDelayAfterDisplayDateSeconds = 10;

// A date as the log lines show it: "2016-03-01 18:00:10 +0000".
std::string logDescription(ZEQDate date)
{
    // Rounded down, not towards zero, so that a moment before 1970 falls in the second it belongs
    // to: -0.5 becomes -1, while the cast alone would give 0.
    const double seconds = std::floor(date.secondsSince1970);
    // Written as a negated comparison so that NaN takes this way out too. Converting NaN or a
    // number too large for time_t to an integer is undefined, so such dates are logged as plain
    // numbers.
    if (!(std::fabs(seconds) < 1e15))
        return std::to_string(date.secondsSince1970);
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (!gmtime_r(&time, &utc))
        return std::to_string(date.secondsSince1970);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

// An absent date counts as not passed, so a catalogue entry without a limit does not expire.
bool hasDatePassed(const std::optional<ZEQDate>& date)
{
    return date && NSDate::hasDatePassed(*date);
}

} // namespace

// One update's shared state, from the catalogue's arrival to its end.
struct ZEQDeckManager::CatalogueUpdate {
    ZEQDeckWebInfoArray entries;
    // The decks on offer before this update changes anything, without the custom ones. The first
    // pass subtracts them to find what is new.
    std::vector<std::string> previouslyOfferedIdentifiers;
    // Read once at the start, so that both passes measure the entries' minimal versions against
    // the same value.
    std::string applicationVersion;
    // May be empty. It is called asynchronously on the main queue, with true at the end of the
    // update or with false and the error when the catalogue did not arrive.
    ZEQUpdateCompletion completion;

    // The first pass's findings (the pass's thread only).
    std::optional<ZEQDate> earliestDisplayDate;
    // Grows with each deck the first pass creates, so that a later call of
    // setNewlyAddedDeckIdentifiers still contains the decks created earlier in the same pass.
    std::vector<std::string> newlyListedIdentifiers;

    // The downloads of the second pass that have not ended, plus one for the pass itself.
    std::atomic<int> outstanding{1};
};

void ZEQDeckManager::updateDownloadableResources()
{
    updateDownloadableResourcesWithCompletionHandler(nullptr);
}

// Passes a row of gates, takes the updating flag and asks for the catalogue. A refused call posts
// no notification and answers its completion with false and no error; a call that gets through
// holds the flag until the catalogue fails to arrive or finishCatalogueUpdate runs.
void ZEQDeckManager::updateDownloadableResourcesWithCompletionHandler(ZEQUpdateCompletion completion)
{
    const std::string function = ZEQ_FUNCTION_NAME;
    // Moves the completion out of the parameter, so it may run once per call and the method has to
    // return right after it. The answer is queued, so the caller does not get it before this
    // method has returned.
    auto refuse = [&completion] {
        if (completion)
            ZEQQueue::main().async([completion = std::move(completion)] { completion(false, std::nullopt); });
    };
    // The first two gates note the refusal instead of returning, so that the log shows all the
    // reasons that apply. The completion is still answered once, further down.
    bool refused = false;
    if (!didFinishAllInitialDeckUpdates()) {
        ZEQLog(lineTag(function, __LINE__) + " - skipping. initial deck updates still in progress.");
        refused = true;
    }
    if (!didFinishLoadingDecks()) {
        ZEQLog(lineTag(function, __LINE__) + " - skipping. still loading decks");
        refused = true;
    }
    if (isUpdatingDownloadableResources()) {
        ZEQLog(lineTag(function, __LINE__) + " - already updating downloadable resources");
        if (isUpdatingOnAirResources())
            ZEQLog(lineTag(function, __LINE__) + " - skipping. on air deck update in progress");
        refuse();
        return;
    }
    if (isUpdatingOnAirResources()) {
        ZEQLog(lineTag(function, __LINE__) + " - skipping. on air deck update in progress");
        refuse();
        return;
    }
    auto client = webManager();
    if (refused || !client) {
        refuse();
        return;
    }
    bool expected = false;
    // The checks above and this step are separate, so two calls could both get past the checks.
    // The exchange lets one of them turn the flag from false to true; the other is refused.
    if (!m_updatingDownloadableResources.compare_exchange_strong(expected, true)) {
        refuse();
        return;
    }
    postWillUpdateDownloadableResourcesNotification();

    auto update = std::make_shared<CatalogueUpdate>();
    // Moved here only after the last gate, because refuse() needs the completion until then.
    update->completion = std::move(completion);
    update->applicationVersion = ZEQAppEnvironment::shared().shortVersionString();
    // Taken before the catalogue is requested, since the first pass adds decks and the comparison
    // needs the state before that.
    for (const auto& deck : obtainableDecks()) {
        if (!deck->deckIdentifier().starts_with(ZEQDeck::customDeckIdentifierPrefix()))
            update->previouslyOfferedIdentifiers.push_back(deck->deckIdentifier());
    }
    m_didAddNewDecksInLastUpdate.store(false);

    auto manager = shared_from_this();
    client->loadDecksPlistWithCompletionHandler([manager, update, function](std::shared_ptr<ZEQWebGlobalSettingsInfo> settings,
                                                                            std::optional<ZEQDeckWebInfoArray> entries,
                                                                            std::optional<ZEQError> error) {
        // An answer with neither entries nor an error is also a failure, and is reported as a bad
        // server response.
        if (error || !entries) {
            ZEQError failure = error.value_or(ZEQURLError(ZEQURLErrorBadServerResponse, {}));
            ZEQLog(function + " No deck identifiers - Error: " + failure.description());
            // Cleared before the notification and the completion, so that an update started in
            // response to either is not refused because of this one.
            manager->m_updatingDownloadableResources.store(false);
            manager->post(ZEQDeckManagerDidUpdateDownloadableResourcesNotification, {{ZEQDeckManagerErrorKey, failure}});
            if (update->completion)
                ZEQQueue::main().async([completion = update->completion, failure] { completion(false, failure); });
            return;
        }
        manager->updateNewDecksButtonArtworkWithSettingsInfo(settings);
        update->entries = std::move(*entries);
        // The passes go through the whole catalogue, so they leave the queue this completion runs
        // on.
        ZEQQueue::global().async([manager, update] { manager->applyCatalogue(update); });
    });
}

void ZEQDeckManager::applyCatalogue(const std::shared_ptr<CatalogueUpdate>& update)
{
    // Holds the identifiers in the catalogue's order, including entries that are not shown yet or
    // have expired. The order is set and saved before the first pass adds any deck.
    ZEQDeckOrder order;
    for (const auto& entry : update->entries)
        order.push_back(entry->deckIdentifier());
    setObtainableSortKeys(order);
    saveObtainableDeckOrder(order, nullptr);

    listCatalogueEntries(update);

    auto manager = shared_from_this();
    // Copied on the pass's thread, so that the block on the main queue does not read a field that
    // belongs to the pass.
    const std::optional<ZEQDate> displayDate = update->earliestDisplayDate;
    // Announced between the passes: newly listed decks can appear without waiting for their
    // previews to download. Without a future display date, a timer set by an earlier update stays
    // as it is.
    ZEQQueue::main().async([manager, displayDate] {
        manager->post(ZEQDeckManagerDecksDidChangeNotification);
        if (displayDate)
            manager->scheduleNextUpdate(*displayDate);
    });

    fetchCatalogueContents(update);
}

// The first pass: entries become listed decks, and decks whose entries have expired go.
void ZEQDeckManager::listCatalogueEntries(const std::shared_ptr<CatalogueUpdate>& update)
{
    const std::string function = ZEQ_FUNCTION_NAME;
    const std::set<std::string> previouslyOffered(update->previouslyOfferedIdentifiers.begin(), update->previouslyOfferedIdentifiers.end());
    for (const auto& entry : update->entries) {
        const std::string identifier = entry->deckIdentifier();
        auto deck = deckWithIdentifier(identifier);
        const bool installingOver = hasDatePassed(entry->allowInstallationUntilDate());
        const bool playingOver = hasDatePassed(entry->allowPlayingUntilDate());

        // Tested before the expiry and version checks, so an entry with a future display date
        // changes nothing in this pass, even when its deck already exists.
        if (entry->displayAfterDate() && !NSDate::hasDatePassed(*entry->displayAfterDate())) {
            ZEQLog(lineTag(function, __LINE__) + " - don't show deck with ID " + identifier + " yet");
            // Keeps the earliest date: entries due at 18:00 and at 12:00 leave 12:00. The update
            // run at that time finds the next one.
            if (!update->earliestDisplayDate || *entry->displayAfterDate() < *update->earliestDisplayDate)
                update->earliestDisplayDate = entry->displayAfterDate();
            continue;
        }

        if (!installingOver && !playingOver) {
            if (entry->minimalAppVersion() && NSString::compareDeckVersion(update->applicationVersion, *entry->minimalAppVersion()) < 0) {
                if (!deck)
                    ZEQLog(lineTag(function, __LINE__) + " - Unable to add deck '" + identifier + "'. App version error "
                           + update->applicationVersion + " < " + *entry->minimalAppVersion());
                continue;
            }
            // Remembered here because deck is no longer null after it has been made, and the steps
            // below still have to tell a new deck from a known one.
            const bool created = !deck;
            if (created) {
                deck = makeDeckWithIdentifier(identifier);
                if (!deck)
                    continue;
                deck->setDeckState(ZEQDeckStateListed);
            }
            // A deck made just above has not been added to the manager at this point, so without a
            // download address it is dropped again. A known deck goes back to its best stable
            // state.
            if (!entry->downloadContentsURL()) {
                ZEQLog(lineTag(function, __LINE__) + " - Unable to install deck '" + identifier + "': no direct download");
                deck->setDeckState(deck->bestStableDeckState());
                continue;
            }
            // Set for known decks as well, so they follow the catalogue's current address and
            // version. A new deck has both before addDeck makes it known; the second pass skips
            // decks without this address.
            deck->setDownloadContentsURL(entry->downloadContentsURL());
            deck->setRemoteContentVersion(entry->contentVersion());
            if (created) {
                addDeck(deck, false);
                m_didAddNewDecksInLastUpdate.store(true);
                // Every deck this update lists counts as new, not only the last one: the decks
                // listed before it are not offered yet and would otherwise drop out.
                update->newlyListedIdentifiers.push_back(identifier);
                ZEQDeckOrder newlyAdded;
                for (const auto& offered : obtainableDecks()) {
                    if (!offered->deckIdentifier().starts_with(ZEQDeck::customDeckIdentifierPrefix()))
                        newlyAdded.push_back(offered->deckIdentifier());
                }
                for (const auto& listed : update->newlyListedIdentifiers) {
                    if (std::find(newlyAdded.begin(), newlyAdded.end(), listed) == newlyAdded.end())
                        newlyAdded.push_back(listed);
                }
                // With A and B offered before and C created now, the list A, B, C shrinks to C;
                // when D follows, it becomes C, D. If nothing was offered before, the whole list
                // counts as new.
                if (!previouslyOffered.empty()) {
                    std::erase_if(newlyAdded, [&](const std::string& offered) { return previouslyOffered.count(offered) > 0; });
                    if (!newlyAdded.empty())
                        setNewlyAddedDeckIdentifiers(newlyAdded);
                } else {
                    setNewlyAddedDeckIdentifiers(newlyAdded);
                }
            }
            continue;
        }

        // The end of playing removes a deck in any state. The end of installing removes it only
        // while it is merely obtainable, so a deck that is already playable stays until its
        // playing date passes.
        if (deck && (playingOver || (deck->deckState() == ZEQDeckStateObtainable && installingOver)))
            removeExpiredDeck(deck, false, function + " - Will remove deck '" + identifier + "' cause it has expired.");
    }
}

void ZEQDeckManager::scheduleNextUpdate(ZEQDate displayDate)
{
    // Cancels the timer of an earlier update, so that one scheduled update is pending and not
    // several.
    if (auto previous = nextUpdateDownloadableResourcesTimer())
        previous->invalidate();
    const ZEQDate fireDate = displayDate.addingSeconds(kNextUpdateDelayAfterDisplayDateSeconds);
    // However far ahead the date lies, the timer is set for it: the clock waits long delays in parts.
    const double delay = std::max(fireDate.secondsSince1970 - ZEQDate::now().secondsSince1970, 0.0);
    // Held weakly, so that a timer waiting for a distant date does not keep the manager alive.
    std::weak_ptr<ZEQDeckManager> weakManager = weak_from_this();
    auto timer = ZEQTimer::scheduled(delay, false, ZEQQueue::main(), [weakManager] {
        if (auto manager = weakManager.lock())
            manager->updateDownloadableResources();
    });
    m_nextUpdateDownloadableResourcesTimer.set(timer);
    ZEQLog(ZEQ_FUNCTION_NAME + " - scheduling update of downloadable decks in " + std::to_string(static_cast<long>(delay)) + " secs at "
           + logDescription(fireDate));
}

// The second pass: previews of listed and offered decks and newer contents of owned decks.
void ZEQDeckManager::fetchCatalogueContents(const std::shared_ptr<CatalogueUpdate>& update)
{
    const std::string function = ZEQ_FUNCTION_NAME;
    for (const auto& entry : update->entries) {
        const std::string identifier = entry->deckIdentifier();
        // Looked up again, because the first pass may have created or removed the deck. Entries it
        // skipped without creating a deck end here.
        auto deck = deckWithIdentifier(identifier);
        if (!deck || hasScheduledModificationForDeckIdentifier(identifier))
            continue;
        if (entry->minimalAppVersion() && NSString::compareDeckVersion(update->applicationVersion, *entry->minimalAppVersion()) < 0) {
            ZEQLog(lineTag(function, __LINE__) + " - Unable to update '" + identifier + "'. App version error " + update->applicationVersion
                   + " < " + *entry->minimalAppVersion());
            deck->setDeckState(deck->bestStableDeckState());
            continue;
        }
        if (!deck->downloadContentsURL()) {
            ZEQLog(lineTag(function, __LINE__) + " - Unable to install deck '" + identifier + "': no direct download");
            continue;
        }
        const bool previewNewer = NSString::isVersionNewerThan(entry->contentVersion(), deck->storeContentVersion());
        const bool contentsNewer = NSString::isVersionNewerThan(entry->contentVersion(), deck->contentVersion());
        const ZEQDeckState state = deck->deckState();
        std::optional<ZEQDeckContentType> fetch;
        // A listed deck has its preview fetched whatever its version, an obtainable one only for a
        // newer version, and a playable one gets full contents instead. Other states fetch
        // nothing, so a deck already downloading is not started twice.
        if (state == ZEQDeckStateListed || (state == ZEQDeckStateObtainable && previewNewer))
            fetch = ZEQDeckContentTypeStoreContent;
        else if (state == ZEQDeckStatePlayable && contentsNewer)
            fetch = ZEQDeckContentTypeContent;
        if (!fetch)
            continue;
        const bool preview = *fetch == ZEQDeckContentTypeStoreContent;
        const auto& url = preview ? entry->storeContentsURL() : entry->downloadContentsURL();
        if (!url) {
            ZEQLog("Unable to update '" + identifier + "' no download contents");
            deck->setDeckState(deck->bestStableDeckState());
            continue;
        }
        // Set before the download starts, so that a quick failure, which resets the state, is not
        // overwritten by this line afterwards.
        deck->setDeckState(preview ? ZEQDeckStateDownloadingStoreContent : ZEQDeckStateDownloadingContent);
        downloadCatalogueContents(update, deck, *url, entry->contentVersion(), *fetch);
    }
    // Gives back the pass's own count. Without it, a first download ending before the second began
    // would finish the update early. With two downloads the count may run 1, 2, 1, 2, then 1 here
    // and 0 at the last end. fetch_sub returns the value before the subtraction, so 1 means
    // nothing is left.
    if (update->outstanding.fetch_sub(1) == 1)
        finishCatalogueUpdate(update);
}

void ZEQDeckManager::downloadCatalogueContents(const std::shared_ptr<CatalogueUpdate>& update, const std::shared_ptr<ZEQDeck>& deck,
                                               const std::string& url, const std::string& version, ZEQDeckContentType contentType)
{
    auto client = webManager();
    // Returns before the download is counted, so there is no matching end to report.
    if (!client) {
        deck->setDeckState(deck->bestStableDeckState());
        return;
    }
    // Counted before the request is made, so that its end cannot be subtracted first.
    update->outstanding.fetch_add(1);
    auto manager = shared_from_this();
    const std::string function = ZEQ_FUNCTION_NAME;
    // Has to run exactly once per counted download: a missed call would leave the update running
    // for good, and a second one would finish it too soon.
    auto ended = [manager, update] {
        if (update->outstanding.fetch_sub(1) == 1)
            manager->finishCatalogueUpdate(update);
    };
    client->loadResourceWithURL(
        url, [deck](float fraction) { deck->setDownloadProgress(fraction); },
        [manager, deck, version, contentType, function, ended](std::optional<std::string> location, std::optional<ZEQError> error) {
            // A failed download costs this deck its update but does not fail the whole one; the
            // deck just leaves its downloading state.
            if (!location) {
                deck->setDeckState(deck->bestStableDeckState());
                const char* what = contentType == ZEQDeckContentTypeStoreContent ? "deck store contents" : "deck contents";
                ZEQLog(function + " Failed to download " + what
                       + " - Error: " + error.value_or(ZEQURLError(ZEQURLErrorCancelled, {})).description());
                ended();
                return;
            }
            // The download has ended once the installation has answered.
            auto installed = std::make_shared<std::promise<void>>();
            deck->updateContentWithURL(location, version, contentType, false, ZEQDeckContentSourceDownloadedArchive,
                                       [manager, deck, function, installed, ended](bool, std::optional<ZEQError> installError) {
                                           if (installError) {
                                               ZEQLog(function + " - Error updating content for deck " + deck->deckIdentifier()
                                                      + " after decks update: " + installError->description());
                                               // Only a deck left in the error state may be deleted
                                               // by the settling. After other installation errors
                                               // it returns to its best stable state.
                                               if (deck->deckState() == ZEQDeckStateError)
                                                   manager->settleDeckAfterInstallationError(deck, *installError);
                                               else
                                                   deck->setDeckState(deck->bestStableDeckState());
                                           }
                                           // The count is given back before the waiting thread is
                                           // released, and both happen on success and on error
                                           // alike, so neither the update nor that thread is left
                                           // hanging.
                                           ended();
                                           installed->set_value();
                                       });
            manager->waitForInstallationOfDownloadedFile(*installed);
        });
}

void ZEQDeckManager::finishCatalogueUpdate(const std::shared_ptr<CatalogueUpdate>& update)
{
    // Whichever thread brings the count to zero arrives here, so the end is moved to the main
    // queue.
    auto manager = shared_from_this();
    ZEQQueue::main().async([manager, update] {
        // Success means the catalogue arrived and was worked through; single downloads or
        // installations may still have failed.
        manager->m_didupdateDownloadableResourcesSuccessfully.store(true);
        // Cleared before the notifications, so that observers already find the update ended and
        // can start another.
        manager->m_updatingDownloadableResources.store(false);
        manager->post(ZEQDeckManagerDidUpdateDownloadableResourcesNotification);
        manager->post(ZEQDeckManagerDecksDidChangeNotification);
        if (update->completion)
            ZEQQueue::main().async([completion = update->completion] { completion(true, std::nullopt); });
    });
}

void ZEQDeckManager::settleDeckAfterInstallationError(const std::shared_ptr<ZEQDeck>& deck, const ZEQError& error)
{
    // A failed installation keeps the contents the deck had: a deck that can still be played or
    // offered is not thrown away because one update of it failed.
    const ZEQDeckState best = deck->bestStableDeckState();
    if (best == ZEQDeckStatePlayable || best == ZEQDeckStateObtainable) {
        deck->setDeckState(best);
        return;
    }
    // Announced before the deletion, while the deck is still there for observers to look at.
    postWillDeleteDeckAfterErrorNotificationForDeck(deck, error);
    deleteDeck(deck, true);
}
