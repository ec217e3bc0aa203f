/*
 * Drives deck downloads from the request to the installed cards, against a content host that can
 * also misbehave on demand. A typical test starts the manager, puts a deck on offer through the
 * catalogue, calls downloadDeck and runs the main queue until the completion handler has filled an
 * outcome. Prefixes in the address, such as __truncate or __stall-body, choose how the host fails.
 * Besides the outcome, the tests look at deck states, saved orders, temporary files and request
 * counts, since a failed download has to leave the deck on offer. The last two tests time the wait
 * for running updates.
 */
#include "ZEQContentHostTestSupport.h"

#include "NSError+ZEQAdditions.h"
#include "ZEQClock.h"
#include "ZEQHTTPClient.h"

#include <chrono>
#include <filesystem>

using namespace ZEQContentHostTest;
using ZEQManagerTest::identifiersOf;
namespace fs = std::filesystem;

namespace {

class ZEQDeckManagerDownloads : public ContentHost {
protected:
    // Offers the deck through the catalogue: listed, then its preview installed.
    std::shared_ptr<ZEQDeck> offer(const std::string& name, int cardCount = 4)
    {
        // The preview holds 2 cards and the full archive cardCount, 4 by default, so counting the
        // cards later tells which of the two is installed.
        writeDeckArchive(name + "-Preview.zip", 2);
        writeDeckArchive(name + ".zip", cardCount);
        writeCatalogueEntries({entryFor(name, "1.0")});
        // This function returns a value, and a fatal ASSERT works only in functions returning
        // void. So failures are recorded with EXPECT, and the callers assert on the returned deck.
        EXPECT_TRUE(runUpdate().success);
        auto deck = manager->deckWithIdentifier(identifierFor(name));
        EXPECT_TRUE(deck && deck->deckState() == ZEQDeckStateObtainable);
        return deck;
    }

    // Runs the main queue while moving virtual time on in small steps until the condition holds.
    static void advanceUntil(ZEQVirtualClock& clock, const std::function<bool()>& condition, double limitSeconds = 120)
    {
        // A round gives the main queue up to 0.02 seconds and then adds 0.5 seconds of virtual
        // time, so the default limit of 120 means at most 240 rounds. Small steps let work started
        // by one timer set the next before the clock moves past it.
        for (double advanced = 0; advanced < limitSeconds && !condition(); advanced += 0.5) {
            ZEQQueue::runMainUntil(condition, 0.02);
            clock.advance(0.5);
        }
        // A last wait with the clock standing still, for work that the final step has set going.
        ZEQQueue::runMainUntil(condition, 5.0);
    }
};

} // namespace

TEST_F(ZEQDeckManagerDownloads, DownloadInstallsTheContentsAndAnnouncesThemAfterTheCards)
{
    startUp();
    auto deck = offer("Animals", 4);
    ASSERT_TRUE(deck);

    std::vector<ZEQDeckState> statesSeen;
    // Overwritten at each state notice, so when the completion handler reads it, it holds the
    // answer for the last notice. Had the cards been loaded after that notice, it would still be
    // false.
    bool cardsLoadedWhenAnnounced = false;
    auto owner = std::make_shared<int>(0);
    auto token = ZEQNotificationCenter::defaultCenter().addObserverForName(
        ZEQDeckStateDidChangeNotification, deck.get(), owner, [&](const ZEQNotification&) {
            statesSeen.push_back(deck->deckState());
            cardsLoadedWhenAnnounced = deck->cardSet().has_value() && deck->cardSet()->size() == 4;
        });
    std::vector<float> progress;
    auto progressToken = ZEQNotificationCenter::defaultCenter().addObserverForName(
        ZEQDeckDownloadProgressDidChangeNotification, deck.get(), owner,
        [&](const ZEQNotification&) { progress.push_back(deck->downloadProgress()); });

    // Stays empty unless the begin handler runs. The check below then also shows that the deck is
    // already in its downloading state when that handler is called.
    std::optional<ZEQDeckState> stateAtBegin;
    DownloadOutcome outcome;
    manager->downloadDeck(
        deck, [&] { stateAtBegin = deck->deckState(); },
        [&](bool updated, std::optional<ZEQError> error) {
            EXPECT_TRUE(ZEQQueue::isMainThread());
            EXPECT_TRUE(cardsLoadedWhenAnnounced) << "the last state notice comes after the cards were loaded";
            outcome = {true, updated, error};
        });
    ZEQ_WAIT_UNTIL(outcome.done);
    EXPECT_TRUE(outcome.updated);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(stateAtBegin, ZEQDeckStateDownloadingContent);
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
    EXPECT_EQ(deck->contentVersion(), "1.0");
    // Only the first and the last state are fixed here; what comes between them is left open, as
    // is the number of progress notices.
    ASSERT_FALSE(statesSeen.empty());
    EXPECT_EQ(statesSeen.front(), ZEQDeckStateDownloadingContent);
    EXPECT_EQ(statesSeen.back(), ZEQDeckStatePlayable);
    EXPECT_FALSE(progress.empty());
    EXPECT_EQ(identifiersOf(manager->ownedDecks()), std::vector<std::string>{identifierFor("Animals")});
    EXPECT_TRUE(cardsLoad(deck, 4));
    EXPECT_EQ(manager->webManager()->runningTaskCount(), 0u);
    // Waited for, not checked once, because the temporary files may be removed only after the
    // completion handler has run.
    ZEQ_WAIT_UNTIL(fs::is_empty(ZEQAppEnvironment::shared().temporaryPath()));
}

// Every way a download can fail ends in an error the caller can tell apart, for a deck fetched on
// request and for an owned deck updated by the catalogue, and leaves both decks as they were.
TEST_F(ZEQDeckManagerDownloads, FailedDownloadsEndInAClearErrorAndKeepDecksPlayable)
{
    // Written before start-up, which loads it as an installed deck at version 1.0 with 3 cards.
    // The loop below checks those two figures after each failed update.
    ZEQManagerTest::writeInstalledDeck(decks(), identifierFor("Owned"));
    startUp();
    auto offered = offer("Offered");
    ASSERT_TRUE(offered);
    // The extra entry's path climbs three folders, so unpacking it as written would put a file
    // outside the deck. The whole archive has to be refused, even though its cards are in order.
    writeDeckArchive("Slip.zip", 3, {{"../../../escaped.txt", "outside"}});

    struct Case {
        const char* name;
        std::string path;
        std::string domain;
        std::int64_t code;
        bool stalls;
    };
    // In the first case the code is the HTTP status itself, within the URL error domain. The
    // archive case is the one failure that happens after a complete transfer, and so the one in
    // the deck error domain.
    const Case cases[] = {
        {"status 404", "brovix/decks/Missing.zip", ZEQURLErrorDomain, 404, false},
        {"body cut short", "__truncate/brovix/decks/Offered.zip", ZEQURLErrorDomain, ZEQURLErrorNetworkConnectionLost, false},
        {"archive leaving its folder", "brovix/decks/Slip.zip", kZEQDeckErrorDomain, ZEQDeckErrorCodeUnarchiveFailure, false},
        {"server that stalls", "__stall/brovix/decks/Offered.zip", ZEQURLErrorDomain, ZEQURLErrorTimedOut, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the stalling case gets virtual time, so that its time-out need not be sat through.
        // Being local to the loop body, the clock is also removed when an ASSERT leaves the test.
        std::optional<ZEQScopedVirtualClock> clock;
        if (c.stalls)
            clock.emplace();
        // Start-up and earlier cases have left entries behind; the count of zero deletions below
        // is meant for this case alone.
        recorder->clear();

        offered->setDownloadContentsURL(server().url(c.path));
        DownloadOutcome outcome;
        manager->downloadDeck(offered, [&](bool updated, std::optional<ZEQError> error) { outcome = {true, updated, error}; });
        // Nothing arrives from a stalled host, so the request ends only when time moves on. The
        // plain wait after this serves the other cases.
        if (clock)
            advanceUntil(clock->clock(), [&] { return outcome.done; });
        ZEQ_WAIT_UNTIL(outcome.done);
        EXPECT_FALSE(outcome.updated);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, c.domain) << outcome.error->description();
        EXPECT_EQ(outcome.error->code, c.code) << outcome.error->description();
        EXPECT_EQ(offered->deckState(), ZEQDeckStateObtainable);
        EXPECT_EQ(identifiersOf(manager->obtainableDecks()), std::vector<std::string>{identifierFor("Offered")});

        // Version 2.0 against the installed 1.0 makes the update fetch the contents from the
        // failing address. As the deck stays at 1.0 after a failure, the next case finds the same
        // difference and tries again.
        writeCatalogueEntries({entryFor("Owned", "2.0", {{"DownloadContentsURL", server().url(c.path)}})});
        UpdateOutcome update;
        manager->updateDownloadableResourcesWithCompletionHandler([&](bool success, std::optional<ZEQError> error) {
            update = {true, success, error};
        });
        if (clock)
            advanceUntil(clock->clock(), [&] { return update.done; });
        ZEQ_WAIT_UNTIL(update.done);
        EXPECT_TRUE(update.success) << "a failed deck does not fail the update";
        auto owned = manager->deckWithIdentifier(identifierFor("Owned"));
        ASSERT_TRUE(owned);
        EXPECT_EQ(owned->deckState(), ZEQDeckStatePlayable);
        EXPECT_EQ(owned->contentVersion(), "1.0");
        EXPECT_TRUE(cardsLoad(owned, 3));
        // An owned deck whose update fails keeps its old contents, so it must not be treated like
        // a deck that cannot be loaded.
        EXPECT_EQ(recorder->count(ZEQDeckManagerWillDeleteDeckAfterErrorNotification), 0u);
        clock.reset();
    }
    // Where three steps up lead depends on the folder the archive is unpacked in, so the decks
    // folder and the two folders above it are searched.
    const fs::path support = fs::path(decks()).parent_path();
    EXPECT_FALSE(fs::exists(support / "escaped.txt"));
    EXPECT_FALSE(fs::exists(support.parent_path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(fs::path(decks()) / "escaped.txt"));
}

// A host that sends the headers and the first 1,000 bytes of the archive and then nothing, keeping
// the connection open. The download ends at the idle limit: the caller hears of the time-out once,
// the failure is logged, the deck is offered again, and the owned order that listed it while it
// downloaded lets it go, also across a restart.
TEST_F(ZEQDeckManagerDownloads, StalledDownloadEndsAtTheIdleLimitAndTheDeckIsOfferedAgain)
{
    startUp();
    auto deck = offer("Animals", 4);
    ASSERT_TRUE(deck);
    // The bytes need not form an archive, because the transfer stops halfway and nothing is
    // unpacked.
    ZEQTest::writeBytes(hostFolder() + "/brovix/decks/Stalled.zip", std::string(2000, 'z')); // half of it is sent
    deck->setDownloadContentsURL(server().url("__stall-body/brovix/decks/Stalled.zip"));
    // A short limit in real time takes the place of a virtual clock here. The wait below allows 30
    // seconds, so a slow machine does not fail the test.
    manager->webManager()->setIdleTimeoutSeconds(0.5);
    ZEQTest::LogCapture log;

    int completions = 0;
    DownloadOutcome outcome;
    manager->downloadDeck(
        deck,
        [&] {
            // As the shelf does when the deck joins the owned decks.
            EXPECT_EQ(identifiersOf(manager->ownedDecks()), std::vector<std::string>{identifierFor("Animals")});
            // Saves an order that names the deck while it is still downloading. This is the entry
            // the failure has to take out again, from the sort keys as well as from the order
            // file.
            manager->updateOwnedDecksOrder({identifierFor("Animals")});
        },
        [&](bool updated, std::optional<ZEQError> error) {
            ++completions;
            outcome = {true, updated, error};
        });
    ZEQ_WAIT_UNTIL_TIMEOUT(outcome.done, 30.0);
    EXPECT_FALSE(outcome.updated);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, ZEQURLErrorDomain);
    EXPECT_EQ(outcome.error->code, ZEQURLErrorTimedOut);
    EXPECT_TRUE(log.contains("ZEQDeckManager::downloadDeck:")) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(log.contains(" - Error downloading deck content: ")) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(deck->deckState(), ZEQDeckStateObtainable);
    EXPECT_EQ(deck->storeContentVersion(), "1.0");
    EXPECT_TRUE(manager->ownedDecks().empty());
    EXPECT_EQ(identifiersOf(manager->obtainableDecks()), std::vector<std::string>{identifierFor("Animals")});
    EXPECT_EQ(manager->ownedSortKeys(), ZEQDeckOrder{});
    // The file may be written later than the keys in memory change, so the test waits for it to
    // become empty. The restart below reads what was saved.
    ZEQ_WAIT_UNTIL(ZEQManagerTest::readText(manager->ownedDeckOrderURL()).empty());
    // Gives a second call of the completion handler 0.3 seconds to turn up before the count is
    // checked.
    ZEQQueue::runMainUntil([] { return false; }, 0.3);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(manager->webManager()->runningTaskCount(), 0u);
    EXPECT_TRUE(fs::is_empty(ZEQAppEnvironment::shared().temporaryPath()));

    // The next start offers the deck with its preview, as before the download.
    deck.reset();
    // The deck, the recorder and the manager are let go before a new manager is made on the same
    // container, so what it offers comes from the saved files and not from objects still in
    // memory.
    recorder.reset();
    manager.reset();
    manager = ZEQDeckManager::init();
    recorder = std::make_unique<ZEQManagerTest::NotificationRecorder>(manager);
    startUp();
    auto again = manager->deckWithIdentifier(identifierFor("Animals"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->deckState(), ZEQDeckStateObtainable);
    EXPECT_EQ(again->storeContentVersion(), "1.0");
    EXPECT_TRUE(manager->ownedDecks().empty());
}

TEST_F(ZEQDeckManagerDownloads, DownloadCutOffByTheServerInstallsWhenTriedAgain)
{
    startUp();
    auto deck = offer("Animals", 4);
    ASSERT_TRUE(deck);
    // With this prefix the host breaks off the first transfer and serves the second in full.
    deck->setDownloadContentsURL(server().url("__cut-once/brovix/decks/Animals.zip"));

    auto first = runDownload(deck);
    ASSERT_TRUE(first.error) << "requests: " << ::testing::PrintToString(server().requestedPaths());
    EXPECT_EQ(first.error->code, ZEQURLErrorNetworkConnectionLost) << first.error->description();
    EXPECT_EQ(deck->deckState(), ZEQDeckStateObtainable);

    auto second = runDownload(deck);
    EXPECT_TRUE(second.updated);
    // The text after << is evaluated only when the check fails, so the empty error is not
    // dereferenced when the download succeeds.
    EXPECT_FALSE(second.error) << second.error->description();
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
    EXPECT_TRUE(cardsLoad(deck, 4));
    // One request for each of the two calls: the client did not quietly repeat the broken transfer
    // by itself.
    EXPECT_EQ(server().requestCount("/__cut-once/brovix/decks/Animals.zip"), 2)
        << "requests: " << ::testing::PrintToString(server().requestedPaths());
}

// Contents from a local file install from any caller's thread, the main one included: the client
// hands a local file over on the main queue, which the installation needs, so nothing may wait
// there for it.
TEST_F(ZEQDeckManagerDownloads, LocalContentsInstallFromTheMainThreadAndFromOthers)
{
    startUp();
    const std::string contents = ZEQTest::makeTemporaryFolder("contents");
    ZEQManagerTest::writeContents(contents, ZEQDeckTypeDefault, 3);
    const std::string archive = resourcesFolder() + "/Archives/Local.zip";
    makeZip(archive, contents);

    struct Case {
        const char* name;
        std::string address;
        bool fromMainThread;
    };
    const Case cases[] = {
        {"file-address-from-the-main-thread", "file://" + archive, true},
        {"path-from-the-main-thread", archive, true},
        {"file-address-from-a-worker", "file://" + archive, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The address difference is the case's index in the table, which works because c is a
        // reference into the array. The decks become Local0, Local1 and Local2, so no case meets a
        // deck that an earlier one has installed.
        auto deck = ZEQManagerTest::makeDeck(manager, identifierFor("Local" + std::to_string(&c - cases)));
        manager->addDeck(deck, false);
        // These decks are in no catalogue, so the address and the version on offer are set by
        // hand.
        deck->setDownloadContentsURL(c.address);
        deck->setRemoteContentVersion("1.0");
        DownloadOutcome outcome;
        // Captures the deck and the outcome by reference, also when it runs on a worker. The loop
        // therefore may not move on before the wait below has ended.
        auto download = [&] {
            manager->downloadDeck(deck, [&](bool updated, std::optional<ZEQError> error) {
                EXPECT_TRUE(ZEQQueue::isMainThread());
                outcome = {true, updated, std::move(error)};
            });
        };
        if (c.fromMainThread)
            download();
        else
            ZEQQueue::global().async(download);
        ZEQ_WAIT_UNTIL_TIMEOUT(outcome.done, 60.0);
        EXPECT_TRUE(outcome.updated);
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
        EXPECT_TRUE(cardsLoad(deck, 3));
        EXPECT_TRUE(fs::exists(archive)) << "a local file is only read";
    }
}

TEST_F(ZEQDeckManagerDownloads, DeckWithoutDownloadAddressIsRefused)
{
    // The saved state names a store version but no address, and the catalogue adds none, so the
    // deck is on offer with nowhere to fetch it from.
    ZEQManagerTest::writeInstalledDeck(decks(), identifierFor("Local"), {{"StoreContentVersion", "1.0"}});
    startUp();
    auto deck = manager->deckWithIdentifier(identifierFor("Local"));
    ASSERT_TRUE(deck);
    ASSERT_FALSE(deck->downloadContentsURL());

    bool began = false;
    DownloadOutcome outcome;
    manager->downloadDeck(
        deck, [&] { began = true; },
        [&](bool updated, std::optional<ZEQError> error) {
            EXPECT_TRUE(ZEQQueue::isMainThread());
            outcome = {true, updated, error};
        });
    ZEQ_WAIT_UNTIL(outcome.done);
    EXPECT_FALSE(outcome.updated);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, kZEQDeckErrorDomain);
    // 40969 is 0xA009. With the number written out, a change of the code's value fails here. The
    // identifier in the error's user info tells the caller which deck was refused.
    EXPECT_EQ(outcome.error->code, 40969);
    EXPECT_EQ(outcome.error->userInfoString(kZEQDeckIdentifierErrorKey), identifierFor("Local"));
    EXPECT_FALSE(began);
    EXPECT_EQ(deck->deckState(), ZEQDeckStateObtainable);
}

// The empty custom deck on offer is taken over without the network, and the next one is offered.
TEST_F(ZEQDeckManagerDownloads, OfferedCustomDeckIsTakenOverWithoutADownload)
{
    // The templates have to be in the resources before start-up, which puts the empty custom deck
    // on offer.
    fs::copy(ZEQTest::resourcesPath() + "/DeckTemplates", resourcesFolder() + "/DeckTemplates", fs::copy_options::recursive);
    startUp();
    auto offeredCustom = manager->obtainableDecks();
    ASSERT_EQ(offeredCustom.size(), 1u);
    auto deck = offeredCustom.front();
    ASSERT_TRUE(deck->isCustomDeck());
    // Start-up may already have asked the host for something, so the total is compared with this
    // figure and not with zero.
    const int requestsBefore = server().totalRequestCount();

    bool began = false;
    DownloadOutcome outcome;
    manager->downloadDeck(
        deck, [&] { began = true; },
        [&](bool updated, std::optional<ZEQError> error) {
            outcome = {true, updated, error};
        });
    ZEQ_WAIT_UNTIL(outcome.done);
    EXPECT_TRUE(outcome.updated);
    EXPECT_FALSE(outcome.error);
    // The begin handler runs here too, although nothing is fetched; callers can rely on it for a
    // custom deck as for a downloaded one.
    EXPECT_TRUE(began);
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
    EXPECT_EQ(deck->contentVersion(), "1.0");
    EXPECT_EQ(identifiersOf(manager->ownedDecks()), std::vector<std::string>{deck->deckIdentifier()});
    // Taking the deck over leaves no gap on the shelf: there is again exactly one custom deck on
    // offer, under a different identifier.
    auto next = manager->obtainableDecks();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_TRUE(next.front()->isCustomDeck());
    EXPECT_NE(next.front()->deckIdentifier(), deck->deckIdentifier());
    EXPECT_EQ(server().totalRequestCount(), requestsBefore);
}

TEST_F(ZEQDeckManagerDownloads, WaitingForUpdatesEndsWhenNoneRuns)
{
    startUp();
    const auto started = std::chrono::steady_clock::now();
    std::optional<bool> finished;
    // A wait that ran to its time-out would take four times the bound below.
    manager->waitForUpdatesWithTimeout(60, [&](bool result) {
        EXPECT_TRUE(ZEQQueue::isMainThread());
        finished = result;
    });
    ZEQ_WAIT_UNTIL(finished.has_value());
    EXPECT_TRUE(*finished);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Even with nothing running the answer is not immediate: at least 0.2 seconds go by before the
    // wait reports that it is over.
    EXPECT_GE(seconds, 0.2);
    EXPECT_LT(seconds, 15.0) << "it ends when nothing runs, long before the time-out";
}

namespace {

// A content host whose catalogue never answers: the update at the end of start-up keeps running.
class ZEQDeckManagerStalledHost : public ZEQDeckManagerDownloads {
protected:
    // Replaces the inherited set-up and does not call it, so the host is set up once, with the
    // stalling prefix.
    void SetUp() override { setUpWithVersion("1.0", "__stall/"); }
};

} // namespace

TEST_F(ZEQDeckManagerStalledHost, WaitingForUpdatesGivesUpAfterTheTimeOut)
{
    ZEQManagerTest::runStartUp(manager);
    // The update must be under way before the wait begins. With nothing running the wait would end
    // early and report true, as in the test above.
    ZEQ_WAIT_UNTIL(manager->isUpdating());
    const auto started = std::chrono::steady_clock::now();
    std::optional<bool> finished;
    manager->waitForUpdatesWithTimeout(1.0, [&](bool result) { finished = result; });
    ZEQ_WAIT_UNTIL(finished.has_value());
    EXPECT_FALSE(*finished);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The lower bound sits a little under the 1.0 second asked for, to leave room for timer
    // precision; the upper one allows for a slow machine.
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 10.0) << "it gives up at its time-out, not when the stalled catalogue request does";
}
