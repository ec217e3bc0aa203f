/*
 * Runs the deck manager's catalogue update against a test content host and checks what it leaves
 * behind: the registry, deck states, saved order, notifications, log and the timer for the next
 * update. Tests put installed decks on disk, call startUp(), write a catalogue and then run the
 * update, mostly through runUpdate(), which returns the completion handler's answer. The sequence
 * matters: an update before start-up is refused, and decks meant to count as installed have to be
 * in the decks folder when start-up reads it. The recorder gathers notifications over a whole
 * test, so it is cleared before the part under examination.
 */
#include "ZEQContentHostTestSupport.h"

#include "ZEQClock.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>

using namespace ZEQContentHostTest;
using ZEQManagerTest::identifiersOf;
using ZEQManagerTest::readText;
namespace fs = std::filesystem;

namespace {

// A moment as a catalogue's "DisplayAfterDate" names it.
std::string displayDateString(ZEQDate date)
{
    // The text has no room for fractions, so they are dropped downwards: 12.9 becomes 12, and a
    // moment before 1970 such as -0.5 becomes -1 rather than 0.
    std::time_t time = static_cast<std::time_t>(std::floor(date.secondsSince1970));
    std::tm utc{};
    // The text ends in a literal Z, so the fields have to be in UTC; local time would shift the
    // moment by the zone's offset.
    gmtime_r(&time, &utc);
    // A four-digit year gives 20 characters, as in 2001-01-01T00:00:00Z, plus the terminator.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Builds the text expected in a saved order file: line feeds stand between the entries and none
// follows the last, so A and B give "A\nB" and an empty list gives "".
std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

// Lets the tests name decks by their short names. The lookup gives null for a deck that is not in
// the registry, which the tests use to tell a dropped entry from a kept one.
class ZEQDeckManagerCatalogue : public ContentHost {
protected:
    std::shared_ptr<ZEQDeck> deck(const std::string& name) { return manager->deckWithIdentifier(identifierFor(name)); }
};

} // namespace

// One catalogue with every kind of entry, against decks installed before: the registry, the
// states, the orders and the notifications after one update.
TEST_F(ZEQDeckManagerCatalogue, UpdateBringsTheRegistryInLineWithTheCatalogue)
{
    using ZEQManagerTest::writeInstalledDeck;
    // Without a store version the written deck counts as installed, so these three start out
    // playable.
    writeInstalledDeck(decks(), identifierFor("Owned"));
    writeInstalledDeck(decks(), identifierFor("OwnedInstallOver"));
    writeInstalledDeck(decks(), identifierFor("OwnedPlayOver"));
    // With a StoreContentVersion the deck counts as offered only: OfferedNewer is obtainable after
    // start-up, as asserted below.
    writeInstalledDeck(decks(), identifierFor("OfferedOver"), {{"StoreContentVersion", "1.0"}});
    writeInstalledDeck(decks(), identifierFor("OfferedNewer"), {{"StoreContentVersion", "1.0"}});
    startUp();
    ASSERT_EQ(deck("Owned")->deckState(), ZEQDeckStatePlayable);
    ASSERT_EQ(deck("OfferedNewer")->deckState(), ZEQDeckStateObtainable);

    // Five cards tell the new contents apart from the installed ones; the cardsLoad check further
    // down would fail if the old folder had stayed in place.
    writeDeckArchive("Owned.zip", 5);
    // Exactly the four entries that should end up obtainable get a preview archive.
    for (const char* name : {"OfferedNewer-Preview.zip", "Fresh-Preview.zip", "Fresh2-Preview.zip", "JustRight-Preview.zip"})
        writeDeckArchive(name, 2);
    // An hour ahead is far enough that the entry is still waiting when the update runs, and it
    // gives the next timer a date to aim at.
    const ZEQDate later = ZEQDate::now().addingSeconds(3600);
    // Several entries form pairs that differ in one respect. A past installing date leaves the
    // installed OwnedInstallOver alone but removes the merely offered OfferedOver, while a past
    // playing date removes even an installed deck. The minimal versions 10.1 and 10.0 lie on
    // either side of the app's 10.0.5, so the first is refused and the second accepted.
    const ZEQArray catalogue = {
        entryFor("Owned", "2.0"),
        entryFor("OwnedInstallOver", "1.0", {{"AllowInstallingUntilDate", "2001-01-01"}}),
        entryFor("OwnedPlayOver", "1.0", {{"AllowPlayingUntilDate", "2001-01-01"}}),
        entryFor("OfferedOver", "1.0", {{"AllowInstallingUntilDate", "2001-01-01"}}),
        entryFor("OfferedNewer", "1.5"),
        entryFor("Fresh", "1.0"),
        entryFor("Later", "1.0", {{"DisplayAfterDate", displayDateString(later)}}),
        entryFor("TooNew", "1.0", {{"MinimalAppVersion", "10.1"}}),
        entryFor("JustRight", "1.0", {{"MinimalAppVersion", "10.0"}}),
        entryFor("NoDownload", "1.0", {{"DownloadContentsURL", nullptr}}),
        entryFor("NoPreview", "1.0", {{"StoreContentsURL", nullptr}}),
        entryFor("Fresh2", "1.0"),
    };
    writeCatalogueEntries(catalogue);
    // Start-up sends notifications too; without this the checks on the first and second names
    // would look at those instead of the update's.
    recorder->clear();
    ZEQTest::LogCapture log;

    auto outcome = runUpdate();
    EXPECT_TRUE(outcome.success);
    EXPECT_FALSE(outcome.error);
    // The two are OwnedPlayOver and OfferedOver. Waiting for them here keeps the folder check
    // below from running before the deletion is over.
    ZEQManagerTest::waitForDeletions(*recorder, 2);

    struct Expected {
        const char* name;
        std::optional<ZEQDeckState> state; // none: not in the registry
        std::string contentVersion;
        std::string storeContentVersion;
    };
    // An installed deck has its version as content version and "0.0" for the store; an offered one
    // has them the other way round, so OfferedNewer goes from store version 1.0 to 1.5. NoPreview
    // is registered but has neither kind of contents, hence "0.0" twice and the unknown state.
    const Expected expected[] = {
        {"Owned", ZEQDeckStatePlayable, "2.0", "0.0"},
        {"OwnedInstallOver", ZEQDeckStatePlayable, "1.0", "0.0"},
        {"OwnedPlayOver", std::nullopt, "", ""},
        {"OfferedOver", std::nullopt, "", ""},
        {"OfferedNewer", ZEQDeckStateObtainable, "0.0", "1.5"},
        {"Fresh", ZEQDeckStateObtainable, "0.0", "1.0"},
        {"Later", std::nullopt, "", ""},
        {"TooNew", std::nullopt, "", ""},
        {"JustRight", ZEQDeckStateObtainable, "0.0", "1.0"},
        {"NoDownload", std::nullopt, "", ""},
        {"NoPreview", ZEQDeckStateUnknown, "0.0", "0.0"},
        {"Fresh2", ZEQDeckStateObtainable, "0.0", "1.0"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        auto found = deck(e.name);
        // Stops the test on a mismatch, so once a deck is found below, e.state is known to hold a
        // value and may be dereferenced.
        ASSERT_EQ(found != nullptr, e.state.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->deckState(), *e.state);
        EXPECT_EQ(found->contentVersion(), e.contentVersion);
        EXPECT_EQ(found->storeContentVersion(), e.storeContentVersion);
    }
    EXPECT_FALSE(fs::exists(decks() + "/" + identifierFor("OwnedPlayOver")));
    EXPECT_FALSE(fs::exists(decks() + "/" + identifierFor("Later")));
    EXPECT_TRUE(cardsLoad(deck("Owned"), 5)) << "the newer contents were installed";
    EXPECT_EQ(deck("Fresh")->downloadContentsURL(), server().url("brovix/decks/Fresh.zip"));
    // The version that could be downloaded is kept apart from the one on disk: Fresh has remote
    // version 1.0 while its content version is still 0.0.
    EXPECT_EQ(deck("Fresh")->remoteContentVersion(), "1.0");

    // The order keeps all twelve identifiers in the catalogue's sequence, even those that made no
    // deck, such as Later and TooNew. The list of obtainable decks follows the same sequence but
    // holds just the four in that state.
    ZEQDeckOrder catalogueOrder;
    for (const auto& entry : catalogue)
        catalogueOrder.push_back(entry["DeckIdentifier"].asString());
    EXPECT_EQ(manager->obtainableSortKeys(), catalogueOrder);
    EXPECT_EQ(readText(manager->obtainableDeckOrderURL()), joinedLines(catalogueOrder));
    EXPECT_EQ(identifiersOf(manager->obtainableDecks()), (std::vector<std::string>{identifierFor("OfferedNewer"), identifierFor("Fresh"),
                                                                                   identifierFor("JustRight"), identifierFor("Fresh2")}));
    // New means that the registry did not know the deck before this update. OfferedNewer is
    // therefore missing although its version rose, and NoPreview is included although it cannot be
    // obtained.
    EXPECT_EQ(identifiersOf(manager->newObtainableDecks()), (std::vector<std::string>{identifierFor("Fresh"), identifierFor("JustRight"),
                                                                                      identifierFor("NoPreview"), identifierFor("Fresh2")}))
        << "every deck the update lists is new, not only the last";
    EXPECT_TRUE(manager->didAddNewDecksInLastUpdate());
    EXPECT_TRUE(manager->didupdateDownloadableResourcesSuccessfully());
    EXPECT_FALSE(manager->isUpdatingDownloadableResources());

    auto timer = manager->nextUpdateDownloadableResourcesTimer();
    ASSERT_TRUE(timer);
    // About 3610 seconds: the hour until the display date plus ten. The catalogue holds the date
    // without its fraction, which costs less than a second and fits the tolerance of three.
    EXPECT_NEAR(timer->interval(), later.secondsSince1970 + 10 - ZEQDate::now().secondsSince1970, 3.0);

    EXPECT_TRUE(log.contains(" - Unable to add deck '" + identifierFor("TooNew") + "'. App version error 10.0.5 < 10.1"));
    EXPECT_TRUE(log.contains(" - don't show deck with ID " + identifierFor("Later") + " yet"));
    EXPECT_TRUE(log.contains(" - Will remove deck '" + identifierFor("OwnedPlayOver") + "' cause it has expired."));
    EXPECT_TRUE(log.contains("Unable to update '" + identifierFor("NoPreview") + "' no download contents"));

    auto names = recorder->names();
    // The test does not pin down when deletions are announced, so their notifications are taken
    // out before positions are compared.
    std::erase_if(names, [](const std::string& name) { return name == ZEQDeckManagerDidDeleteDeckNotification; });
    // With at least four names, the first two and the last two checked below cannot be the same
    // entries.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names.front(), ZEQDeckManagerWillUpdateDownloadableResourcesNotification);
    EXPECT_EQ(names[1], ZEQDeckManagerDecksDidChangeNotification) << "after the first pass";
    EXPECT_EQ(
        std::vector<std::string>(names.end() - 2, names.end()),
        (std::vector<std::string>{ZEQDeckManagerDidUpdateDownloadableResourcesNotification, ZEQDeckManagerDecksDidChangeNotification}));
    for (const auto& entry : recorder->entries()) {
        if (entry.name == ZEQDeckManagerDidUpdateDownloadableResourcesNotification) {
            EXPECT_FALSE(entry.error);
        }
    }
}

// A refused update still calls its completion handler, with success false and no error. Callers
// can therefore tell a refusal from a failed update, which carries an error.
TEST_F(ZEQDeckManagerCatalogue, UpdatesAreRefusedBeforeStartUpAndWhileOneRuns)
{
    ZEQTest::LogCapture log;
    auto early = runUpdate();
    EXPECT_FALSE(early.success);
    EXPECT_FALSE(early.error);
    EXPECT_TRUE(log.contains(" - skipping. initial deck updates still in progress."));
    EXPECT_TRUE(log.contains(" - skipping. still loading decks"));
    EXPECT_EQ(recorder->count(ZEQDeckManagerWillUpdateDownloadableResourcesNotification), 0u);

    startUp();
    writeDeckArchive("Slow-Preview.zip");
    writeCatalogueEntries({entryFor("Slow", "1.0")});
    recorder->clear();
    // Both handlers write to these locals by reference, so the test must wait for both answers
    // before it returns.
    UpdateOutcome first;
    UpdateOutcome second;
    manager->updateDownloadableResourcesWithCompletionHandler([&](bool success, std::optional<ZEQError> error) {
        first = {true, success, error};
    });
    // Called straight after the first, with no waiting in between, so that it meets an update
    // already in progress.
    manager->updateDownloadableResourcesWithCompletionHandler([&](bool success, std::optional<ZEQError> error) {
        second = {true, success, error};
    });
    ZEQ_WAIT_UNTIL(first.done && second.done);
    EXPECT_TRUE(first.success);
    EXPECT_FALSE(second.success);
    EXPECT_FALSE(second.error);
    EXPECT_TRUE(log.contains(" - already updating downloadable resources"));
    // The refused call must not announce an update of its own.
    EXPECT_EQ(recorder->count(ZEQDeckManagerWillUpdateDownloadableResourcesNotification), 1u);
    EXPECT_EQ(manager->deckWithIdentifier(identifierFor("Slow"))->deckState(), ZEQDeckStateObtainable);
}

// The next update is timed ten seconds after the earliest date at which a waiting deck shows, and
// the timer starts an update when it fires.
TEST_F(ZEQDeckManagerCatalogue, NextUpdateFollowsTheEarliestDisplayDate)
{
    startUp();
    // Whole seconds survive the trip through the catalogue's text unchanged, so the date written
    // is exactly the one the interval is computed from.
    const double now = std::floor(ZEQDate::now().secondsSince1970);
    const ZEQDate first{now + 7200};
    // The later date stands first in the catalogue, so taking the first entry's date would be
    // wrong. The five seconds between them exceed the tolerance of three: aiming at Second would
    // give about 7215 seconds instead of 7210.
    writeCatalogueEntries({entryFor("Second", "1.0", {{"DisplayAfterDate", displayDateString(first.addingSeconds(5))}}),
                           entryFor("First", "1.0", {{"DisplayAfterDate", displayDateString(first)}})});
    ZEQTest::LogCapture log;
    ASSERT_TRUE(runUpdate().success);
    auto timer = manager->nextUpdateDownloadableResourcesTimer();
    ASSERT_TRUE(timer);
    EXPECT_NEAR(timer->interval(), first.secondsSince1970 + 10 - ZEQDate::now().secondsSince1970, 3.0);
    EXPECT_TRUE(log.contains(" - scheduling update of downloadable decks in "));
    // A waiting deck is left out of the registry altogether until its date has come.
    EXPECT_TRUE(manager->allDecks().empty());

    // A display date thousands of years ahead is waited for as well, 10 seconds past the date
    // itself, and a later update replaces the earlier timer.
    writeCatalogueEntries({entryFor("Far", "1.0", {{"DisplayAfterDate", "9999-12-31T23:59:59Z"}})});
    ASSERT_TRUE(runUpdate().success);
    auto farTimer = manager->nextUpdateDownloadableResourcesTimer();
    ASSERT_TRUE(farTimer);
    // The earlier timer is still held here, so the test can see that it was invalidated and not
    // merely replaced in the manager.
    EXPECT_FALSE(timer->isValid());
    const double farDisplayDate = 253402300799.0; // 9999-12-31T23:59:59Z
    EXPECT_NEAR(farTimer->interval(), farDisplayDate + 10 - ZEQDate::now().secondsSince1970, 3.0);
    // Ten seconds after 23:59:59 on the last day of 9999 falls in a year of five digits, which the
    // log has to write out as well.
    EXPECT_TRUE(log.contains(" at 10000-01-01 00:00:09 +0000"));

    recorder->clear();
    // Firing by hand replaces the wait; the recorder was just cleared, so the single update
    // counted below is the one the timer started.
    farTimer->fire();
    ZEQ_WAIT_UNTIL(recorder->count(ZEQDeckManagerDidUpdateDownloadableResourcesNotification) == 1);
    EXPECT_EQ(recorder->count(ZEQDeckManagerWillUpdateDownloadableResourcesNotification), 1u);
}

// A catalogue the game cannot use ends the update with its error and changes nothing; entries
// with hostile values are dropped one by one, and the installed deck stays playable throughout.
TEST_F(ZEQDeckManagerCatalogue, FailedAndHostileCataloguesLeaveInstalledDecksPlayable)
{
    ZEQManagerTest::writeInstalledDeck(decks(), identifierFor("Owned"));
    startUp();
    const std::string prefix = ZEQManagerTest::bundleIdentifier() + ".Deck.";

    // The cases share one manager and run in sequence, each starting from what the one before
    // left. write is a function so that the catalogue changes only when its turn comes.
    struct Case {
        const char* name;
        std::function<void()> write;
        bool success;
        std::int64_t errorCode; // when the update fails
    };
    // A missing catalogue passes on the HTTP status 404, and both unusable property lists give the
    // same code. Wrong types inside a readable list are no failure: the update succeeds and skips
    // what it cannot use.
    const Case cases[] = {
        {"missing catalogue", [&] { fs::remove(catalogueFile()); }, false, 404},
        {"root is an array", [&] { ZEQDeckTest::writePropertyList(catalogueFile(), ZEQValue(ZEQArray{"Decks"})); }, false, 3840},
        {"not a property list", [&] { ZEQDeckTest::writeText(catalogueFile(), "<html>maintenance</html>"); }, false, 3840},
        {"wrong types",
         [&] {
             writeCatalogue({{"Decks", ZEQDictionary{{"DeckIdentifier", identifierFor("A")}}}, {"NewDecksArtworkURL", ZEQArray{"x"}}});
         },
         true, 0},
        {"hostile entries",
         [&] {
             // Owned's entry promises a far higher version, but no such archive is written here,
             // so version 1.0 and its three cards must remain. BadDate shows that an unreadable
             // date does not hold a deck back.
             writeCatalogueEntries({
                 "a string",
                 12345,
                 entryFor("Slash", "1.0", {{"DeckIdentifier", prefix + "../../Escaped"}}),
                 entryFor("Dots", "1.0", {{"DeckIdentifier", ".."}}),
                 entryFor("Huge", "1.0", {{"DeckIdentifier", prefix + std::string(10000, 'H')}}),
                 entryFor("Tab", "1.0", {{"DeckIdentifier", prefix + "Tab\tName"}}),
                 entryFor("Numeric", "1.0", {{"DeckIdentifier", 42}}),
                 entryFor("HugeVersion", "1.0", {{"ContentVersion", 1e300}}),
                 entryFor("LocalFile", "1.0", {{"DownloadContentsURL", "file:///etc/passwd"}, {"StoreContentsURL", "file:///etc/passwd"}}),
                 entryFor("OtherScheme", "1.0", {{"DownloadContentsURL", "ftp://127.0.0.1/x.zip"}}),
                 entryFor("Owned", "99999999999999999999999999999.1", {{"DownloadContentsURL", server().url("brovix/decks/none.zip")}}),
                 entryFor("BadDate", "1.0", {{"DisplayAfterDate", "99999-01-01T00:00:00Z"}, {"StoreContentsURL", nullptr}}),
             });
         },
         true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        // Without this the search below could find the notification of an earlier case.
        recorder->clear();
        auto outcome = runUpdate();
        EXPECT_EQ(outcome.success, c.success);
        if (c.success) {
            EXPECT_FALSE(outcome.error);
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->code, c.errorCode) << outcome.error->description();
            auto entries = recorder->entries();
            auto didUpdate = std::find_if(entries.begin(), entries.end(),
                                          [](const auto& e) { return e.name == ZEQDeckManagerDidUpdateDownloadableResourcesNotification; });
            ASSERT_NE(didUpdate, entries.end());
            // Observers learn of the failure from the notification too, not just the caller from
            // its completion handler.
            EXPECT_TRUE(didUpdate->error);
        }
        auto owned = manager->deckWithIdentifier(identifierFor("Owned"));
        ASSERT_TRUE(owned);
        EXPECT_EQ(owned->deckState(), ZEQDeckStatePlayable);
        EXPECT_EQ(owned->contentVersion(), "1.0");
        EXPECT_TRUE(cardsLoad(owned, 3));
    }
    // Of the hostile entries only the one with an unreadable display date made a deck; no folder
    // was made outside the decks folder.
    std::vector<std::string> registry = identifiersOf(manager->allDecks());
    // BadDate is registered here, yet the folder listing below holds Owned alone: a deck without
    // preview contents gets no folder.
    EXPECT_EQ(registry, (std::vector<std::string>{identifierFor("BadDate"), identifierFor("Owned")}));
    EXPECT_FALSE(fs::exists(fs::path(decks()).parent_path() / "Escaped"));
    std::vector<std::string> folders;
    for (const auto& item : fs::directory_iterator(decks()))
        folders.push_back(item.path().filename().string());
    // A directory iterator gives no fixed sequence, so the names are sorted before they are
    // compared.
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{identifierFor("Owned")}));
    // Had the file: addresses lost their scheme and been taken as paths on the host, the server
    // would have counted a request.
    EXPECT_EQ(server().requestCount("/etc/passwd"), 0);
    // Refused identifiers are not kept in the obtainable order either, in memory or on disk.
    const auto keys = manager->obtainableSortKeys().value_or(ZEQDeckOrder());
    EXPECT_TRUE(std::find(keys.begin(), keys.end(), identifierFor("Owned")) != keys.end());
    for (const auto& key : keys) {
        EXPECT_LE(key.size(), 255u);
        EXPECT_EQ(key.find('\t'), std::string::npos);
    }
    const std::string saved = readText(manager->obtainableDeckOrderURL());
    // Searching for 300 letters instead of all 10000 also catches an identifier that was shortened
    // before it was saved.
    EXPECT_EQ(saved.find(std::string(300, 'H')), std::string::npos);
    EXPECT_EQ(saved.find("Tab\tName"), std::string::npos);
}
