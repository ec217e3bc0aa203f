// The shelf over a deck manager with decks of the test's own: installed decks in the container and
// offered ones from a content host served on 127.0.0.1.

#include "ZEQDeckScreens.h"
#include "ZEQDeckShelfFixture.h"
#include "ZEQDeckViewController.h"
#include "ZEQHTTPClient.h"
#include "ZEQTopCell.h"
#include "ZEQTransitionTestSupport.h"

#include <gtest/gtest.h>

using namespace ZEQDeckShelfTest;
using namespace ZEQShelfDeckFixtures;
using ui::IndexPath;

// Makes a shelf without touching its view, gives background work a chance to run, and only then
// shows a second shelf through the fixture. The contrast between the two shows that loading hangs
// on the view and not on the making of the shelf.
TEST_F(ZEQDeckShelf, StartsEmptyAndLoadsTheDecksWhenItsViewLoads)
{
    // Installed before the shelf is made, so the empty lists below mean that nothing was loaded,
    // not that there was nothing to load.
    installDeck("Alpha");
    shelf = ZEQDeckCollectionViewController::make();
    EXPECT_EQ(shelf->deckManager(), manager);
    EXPECT_TRUE(shelf->ownedDeckItems().empty());
    EXPECT_TRUE(shelf->obtainableDeckItems().empty());
    EXPECT_FALSE(shelf->isShowingStatus());
    EXPECT_FALSE(shelf->isShowingNewDecksButton());
    // The data source methods take the collection view as an argument, so a plain one can stand in
    // here. The shelf's own view stays out of it, which the isViewLoaded check below relies on.
    ui::CollectionView elsewhere({0, 0, 320, 568}, std::make_shared<ui::CollectionViewLayout>());
    EXPECT_EQ(shelf->numberOfSectionsInCollectionView(elsewhere), 5);
    for (long section = 0; section < 5; ++section)
        EXPECT_EQ(shelf->collectionViewNumberOfItemsInSection(elsewhere, section), 0) << section;
    // The condition never holds, so this runs the main queue for the full 0.2 seconds. Without it
    // the next two checks could pass merely because a queued load had not had its turn yet.
    ZEQQueue::runMainUntil([] { return false; }, 0.2);
    EXPECT_FALSE(shelf->isViewLoaded());
    EXPECT_FALSE(manager->didLoadOwnedDecks()) << "nothing loads before the view does";
    // Lets go of the unloaded shelf, so the checks that follow run on one whose view was shown.
    shelf.reset();

    showLoadedShelf();
    EXPECT_EQ(identifiersOf(shelf->ownedDeckItems()), std::vector<std::string>{identifierFor("Alpha")});
    EXPECT_EQ(itemCount(kOwned), 1);
    // Compares the objects themselves: the item holds the deck that the manager has registered,
    // not another one with the same identifier.
    EXPECT_EQ(shelf->ownedDeckItems()[0]->deck(), manager->deckWithIdentifier(identifierFor("Alpha")));
}

// Takes a snapshot of the shelf's items inside the manager's notification and compares it with the
// items after loading, object by object.
TEST_F(ZEQDeckShelf, DeckInfosWhileLoadingBecomeTheSameItemsWithTheirDecks)
{
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        installDeck(name);
    // What the shelf shows at the moment the manager announces the decks it is about to load.
    ZEQDeckCollectionViewItemArray whileLoading;
    // The flags are noted at the moment of the notification because the list holds pointers: the
    // same items have changed by the end of the load, and reading them then would give only the
    // final state.
    std::vector<bool> hadInfo;
    std::vector<bool> hadDeck;
    // Registered after the shelf's own observer, so it runs after the shelf's reaction.
    shelf = ZEQDeckCollectionViewController::make();
    auto owner = std::make_shared<int>(0);
    auto token = ZEQNotificationCenter::defaultCenter().addObserverForName(ZEQDeckManagerWillLoadOwnedDecksNotification, nullptr, owner,
                                                                           [&](const ZEQNotification&) {
                                                                               // Makes sure that the snapshot really comes from
                                                                               // before the load has finished; afterwards it would
                                                                               // compare the final list with itself.
                                                                               EXPECT_FALSE(manager->didLoadOwnedDecks());
                                                                               whileLoading = shelf->ownedDeckItems();
                                                                               for (const auto& item : whileLoading) {
                                                                                   hadInfo.push_back(static_cast<bool>(item->deckInfo()));
                                                                                   hadDeck.push_back(static_cast<bool>(item->deck()));
                                                                               }
                                                                           });
    showLoadedShelf();
    // Also proves that the observer ran, since the list stays empty otherwise, and keeps the index
    // into it valid in the loop below.
    ASSERT_EQ(whileLoading.size(), 3u);
    EXPECT_EQ(hadInfo, std::vector<bool>(3, true));
    EXPECT_EQ(hadDeck, std::vector<bool>(3, false));
    // The same three objects, now with their decks and without infos.
    ASSERT_EQ(shelf->ownedDeckItems().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shelf->ownedDeckItems()[i], whileLoading[i]);
        EXPECT_TRUE(shelf->ownedDeckItems()[i]->deck());
        EXPECT_FALSE(shelf->ownedDeckItems()[i]->deckInfo());
    }
    EXPECT_EQ(identifiersOf(shelf->ownedDeckItems()), identifiersOf(whileLoading));
}

// Follows one item through offered, owned while downloading, offered again after a failure, and
// owned for good. The same deck is downloaded twice, first from an address that stalls and then
// from its real one.
TEST_F(ZEQDeckShelf, ObtainableDeckDownloadsWithProgressOnItsCellAndBecomesOwned)
{
    installDeck("Alpha");
    writeCatalogueEntries({offerDeck("Planets", 1 << 20)});
    showLoadedShelf();
    ASSERT_EQ(identifiersOf(shelf->obtainableDeckItems()).size(), 1u);
    auto item = shelf->obtainableDeckItems().front();
    ASSERT_EQ(item->deckIdentifier(), identifierFor("Planets"));
    auto deck = item->deck();
    ASSERT_TRUE(deck);
    EXPECT_EQ(deck->deckState(), ZEQDeckStateObtainable);
    ASSERT_TRUE(cellFor(item));
    EXPECT_TRUE(cellFor(item)->showNewBadge()) << "a deck the last update added";
    EXPECT_TRUE(shelf->isShowingNewDecksButton());
    // Kept because the stalling address is about to replace it on the deck; the second download
    // puts it back.
    const auto contents = deck->downloadContentsURL();
    ASSERT_TRUE(contents);

    // A download that stops halfway: the deck counts as owned while it downloads, and its cell
    // shows how far it has come.
    deck->setDownloadContentsURL(server().url("__stall-body/brovix/decks/Planets.zip"));
    // Optional, so that a handler that has not been called yet can be told from one that reported
    // failure.
    std::optional<bool> stalledResult;
    manager->downloadDeck(deck, [&](bool success, std::optional<ZEQError>) { stalledResult = success; });
    // The threshold lies below the halfway point where the body stops, so it is reached before the
    // download hangs.
    ASSERT_TRUE(stepUntil([&] { return deck->downloadProgress() > 0.3f; }));
    step(0.5);
    EXPECT_EQ(deck->deckState(), ZEQDeckStateDownloadingContent);
    // Alpha holds place 0, so the downloading deck joins the owned section behind it, before its
    // content is complete.
    EXPECT_EQ(shelf->indexPathForDeck(deck), IndexPath::forItem(1, kOwned));
    EXPECT_EQ(shelf->ownedDeckItems()[1], item) << "the same item moved";
    auto cell = cellFor(item);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->progressContainerView().alpha(), 1);
    EXPECT_FALSE(cell->progressView().isIndeterminate());
    // The download stands still here, so the deck's value cannot move on between the two reads and
    // a tight tolerance is enough.
    EXPECT_NEAR(cell->progressView().progress(), deck->downloadProgress(), 1e-6);
    EXPECT_LT(cell->progressView().progress(), 1);
    // It times out; the deck is offered again.
    ui::Testing::advance(ZEQHTTPClient::kDefaultTimeoutSeconds + 5, 1);
    // The result must have arrived before it is dereferenced below; an empty optional has no value
    // to read.
    ASSERT_TRUE(stepUntil([&] { return stalledResult.has_value(); }));
    EXPECT_FALSE(*stalledResult);
    step(0.5);
    EXPECT_EQ(identifiersOf(shelf->obtainableDeckItems()), std::vector<std::string>{identifierFor("Planets")});

    // A whole download: owned for good, in the owned section, its place saved in the owned order.
    deck->setDownloadContentsURL(contents);
    // Fetched anew, so the identity check after the download compares with the item now in the
    // offered section and does not depend on the failed attempt having kept the earlier one.
    item = shelf->obtainableDeckItems().front();
    std::optional<bool> result;
    manager->downloadDeck(deck, [&](bool success, std::optional<ZEQError>) { result = success; });
    ASSERT_TRUE(stepUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    step(0.5);
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
    EXPECT_TRUE(shelf->obtainableDeckItems().empty());
    auto owned = shelf->ownedDeckItems();
    ASSERT_EQ(identifiersOf(owned), (std::vector<std::string>{identifierFor("Alpha"), identifierFor("Planets")}));
    EXPECT_EQ(owned[1], item);
    EXPECT_EQ(itemCount(kOwned), 2);
    EXPECT_EQ(itemCount(kObtainable), 0);
    cell = cellFor(item);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->progressContainerView().alpha(), 0);
    EXPECT_FALSE(cell->progressView().isIndeterminate());
    // The order file is not necessarily written by the time the download reports success, so the
    // test waits for the new name to appear before it compares the whole text. The identifiers
    // stand one to a line, with no line break after the last.
    ASSERT_TRUE(ZEQQueue::runMainUntil(
        [&] { return ZEQManagerTest::readText(manager->ownedDeckOrderURL()).find("Planets") != std::string::npos; }, 10));
    EXPECT_EQ(ZEQManagerTest::readText(manager->ownedDeckOrderURL()), identifierFor("Alpha") + "\n" + identifierFor("Planets"));
}

// Uses decks added without an announcement as a probe: they appear on the shelf only when
// something else makes it refresh, so the number of owned items tells whether a state change did.
TEST_F(ZEQDeckShelf, DeckStateChangesRefreshOnlyForDecksOnTheShelfOrOffered)
{
    installDeck("Alpha");
    showLoadedShelf();
    ASSERT_EQ(shelf->ownedDeckItems().size(), 1u);

    // A deck joins the registry quietly; only a refresh would put it on the shelf.
    const std::string quiet = writeDeckFolder(decks(), identifierFor("Quiet"), "Quiet", 0xFF00FF00);
    auto quietDeck = loadedDeck(quiet);
    manager->addDeck(quietDeck, false);
    // Lives in a folder of its own and is never added to the manager, so it cannot raise the count
    // itself.
    const std::string strangerFolder = writeDeckFolder(ZEQDeckTest::makeDecksFolder(), identifierFor("Stranger"), "Stranger", std::nullopt);
    auto stranger = loadedDeck(strangerFolder);

    struct Case {
        const char* name;
        std::shared_ptr<ZEQDeck> deck;
        ZEQDeckState state;
        std::size_t ownedAfter;
    };
    // The order of the cases matters. The first leaves the count at 1, with only Alpha shown. The
    // second brings it to 2 because the refresh picks up Quiet, not Stranger. Once Quiet is on the
    // shelf it can no longer reveal a refresh.
    const Case cases[] = {
        {"a deck that is neither on the shelf nor offered", stranger, ZEQDeckStatePlayable, 1},
        {"a deck in state 8 refreshes", stranger, ZEQDeckStateObtainable, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.deck->setDeckState(c.state);
        // Leaves time for a refresh to happen, without which the unchanged count of the first case
        // would prove nothing.
        step(0.5);
        EXPECT_EQ(shelf->ownedDeckItems().size(), c.ownedAfter);
    }
    // A deck on the shelf refreshes too.
    manager->addDeck(loadedDeck(writeDeckFolder(decks(), identifierFor("Later"), "Later", std::nullopt)), false);
    // Later was added quietly as well, so reaching 3 (Alpha, Quiet and Later) shows that this call
    // refreshed the shelf.
    shelf->ownedDeckItems()[0]->deck()->setDeckState(ZEQDeckStatePlayable);
    step(0.5);
    EXPECT_EQ(shelf->ownedDeckItems().size(), 3u);
}

namespace {

// The deck screen that a tap on a deck pushed goes back to the shelf, each transition waited for.
void backFromDeckScreen(ZEQNavigationController& navigation)
{
    // Expects exactly one screen above the shelf. The stack's size alone is not enough: the push
    // must also have finished its transition before the back action is sent.
    ASSERT_TRUE(
        ZEQShelfStepping::stepSettledUntil([&] { return navigation.viewControllers().size() == 2 && !navigation.isTransitioning(); }, 3));
    auto deckScreen = std::dynamic_pointer_cast<ZEQDeckViewController>(navigation.viewControllers().back());
    // A failed assertion returns from this helper only; the calling test goes on with its next
    // line.
    ASSERT_TRUE(deckScreen) << "a deck screen was pushed";
    deckScreen->backAction();
    ASSERT_TRUE(
        ZEQShelfStepping::stepSettledUntil([&] { return navigation.viewControllers().size() == 1 && !navigation.isTransitioning(); }, 3));
    step(0.7); // the cover's last flight back into its cell
}

} // namespace

// Goes through two catalogue updates: the button of the first is taken away by a drag, that of the
// second by a tap, and the refresh in between must not bring the first one back.
TEST_F(ZEQDeckShelf, NewDecksButtonShowsAfterAnUpdateUntilTappedOrDragged)
{
    ZEQDeckCollectionViewController::registerScreens();
    ZEQRegisterDeckScreens(); // the deck screen a tap opens
    installDeck("Alpha");
    writeCatalogueEntries({offerDeck("Planets"), offerDeck("Rivers")});
    showLoadedShelf();
    ASSERT_TRUE(manager->didAddNewDecksInLastUpdate());
    ASSERT_TRUE(shelf->isShowingNewDecksButton());
    EXPECT_EQ(itemCount(ZEQDeckCollectionSectionTop), 1);
    auto top = std::dynamic_pointer_cast<ZEQTopCell>(shelf->collectionView().cellForItemAtIndexPath(IndexPath::forItem(0, 0)));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->deckButtonImageView().image(), shelf->decksButtonImage());

    // The end of a drag of the shelf takes the button away.
    shelf->scrollViewDidEndDragging(shelf->collectionView(), false);
    step(0.5);
    EXPECT_FALSE(shelf->isShowingNewDecksButton());
    EXPECT_TRUE(shelf->didShowNewDecksButtonForCurrentDeckUpdate());
    EXPECT_EQ(itemCount(ZEQDeckCollectionSectionTop), 0);
    // Opening a deck and returning makes the shelf refresh while the last update is still one that
    // added decks. What keeps the button away is the shelf's record, checked above, of having
    // shown it for this update.
    shelf->collectionViewDidSelectItemAtIndexPath(shelf->collectionView(), IndexPath::forItem(0, kOwned));
    step(0.5);
    backFromDeckScreen(*navigation);
    EXPECT_FALSE(shelf->isShowingNewDecksButton()) << "a refresh keeps it away until the next update";

    // The next update with new decks shows it again; tapping it removes it and scrolls to the
    // first new deck.
    writeCatalogueEntries({offerDeck("Planets"), offerDeck("Rivers"), offerDeck("Mountains")});
    EXPECT_TRUE(runUpdate().success);
    step(0.5);
    ASSERT_TRUE(shelf->isShowingNewDecksButton());
    // Read before the tap, so the scroll target is taken from the same list of new decks that the
    // button stands for.
    auto fresh = manager->newObtainableDecks();
    ASSERT_FALSE(fresh.empty());
    // Starts from the top, so the offset found afterwards comes from the tap's scrolling.
    shelf->collectionView().setContentOffset({0, 0});
    shelf->collectionViewDidSelectItemAtIndexPath(shelf->collectionView(), IndexPath::forItem(0, ZEQDeckCollectionSectionTop));
    step(1);
    EXPECT_FALSE(shelf->isShowingNewDecksButton());
    auto target = shelf->collectionViewFrameForDeck(shelf->collectionView(), fresh.front());
    EXPECT_GT(target.minY(), 0);
    // A deck near the end cannot reach the top of the view, so the expected offset is capped at
    // the content height less the view's height. With content 1000 points high in a view of 568, a
    // deck at y 600 would be scrolled to 432.
    EXPECT_NEAR(shelf->collectionView().contentOffset().y,
                std::min(target.minY(), shelf->collectionView().contentSize().height - shelf->collectionView().bounds().height()), 1);
}

// Taps go straight to the delegate method, so what the shelf does with each deck state is checked
// without a gesture. Offered decks leave a record and owned ones a mark on the deck, while a busy
// deck or a locked view leaves the marks untouched.
TEST_F(ZEQDeckShelf, TappingDecksOpensPlayableOnesAndRecordsOfferedOnes)
{
    ZEQDeckCollectionViewController::registerScreens();
    ZEQRegisterDeckScreens(); // the deck screen a tap opens
    installDeck("Alpha");
    installDeck("Beta");
    writeCatalogueEntries({offerDeck("Planets")});
    showLoadedShelf();
    auto& view = shelf->collectionView();
    auto alpha = shelf->ownedDeckItems()[0]->deck();
    auto beta = shelf->ownedDeckItems()[1]->deck();
    ZEQTransitionTest::SoundLog sounds;

    // An offered deck: recorded as opened each time (twice here), its badge off for good.
    auto planets = shelf->obtainableDeckItems()[0];
    ASSERT_TRUE(cellFor(planets)->showNewBadge());
    // Two rounds show that the record is appended to without dropping duplicates: the list below
    // holds Planets twice.
    for (int i = 0; i < 2; ++i) {
        // Clears the sound of the round before, which would otherwise satisfy the check in the
        // second round.
        sounds.forget("DeckPickUpToDrag");
        shelf->collectionViewDidSelectItemAtIndexPath(view, IndexPath::forItem(0, kObtainable));
        EXPECT_TRUE(sounds.played("DeckPickUpToDrag"));
        // The shelf must be back before the next tap, because taps are ignored while its view has
        // interaction switched off.
        backFromDeckScreen(*navigation);
    }
    EXPECT_FALSE(cellFor(planets)->showNewBadge());
    EXPECT_EQ(ZEQDeckCollectionViewController::openedObtainableDeckIdentfiers(),
              (std::vector<std::string>{identifierFor("Planets"), identifierFor("Planets")}));
    // Has the cells filled again, so a missing badge now follows from the record of opened decks
    // and not from what the earlier tap did to the cell.
    shelf->collectionView().reloadData();
    step(0.2);
    EXPECT_FALSE(cellFor(planets)->showNewBadge()) << "an opened offered deck shows no badge again";

    // An owned deck that is being installed is not opened; a playable one is.
    beta->setDeckState(ZEQDeckStateInstallingContent);
    step(0.2);
    // Begins capturing just before the tap on the deck being installed, so the message found
    // belongs to that tap.
    ZEQTest::LogCapture log;
    shelf->collectionViewDidSelectItemAtIndexPath(view, IndexPath::forItem(1, kOwned));
    EXPECT_FALSE(beta->isDeckOpened());
    EXPECT_TRUE(log.contains("Silently ignore attempt to open deck"));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    shelf->collectionViewDidSelectItemAtIndexPath(view, IndexPath::forItem(0, kOwned));
    EXPECT_TRUE(alpha->isDeckOpened());
    EXPECT_FALSE(alpha->playInOrder());
    // Checked with no step in between: the lock is already in place when the tap method returns,
    // so a second tap right after it finds the view locked.
    EXPECT_FALSE(view.isUserInteractionEnabled()) << "no second deck while one is being opened";
    ASSERT_TRUE(ZEQShelfStepping::stepSettledUntil([&] { return navigation->viewControllers().size() == 2; }, 3));
    auto deckScreen = std::dynamic_pointer_cast<ZEQDeckViewController>(navigation->viewControllers().back());
    ASSERT_TRUE(deckScreen);
    EXPECT_EQ(deckScreen->deck(), alpha);
    // Gives up the test's own hold on the deck screen before it is popped, so this pointer does
    // not keep it alive; the helper takes one of its own while it runs.
    deckScreen.reset();
    backFromDeckScreen(*navigation);
    EXPECT_FALSE(alpha->isDeckOpened()) << "leaving the deck screen clears the mark";
    EXPECT_TRUE(view.isUserInteractionEnabled());

    // While interaction is off (a deck is being opened), taps are ignored.
    alpha->setDeckOpened(false);
    // Sets the lock by hand, with the deck's mark cleared first so that an accepted tap would
    // show.
    view.setUserInteractionEnabled(false);
    shelf->collectionViewDidSelectItemAtIndexPath(view, IndexPath::forItem(0, kOwned));
    EXPECT_FALSE(alpha->isDeckOpened());
    // Called directly because no transition is running: the shelf's appearing is what unlocks its
    // view again.
    shelf->viewDidAppear(false);
    EXPECT_TRUE(view.isUserInteractionEnabled());
}

// Asks the move questions first, then plays the steps of a drag by calling the delegate methods in
// turn, checking the items, the manager's keys and the saved file after a step.
TEST_F(ZEQDeckShelf, OnlyOwnedDecksMoveAndEveryStepSavesTheOrder)
{
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        installDeck(name);
    writeCatalogueEntries({offerDeck("Planets")});
    showLoadedShelf();
    auto& view = shelf->collectionView();
    struct Case {
        const char* name;
        IndexPath from;
        IndexPath to;
        bool canMove;
        bool canMoveTo;
    };
    // The two answers are independent. An offered deck bound for the owned section gets no to the
    // first and yes to the second, because the second looks at the destination's section; the
    // source has to be ruled out by the first.
    const Case cases[] = {
        {"within the owned decks", IndexPath::forItem(0, kOwned), IndexPath::forItem(2, kOwned), true, true},
        {"an owned deck to the offered ones", IndexPath::forItem(0, kOwned), IndexPath::forItem(0, kObtainable), true, false},
        {"an offered deck", IndexPath::forItem(0, kObtainable), IndexPath::forItem(0, kOwned), false, true},
        {"the status line", IndexPath::forItem(0, ZEQDeckCollectionSectionStatus), IndexPath::forItem(1, kOwned), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shelf->collectionViewCanMoveItemAtIndexPath(view, c.from), c.canMove);
        EXPECT_EQ(shelf->collectionViewItemAtIndexPathCanMoveToIndexPath(view, c.from, c.to), c.canMoveTo);
    }

    // Two steps of one drag: each reorders the items and saves the order at once (the steps come
    // at the pace of a hand, so each save has ended before the next one starts).
    auto items = shelf->ownedDeckItems();
    auto savedOrder = [&] { return ZEQManagerTest::readText(manager->ownedDeckOrderURL()); };
    // Builds the text expected in the order file: a line break goes before each identifier but the
    // first, so three names give two breaks and none at the end.
    auto joined = [&](std::initializer_list<const char*> names) {
        std::string text;
        for (const char* name : names)
            text += (text.empty() ? "" : "\n") + identifierFor(name);
        return text;
    };
    // Moves Alpha from 0 to 1, which turns Alpha, Beta, Gamma into Beta, Alpha, Gamma.
    shelf->collectionViewItemAtIndexPathWillMoveToIndexPath(view, IndexPath::forItem(0, kOwned), IndexPath::forItem(1, kOwned));
    EXPECT_EQ(identifiersOf(shelf->ownedDeckItems()),
              (std::vector<std::string>{identifierFor("Beta"), identifierFor("Alpha"), identifierFor("Gamma")}));
    // The manager's keys follow at once, while the file is waited for below.
    EXPECT_EQ(*manager->ownedSortKeys(), identifiersOf(shelf->ownedDeckItems()));
    ASSERT_TRUE(ZEQQueue::runMainUntil([&] { return savedOrder() == joined({"Beta", "Alpha", "Gamma"}); }, 10)) << savedOrder();
    // Starts from 1, where the first step left Alpha; the paths of a later step refer to the list
    // as already reordered.
    shelf->collectionViewItemAtIndexPathWillMoveToIndexPath(view, IndexPath::forItem(1, kOwned), IndexPath::forItem(2, kOwned));
    EXPECT_EQ(identifiersOf(shelf->ownedDeckItems()),
              (std::vector<std::string>{identifierFor("Beta"), identifierFor("Gamma"), identifierFor("Alpha")}));
    // The earlier list was copied before the drag, so its first entry is still Alpha's item.
    EXPECT_EQ(shelf->ownedDeckItems()[2], items[0]) << "the same item moves";
    ASSERT_TRUE(ZEQQueue::runMainUntil([&] { return savedOrder() == joined({"Beta", "Gamma", "Alpha"}); }, 10)) << savedOrder();

    // The pick-up and put-back sounds.
    ZEQTransitionTest::SoundLog sounds;
    shelf->collectionViewLayoutWillBeginDraggingItemAtIndexPath(view, view.collectionViewLayout(), IndexPath::forItem(0, kOwned));
    EXPECT_TRUE(sounds.played("DeckPickUpToDrag"));
    // Also keeps the check after the drop honest: the put-back sound has not been played by the
    // pick-up.
    EXPECT_FALSE(sounds.played("DeckPutBack"));
    shelf->collectionViewLayoutDidEndDraggingItemAtIndexPath(view, view.collectionViewLayout(), IndexPath::forItem(2, kOwned));
    EXPECT_TRUE(sounds.played("DeckPutBack"));
}

// Runs the whole path that the previous test takes apart: pointer events, the layout's drag, the
// saved file, and a new manager and shelf that read it.
TEST_F(ZEQDeckShelf, DraggingADeckToANewPlaceSurvivesARestart)
{
    for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"})
        installDeck(name);
    showLoadedShelf();
    // With no saved order yet the decks stand alphabetically, Delta before Gamma, although they
    // were installed the other way round.
    ASSERT_EQ(identifiersOf(shelf->ownedDeckItems()),
              (std::vector<std::string>{identifierFor("Alpha"), identifierFor("Beta"), identifierFor("Delta"), identifierFor("Gamma")}));
    auto& screen = navigation->view();
    // A mouse drag of the first deck (left of the first row) onto the fourth (right of the
    // second row): a long press lifts it, and it travels in small steps.
    const ui::Point from{86.5, 10 + 101.5};
    // Both points are cell centres. The columns start at x 13 and 160 and are 147 wide, giving
    // 86.5 and 233.5; the rows start at y 10 and are 203 high, giving 111.5 and 314.5.
    const ui::Point to{233.5, 10 + 203 + 101.5};
    ui::Testing::press(screen, from);
    // The pointer rests before it moves, so the press is held long enough to count as a long
    // press.
    step(0.7);
    // Twelve steps of 12.25 points across and about 17 down, 0.05 seconds apart. The last has t
    // equal to 1, so the deck is at the target before the release.
    for (int i = 1; i <= 12; ++i) {
        const double t = i / 12.0;
        ui::Testing::moveTo(screen, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        step(0.05);
    }
    ui::Testing::release(screen, to);
    step(1);
    // The deck is taken out and put in at the end, and the others move up one place. A swap of the
    // two would have given Gamma, Beta, Delta, Alpha.
    const std::vector<std::string> dragged{identifierFor("Beta"), identifierFor("Delta"), identifierFor("Gamma"), identifierFor("Alpha")};
    ASSERT_EQ(identifiersOf(shelf->ownedDeckItems()), dragged);

    // A new process: a new manager reads the saved order, and a new shelf shows it.
    ASSERT_TRUE(ZEQQueue::runMainUntil(
        [&] { return ZEQManagerTest::readText(manager->ownedDeckOrderURL()).starts_with(identifierFor("Beta")); }, 10));
    // The old shelf is closed while its manager is still in place, before the new one takes over.
    closeShelf();
    manager = ZEQDeckManager::init();
    // The shelf is made without a manager argument, so the new one must be the shared manager
    // before the next shelf is created.
    ZEQDeckManager::setSharedManager(manager);
    // The fixture's recorder was tied to the old manager and is replaced along with it.
    recorder = std::make_unique<ZEQManagerTest::NotificationRecorder>(manager);
    showLoadedShelf();
    EXPECT_EQ(identifiersOf(shelf->ownedDeckItems()), dragged);
}
