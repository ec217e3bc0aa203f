/*
 * Checks how the deck manager cleans, loads, merges and saves the order of decks. Loading and
 * saving answer through completion handlers, and small helpers run the main queue until the answer
 * is there and return it as a value. An owned order comes from the saved file, else from an older
 * version's order in the user defaults, else from the default file in the resources. The default
 * file's priority decks, marked ".x", are merged into the first two. Tests therefore put the files
 * in place before they load.
 */
#include "ZEQDeckManagerTestSupport.h"

#include "ZEQUserDefaults.h"

#include <csignal>
#include <sys/resource.h>

using namespace ZEQManagerTest;

namespace {

// Order and error can both be empty: text that is not UTF-8 gives neither. Tests have to look at
// both fields and cannot infer one from the other.
struct OrderResult {
    std::optional<ZEQDeckOrder> order;
    std::optional<ZEQError> error;
};

// start receives the completion handler and passes it to the load under test; the two values of
// the answer come back together.
template <typename Start>
OrderResult runOrderLoad(Start start)
{
    auto [order, error] = runUntilAnswered<std::optional<ZEQDeckOrder>, std::optional<ZEQError>>(std::move(start));
    return {std::move(order), std::move(error)};
}

// Returns the save's error, or nothing when it succeeded.
std::optional<ZEQError> runSave(const std::function<void(ZEQDeckCompletion)>& start)
{
    return ZEQDeckTest::runUntilCompleted(start);
}

// resources is declared before manager because members are built in that sequence: the temporary
// folders are then in place when the manager is created.
class ZEQDeckOrderFiles : public ::testing::Test {
protected:
    ZEQDeckTest::TemporaryResources resources;
    std::shared_ptr<ZEQDeckManager> manager = ZEQDeckManager::init();

    OrderResult loadOwned()
    {
        return runOrderLoad([&](ZEQDeckManager::ZEQDeckOrderCompletion completion) {
            manager->loadOwnedDeckOrderWithCompletionHandler(std::move(completion));
        });
    }
};

} // namespace

TEST(ZEQDeckOrder, CleansEntries)
{
    // Spaces go wherever they stand, but the mark goes only as a lower-case ".x" at the very end.
    // " a.Deck.Animals .x" loses two spaces and the mark, while ".xx", ".X" and an ".x" inside the
    // name stay.
    struct Case {
        const char* name;
        const char* entry;
        const char* cleaned;
    };
    const Case cases[] = {
        {"plain", "a.Deck.Animals", "a.Deck.Animals"},
        {"priority-mark", "a.Deck.Animals.x", "a.Deck.Animals"},
        {"spaces-everywhere", " a.Deck.Animals .x", "a.Deck.Animals"},
        {"inner-space", "a.Deck.Ani mals", "a.Deck.Animals"},
        {"two-letters-x", "a.Deck.Animals.xx", "a.Deck.Animals.xx"},
        {"capital-x", "a.Deck.Animals.X", "a.Deck.Animals.X"},
        {"empty", "", ""},
        {"x-inside-name", "a.Deck.x.Animals", "a.Deck.x.Animals"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZEQDeckManager::cleanDeckIdentifier(c.entry), c.cleaned);
    }
}

TEST_F(ZEQDeckOrderFiles, NamesFilesAfterTheBundleIdentifier)
{
    const std::string bundle = ZEQAppEnvironment::kWordBundleIdentifier;
    EXPECT_EQ(ZEQDeckManager::ownedDeckOrderFileName(), bundle + ".OwnedDeckOrder.txt");
    EXPECT_EQ(ZEQDeckManager::obtainableDeckOrderFileName(), bundle + ".ObtainableDeckOrder.txt");
    const std::string configuration = ZEQAppEnvironment::shared().applicationSupportPath() + "/Configuration/";
    EXPECT_EQ(manager->ownedDeckOrderURL(), configuration + bundle + ".OwnedDeckOrder.txt");
    EXPECT_EQ(manager->obtainableDeckOrderURL(), configuration + bundle + ".ObtainableDeckOrder.txt");
    EXPECT_FALSE(ZEQDeckManager::bundledOwnedDeckOrderURL()) << "these resources have no default order";
    writeDefaultOwnedOrder(resources.path(), "a");
    // The file is found although the lookup just before gave nothing, so a missing file is not
    // remembered between calls.
    EXPECT_EQ(ZEQDeckManager::bundledOwnedDeckOrderURL(), resources.path() + "/" + bundle + ".OwnedDeckOrder.txt");
}

// Carriage return and line feed each count as a break, so "A\r\nB\r\n" has four breaks and gives
// five entries, three of them empty. By the same rule a text without breaks is one entry, even
// when it is empty.
TEST_F(ZEQDeckOrderFiles, SplitsAtEveryLineBreakCharacter)
{
    struct Case {
        const char* name;
        std::string text;
        ZEQDeckOrder entries;
    };
    // Some literals are split after a hex escape because B and C are hex digits too: written
    // together, they would be read as part of the escape.
    const Case cases[] = {
        {"line-feeds", "A\nB", {"A", "B"}},
        {"crlf-gives-empty-entries", "A\r\nB\r\n", {"A", "", "B", "", ""}},
        {"vertical-tab-and-form-feed", "A\vB\fC", {"A", "B", "C"}},
        {"next-line",
         "A\xC2\x85"
         "B",
         {"A", "B"}},
        {"line-and-paragraph-separators",
         "A\xE2\x80\xA8"
         "B\xE2\x80\xA9"
         "C",
         {"A", "B", "C"}},
        {"other-multibyte-kept", "D\xC3\xA9j\xC3\xA0", {"D\xC3\xA9j\xC3\xA0"}},
        {"empty-file", "", {""}},
    };
    const std::string path = ZEQTest::makeTemporaryFolder("orders") + "/order.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQDeckTest::writeText(path, c.text);
        auto result = runOrderLoad([&](auto completion) { manager->loadDeckOrderWithURL(path, false, std::move(completion)); });
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.order, c.entries);
    }
}

// An empty line stays as an empty entry instead of being dropped, so the entries after it keep
// their index. The same file loaded without cleaning gives back its spaces and marks.
TEST_F(ZEQDeckOrderFiles, CleansEachEntryInPlaceWhenAsked)
{
    const std::string path = ZEQTest::makeTemporaryFolder("orders") + "/order.txt";
    ZEQDeckTest::writeText(path, " A.x\n\nB .x\nC");
    auto cleaned = runOrderLoad([&](auto completion) { manager->loadDeckOrderWithURL(path, true, std::move(completion)); });
    EXPECT_EQ(cleaned.order, (ZEQDeckOrder{"A", "", "B", "C"}));
    auto raw = runOrderLoad([&](auto completion) { manager->loadDeckOrderWithURL(path, false, std::move(completion)); });
    EXPECT_EQ(raw.order, (ZEQDeckOrder{" A.x", "", "B .x", "C"}));
}

TEST_F(ZEQDeckOrderFiles, ReportsUnreadableFiles)
{
    const std::string folder = ZEQTest::makeTemporaryFolder("orders");
    auto missing = runOrderLoad([&](auto completion) { manager->loadDeckOrderWithURL(folder + "/none.txt", true, std::move(completion)); });
    EXPECT_FALSE(missing.order);
    ASSERT_TRUE(missing.error);

    // Having no location at all is reported through the completion handler like a missing file, so
    // callers need no check of their own.
    auto noLocation = runOrderLoad([&](auto completion) { manager->loadDeckOrderWithURL(std::nullopt, true, std::move(completion)); });
    EXPECT_FALSE(noLocation.order);
    EXPECT_TRUE(noLocation.error);

    // In UTF-8 the byte E9 opens a three-byte character, but a line feed follows, so the text
    // cannot be decoded.
    ZEQDeckTest::writeText(folder + "/latin1.txt", "Caf\xE9\nB");
    ZEQTest::LogCapture log;
    auto notText = runOrderLoad(
        [&](auto completion) { manager->loadDeckOrderWithURL(folder + "/latin1.txt", true, std::move(completion)); });
    EXPECT_FALSE(notText.order);
    EXPECT_FALSE(notText.error) << "text that cannot be read as UTF-8 is logged, not an error";
    EXPECT_TRUE(log.contains("latin1.txt"));
}

TEST_F(ZEQDeckOrderFiles, InsertsPriorityDecksOfTheDefaultOrderIntoTheSavedOne)
{
    // Line 1 is C with the priority mark, line 5 is D with it; the other lines are ordinary.
    writeDefaultOwnedOrder(resources.path(), "P\n C .x\nQ\nR\nS\nD.x");
    ZEQDeckTest::writeText(manager->ownedDeckOrderURL(), "A\nB");
    // C has index 1 in the default order and goes between A and B, giving A, C, B. The unmarked P,
    // Q, R and S are not added, even though the saved order lacks them.
    EXPECT_EQ(loadOwned().order, (ZEQDeckOrder{"A", "C", "B", "D"})) << "D's index 5 lies beyond the order and goes to the end";

    ZEQDeckTest::writeText(manager->ownedDeckOrderURL(), "D\nA\nB");
    EXPECT_EQ(loadOwned().order, (ZEQDeckOrder{"D", "C", "A", "B"})) << "a priority deck already present keeps its saved place";
}

TEST_F(ZEQDeckOrderFiles, FallsBackToTheOlderVersionsOrderThenToTheDefaultOrder)
{
    // The line ending "\r\n" after Y makes an additional empty entry, so X has index 4 and not 3.
    writeDefaultOwnedOrder(resources.path(), "Z\nC.x\n Y \r\nX.x");

    auto fromDefault = loadOwned();
    EXPECT_FALSE(fromDefault.error);
    EXPECT_EQ(fromDefault.order, (ZEQDeckOrder{"Z", "C", "Y", "", "X"})) << "the default order, cleaned, with nothing added";

    // Two of the three names give identifiers, and "70sFever" is translated to a new name. C then
    // goes in at index 1, which makes three entries, and X with index 4 lies beyond them and goes
    // to the end.
    ZEQUserDefaults::standardUserDefaults().setObject(ZEQValue(ZEQArray{"Animals", "../Escape", "70sFever"}), "ZEOrderedDecksKey5");
    auto fromOlder = loadOwned();
    EXPECT_FALSE(fromOlder.error);
    EXPECT_EQ(fromOlder.order, (ZEQDeckOrder{identifierFor("Animals"), "C", identifierFor("SeventiesFever"), "X"}))
        << "names become this version's identifiers, names that give none are skipped; then the priority decks go in";

    ZEQUserDefaults::standardUserDefaults().setObject(ZEQValue(ZEQArray{}), "ZEOrderedDecksKey5");
    EXPECT_EQ(loadOwned().order, fromDefault.order) << "an empty older order counts as none";
}

// The two loads depend on each other in one direction only. A missing obtainable order still
// delivers the owned one together with the error, so an error does not mean that both are absent.
TEST_F(ZEQDeckOrderFiles, LoadsBothOrdersAndReportsTheMissingObtainableOrderOfAFirstLaunch)
{
    writeDefaultOwnedOrder(resources.path(), "A\nB");
    bool done = false;
    std::optional<ZEQDeckOrder> owned;
    std::optional<ZEQDeckOrder> obtainable;
    std::optional<ZEQError> error;
    // done is reset for each load; otherwise the second wait would end at once with the answers of
    // the first.
    auto load = [&] {
        done = false;
        manager->loadDeckOrdersWithCompletionHandler([&](auto ownedOrder, auto obtainableOrder, auto loadError) {
            EXPECT_TRUE(ZEQQueue::isMainThread());
            owned = std::move(ownedOrder);
            obtainable = std::move(obtainableOrder);
            error = std::move(loadError);
            done = true;
        });
        EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return done; }, 20.0));
    };

    load();
    EXPECT_EQ(owned, (ZEQDeckOrder{"A", "B"}));
    EXPECT_FALSE(obtainable);
    EXPECT_TRUE(error) << "the obtainable file does not exist yet";

    // The obtainable order is cleaned when it is loaded, so "O2.x" comes back as "O2".
    ZEQDeckTest::writeText(manager->obtainableDeckOrderURL(), "O1\nO2.x");
    load();
    EXPECT_EQ(obtainable, (ZEQDeckOrder{"O1", "O2"}));
    EXPECT_FALSE(error);

    // This test saves no owned order, so the default file was its source, and removing it leaves
    // none.
    std::filesystem::remove(resources.path() + "/" + bundleIdentifier() + ".OwnedDeckOrder.txt");
    load();
    EXPECT_FALSE(owned);
    EXPECT_FALSE(obtainable) << "without an owned order the obtainable one is not read";
    EXPECT_TRUE(error);
}

TEST_F(ZEQDeckOrderFiles, SavesEntriesJoinedByLineFeeds)
{
    // Saving writes the entries as they are, with marks and spaces; cleaning belongs to loading.
    // An empty order still makes a file, with no text in it.
    struct Case {
        const char* name;
        ZEQDeckOrder order;
        const char* text;
    };
    const Case cases[] = {
        {"two", {"A", "B"}, "A\nB"},
        {"one", {"A"}, "A"},
        {"empty", {}, ""},
        {"kept-unchanged", {"A.x", " B"}, "A.x\n B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(runSave([&](ZEQDeckCompletion completion) { manager->saveObtainableDeckOrder(c.order, std::move(completion)); }));
        EXPECT_EQ(readText(manager->obtainableDeckOrderURL()), c.text);
    }
}

TEST_F(ZEQDeckOrderFiles, UpdatingTheOwnedOrderSetsTheKeysAtOnceAndSavesThem)
{
    // The sort keys are set before the call returns, but the file may follow later, hence the
    // check at once for the keys and the wait for the file.
    manager->updateOwnedDecksOrder({"A", "B"});
    EXPECT_EQ(manager->ownedSortKeys(), (ZEQDeckOrder{"A", "B"}));
    ZEQ_WAIT_UNTIL(std::filesystem::exists(manager->ownedDeckOrderURL()) && readText(manager->ownedDeckOrderURL()) == "A\nB");

    manager->removeSavedDeckOrders();
    EXPECT_FALSE(std::filesystem::exists(manager->ownedDeckOrderURL()));
    manager->removeSavedDeckOrders(); // nothing left to remove is no failure
}

// Two reorders in quick succession are saved in the order they were made, so the file ends with
// the later one even when the earlier one takes longer to write.
TEST_F(ZEQDeckOrderFiles, QuickSavesOfOneFileEndWithTheLastOrder)
{
    // 200000 entries take far longer to write than two, which gives the second save every chance
    // to overtake the first if saves were not kept in sequence.
    ZEQDeckOrder large;
    for (int i = 0; i < 200000; ++i)
        large.push_back(identifierFor("Deck" + std::to_string(i)));
    // A race need not show itself every time, so the pair of saves is repeated.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> answers;
        manager->saveOwnedDeckOrder(large, [&](std::optional<ZEQError> error) {
            EXPECT_FALSE(error);
            answers.push_back("large");
        });
        // The round number makes each file's text different, so what an earlier round left cannot
        // pass for this one's result.
        const ZEQDeckOrder last = {"Last", std::to_string(round)};
        manager->saveOwnedDeckOrder(last, [&](std::optional<ZEQError> error) {
            EXPECT_FALSE(error);
            answers.push_back("last");
        });
        ZEQ_WAIT_UNTIL(answers.size() == 2);
        // The handlers, too, answer in the sequence of the calls.
        EXPECT_EQ(answers, (std::vector<std::string>{"large", "last"}));
        EXPECT_EQ(readText(manager->ownedDeckOrderURL()), "Last\n" + std::to_string(round));
    }
}

// A save writes a new file and renames it over the old one: when the write fails, the old order
// is still there for the next start-up.
TEST_F(ZEQDeckOrderFiles, AFailedSaveKeepsTheOldFile)
{
    EXPECT_FALSE(runSave([&](ZEQDeckCompletion completion) { manager->saveOwnedDeckOrder({"A", "B"}, std::move(completion)); }));

    // The 199 line feeds between 200 entries alone exceed the limit of 64 bytes set below.
    ZEQDeckOrder large;
    for (int i = 0; i < 200; ++i)
        large.push_back(identifierFor("Deck" + std::to_string(i)));
    // A file-size limit makes every write beyond 64 bytes fail in this process.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // A write past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write returns an error instead, and that is what the save has to handle.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard one stays as it was, so the process may raise the
    // soft limit again afterwards.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ZEQTest::LogCapture log;
    auto error = runSave([&](ZEQDeckCompletion completion) { manager->saveOwnedDeckOrder(large, std::move(completion)); });
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // The limit and the handler are put back before the expectations, so these and later tests can
    // write files again.
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(error);
    EXPECT_TRUE(log.contains("Error saving deck order"));
    // The old text must be complete: neither cut short nor mixed with the start of the new order.
    EXPECT_EQ(readText(manager->ownedDeckOrderURL()), "A\nB");
}
