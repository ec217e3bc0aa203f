/*
 * Runs the manager's start-up against a recorded list of owned deck names and checks how those
 * decks come back: from the resources, from a download, or from older custom-deck folders. A test
 * with names to restore places its files and the names first, calls startUp(), and then waits on a
 * deck's state or a log line, because installations may end after startUp() has returned. Progress
 * is compared with restoreProgress(), in which a name counts once whether its restore succeeds,
 * fails or has nothing to do.
 */
#include "ZEQContentHostTestSupport.h"
#include "ZEQDeckCardsTestSupport.h"

#include "ZEQScriptedReachability.h"

#include <algorithm>
#include <filesystem>

using namespace ZEQContentHostTest;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

constexpr const char* kInstallingDecks = "Installing decks";

// The progress values of the restore of N names: 0.33 + (n / N) / 3 for n = 1 to N.
std::vector<float> restoreProgress(int names)
{
    // For names = 2 the list is 0.33 + 0.5 / 3, about 0.497, and 0.33 + 1 / 3, about 0.663. Zero
    // names give an empty list, and the division is then not reached.
    std::vector<float> values;
    // The sum is done in double and narrowed to float once, at the end. The tests compare whole
    // vectors with EXPECT_EQ, which is exact for floats, so rounding at other steps could make the
    // last bit differ.
    for (int n = 1; n <= names; ++n)
        values.push_back(static_cast<float>(0.33 + (static_cast<double>(n) / names) / 3.0));
    return values;
}

// The world an older version left behind, on a content host of our own: the deck names it
// recorded as owned, its custom-deck folders in Documents, and the resources' deck list.
class ZEQDeckManagerRestore : public ContentHost {
protected:
    void SetUp() override
    {
        // Has to come first: the lines after it already ask the base fixture for its resources
        // folder.
        ContentHost::SetUp();
        // The custom-deck template, so that custom decks can be made.
        fs::create_directories(resourcesFolder() + "/DeckTemplates");
        // Without an overwrite option fs::copy throws when a target file already exists, so this
        // relies on a resources folder that holds no template files yet.
        fs::copy(ZEQTest::resourcesPath() + "/DeckTemplates", resourcesFolder() + "/DeckTemplates", fs::copy_options::recursive);
    }

    void recordOwnedDeckNames(const Strings& names)
    {
        // The default holds plain names such as "Birds", not identifiers; the tests look the decks
        // up afterwards through identifierFor(). A second call replaces the list instead of adding
        // to it, and the call belongs before startUp(), which is what acts on the names.
        auto& defaults = ZEQUserDefaults::standardUserDefaults();
        defaults.setObject(ZEQValue(ZEQArray(names.begin(), names.end())), "ZEPurchasedDecksKey");
        defaults.synchronize();
    }

    // Copies the named older custom-deck folders of the fixtures into Documents "Decks".
    void placeOlderCustomDecks(const Strings& folders)
    {
        // fs::copy throws when its source does not exist, so a misspelt fixture name stops the
        // test here instead of leaving it to run with a folder too few.
        const std::string fixtures = ZEQTest::fixturesPath() + "/DeckManager/fixtures/older-custom-decks/Decks";
        const std::string documents = ZEQAppEnvironment::shared().documentsPath() + "/Decks";
        fs::create_directories(documents);
        for (const auto& folder : folders)
            fs::copy(fixtures + "/" + folder, documents + "/" + folder, fs::copy_options::recursive);
    }

    // An entry of the resources' deck list, with its preview in the resources.
    ZEQValue storeEntry(const std::string& name, const std::string& version, const std::string& downloadURL)
    {
        // One version serves as both the content and the preview version. The preview address
        // names port 1 of the local machine, not the test server, so the preview is written into
        // the resources here and a request for it would not show in the server's counts.
        ZEQManagerTest::writeContents(resourcesFolder() + "/StoreDecks/" + name + "-Preview");
        return ZEQValue(ZEQDictionary{{"DeckIdentifier", identifierFor(name)},
                                      {"ContentVersion", version},
                                      {"StoreContentVersion", version},
                                      {"StoreContentsURL", "http://127.0.0.1:1/decks/" + name + "-Preview.zip"},
                                      {"DownloadContentsURL", downloadURL}});
    }

    // Gives the same result as identifierFor(); the separate name only marks custom decks where it
    // is called.
    std::string customIdentifier(const std::string& name) const { return identifierFor(name); }

    static Strings cardTerms(const std::shared_ptr<ZEQDeck>& deck)
    {
        // Sorted so that the comparison does not depend on the order in which the cards load.
        // Expected lists therefore have to be written in character order too.
        Strings terms = ZEQCardsTest::terms(ZEQCardsTest::loadCards(deck));
        std::sort(terms.begin(), terms.end());
        return terms;
    }

    // Built together with the fixture object, so it is in place before SetUp() runs and outlasts
    // TearDown().
    ZEQTest::ScriptedReachability network;
};

} // namespace

TEST_F(ZEQDeckManagerRestore, NothingRecordedRestoresNothingAndReportsNoProgress)
{
    // With no names there is no n to report, so not even a closing value of about 0.663 may
    // appear.
    startUp();
    EXPECT_TRUE(recorder->progress(kInstallingDecks).empty());
}

TEST_F(ZEQDeckManagerRestore, OwnedDecksComeBackFromTheResourcesWhenMissingOrBehind)
{
    // The four names cover four cases: Animals is missing and comes from an archive, Birds is
    // installed but behind, Cats is installed and current, and Dogs is neither installed nor in
    // the deck list.
    const std::string decks = manager->decksDirectoryURL();
    ZEQManagerTest::writeInstalledDeck(decks, identifierFor("Birds"));
    ZEQManagerTest::writeInstalledDeck(decks, identifierFor("Cats"));
    // Animals comes as an archive, Birds as a folder beside the list.
    const std::string contents = ZEQTest::makeTemporaryFolder("contents");
    // The card counts tell which contents ended up installed: 5 from the Animals archive, 6 from
    // the Birds folder, and 3 for a deck still holding what writeInstalledDeck() gave it.
    ZEQManagerTest::writeContents(contents, ZEQDeckTypeDefault, 5);
    makeZip(resourcesFolder() + "/StoreDecks/Animals.zip", contents);
    ZEQManagerTest::writeContents(resourcesFolder() + "/StoreDecks/Birds", ZEQDeckTypeDefault, 6);
    // Version 2.0 puts the installed Birds behind, while 1.0 equals the version Cats already has.
    // The download addresses do not lead to the test server, so new contents have to come from
    // StoreDecks.
    ZEQManagerTest::writeStoreDeckList(resourcesFolder(), {storeEntry("Animals", "2.0", "http://127.0.0.1:1/decks/Animals.zip"),
                                                           storeEntry("Birds", "2.0", "http://127.0.0.1:1/decks/Birds.zip"),
                                                           storeEntry("Cats", "1.0", "http://127.0.0.1:1/decks/Cats.zip")});
    recordOwnedDeckNames({"Animals", "Birds", "Cats", "Dogs"});

    startUp();

    // Read without a wait, so the values must have been reported by the time startUp() returns,
    // although the installations are still waited for below. Dogs counts as a name as well, which
    // makes it 4 values and not 3.
    EXPECT_EQ(recorder->progress(kInstallingDecks), restoreProgress(4));
    struct Case {
        const char* name;
        std::size_t cards;
    };
    const Case cases[] = {{"Animals", 5}, {"Birds", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto deck = manager->deckWithIdentifier(identifierFor(c.name));
        ASSERT_TRUE(deck);
        // State alone is not enough to wait for: Birds is playable at its old version from the
        // start, and the wait would end before the new contents are in.
        ZEQ_WAIT_UNTIL(deck->deckState() == ZEQDeckStatePlayable && deck->contentVersion() == "2.0");
        EXPECT_TRUE(cardsLoad(deck, c.cards));
        EXPECT_EQ(deck->downloadContentsURL(), "http://127.0.0.1:1/decks/" + std::string(c.name) + ".zip");
    }
    auto cats = manager->deckWithIdentifier(identifierFor("Cats"));
    ASSERT_TRUE(cats);
    EXPECT_EQ(cats->contentVersion(), "1.0");
    EXPECT_EQ(cats->deckState(), ZEQDeckStatePlayable);
    EXPECT_TRUE(cardsLoad(cats, 3)) << "an owned deck that is up to date is left alone";
    EXPECT_FALSE(manager->deckWithIdentifier(identifierFor("Dogs")));
    EXPECT_EQ(server().totalRequestCount(), 1) << "only the catalogue is fetched";
}

TEST_F(ZEQDeckManagerRestore, OwnedDecksNotInTheResourcesAreDownloadedAndEveryNameEndsOnce)
{
    // Neither archive is placed in the resources, so both names need the network. Fish is served,
    // while the address of Frogs answers with status 404.
    writeDeckArchive("Fish.zip", 4);
    ZEQManagerTest::writeStoreDeckList(resourcesFolder(),
                                       {storeEntry("Fish", "1.0", server().url("brovix/decks/Fish.zip")),
                                        storeEntry("Frogs", "1.0", server().url("__status-404/brovix/decks/Frogs.zip"))});
    recordOwnedDeckNames({"Fish", "Frogs"});
    ZEQTest::LogCapture log;

    startUp();

    // Frogs fails and still takes its step, so the progress reaches its last value with one deck
    // of two restored.
    EXPECT_EQ(recorder->progress(kInstallingDecks), restoreProgress(2));
    auto fish = manager->deckWithIdentifier(identifierFor("Fish"));
    ASSERT_TRUE(fish);
    ZEQ_WAIT_UNTIL(fish->deckState() == ZEQDeckStatePlayable);
    EXPECT_TRUE(cardsLoad(fish, 4));
    // The failure shows in the log and may come after startUp() has returned, hence the wait. It
    // also has to be over before the request counts below mean anything.
    ZEQ_WAIT_UNTIL(log.contains("Error restoring deck " + identifierFor("Frogs") + ": "));
    EXPECT_EQ(server().requestCount("/brovix/decks/Fish.zip"), 1);
    // Exactly one request: a failed download is not tried again during the same start-up.
    EXPECT_EQ(server().requestCount("/__status-404/brovix/decks/Frogs.zip"), 1);
}

// The resources' deck list may name archives inside the resources by file address: they install
// although the client hands them over on the main queue. A file address outside the resources,
// directly or through a link inside them, is ignored.
TEST_F(ZEQDeckManagerRestore, FileAddressesOfTheDeckListInstallOnlyFromInsideTheResources)
{
    const std::string contents = ZEQTest::makeTemporaryFolder("contents");
    ZEQManagerTest::writeContents(contents, ZEQDeckTypeDefault, 4);
    const std::string inside = resourcesFolder() + "/Archives/Fish.zip";
    makeZip(inside, contents);
    const std::string outside = ZEQTest::makeTemporaryFolder("outside-resources");
    // Both outside archives hold the same valid contents as Fish, so if they do not install, it is
    // because of where they are and not because of a missing or broken file.
    makeZip(outside + "/Frogs.zip", contents);
    makeZip(outside + "/Newts.zip", contents);
    // Seen as text, the Newts path starts with the resources folder. Only resolving the link shows
    // that it leads outside, so a plain comparison of prefixes would let it through.
    fs::create_directory_symlink(outside, resourcesFolder() + "/Linked");
    // The entries also differ in form: Fish and Frogs are given as file addresses, Newts as a bare
    // path without a scheme. Both forms have to pass the same check.
    ZEQManagerTest::writeStoreDeckList(resourcesFolder(), {storeEntry("Fish", "1.0", "file://" + inside),
                                                           storeEntry("Frogs", "1.0", "file://" + outside + "/Frogs.zip"),
                                                           storeEntry("Newts", "1.0", resourcesFolder() + "/Linked/Newts.zip")});
    recordOwnedDeckNames({"Fish", "Frogs", "Newts"});
    ZEQTest::LogCapture log;

    startUp();

    auto fish = manager->deckWithIdentifier(identifierFor("Fish"));
    ASSERT_TRUE(fish);
    ZEQ_WAIT_UNTIL(fish->deckState() == ZEQDeckStatePlayable);
    EXPECT_TRUE(cardsLoad(fish, 4));
    EXPECT_TRUE(fs::exists(inside)) << "the resources are only read";
    for (const char* name : {"Frogs", "Newts"}) {
        SCOPED_TRACE(name);
        auto deck = manager->deckWithIdentifier(identifierFor(name));
        // Whether an ignored address still leaves a registered deck is left open. If there is one,
        // it must not be playable and must not carry the refused address.
        if (deck) {
            EXPECT_NE(deck->deckState(), ZEQDeckStatePlayable);
            EXPECT_FALSE(deck->downloadContentsURL());
        }
    }
    EXPECT_TRUE(log.contains("Ignoring DownloadContentsURL 'file://" + outside + "/Frogs.zip'"));
    EXPECT_TRUE(log.contains("Ignoring DownloadContentsURL '" + resourcesFolder() + "/Linked/Newts.zip'"));
    EXPECT_EQ(server().totalRequestCount(), 1) << "only the catalogue is fetched";
}

TEST_F(ZEQDeckManagerRestore, OlderCustomDecksAreMadeAgainAndTakeOverTheirOlderFolders)
{
    // Three older folders are placed but only the two numbered ones are recorded as owned. The one
    // without a number yields the "No index" log line and adds no step to the progress.
    placeOlderCustomDecks({"BuildYourOwn01", "BuildYourOwn", "BuildYourOwn03"});
    recordOwnedDeckNames({"BuildYourOwn01", "BuildYourOwn03"});
    ZEQTest::LogCapture log;

    startUp();

    EXPECT_EQ(recorder->progress(kInstallingDecks), restoreProgress(2));
    auto roadTrip = manager->deckWithIdentifier(customIdentifier("BuildYourOwn01"));
    ASSERT_TRUE(roadTrip);
    // Version 2.0 is what an import that succeeded leaves behind; a custom deck that was made but
    // took nothing over stays at 1.0, as 03 does below.
    ZEQ_WAIT_UNTIL(roadTrip->contentVersion() == "2.0");
    // The deck takes its new version before it is saved; the line comes with the import's
    // completion, which reaches the main queue only after the save.
    ZEQ_WAIT_UNTIL(log.contains("restored custom deck " + customIdentifier("BuildYourOwn01")));
    EXPECT_EQ(roadTrip->deckState(), ZEQDeckStatePlayable);
    EXPECT_EQ(roadTrip->localizedTitle(), "Road Trip");
    EXPECT_EQ(cardTerms(roadTrip), (Strings{"Cactus", "Lighthouse", "Windmill"}));
    EXPECT_TRUE(log.contains("No index for custom deck BuildYourOwn found"));
    const std::string olderFolder = ZEQAppEnvironment::shared().documentsPath() + "/Decks/BuildYourOwn01";
    EXPECT_TRUE(fs::exists(olderFolder + "/info.plist")) << "the older data is only read";

    // The older folder of 03 holds nothing to take over: its import fails, and the user's deck is
    // kept as it was.
    ZEQ_WAIT_UNTIL(log.contains("ERROR updating legacy custom deck " + customIdentifier("BuildYourOwn03")));
    auto empty = manager->deckWithIdentifier(customIdentifier("BuildYourOwn03"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->contentVersion(), "1.0");
    EXPECT_EQ(empty->deckState(), ZEQDeckStatePlayable);
    EXPECT_TRUE(fs::exists(empty->presentedItemURL()));
    auto owned = ZEQManagerTest::identifiersOf(manager->ownedDecks());
    EXPECT_NE(std::find(owned.begin(), owned.end(), customIdentifier("BuildYourOwn03")), owned.end());
    // The condition never holds, so the main queue simply runs for the time given. A late deletion
    // notice would arrive in that time and be counted below.
    ZEQQueue::runMainUntil([] { return false; }, 0.1);
    EXPECT_EQ(recorder->count(ZEQDeckManagerDidDeleteDeckNotification), 0u);
}

TEST_F(ZEQDeckManagerRestore, NextStartUpImportsOnlyWhatIsStillOlder)
{
    // 01 reaches version 2.0 at the first start and must be passed over at the second; 03 has
    // nothing to import, stays older, and is tried again.
    placeOlderCustomDecks({"BuildYourOwn01", "BuildYourOwn03"});
    recordOwnedDeckNames({"BuildYourOwn01", "BuildYourOwn03"});
    {
        // This capture ends with the block, so the second start is judged by a capture of its own,
        // and the lines awaited here cannot satisfy the wait further down.
        ZEQTest::LogCapture log;
        startUp();
        // The "restored" line is awaited for 03 too, whose import fails, so it marks the end of an
        // attempt and not its success.
        ZEQ_WAIT_UNTIL(log.contains("restored custom deck " + customIdentifier("BuildYourOwn01"))
                       && log.contains("restored custom deck " + customIdentifier("BuildYourOwn03")));
    }

    // The recorder was made for the old manager, so it is dropped first and a new one is made for
    // the new manager before startUp() reports anything.
    recorder.reset();
    manager = ZEQDeckManager::init();
    recorder = std::make_unique<ZEQManagerTest::NotificationRecorder>(manager);
    ZEQTest::LogCapture log;
    startUp();
    ZEQ_WAIT_UNTIL(log.contains("restored custom deck " + customIdentifier("BuildYourOwn03")));

    EXPECT_FALSE(log.contains("restoring custom deck " + customIdentifier("BuildYourOwn01")));
    EXPECT_FALSE(log.contains("Error creating custom deck"));
    auto roadTrip = manager->deckWithIdentifier(customIdentifier("BuildYourOwn01"));
    ASSERT_TRUE(roadTrip);
    EXPECT_EQ(roadTrip->contentVersion(), "2.0");
    EXPECT_EQ(roadTrip->localizedTitle(), "Road Trip");
    // 01 is not imported again but still counts, so there are two steps as at the first start.
    EXPECT_EQ(recorder->progress(kInstallingDecks), restoreProgress(2));
}

// An older owned deck whose restore fails after the start-up has written the owned order stays
// the user's: its key keeps its place, and when a later start-up brings it back it stands where
// the order put it, not at the end. The failure comes from a host that stalls and then goes away.
TEST_F(ZEQDeckManagerRestore, FailedRestoreKeepsTheDecksPlaceInTheOwnedOrder)
{
    const std::string decksFolder = manager->decksDirectoryURL();
    ZEQManagerTest::writeInstalledDeck(decksFolder, identifierFor("Birds"));
    ZEQManagerTest::writeInstalledDeck(decksFolder, identifierFor("Cats"));
    // Frogs stands between two installed decks on purpose: sorted by identifier the order would be
    // Birds, Cats, Frogs, so a lost key would show as Frogs moving to the end.
    const Strings saved = {identifierFor("Birds"), identifierFor("Frogs"), identifierFor("Cats")};
    std::string savedText;
    for (const auto& identifier : saved)
        savedText += (savedText.empty() ? "" : "\n") + identifier;
    ZEQDeckTest::writeText(manager->ownedDeckOrderURL(), savedText);
    recordOwnedDeckNames({"Frogs"});
    // A server of its own, with its own log file, can be taken down in the middle of a test while
    // the fixture's server goes on answering.
    auto stallingHost = std::make_unique<ZEQTest::HTTPTestServer>(ZEQTest::makeTemporaryFolder("stalling-host"),
                                                                  ZEQTest::fixturesPath() + "/support", hostFolder() + "-stalling.log");
    ZEQManagerTest::writeStoreDeckList(resourcesFolder(),
                                       {storeEntry("Frogs", "1.0", stallingHost->url("__stall/brovix/decks/Frogs.zip"))});
    ZEQTest::LogCapture log;

    startUp();
    ZEQ_WAIT_UNTIL(ZEQManagerTest::readText(manager->ownedDeckOrderURL()) == savedText);
    EXPECT_EQ(manager->ownedSortKeys(), saved);
    // Destroying the server breaks off the stalled download, which turns the pending restore into
    // a failed one.
    stallingHost.reset();
    ZEQ_WAIT_UNTIL(log.contains("Error restoring deck " + identifierFor("Frogs") + ": "));
    // Gives a late rewrite of the order time to happen, so that the two checks below would notice
    // a key dropped after the failure was logged.
    ZEQQueue::runMainUntil([] { return false; }, 0.3);
    EXPECT_EQ(manager->ownedSortKeys(), saved);
    EXPECT_EQ(ZEQManagerTest::readText(manager->ownedDeckOrderURL()), savedText);

    // The next start-up restores it from a host that answers.
    writeDeckArchive("Frogs.zip", 4);
    // The old list names the host that is gone, so it is replaced. The owned names recorded above
    // still hold Frogs and are not written again.
    ZEQManagerTest::writeStoreDeckList(resourcesFolder(), {storeEntry("Frogs", "1.0", server().url("brovix/decks/Frogs.zip"))});
    recorder.reset();
    // Lets go of the old manager before the next is made; assignment alone would call init() while
    // the old one was still held.
    manager.reset();
    manager = ZEQDeckManager::init();
    recorder = std::make_unique<ZEQManagerTest::NotificationRecorder>(manager);
    startUp();
    auto frogs = manager->deckWithIdentifier(identifierFor("Frogs"));
    ASSERT_TRUE(frogs);
    ZEQ_WAIT_UNTIL(frogs->deckState() == ZEQDeckStatePlayable);
    // Frogs became playable last and still comes second, so its place comes from the saved key and
    // not from the time of installation.
    EXPECT_EQ(ZEQManagerTest::identifiersOf(manager->ownedDecks()), saved);
}
