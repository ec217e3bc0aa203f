/*
 * Follows the manager's start-up chain: installed decks are loaded, owned decks from the resources
 * are added, then the decks on offer are installed as previews. The first tests run the whole
 * chain, on the real resources or on a large made-up set, and compare the order of notices, the
 * progress values and the saved order files. The fixture further down runs single steps on
 * resources the test writes itself, so that one rule can be seen at a time. Folders on disk are
 * checked along with the manager's lists, because deletion must reach both.
 */
#include "ZEQDeckManagerTestSupport.h"

#include "NSError+ZEQAdditions.h"
#include "ZEQDeckFolder.h"
#include "ZEQUserDefaults.h"

#include <cmath>
#include <filesystem>
#include <map>

using namespace ZEQManagerTest;
namespace fs = std::filesystem;

namespace {

// Splits at newlines and keeps empty parts: "a\nb" gives two parts, "a\n" gives "a" and an empty
// one, and empty text gives a single empty part. A saved order therefore equals a list of
// identifiers only if the file does not end in a newline.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    result.push_back(text.substr(start));
    return result;
}

// Every file below the folder with its bytes, to tell whether a start-up changed anything.
std::map<std::string, std::string> snapshotOf(const std::string& folder)
{
    // Keyed by full path and sorted, so two snapshots can be compared with == whatever order the
    // folder is read in. Empty folders leave no trace, and a file rewritten with the same bytes
    // counts as unchanged.
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (item.is_regular_file())
            files[item.path().string()] = readText(item.path().string());
    }
    return files;
}

// A loading phase covers a third of the bar from its base on. With base 0 and 4 items the values
// are 1/12, 2/12, 3/12 and 4/12; with base 0.66 and 3 items about 0.771, 0.882 and 0.993. The sum
// is made in double and narrowed at the end, since the recorded floats are compared exactly. A
// count of 0 gives an empty list.
std::vector<float> expectedProgress(double base, int count)
{
    std::vector<float> values;
    for (int n = 1; n <= count; ++n)
        values.push_back(static_cast<float>(base + (static_cast<double>(n) / count) / 3.0));
    return values;
}

} // namespace

// Runs one edition in a container of its own. A failed ASSERT leaves only this function, so the
// loop in the calling test still goes on to the other edition.
static void checkFirstLaunch(ZEQEdition edition)
{
    ZEQTest::TemporaryContainer container(edition);
    ASSERT_TRUE(ZEQDeckManager::bundledOwnedDeckOrderURL()) << "the build puts the default order into the resources";
    const std::vector<std::string> defaultOrder = lines(readText(*ZEQDeckManager::bundledOwnedDeckOrderURL()));
    ZEQDeckOrder listOrder;
    // A short-lived manager reads the list of offered decks; no start-up is run on it, so the
    // container is still untouched when the manager under test is made.
    ASSERT_TRUE(ZEQDeckManager::init()->deckInfoDictionaryForStoreDecksFolderWithSortedDeckIdentifiers(&listOrder));
    // Counts what lies directly in the resources' Decks folder. The owned step reports progress
    // once for each of these items.
    const std::size_t bundledItems = std::distance(fs::directory_iterator(*ZEQAppEnvironment::shared().pathForResource("Decks", "")),
                                                   fs::directory_iterator());

    auto manager = ZEQDeckManager::init();
    NotificationRecorder recorder(manager);
    ZEQTest::LogCapture log;
    runStartUp(manager);
    // The chain announces changed decks four times: after the owned step, after the offered step
    // and twice at the end. The last of them may come after runStartUp has returned, so the test
    // waits for it before reading the record.
    ZEQ_WAIT_UNTIL(recorder.count(ZEQDeckManagerDecksDidChangeNotification) >= 4);

    auto owned = manager->ownedDecks();
    EXPECT_EQ(identifiersOf(owned), defaultOrder);
    for (const auto& deck : owned) {
        EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable) << deck->deckIdentifier();
        EXPECT_EQ(deck->contentVersion(), "1.0") << deck->deckIdentifier();
    }
    auto obtainable = manager->obtainableDecks();
    // The one deck more than the list holds is the empty custom deck, which stands in front of the
    // listed ones.
    ASSERT_EQ(obtainable.size(), listOrder.size() + 1);
    EXPECT_EQ(obtainable[0]->deckIdentifier(), ZEQDeckManager::customDeckIdentifierWithIndex(1));
    EXPECT_EQ(obtainable[0]->deckType(), ZEQDeckTypeCustom);
    auto obtainableIdentifiers = identifiersOf(obtainable);
    EXPECT_EQ(std::vector<std::string>(obtainableIdentifiers.begin() + 1, obtainableIdentifiers.end()), listOrder);
    for (std::size_t i = 1; i < obtainable.size(); ++i)
        EXPECT_EQ(obtainable[i]->deckState(), ZEQDeckStateObtainable) << obtainable[i]->deckIdentifier();

    EXPECT_EQ(lines(readText(manager->ownedDeckOrderURL())), defaultOrder);
    EXPECT_EQ(lines(readText(manager->obtainableDeckOrderURL())), listOrder);
    EXPECT_TRUE(manager->didLoadOwnedDecks() && manager->didLoadBundledObtainableDecks() && manager->didFinishLoadingDecks());
    // A first launch has no obtainable order yet; that is no error. The only error line may come
    // from the catalogue update, which the tests' content host does not answer.
    for (const auto& line : log.lines()) {
        // The shortened word in the next check matches both "Error" and "error".
        if (line.find("No deck identifiers - Error") == std::string::npos) {
            EXPECT_EQ(line.find("rror"), std::string::npos) << line;
        }
    }

    // Builds the full sequence of notices from the two counts. With 3 bundled items and 2 listed
    // decks it has 14 names: 1 at the start, 3 for progress, 2 that close the owned step, 2 for
    // progress and 6 to end the chain. The single status notice among those 6 is the one that
    // reports the finished bar.
    const std::vector<std::string> expected = [&] {
        std::vector<std::string> names = {ZEQDeckManagerWillLoadOwnedDecksNotification};
        names.insert(names.end(), bundledItems, ZEQDeckManagerLoadDecksStatusNotification);
        names.insert(names.end(), {ZEQDeckManagerDidLoadOwnedDecksNotification, ZEQDeckManagerDecksDidChangeNotification});
        names.insert(names.end(), listOrder.size(), ZEQDeckManagerLoadDecksStatusNotification);
        names.insert(names.end(), {ZEQDeckManagerDecksDidChangeNotification, ZEQDeckManagerDidLoadBundledObtainableDecksNotification,
                                   ZEQDeckManagerLoadDecksStatusNotification, ZEQDeckManagerDidFinishLoadingDecksNotification,
                                   ZEQDeckManagerDecksDidChangeNotification, ZEQDeckManagerDecksDidChangeNotification});
        return names;
    }();
    // The catalogue update that ends the chain reports on its own time; the tests' content host
    // does not answer.
    auto names = recorder.names();
    // Works on a copy of the names; the recorder's own entries, used further down, stay complete.
    std::erase_if(names, [](const std::string& name) {
        return name == ZEQDeckManagerWillUpdateDownloadableResourcesNotification
               || name == ZEQDeckManagerDidUpdateDownloadableResourcesNotification;
    });
    EXPECT_EQ(names, expected);

    auto entries = recorder.entries();
    EXPECT_EQ(entries.front().deckInfoIdentifiers, defaultOrder) << "the resources' playable decks before anything is installed";
    auto didLoad = std::find_if(entries.begin(), entries.end(),
                                [](const auto& e) { return e.name == ZEQDeckManagerDidLoadOwnedDecksNotification; });
    EXPECT_EQ(didLoad->deckInfoIdentifiers, defaultOrder) << "the installed decks after the owned step";
    // The two phases are joined in the order they run. The bar goes from 1/3 at the end of the
    // first to just above 0.66 in the second, and only the closing notice sets it to 1.
    std::vector<float> loading = expectedProgress(0, static_cast<int>(bundledItems));
    std::vector<float> obtainableProgress = expectedProgress(0.66, static_cast<int>(listOrder.size()));
    loading.insert(loading.end(), obtainableProgress.begin(), obtainableProgress.end());
    EXPECT_EQ(recorder.progress("Loading decks"), loading);
    EXPECT_EQ(recorder.progress("Finished loading decks"), std::vector<float>{1.0f});
}

// The first start-up on an empty container, with the game's own resources: the owned decks of the
// running edition become playable in the default order, the offered decks are installed as
// previews in the list's order, one empty custom deck is offered, and the manager's notices come
// in the chain's order.
TEST(ZEQDeckManagerStartUp, FirstLaunchInstallsTheOwnedDecksInTheDefaultOrder)
{
    for (ZEQEdition edition : {ZEQEdition::Word, ZEQEdition::Tamlo}) {
        SCOPED_TRACE(edition == ZEQEdition::Word ? "word edition" : "Tamlo edition");
        checkFirstLaunch(edition);
    }
}

// A second start-up on the same container finds everything in place: it reads the saved orders
// and installs, deletes and rewrites nothing.
TEST(ZEQDeckManagerStartUp, SecondLaunchReadsTheSavedOrdersAndChangesNothing)
{
    ZEQTest::TemporaryContainer container;
    auto first = ZEQDeckManager::init();
    runStartUp(first);
    // The user has moved a deck since: the saved order, not the default one, decides now.
    auto ownedBefore = identifiersOf(first->ownedDecks());
    // Moves the first deck to the end, so A, B, C becomes B, C, A. The saved order now differs
    // from the default one, and the second start-up shows which of them it has read.
    std::rotate(ownedBefore.begin(), ownedBefore.begin() + 1, ownedBefore.end());
    first->updateOwnedDecksOrder(ownedBefore);
    // The order file is written in the background. Without this wait the snapshots below could be
    // taken before it is complete.
    ZEQ_WAIT_UNTIL(lines(readText(first->ownedDeckOrderURL())) == ownedBefore);
    const auto obtainableBefore = identifiersOf(first->obtainableDecks());
    const auto filesBefore = snapshotOf(ZEQAppEnvironment::shared().applicationSupportPath() + "/Decks");
    const auto configurationBefore = snapshotOf(ZEQAppEnvironment::shared().applicationSupportPath() + "/Configuration");
    // The first manager is let go before the second is made, so the second has to find everything
    // in the files.
    first.reset();

    auto second = ZEQDeckManager::init();
    NotificationRecorder recorder(second);
    ZEQTest::LogCapture log;
    runStartUp(second);
    EXPECT_FALSE(log.contains("Error loading initial deck order"));
    EXPECT_FALSE(log.contains("Updating Content")) << "nothing is installed again";
    EXPECT_EQ(second->ownedSortKeys(), ownedBefore);
    EXPECT_EQ(identifiersOf(second->ownedDecks()), ownedBefore);
    EXPECT_EQ(identifiersOf(second->obtainableDecks()), obtainableBefore);
    for (const auto& deck : second->ownedDecks())
        EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable) << deck->deckIdentifier();
    // Polled until equal, so a file that is just being saved has time to reach its final contents.
    ZEQ_WAIT_UNTIL(snapshotOf(ZEQAppEnvironment::shared().applicationSupportPath() + "/Configuration") == configurationBefore);
    EXPECT_EQ(snapshotOf(ZEQAppEnvironment::shared().applicationSupportPath() + "/Decks"), filesBefore);
    EXPECT_EQ(recorder.count(ZEQDeckManagerDidDeleteDeckNotification), 0u);
}

// Sixty installed decks with artwork and twenty packages in the resources, on a pool that starts
// with two workers: every deck load may hold a worker while it waits for the image cache, and the
// chain must still come to its end.
TEST(ZEQDeckManagerStartUp, ManyDecksOnASmallPoolEndWithoutDeadlock)
{
    ZEQDeckTest::TemporaryResources resources;
    // Set before the manager is made, so that its loading work meets the small pool. If waiting
    // decks held both workers and no other could take up the work they wait for, start-up would
    // never end.
    ZEQQueue::configureGlobalPool(2, 64);
    auto manager = ZEQDeckManager::init();
    for (int i = 0; i < 60; ++i)
        writeInstalledDeck(manager->decksDirectoryURL(), identifierFor("Installed" + std::to_string(i)), {{"ContentVersion", "1.0"}},
                           ZEQDeckTypeDefault, 20, true);
    for (int i = 0; i < 20; ++i)
        writeBundledPackage(resources.path(), identifierFor("Bundled" + std::to_string(i)), "1.0", {}, true);

    runStartUp(manager, 120);
    // The pool is shared by the whole process, so it is enlarged again for later tests.
    // hardware_concurrency may return 0 when the number is unknown; the max keeps at least two
    // workers.
    ZEQQueue::configureGlobalPool(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())), 64);
    // 60 installed and 20 bundled decks, all with different identifiers.
    EXPECT_EQ(manager->ownedDecks().size(), 80u);
    for (const auto& deck : manager->ownedDecks())
        EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable) << deck->deckIdentifier();
}

namespace {

// A start-up on resources the test writes itself.
class ZEQDeckManagerLoading : public ::testing::Test {
protected:
    // The order of these members matters: the resources must be in place before the manager is
    // made, and the recorder needs the manager. They are destroyed the other way round.
    ZEQDeckTest::TemporaryResources resources;
    std::shared_ptr<ZEQDeckManager> manager = ZEQDeckManager::init();
    NotificationRecorder recorder{manager};

    std::string decks() const { return manager->decksDirectoryURL(); }

    // Runs one step of the chain by itself: it hands the step a completion handler and runs the
    // main queue until that is called. Tests can so repeat a step or leave out the ones before it.
    // The handler has to arrive on the main thread.
    void runStep(const std::function<void(ZEQDeckManager::ZEQVoidCompletion)>& start)
    {
        bool done = false;
        start([&] {
            EXPECT_TRUE(ZEQQueue::isMainThread());
            done = true;
        });
        ZEQ_WAIT_UNTIL(done);
    }
    // Reads the decks folder only. Tests with installed decks call this before a bundled step, so
    // that the step finds decks and versions to compare with.
    void loadInstalled()
    {
        runStep([&](auto completion) { manager->loadDecksWithCompletionHandler(std::move(completion)); });
    }
    void loadBundledOwned()
    {
        runStep([&](auto completion) { manager->updateBundledOwnedDecksWithCompletionHandler(std::move(completion)); });
    }
    void loadBundledObtainable()
    {
        runStep([&](auto completion) { manager->updateBundledObtainableDecksWithCompletionHandler(std::move(completion)); });
    }
};

} // namespace

TEST_F(ZEQDeckManagerLoading, InstalledDecksThatCannotBeShownAreDeleted)
{
    writeInstalledDeck(decks(), identifierFor("Good"));
    // The date has long passed, so this deck counts as expired although its files are in order.
    writeInstalledDeck(decks(), identifierFor("PlayingOver"), {{"ContentVersion", "1.0"}, {"AllowPlayingUntilDate", "2001-01-01"}});
    std::string notYet = writeInstalledDeck(decks(), identifierFor("NotYetShown"));
    // Here it is the contents that carry the date, far in the future. The deck loads without error
    // but may not be shown yet.
    ZEQDeckTest::writePropertyList(notYet + "/Contents/Deck.plist",
                                   ZEQValue(ZEQDictionary{{"ZEQDeckType", 0}, {"DisplayAfterDate", "2099-01-01T00:00:00Z"}}));
    ZEQDeckTest::writeText(decks() + "/stray.txt", "left over");
    // Creates a deck folder that holds contents but no Info.plist.
    ZEQDeckTest::writeText(decks() + "/" + identifierFor("NoSavedState") + "/Contents/Deck.plist", "");

    loadInstalled();
    // The four are PlayingOver, NotYetShown, NoSavedState and the stray file.
    waitForDeletions(recorder, 4);
    EXPECT_EQ(identifiersOf(manager->allDecks()), std::vector<std::string>{identifierFor("Good")});
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(decks()))
        left.push_back(item.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{identifierFor("Good")}) << "a stray file goes too";

    auto entries = recorder.entries();
    std::vector<std::string> announced;
    // The error notice is narrower than deletion: four items go, but only three are announced with
    // an error. NotYetShown loaded properly and is removed without such a notice.
    for (const auto& entry : entries) {
        if (entry.name == ZEQDeckManagerWillDeleteDeckAfterErrorNotification) {
            announced.push_back(entry.deck->deckIdentifier());
            ASSERT_TRUE(entry.error);
            EXPECT_TRUE(entry.error->code == 0xA001 || entry.error->code == 0xA000 || entry.error->code == 0xB008);
        }
    }
    std::sort(announced.begin(), announced.end());
    EXPECT_EQ(announced, (std::vector<std::string>{identifierFor("NoSavedState"), identifierFor("PlayingOver"), "stray.txt"}))
        << "every deck left in the error state is announced; the expired but loadable one is not";
    EXPECT_GE(recorder.count(ZEQDeckManagerDecksDidChangeNotification), 1u);
}

// Decks the user has made or filled are never thrown away because they fail to load; expiry is
// no load failure, and an expired deck goes whatever it holds.
TEST_F(ZEQDeckManagerLoading, DecksWithUserContentsThatFailToLoadAreKeptUnlessTheyExpired)
{
    // This custom deck has no Info.plist, so it cannot load, but it holds a card text the user has
    // typed.
    std::string custom = decks() + "/" + ZEQDeck::customDeckIdentifierPrefix() + "03";
    ZEQDeckTest::writeText(custom + "/UserContents/Cards.strings", "\"1\" = \"Grandma\";\n");
    std::string hunt = writeInstalledDeck(decks(), identifierFor("Hunt"), {{"ContentVersion", "1.0"}}, ZEQDeckTypeScavengerHunt);
    // The saved state is overwritten with text that is no property list. The photo written next is
    // what must keep the folder from being deleted.
    ZEQDeckTest::writeText(hunt + "/Info.plist", "damaged");
    ZEQDeckTest::writeText(hunt + "/UserContents/Cards/1.jpg", "photo");
    // The counterpart: it fails to load as well but holds nothing of the user's, so it is the only
    // one deleted for that reason.
    std::string plain = decks() + "/" + identifierFor("Broken");
    ZEQDeckTest::writeText(plain + "/Contents/Deck.plist", "");
    struct Expired {
        const char* name;
        const char* key;
        int code;
    };
    // Both dates lie in the past. These decks get a user photo too, which shows that expiry
    // outweighs the rule that protects user contents.
    const Expired expired[] = {
        {"PlayingOver", "AllowPlayingUntilDate", ZEQDeckErrorCodeDeckPlayingExpiredIdentifier},
        {"InstallingOver", "AllowInstallingUntilDate", ZEQDeckErrorCodeDeckInstallationExpiredIdentifier},
    };
    std::vector<std::string> expiredFolders;
    for (const auto& e : expired) {
        expiredFolders.push_back(writeInstalledDeck(decks(), identifierFor(e.name), {{"ContentVersion", "1.0"}, {e.key, "2001-01-01"}},
                                                    ZEQDeckTypeScavengerHunt));
        ZEQDeckTest::writeText(expiredFolders.back() + "/UserContents/Cards/1.jpg", "photo");
    }

    ZEQTest::LogCapture log;
    loadInstalled();
    // Three deletions are due: Broken and the two expired decks.
    waitForDeletions(recorder, 3);
    // Runs what is still queued, so that a wrong deletion of a protected deck would show in the
    // checks below.
    ZEQQueue::drainMain();
    EXPECT_TRUE(fs::exists(custom + "/UserContents/Cards.strings"));
    EXPECT_TRUE(fs::exists(hunt + "/UserContents/Cards/1.jpg"));
    EXPECT_FALSE(fs::exists(plain));
    for (const auto& folder : expiredFolders)
        EXPECT_FALSE(fs::exists(folder)) << folder;
    // Keeping a deck means keeping its files. The manager does not list it, since it could not be
    // loaded.
    EXPECT_TRUE(manager->allDecks().empty());
    EXPECT_TRUE(log.contains("Keeping deck '" + ZEQDeck::customDeckIdentifierPrefix() + "03'"));
    EXPECT_TRUE(log.contains("Keeping deck '" + identifierFor("Hunt") + "'"));
    EXPECT_FALSE(log.contains("Keeping deck '" + identifierFor("PlayingOver") + "'"));
    std::vector<int> announcedCodes;
    for (const auto& entry : recorder.entries()) {
        if (entry.name == ZEQDeckManagerWillDeleteDeckAfterErrorNotification && entry.error)
            announcedCodes.push_back(static_cast<int>(entry.error->code));
    }
    // Decks finish in no fixed order, so the codes are sorted. The expected list must be in rising
    // order of the codes' values as well.
    std::sort(announcedCodes.begin(), announcedCodes.end());
    EXPECT_EQ(announcedCodes, (std::vector<int>{ZEQDeckErrorCodeInvalidDeckIdentifier, ZEQDeckErrorCodeDeckPlayingExpiredIdentifier,
                                                ZEQDeckErrorCodeDeckInstallationExpiredIdentifier}))
        << "only the decks that are deleted are announced";
}

// A folder whose name cannot be a deck identifier gives no deck and is left alone.
TEST_F(ZEQDeckManagerLoading, FoldersNamedByNoValidIdentifierGiveNoDeck)
{
    writeInstalledDeck(decks(), identifierFor("Good"));
    // In turn: a control character, bytes that are not valid UTF-8, and U+0085, a line break
    // beyond ASCII, in its two-byte form. A line break inside an identifier would split it in an
    // order file, which holds one per line.
    const std::string refused[] = {identifierFor("CarriageReturn\r"), identifierFor("Bad\xff\xfe"), identifierFor("Next\xc2\x85Line")};
    for (const auto& name : refused)
        writeInstalledDeck(decks(), name);

    loadInstalled();
    // Nothing is expected to be deleted, so there is no notice to wait for; draining the queue
    // gives an unwanted deletion the chance to happen.
    ZEQQueue::drainMain();
    EXPECT_EQ(identifiersOf(manager->allDecks()), std::vector<std::string>{identifierFor("Good")});
    for (const auto& name : refused)
        EXPECT_TRUE(fs::exists(decks() + "/" + name + "/Info.plist"));
}

TEST_F(ZEQDeckManagerLoading, BundledOwnedDecksReportOneProgressStepEach)
{
    for (const char* name : {"A", "B", "C"})
        writeBundledPackage(resources.path(), identifierFor(name));
    // A package without deck info gives a warning and no deck, but it still takes a progress step.
    // Hence 4 steps for 3 decks; without it the bar would stop short of a third.
    ZEQDeckTest::writeText(resources.path() + "/Decks/NoInfo/Contents/Deck.plist", "");

    ZEQTest::LogCapture log;
    loadBundledOwned();
    ZEQ_WAIT_UNTIL(recorder.count(ZEQDeckManagerDecksDidChangeNotification) == 1);
    EXPECT_EQ(recorder.progress("Loading decks"), expectedProgress(0, 4)) << "1/12, 2/12, 3/12 and 4/12";
    EXPECT_TRUE(log.contains(": Warning: unable to load deck info at " + resources.path() + "/Decks/NoInfo"));
    EXPECT_TRUE(manager->didLoadOwnedDecks());
    EXPECT_EQ(identifiersOf(manager->ownedDecks()), (std::vector<std::string>{identifierFor("A"), identifierFor("B"), identifierFor("C")}));
    auto names = recorder.names();
    auto didLoad = std::find(names.begin(), names.end(), ZEQDeckManagerDidLoadOwnedDecksNotification);
    ASSERT_NE(didLoad, names.end());
    EXPECT_EQ(std::count(names.begin(), didLoad, ZEQDeckManagerLoadDecksStatusNotification), 4) << "every progress value comes first";
    // A bundled deck refers to its package by a path relative to the resources, so its contents
    // are not copied into the decks folder.
    for (const auto& deck : manager->ownedDecks())
        EXPECT_EQ(deck->mainBundleContentsPath(), "Decks/" + deck->deckIdentifier() + "/Contents") << "used in place";
}

TEST_F(ZEQDeckManagerLoading, BundledOwnedDecksOfTheOtherEditionAreLeftAlone)
{
    writeBundledPackage(resources.path(), identifierFor("Mine"));
    // Uses the other edition's bundle identifier as its prefix, which is how the step tells that
    // the package is not meant for this one.
    writeBundledPackage(resources.path(), std::string(ZEQAppEnvironment::kTamloBundleIdentifier) + ".Deck.Theirs");

    loadBundledOwned();
    EXPECT_EQ(identifiersOf(manager->allDecks()), std::vector<std::string>{identifierFor("Mine")});
    // The skipped package is counted in the progress too, so two items give two steps.
    EXPECT_EQ(recorder.progress("Loading decks").size(), 2u);
}

TEST_F(ZEQDeckManagerLoading, BundledOwnedDecksInstallOnlyNewerVersionsAndDropExpiredOnes)
{
    // Old is replaced, because 1.10 in the resources is newer than 1.0. Same has equal versions on
    // both sides and must be left alone.
    writeInstalledDeck(decks(), identifierFor("Old"), {{"ContentVersion", "1.0"}});
    writeInstalledDeck(decks(), identifierFor("Same"), {{"ContentVersion", "2.0"}});
    writeBundledPackage(resources.path(), identifierFor("Old"), "1.10");
    writeBundledPackage(resources.path(), identifierFor("Same"), "2.0");
    // Not due to be shown until 2099 and not installed either, so the step has nothing to delete
    // and must not install it.
    writeBundledPackage(resources.path(), identifierFor("Hidden"), "1.0", {{"DisplayAfterDate", "2099-01-01T00:00:00Z"}});
    // The installed versions have to be known first; otherwise the bundled step would have nothing
    // to compare its packages with.
    loadInstalled();

    ZEQTest::LogCapture log;
    loadBundledOwned();
    EXPECT_EQ(manager->deckWithIdentifier(identifierFor("Old"))->contentVersion(), "1.10");
    EXPECT_EQ(manager->deckWithIdentifier(identifierFor("Same"))->contentVersion(), "2.0");
    EXPECT_EQ(manager->deckWithIdentifier(identifierFor("Hidden")), nullptr);
    EXPECT_FALSE(fs::exists(decks() + "/" + identifierFor("Hidden")));
    EXPECT_FALSE(log.contains("Hidden")) << "a package not yet shown and not installed is skipped quietly";
    EXPECT_FALSE(log.contains(identifierFor("Same") + ": Updating"));
}

// An expired deck that is open stays until it is closed; then it is deleted and the shelf is told.
TEST_F(ZEQDeckManagerLoading, AnOpenExpiredDeckIsDeletedWhenItCloses)
{
    writeInstalledDeck(decks(), identifierFor("Open"));
    writeInstalledDeck(decks(), identifierFor("Closed"));
    writeBundledPackage(resources.path(), identifierFor("Open"));
    writeBundledPackage(resources.path(), identifierFor("Closed"));
    loadInstalled();
    auto open = manager->deckWithIdentifier(identifierFor("Open"));
    auto closed = manager->deckWithIdentifier(identifierFor("Closed"));
    ASSERT_TRUE(open && closed);
    open->setDeckOpened(true);
    // Both decks load normally first and are then given a display date an hour ahead, so the next
    // step finds them not to be shown. The only difference left between them is that one is open.
    for (const auto& deck : {open, closed})
        deck->setDisplayAfterDate(ZEQDate{ZEQDate::now().secondsSince1970 + 3600});
    // Lets notices from the set-up arrive before the recorder is cleared, so that they are not
    // counted later.
    ZEQQueue::drainMain();
    recorder.clear();

    ZEQTest::LogCapture log;
    loadBundledOwned();
    // Only the closed deck goes now. The open one keeps its folder and its place in the list, with
    // a deletion scheduled under its identifier.
    waitForDeletions(recorder, 1);
    EXPECT_TRUE(log.contains("Will schedule removal of currently opened deck '" + identifierFor("Open") + "' cause it has expired."));
    EXPECT_TRUE(log.contains("Deleting deck '" + identifierFor("Closed") + "' cause it has expired."));
    EXPECT_EQ(identifiersOf(manager->allDecks()), std::vector<std::string>{identifierFor("Open")});
    EXPECT_TRUE(manager->hasScheduledModificationForDeckIdentifier(identifierFor("Open")));
    EXPECT_TRUE(fs::exists(decks() + "/" + identifierFor("Open")));

    // The scheduled deletion waits for closing, so setting the flag to true once more must not set
    // it off.
    open->setDeckOpened(true); // opening again executes nothing
    ZEQQueue::runMainUntil([] { return false; }, 0.1);
    EXPECT_EQ(manager->deckWithIdentifier(identifierFor("Open")), open);

    recorder.clear();
    // Closing carries out the scheduled deletion: the deck leaves the list, its folder goes, and
    // the schedule entry is cleared, so it cannot run twice.
    open->setDeckOpened(false);
    waitForDeletions(recorder, 1);
    ZEQ_WAIT_UNTIL(recorder.count(ZEQDeckManagerDecksDidChangeNotification) == 1);
    EXPECT_EQ(manager->deckWithIdentifier(identifierFor("Open")), nullptr);
    EXPECT_FALSE(fs::exists(decks() + "/" + identifierFor("Open")));
    EXPECT_FALSE(manager->hasScheduledModificationForDeckIdentifier(identifierFor("Open")));
    EXPECT_TRUE(log.contains("Executing scheduled deletion of deck '" + identifierFor("Open") + "'."));
}

TEST_F(ZEQDeckManagerLoading, ReadsTheResourcesDeckListOfTheRunningEdition)
{
    // Of these seven entries three decks remain. Animals appears twice and is merged; NoMarker
    // lacks the prefix the others have, Gone has expired, and the last one's name would lead out
    // of the decks folder.
    writeStoreDeckList(resources.path(),
                       {writeBundledStoreDeck(resources.path(), "Animals"),
                        writeBundledStoreDeck(resources.path(), "Zoo", "1.0", "com.other.App.Deck.Zoo"),
                        ZEQValue(ZEQDictionary{{"DeckIdentifier", "NoMarker"}, {"ContentVersion", "1.0"}}),
                        writeBundledStoreDeck(resources.path(), "Sports"), writeBundledStoreDeck(resources.path(), "Animals", "2.0"),
                        ZEQValue(ZEQDictionary{
                            {"DeckIdentifier", identifierFor("Gone")}, {"ContentVersion", "1.0"}, {"AllowPlayingUntilDate", "2001-01-01"}}),
                        ZEQValue(ZEQDictionary{{"DeckIdentifier", identifierFor("../Up")}, {"ContentVersion", "1.0"}})});
    // The other edition's list lies beside it and is never read.
    ZEQDeckTest::writePropertyList(resources.path() + "/StoreDecks/" + ZEQAppEnvironment::kTamloBundleIdentifier + ".Decks.plist",
                                   ZEQValue(ZEQDictionary{{"Decks", ZEQArray{}}}));

    // The order and the dictionary come from the same call. For Animals they differ in what they
    // keep: the place of the first entry, the contents of the second.
    ZEQDeckOrder order;
    auto list = manager->deckInfoDictionaryForStoreDecksFolderWithSortedDeckIdentifiers(&order);
    ASSERT_TRUE(list);
    EXPECT_EQ(order, (ZEQDeckOrder{identifierFor("Animals"), identifierFor("Zoo"), identifierFor("Sports")}))
        << "a repeated deck counts once, at its first place";
    EXPECT_EQ(list->size(), 3u);
    EXPECT_EQ(list->at(identifierFor("Animals"))->contentVersion(), "2.0") << "the later entry wins";
    // The dictionary's key carries the running edition's prefix, while the info behind it keeps
    // the identifier as written in the list.
    EXPECT_EQ(list->at(identifierFor("Zoo"))->deckIdentifier(), "com.other.App.Deck.Zoo");

    // With its own list gone the call returns nothing, although the other edition's list still
    // lies there, so that one is no substitute. The order argument may be null.
    fs::remove(resources.path() + "/StoreDecks/" + bundleIdentifier() + ".Decks.plist");
    ZEQTest::LogCapture log;
    EXPECT_FALSE(manager->deckInfoDictionaryForStoreDecksFolderWithSortedDeckIdentifiers(nullptr));
    EXPECT_TRUE(log.contains("no decks.plist found"));
}

TEST_F(ZEQDeckManagerLoading, BundledObtainableDecksAreInstalledAsPreviewsOncePerDeck)
{
    // Four entries name three decks, since A is listed twice. NoPreview has no archive beside the
    // list, so there is nothing to install for it.
    writeStoreDeckList(resources.path(),
                       {writeBundledStoreDeck(resources.path(), "A"), writeBundledStoreDeck(resources.path(), "B"),
                        writeBundledStoreDeck(resources.path(), "A"),
                        ZEQValue(ZEQDictionary{{"DeckIdentifier", identifierFor("NoPreview")}, {"ContentVersion", "1.0"}})});

    loadBundledObtainable();
    // Progress counts distinct decks: 0.66 plus 1/9, 2/9 and 3/9. NoPreview takes a step although
    // it gives no deck.
    EXPECT_EQ(recorder.progress("Loading decks"), expectedProgress(0.66, 3)) << "three distinct decks, three steps";
    EXPECT_EQ(identifiersOf(manager->obtainableDecks()), (std::vector<std::string>{identifierFor("A"), identifierFor("B")}));
    for (const auto& deck : manager->obtainableDecks()) {
        EXPECT_EQ(deck->deckState(), ZEQDeckStateObtainable);
        EXPECT_EQ(deck->storeContentVersion(), "1.0");
        EXPECT_EQ(deck->remoteContentVersion(), "1.0");
        EXPECT_EQ(deck->downloadContentsURL(), "http://127.0.0.1:1/decks/" + deck->deckName() + ".zip");
    }
    // The order keeps a place for NoPreview too, even though it is not among the obtainable decks
    // above.
    EXPECT_EQ(manager->obtainableSortKeys(), (ZEQDeckOrder{identifierFor("A"), identifierFor("B"), identifierFor("NoPreview")}));
    ZEQ_WAIT_UNTIL(fs::exists(manager->obtainableDeckOrderURL()));
    EXPECT_TRUE(manager->didLoadBundledObtainableDecks());
    auto names = recorder.names();
    // Only the last two names are compared. The changed decks are announced before the step
    // reports that it is done, so a listener to the second notice finds the shelf up to date.
    EXPECT_EQ(
        std::vector<std::string>(names.end() - 2, names.end()),
        (std::vector<std::string>{ZEQDeckManagerDecksDidChangeNotification, ZEQDeckManagerDidLoadBundledObtainableDecksNotification}));
}

TEST_F(ZEQDeckManagerLoading, AnOfferedDeckUpToDateIsNotInstalledAgainButLearnsItsEntry)
{
    writeStoreDeckList(resources.path(), {writeBundledStoreDeck(resources.path(), "A", "1.0")});
    loadBundledObtainable();
    auto deck = manager->deckWithIdentifier(identifierFor("A"));
    ASSERT_TRUE(deck);
    // Clears what the first run took from the list. When the values are back after the second run,
    // they can only have been read from the entry again.
    deck->setRemoteContentVersion(std::nullopt);
    deck->setDownloadContentsURL(std::nullopt);
    // An order that matches no listed deck: if the step wrote its own order over an existing one,
    // this value would be gone.
    manager->setObtainableSortKeys(ZEQDeckOrder{"Saved"});
    recorder.clear();

    ZEQTest::LogCapture log;
    loadBundledObtainable();
    // Compares the objects, not just the identifiers: the deck stays the same instance, so
    // references held elsewhere remain good.
    EXPECT_EQ(manager->deckWithIdentifier(identifierFor("A")), deck);
    EXPECT_FALSE(log.contains("Updating Content"));
    EXPECT_EQ(deck->remoteContentVersion(), "1.0");
    EXPECT_EQ(deck->downloadContentsURL(), "http://127.0.0.1:1/decks/A.zip");
    EXPECT_EQ(manager->obtainableSortKeys(), ZEQDeckOrder{"Saved"}) << "a loaded obtainable order is kept";
    // The deck learned its address and version, but nothing on the shelf changed, so no notice is
    // due.
    EXPECT_EQ(recorder.count(ZEQDeckManagerDecksDidChangeNotification), 0u);
}

TEST_F(ZEQDeckManagerLoading, RunsTheChainOnceAndEmptiesTheDecksFolderOnRequest)
{
    writeBundledPackage(resources.path(), identifierFor("A"));
    writeStoreDeckList(resources.path(), {writeBundledStoreDeck(resources.path(), "B")});
    // Despite its name this deck is in neither of the two lists above; it is there only because it
    // was already installed. That makes it the one that survives the clean-up below.
    writeInstalledDeck(decks(), identifierFor("Listed"), {{"ContentVersion", "0.0"}});
    runStartUp(manager);
    manager->loadDecks();
    // Gives a second chain, had the extra call started one, 0.1 seconds to send its first notice.
    ZEQQueue::runMainUntil([] { return false; }, 0.1);
    EXPECT_EQ(recorder.count(ZEQDeckManagerWillLoadOwnedDecksNotification), 1u) << "a later call does nothing";
    EXPECT_EQ(identifiersOf(manager->allDecks()),
              (std::vector<std::string>{identifierFor("A"), identifierFor("B"), identifierFor("Listed")}));

    recorder.clear();
    runStep([&](auto completion) { manager->cleanupDecksDirectoryWithCompletionHandler(std::move(completion)); });
    // A comes from the bundled packages and B from the list of offered decks; these two are what
    // the clean-up removes. Their folders must be gone as well as their entries in the manager.
    waitForDeletions(recorder, 2);
    EXPECT_EQ(identifiersOf(manager->allDecks()), std::vector<std::string>{identifierFor("Listed")}) << "a deck in neither list stays";
    EXPECT_FALSE(fs::exists(decks() + "/" + identifierFor("A")));
    EXPECT_FALSE(fs::exists(decks() + "/" + identifierFor("B")));
}
