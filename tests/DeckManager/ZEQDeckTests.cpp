/*
 * Makes single decks from folder paths, sets values on them and compares what they then report
 * about identity, state, paths, dates and texts. Each test puts up a temporary container before it
 * makes a deck, and the container lives until the test ends. Values set on a deck can be read back
 * at once, but its notifications arrive later on the main queue, so a test has to run that queue
 * before it compares counts.
 */
#include "ZEQDeckTestAccess.h"

#include "ZEQClock.h"

#include <limits>
#include <thread>

namespace {

// A deck takes its identifier from the last part of its folder path, so a folder ending in
// net.brovix.Brovix.Deck.Animals gives that identifier and the name Animals.
const std::string kBundle = "net.brovix.Brovix";

// Builds the object only; the folder is not created, so a test that needs files below it has to
// make them. Calls with different parent folders give separate decks with equal identifiers.
std::shared_ptr<ZEQDeck> makeAnimalsDeck(const std::string& decks)
{
    return ZEQDeckTestAccess::makeDeck(decks + "/" + kBundle + ".Deck.Animals");
}

} // namespace

// Compares the values a deck starts with before any setter has run; later tests start from the
// unknown state and the version 0.0. The folder is looked for last, so the getters must not create
// it either.
TEST(ZEQDeck, CreationSetsIdentityQueuesAndFoldersWithoutTouchingTheDisk)
{
    ZEQTest::TemporaryContainer container;
    std::string decks = ZEQDeckTest::makeDecksFolder();
    std::string folder = decks + "/" + kBundle + ".Deck.Animals";
    auto deck = ZEQDeckTestAccess::makeDeck(folder, "es");
    ASSERT_TRUE(deck);

    EXPECT_EQ(deck->deckIdentifier(), kBundle + ".Deck.Animals");
    EXPECT_EQ(deck->deckName(), "Animals");
    EXPECT_EQ(deck->deckState(), ZEQDeckStateUnknown);
    EXPECT_EQ(deck->deckType(), ZEQDeckTypeDefault);
    EXPECT_EQ(deck->contentVersion(), "0.0");
    EXPECT_EQ(deck->storeContentVersion(), "0.0");
    EXPECT_FALSE(deck->isCustomDeck());
    EXPECT_EQ(deck->selectedLocalization(), "es");
    EXPECT_EQ(deck->presentedItemURL(), folder);
    EXPECT_EQ(deck->presentedItemPath(), folder);
    EXPECT_EQ(deck->contentsURL(), folder + "/Contents");
    EXPECT_EQ(deck->userContentsURL(), folder + "/UserContents");
    EXPECT_EQ(deck->updateQueue().label(), kBundle + ".Deck.Animals.UpdateQueue");
    EXPECT_EQ(deck->imageProcessingQueue().label(), kBundle + ".Deck.Animals.ImageProcessingQueue");
    EXPECT_EQ(deck->cardsOperationQueue().maxConcurrentOperationCount(), 2);
    ASSERT_NE(deck->presentedItemOperationQueue(), nullptr);
    EXPECT_EQ(deck->presentedItemOperationQueue()->maxConcurrentOperationCount(), 1);
    EXPECT_TRUE(deck->observesCardImages());
    EXPECT_FALSE(deck->textColor());
    EXPECT_FALSE(deck->hasDarkShadow());
    EXPECT_EQ(deck->cardAspectRatio(), 0);
    EXPECT_FALSE(deck->cardSet());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// An absent path, an empty one and one ending in a dot or two dots give null, not a deck with an
// odd identifier. The result therefore has to be tested before use.
TEST(ZEQDeck, GivesNoDeckWithoutAUsableFolderLocation)
{
    ZEQTest::TemporaryContainer container;
    EXPECT_FALSE(ZEQDeckTestAccess::makeDeck(std::nullopt));
    EXPECT_FALSE(ZEQDeckTestAccess::makeDeck(std::string()));
    EXPECT_FALSE(ZEQDeckTestAccess::makeDeck(std::string("/decks/..")));
    EXPECT_FALSE(ZEQDeckTestAccess::makeDeck(std::string("/decks/.")));
}

// The counters are in place before the thread starts, each tied to one notification name and one
// deck. Five assignments must arrive as two state, one progress and two opened notifications.
TEST(ZEQDeck, EveryAssignmentOfStateProgressAndOpenedMarkPostsOnTheMainQueue)
{
    ZEQTest::TemporaryContainer container;
    auto deck = makeAnimalsDeck(ZEQDeckTest::makeDecksFolder());
    // Has the same identifier as the first deck but is another object. Its counter must stay at 0,
    // so notifications have to be matched by sender, not by identifier.
    auto other = makeAnimalsDeck(ZEQDeckTest::makeDecksFolder());
    ZEQDeckTest::NotificationCounter states(ZEQDeckStateDidChangeNotification, deck);
    ZEQDeckTest::NotificationCounter progress(ZEQDeckDownloadProgressDidChangeNotification, deck);
    ZEQDeckTest::NotificationCounter opened(ZEQDeckOpenedDidChangeNotification, deck);
    ZEQDeckTest::NotificationCounter otherStates(ZEQDeckStateDidChangeNotification, other);

    // From a background thread, and the same value twice: each assignment is announced.
    std::thread assigner([&] {
        deck->setDeckState(ZEQDeckStatePlayable);
        deck->setDeckState(ZEQDeckStatePlayable);
        deck->setDownloadProgress(0.5f);
        deck->setDeckOpened(true);
        deck->setDeckOpened(false);
    });
    assigner.join();
    // The main queue has not run since the thread started, so the notifications are still waiting
    // there after the join.
    EXPECT_EQ(states.count(), 0) << "notifications are posted asynchronously";
    ZEQ_WAIT_UNTIL(states.count() == 2 && progress.count() == 1 && opened.count() == 2);
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
    EXPECT_FLOAT_EQ(deck->downloadProgress(), 0.5f);
    EXPECT_FALSE(deck->isDeckOpened());
    // The condition is never true, so the queue runs for the whole 0.05 seconds and a stray
    // notification has time to arrive before its absence is checked.
    ZEQQueue::runMainUntil([] { return false; }, 0.05);
    EXPECT_EQ(otherStates.count(), 0);
}

TEST(ZEQDeck, ChangingTheLanguageDropsCardsAndTablesAndPostsNothing)
{
    ZEQTest::TemporaryContainer container;
    auto deck = makeAnimalsDeck(ZEQDeckTest::makeDecksFolder());
    auto card = ZEQCard::cardWithImageURL(std::nullopt, "Cat", "A1", ZEQDeckTypeDefault);
    auto table = std::make_shared<const ZEQDictionary>(ZEQDictionary{{"A1", "Cat"}});
    // The fields checked below are filled first; otherwise the null checks would pass on a deck
    // that had never held anything.
    deck->setCardSet(ZEQCardSet{card});
    deck->setShuffledCardSet(ZEQCardSet{card});
    deck->setDeckLocalizations(table);
    deck->setCardsLocalizations(table);
    deck->setCustomDeckLocalizations(table);
    deck->setCustomCardsLocalizations(table);
    ZEQDeckTest::NotificationCounter states(ZEQDeckStateDidChangeNotification, deck);

    deck->setSelectedLocalization("es");

    EXPECT_EQ(deck->selectedLocalization(), "es");
    EXPECT_FALSE(deck->cardSet());
    EXPECT_FALSE(deck->shuffledCardSet());
    EXPECT_FALSE(deck->deckLocalizations());
    EXPECT_FALSE(deck->cardsLocalizations());
    EXPECT_FALSE(deck->customDeckLocalizations());
    EXPECT_FALSE(deck->customCardsLocalizations());
    ZEQQueue::runMainUntil([] { return false; }, 0.05);
    EXPECT_EQ(states.count(), 0);
}

// The deck watches card-image notifications and reacts when the posted card is in its card set.
// The reaction assigns the playable state, which in turn posts a state notification.
TEST(ZEQDeck, BecomesPlayableWhenOneOfItsOwnCardsGetsAnImage)
{
    ZEQTest::TemporaryContainer container;
    std::string decks = ZEQDeckTest::makeDecksFolder();
    auto deck = makeAnimalsDeck(decks);
    std::string image = decks + "/A1.jpg";
    ZEQTest::writeBytes(image, "jpeg");
    auto withImage = ZEQCard::cardWithImageURL(image, "Cat", "A1", ZEQDeckTypeCustom);
    auto withoutImage = ZEQCard::cardWithImageURL(decks + "/missing.jpg", "Dog", "B2", ZEQDeckTypeCustom);
    // Shares the image file with the first card but is left out of the set, so a missing image
    // cannot be why the deck ignores it.
    auto foreign = ZEQCard::cardWithImageURL(image, "Cow", "C3", ZEQDeckTypeCustom);
    deck->setCardSet(ZEQCardSet{withImage, withoutImage});
    EXPECT_EQ(deck->cardsWithImage(), ZEQCardSet{withImage});

    // Another deck's card says nothing about this deck.
    ZEQNotificationCenter::defaultCenter().postNotificationName(ZECardImageDidChangeNotification, foreign);
    ZEQQueue::runMainUntil([] { return false; }, 0.05);
    EXPECT_EQ(deck->deckState(), ZEQDeckStateUnknown);

    ZEQDeckTest::NotificationCounter states(ZEQDeckStateDidChangeNotification, deck);
    // The card posted here is the one whose file is missing, while the set also holds one with a
    // file. The state can be read right after posting because the deck reacts inside the post;
    // only the resulting state notification waits for the main queue.
    ZEQNotificationCenter::defaultCenter().postNotificationName(ZECardImageDidChangeNotification, withoutImage);
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
    ZEQ_WAIT_UNTIL(states.count() == 1);

    // Already playable, it still announces the assignment.
    ZEQNotificationCenter::defaultCenter().postNotificationName(ZECardImageDidChangeNotification, withImage);
    ZEQ_WAIT_UNTIL(states.count() == 2);
}

// Without a contents folder the result is unknown even at version 2.0. With one, a content version
// above 0.0 gives playable, and failing that a store version above 0.0 gives obtainable: 1.0 with
// 1.2 is playable, 0.0 with 1.2 is obtainable. A third part is enough, as 0.0.1 counts as more
// than 0.0.
TEST(ZEQDeck, BestStableStateFollowsTheContentsFolderAndVersions)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        bool contentsFolder;
        const char* contentVersion;
        const char* storeContentVersion;
        ZEQDeckState expected;
    };
    const Case cases[] = {
        {"no-contents-folder", false, "2.0", "0.0", ZEQDeckStateUnknown},
        {"contents", true, "1.0", "0.0", ZEQDeckStatePlayable},
        {"contents-and-preview", true, "1.0", "1.2", ZEQDeckStatePlayable},
        {"preview-only", true, "0.0", "1.2", ZEQDeckStateObtainable},
        {"nothing-installed", true, "0.0", "0.0", ZEQDeckStateUnknown},
        {"numeric-comparison", true, "0.0.1", "0.0", ZEQDeckStatePlayable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto deck = makeAnimalsDeck(ZEQDeckTest::makeDecksFolder());
        if (c.contentsFolder)
            std::filesystem::create_directories(*deck->contentsURL());
        deck->setContentVersion(c.contentVersion);
        deck->setStoreContentVersion(c.storeContentVersion);
        EXPECT_EQ(deck->bestStableDeckState(), c.expected);
    }
}

// One deck goes through the states in turn, so the answer must follow the present state and keep
// nothing from the one before.
TEST(ZEQDeck, IsUpdatingExactlyWhileContentsAreFetchedOrInstalled)
{
    ZEQTest::TemporaryContainer container;
    auto deck = makeAnimalsDeck(ZEQDeckTest::makeDecksFolder());
    const std::pair<ZEQDeckState, bool> cases[] = {
        {ZEQDeckStateError, false},
        {ZEQDeckStateUnknown, false},
        {ZEQDeckStateListed, false},
        {ZEQDeckStatePlayable, false},
        {ZEQDeckStateDownloadingContent, true},
        {ZEQDeckStateInstallingContent, true},
        {ZEQDeckStateDownloadingStoreContent, true},
        {ZEQDeckStateInstallingStoreContent, true},
        {ZEQDeckStateObtainable, false},
    };
    for (const auto& [state, updating] : cases) {
        SCOPED_TRACE(state);
        deck->setDeckState(state);
        EXPECT_EQ(deck->isUpdating(), updating);
    }
}

// A deck appears when its display date is absent or passed and neither of the other two dates has
// passed. An absent date does not hide a deck, yet it counts as neither reached nor expired.
TEST(ZEQDeck, AvailabilityFollowsTheThreeDates)
{
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    const ZEQDate now = ZEQDate::now();
    // The extra 60 seconds put both dates just beyond whole days. The past one is 259260 seconds
    // back, and -259260 / 86400 is about -3.0007, which becomes -3 where rounding down would give
    // -4. The future one is 432060 seconds ahead and gives 5.
    const std::optional<ZEQDate> past = now.addingSeconds(-3 * 86400 - 60);
    const std::optional<ZEQDate> future = now.addingSeconds(5 * 86400 + 60);
    const std::optional<ZEQDate> none;
    struct Case {
        const char* name;
        std::optional<ZEQDate> displayAfter, installUntil, playUntil;
        bool appears;
    };
    const Case cases[] = {
        {"no-dates", none, none, none, true},
        {"display-after-passed", past, none, none, true},
        {"display-after-ahead", future, none, none, false},
        {"installation-ahead", none, future, none, true},
        {"installation-passed", none, past, none, false},
        {"playing-passed-display-passed", past, none, past, false},
        {"playing-ahead", past, future, future, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto deck = makeAnimalsDeck(ZEQDeckTest::makeDecksFolder());
        deck->setDisplayAfterDate(c.displayAfter);
        deck->setAllowInstallationUntilDate(c.installUntil);
        deck->setAllowPlayingUntilDate(c.playUntil);
        EXPECT_EQ(deck->shouldDeckAppear(), c.appears);
        EXPECT_EQ(deck->isDisplayAfterDateReached(), c.displayAfter == past);
        EXPECT_EQ(deck->isAllowInstallationUntilDateExpired(), c.installUntil == past);
        EXPECT_EQ(deck->isAllowPlayingUntilDateExpired(), c.playUntil == past);
    }

    auto deck = makeAnimalsDeck(ZEQDeckTest::makeDecksFolder());
    // Without a date the two limits report the largest 64-bit number, so a comparison with a
    // number of days sees them as far off; the display date reports 0 instead.
    EXPECT_EQ(deck->daysTillAllowInstallationDateExpiration(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(deck->daysTillAllowPlayingDateExpiration(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(deck->daysTillDisplayAfterDateReached(), 0);
    deck->setAllowInstallationUntilDate(future);
    deck->setAllowPlayingUntilDate(past);
    deck->setDisplayAfterDate(future);
    EXPECT_EQ(deck->daysTillAllowInstallationDateExpiration(), 5);
    EXPECT_EQ(deck->daysTillAllowPlayingDateExpiration(), -3) << "truncated toward zero";
    EXPECT_EQ(deck->daysTillDisplayAfterDateReached(), 5);
}

// The address in the text differs from run to run, so the beginning and the end are compared
// separately. The opened mark is printed as a digit.
TEST(ZEQDeck, DescribesItselfAndNamesStatesAndTypesForLogs)
{
    ZEQTest::TemporaryContainer container;
    auto deck = makeAnimalsDeck(ZEQDeckTest::makeDecksFolder());
    deck->setContentVersion("1.3");
    deck->setDeckState(ZEQDeckStatePlayable);
    deck->setDeckType(ZEQDeckTypeCustom);
    deck->setDeckOpened(true);
    std::string description = deck->description();
    EXPECT_TRUE(description.starts_with("<ZEQDeck: 0x")) << description;
    EXPECT_TRUE(
        description.ends_with(": " + kBundle + ".Deck.Animals (v1.3, state: ZEQDeckStatePlayable, type: ZEQDeckTypeCustom, isOpened: 1)"))
        << description;

    // Plain integers fix the numbers behind the texts. The values 1 and 7 have no text of their
    // own and get that of 0.
    const std::pair<int, const char*> states[] = {
        {-1, "ZEQDeckStateError"},
        {0, "ZEQDeckStateUnknown"},
        {1, "ZEQDeckStateUnknown"},
        {2, "ZEQDeckStatePlayable"},
        {3, "ZEQDeckStateDownloadingContent"},
        {4, "ZEQDeckStateInstallingContent"},
        {5, "ZEQDeckStateDownloadingStoreContent"},
        {6, "ZEQDeckStateInstallingStoreContent"},
        {7, "ZEQDeckStateUnknown"},
        {8, "ZEQDeckStateObtainable"},
    };
    for (const auto& [state, name] : states)
        EXPECT_EQ(ZEQDeck::stringFromDeckState(state), name) << state;
    const std::pair<int, const char*> types[] = {
        {-1, "ZEQDeckTypeUnknown"}, {0, "ZEQDeckTypeDefault"}, {1, "ZEQDeckTypeScavengerHunt"},
        {2, "ZEQDeckTypeCustom"},   {7, "ZEQDeckTypeDefault"},
    };
    for (const auto& [type, name] : types)
        EXPECT_EQ(ZEQDeck::stringFromDeckType(type), name) << type;
}

// Unknown and default decks have their cards below Contents, the other two types below
// UserContents. The path is worked out from the present type, so it moves when the type of an
// existing deck changes.
TEST(ZEQDeck, CardsFolderDependsOnTheDeckType)
{
    ZEQTest::TemporaryContainer container;
    auto deck = makeAnimalsDeck(ZEQDeckTest::makeDecksFolder());
    const std::string folder = deck->presentedItemURL();
    const std::pair<ZEQDeckType, std::string> cases[] = {
        {ZEQDeckTypeUnknown, folder + "/Contents/Cards"},
        {ZEQDeckTypeDefault, folder + "/Contents/Cards"},
        {ZEQDeckTypeScavengerHunt, folder + "/UserContents/Cards"},
        {ZEQDeckTypeCustom, folder + "/UserContents/Cards"},
    };
    for (const auto& [type, expected] : cases) {
        deck->setDeckType(type);
        EXPECT_EQ(deck->cardsDirectoryURL(), expected) << type;
    }
    // Asked before and after the file is written: the answer follows the disk, so a first false
    // must not be remembered.
    EXPECT_FALSE(deck->hasCustomWordOrder());
    ZEQDeckTest::writePropertyList(folder + "/UserContents/CustomCardsOrder.plist", ZEQValue(ZEQArray{"B2"}));
    EXPECT_TRUE(deck->hasCustomWordOrder());
}

// Threads 0 and 2 write while 1 and 3 read, 2000 rounds each. The test takes no lock, so the deck
// itself has to keep each value whole.
TEST(ZEQDeck, PropertiesStayWholeWhileSeveralThreadsReadAndWriteThem)
{
    ZEQTest::TemporaryContainer container;
    auto deck = makeAnimalsDeck(ZEQDeckTest::makeDecksFolder());
    const std::string versions[] = {std::string(300, 'a'), std::string(2, 'b')};
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is copied because the loop changes it while threads run. The rest is captured
        // by reference, which holds because the threads are joined before those variables end.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (t % 2 == 0) {
                    deck->setContentVersion(versions[i % 2]);
                    deck->setTextColor(ZEQColor::fromRGBA255(i % 256, 0, 0));
                    deck->setCardIDsShuffled(std::vector<std::string>(static_cast<std::size_t>(i % 7), "x"));
                    deck->setSelectedLocalization(i % 2 ? "en" : "es");
                } else {
                    std::string version = deck->contentVersion();
                    // The starting value 0.0 can still be read before the first write. A mismatch
                    // goes into an atomic flag because two readers may set it.
                    if (version != "0.0" && version != versions[0] && version != versions[1])
                        torn = true;
                    (void)deck->textColor();
                    (void)deck->cardIDsShuffled();
                    (void)deck->selectedLocalization();
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(torn.load());
}
