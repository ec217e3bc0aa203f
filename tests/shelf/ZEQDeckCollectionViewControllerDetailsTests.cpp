// The shelf's look-ups, its status line, the requests of its cards, the launch lid and the
// threads its reactions run on.

#include "UIApplication.h"
#include "UIStoryboard.h"
#include "ZEQCreditsViewController.h"
#include "ZEQDeckShelfFixture.h"
#include "ZEQDecorationInfoCreditsLegalView.h"
#include "ZEQImageNamed.h"
#include "ZEQLegalsViewController.h"
#include "ZEQShellScreens.h"
#include "ZEQStatusCell.h"
#include "ZEQTopCell.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ZEQDeckShelfTest;
using ui::IndexPath;

namespace {

// Builds items that carry only a deck info and no deck, in the order given, so an index into the
// result is an index into `identifiers`. Repeated identifiers are kept as separate items. Nothing
// is written to disk: the info comes from the dictionary.
ZEQDeckCollectionViewItemArray itemsFor(const std::vector<std::string>& identifiers)
{
    ZEQDeckCollectionViewItemArray items;
    for (const auto& identifier : identifiers) {
        auto info = ZEQDeckInfo::initWithDictionary(
            ZEQValue(ZEQDictionary{{"IAPProductIdentifier", identifier}, {"ContentVersion", "1.0"}}), "/nowhere/" + identifier);
        EXPECT_TRUE(info) << identifier;
        items.push_back(ZEQDeckCollectionViewItem::initWithDeckInfo(info));
    }
    return items;
}

} // namespace

// The look-up is static and gets the list as an argument, so no shelf is needed. Each case names
// the index of the item it must answer, or -1 for none.
TEST(ZEQDeckCollectionViewItemLookup, MatchesTheIdentifierExactly)
{
    ZEQTest::TemporaryContainer container;
    const std::string prefix = std::string(ZEQAppEnvironment::kWordBundleIdentifier) + ".Deck.";
    // The order matters to the cases. Entries 0 and 4 have equal identifiers, entry 3 differs from
    // them in case only, and entries 1 and 2 contain characters that a pattern match would treat
    // as wildcards.
    auto items = itemsFor({prefix + "Animals", prefix + "Anim?ls", prefix + "Food*", prefix + "animals", prefix + "Animals"});
    struct Case {
        const char* name;
        std::string identifier;
        int expectedIndex; // -1: none
    };
    // As a pattern, "Anim?ls" would also match "Animxls", and "Food*" would match "FoodAndDrink";
    // both must find nothing. Asking for "Animals" fits entries 0 and 4, and 4 is expected.
    const Case cases[] = {
        {"the last of two equal entries", prefix + "Animals", 4},    {"a question mark is a plain character", prefix + "Anim?ls", 1},
        {"it matches no other character", prefix + "Animxls", -1},   {"a star is a plain character", prefix + "Food*", 2},
        {"it matches nothing more", prefix + "FoodAndDrink", -1},    {"case counts", prefix + "ANIMALS", -1},
        {"lower case is its own identifier", prefix + "animals", 3}, {"a part is not enough", prefix + "Anim", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The items are compared as pointers below, so entry 4 is told apart from entry 0 although
        // their identifiers are equal.
        auto found = ZEQDeckCollectionViewController::itemForDeckIdentifier(c.identifier, items);
        if (c.expectedIndex < 0)
            EXPECT_FALSE(found);
        else
            EXPECT_EQ(found, items[static_cast<std::size_t>(c.expectedIndex)]);
    }
    // No list at all is accepted and gives an empty result.
    EXPECT_TRUE(ZEQDeckCollectionViewController::deckItemsWithDecks(std::nullopt).empty());
}

// Alpha and Beta become owned items 0 and 1, and Planets is offered as item 0 of its section. The
// look-ups are tried with decks the shelf has and with one it lacks, then Beta's cover is hidden
// across a reload and shown again.
TEST_F(ZEQDeckShelf, LooksUpDecksForTheTransitionsAndHidesTheirCovers)
{
    installDeck("Alpha");
    installDeck("Beta");
    writeCatalogueEntries({offerDeck("Planets")});
    showLoadedShelf();
    auto& view = shelf->collectionView();
    auto beta = shelf->ownedDeckItems()[1]->deck();
    auto planets = shelf->obtainableDeckItems()[0]->deck();
    // A properly loaded deck from a decks folder of its own, so the look-ups miss it because the
    // shelf does not hold it and not because it is broken.
    auto stranger = loadedDeck(writeDeckFolder(ZEQDeckTest::makeDecksFolder(), identifierFor("Stranger"), "Stranger", std::nullopt));

    EXPECT_EQ(shelf->indexPathForDeck(beta), IndexPath::forItem(1, kOwned));
    EXPECT_EQ(shelf->indexPathForDeck(planets), IndexPath::forItem(0, kObtainable));
    EXPECT_FALSE(shelf->indexPathForDeck(stranger));
    ASSERT_TRUE(shelf->isShowingNewDecksButton()) << "the offered deck is new";
    // Two cells of 147 points leave 26 of the 320 points of width, 13 on each side, so the second
    // column starts at 13 + 147 = 160. The y of 61 is that of a shelf showing its new decks
    // button, which is why that is asserted first.
    EXPECT_EQ(shelf->collectionViewFrameForDeck(view, beta), (ui::Rect{160, 61, 147, 203}));
    // A deck the shelf does not hold gives an empty rectangle, so callers have to expect one.
    EXPECT_EQ(shelf->collectionViewFrameForDeck(view, stranger), ui::Rect{});
    auto cell = shelf->collectionViewVisibleCellForDeck(view, beta);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->deckItem()->deck(), beta);
    EXPECT_FALSE(shelf->collectionViewVisibleCellForDeck(view, stranger));

    // A transition hides a cover while it animates a copy of it; a reload keeps it hidden.
    shelf->addIndexPathForCellsToHide(IndexPath::forItem(1, kOwned));
    // Checked without stepping the clock or reloading: hiding acts at once on a cell that is
    // already on screen.
    EXPECT_TRUE(cell->previewImageView().isHidden());
    EXPECT_EQ(cell->shadowImageView().alpha(), 0);
    view.reloadData();
    // Lays the cells out now, so that the look-up below finds one without waiting for a later
    // pass.
    view.layoutIfNeeded();
    // The reload may give Beta another cell, so it is looked up again instead of going on with
    // `cell`.
    auto reloaded = shelf->collectionViewVisibleCellForDeck(view, beta);
    ASSERT_TRUE(reloaded);
    EXPECT_TRUE(reloaded->previewImageView().isHidden());
    // Alpha's cover must stay visible: hiding goes by index path and must not reach a neighbour
    // through a reused cell.
    EXPECT_FALSE(shelf->collectionViewVisibleCellForDeck(view, shelf->ownedDeckItems()[0]->deck())->previewImageView().isHidden());
    shelf->removeIndexPathForCellsToHide(IndexPath::forItem(1, kOwned));
    EXPECT_FALSE(reloaded->previewImageView().isHidden());
    EXPECT_EQ(reloaded->shadowImageView().alpha(), 1);
    EXPECT_TRUE(shelf->indexPathsOfCellsToHide().empty());
}

TEST_F(ZEQDeckShelf, ReactionsToNotificationsPostedOnOtherThreadsRunOnTheMainThread)
{
    installDeck("Alpha");
    showLoadedShelf();
    // A copy of the list, held to compare the items by identity: first to show that nothing has
    // changed yet, then that Alpha's item outlives the update.
    const auto before = shelf->ownedDeckItems();
    ASSERT_EQ(before.size(), 1u);
    // A deck joins the registry quietly; the notifications that follow come from a background
    // thread, as some of the manager's do. A reaction on that thread would change the shelf at
    // once, beside the main thread; the shelf's reactions wait for the main queue instead.
    manager->addDeck(loadedDeck(writeDeckFolder(decks(), identifierFor("Beta"), "Beta", std::nullopt)), false);
    // The first notification carries an empty info list, yet both decks must be in the shelf at
    // the end.
    std::thread poster([&] {
        auto& center = ZEQNotificationCenter::defaultCenter();
        center.postNotificationName(ZEQDeckManagerDidLoadOwnedDecksNotification, manager, {{ZEQOwnedDeckInfosKey, ZEQDeckInfoArray{}}});
        center.postNotificationName(ZEQDeckManagerDecksDidChangeNotification, manager);
        center.postNotificationName(ZEQDeckStateDidChangeNotification, before[0]->deck());
    });
    // After the join the three posts have returned, while the main queue has not been run by this
    // test. A changed list at this point could only come from a reaction on the posting thread;
    // the step afterwards lets the waiting ones run.
    poster.join();
    EXPECT_EQ(shelf->ownedDeckItems(), before) << "nothing ran on the posting thread";
    step(0.5);
    ASSERT_EQ(identifiersOf(shelf->ownedDeckItems()), (std::vector<std::string>{identifierFor("Alpha"), identifierFor("Beta")}));
    EXPECT_EQ(shelf->ownedDeckItems()[0], before[0]) << "the same item, kept";
}

// A content host that never answers: the catalogue update of the start-up runs until the test ends.
class ZEQDeckShelfStalledHost : public ZEQDeckShelf {
protected:
    std::string hostPrefix() const override { return "__stall/"; }
};

// The update stays unfinished for the whole test, so the line can be examined at leisure: its
// text, its running spinner and its place, with the owned deck already on the shelf.
TEST_F(ZEQDeckShelfStalledHost, StatusLineShowsWhileTheCatalogueIsBeingUpdated)
{
    installDeck("Alpha");
    showShelf();
    // Waits for both conditions, because the shelf may show its line a little after the manager
    // has begun to update.
    ASSERT_TRUE(stepUntil([&] { return manager->isUpdatingDownloadableResources() && shelf->isShowingStatus(); }));
    step(0.5);
    EXPECT_EQ(itemCount(ZEQDeckCollectionSectionStatus), 1);
    EXPECT_EQ(identifiersOf(shelf->ownedDeckItems()), std::vector<std::string>{identifierFor("Alpha")});
    auto cell = std::dynamic_pointer_cast<ZEQStatusCell>(shelf->collectionView().cellForItemAtIndexPath(IndexPath::forItem(0, 2)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->statusLabel().text(), "Downloading more decks");
    EXPECT_TRUE(cell->statusActivityIndicator().isAnimating());
    EXPECT_EQ(cell->statusLabel().center(), (ui::Point{160, 25.5}));
    // The status line lies between the owned decks' footer and the offered decks.
    auto frame = shelf->collectionView().layoutAttributesForItemAtIndexPath(IndexPath::forItem(0, 2));
    ASSERT_TRUE(frame);
    // The y comes to 356. The 203 is the height of one row of decks, so the sum holds for a single
    // owned row, as here with Alpha alone.
    EXPECT_EQ(frame->frame, (ui::Rect{0, 10 + 203 + 78 + 65, 320, 51}));
}

// The cases share one shelf and build on each other, so each starts from the connection and disk
// state the one before it left. With both troubles at once the offline text is the one shown.
TEST_F(ZEQDeckShelf, StatusLineFollowsTheConnectionAndTheDiskWithTheOfflineTextFirst)
{
    installDeck("Alpha");
    showLoadedShelf();
    ASSERT_TRUE(manager->isOnlineConnectionAvailable());
    ASSERT_FALSE(manager->isDiskSpaceLow());
    ASSERT_FALSE(shelf->isShowingStatus());

    struct Case {
        const char* name;
        bool online;
        bool diskLow;
        bool shown;
        const char* text;
    };
    const Case cases[] = {
        {"offline", false, false, true, "No internet connection available."},
        {"offline with a nearly full disk", false, true, true, "No internet connection available."},
        {"a nearly full disk", true, true, true, "Disk space is low."},
        {"online with room", true, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Switches the network only when the case differs from the present state. Down the table
        // that means going offline once, for the first case, and online once, for the third.
        if (c.online != manager->isOnlineConnectionAvailable()) {
            if (c.online)
                network.goOnline();
            else
                network.goOffline();
        }
        // The manager looks at the disk once a minute.
        UIDevice::setFreeDiskSpaceOverride(c.diskLow ? std::uint64_t{100} << 20 : std::uint64_t{10} << 30);
        // Sixty-one seconds take the stepped clock past the next look at the disk, wherever in its
        // minute the manager stands.
        ui::Testing::advance(61, 1);
        // A running update has a text and a spinner of its own, as the stalled host test shows, so
        // it must be over before the texts here are compared.
        ASSERT_TRUE(stepUntil([&] { return !manager->isUpdatingDownloadableResources(); }));
        step(0.5);
        // Makes sure the manager has taken in the new disk space; otherwise the checks below would
        // judge the state of the case before.
        ASSERT_EQ(manager->isDiskSpaceLow(), c.diskLow);
        EXPECT_EQ(shelf->isShowingStatus(), c.shown);
        EXPECT_EQ(itemCount(ZEQDeckCollectionSectionStatus), c.shown ? 1 : 0);
        // A cell outside the shelf, filled directly, so the text can be checked even in the last
        // case, where the shelf has no status line and the text must be empty.
        ZEQStatusCell cell;
        shelf->updateStatusCell(cell);
        EXPECT_EQ(cell.statusLabel().text(), c.text);
        EXPECT_FALSE(cell.statusActivityIndicator().isAnimating());
        EXPECT_EQ(cell.statusLabel().center(), (ui::Point{160, 25.5}));
        if (c.shown) {
            auto shown = std::dynamic_pointer_cast<ZEQStatusCell>(shelf->collectionView().cellForItemAtIndexPath(IndexPath::forItem(0, 2)));
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->statusLabel().text(), c.text);
            EXPECT_TRUE(shown->statusActivityIndicator().isHidden()) << "the spinner hides while it is stopped";
        }
    }
}

// Presses the two cards by sending their touch event and watches what the shelf records and
// pushes. The card view is not added to the shelf here, so the request does not depend on the view
// hierarchy.
TEST_F(ZEQDeckShelf, CardsAtTheFootAskForTheirScreensThroughTheShelf)
{
    installDeck("Alpha");
    showLoadedShelf();
    auto view = ZEQDecorationView::make<ZEQDecorationInfoCreditsLegalView>({0, 0, 320, 203});
    auto credits = view->creditsButton();
    auto legal = view->legalButton();
    // Other tests of this program register the real card screens: this one starts without them.
    const bool registered = ui::Storyboard(ZEQMainStoryboardName).hasViewController(ZEQCreditsViewController::kStoryboardIdentifier);
    ui::Storyboard::unregisterViewController(ZEQMainStoryboardName, ZEQCreditsViewController::kStoryboardIdentifier);
    ui::Storyboard::unregisterViewController(ZEQMainStoryboardName, ZEQLegalsViewController::kStoryboardIdentifier);

    // Without the credits screen nothing is pushed, but the shelf knows which card asked.
    credits->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    step(0.5);
    // Whatever its name says, this holds the card that asked last: the credits card here, and the
    // legal card after the second press.
    EXPECT_EQ(shelf->creditsButton(), credits);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    // With a legal screen registered, the legal card pushes it.
    class LegalScreen : public ui::ViewController {};
    // The screen is of a type local to this test, so the cast at the end proves that the pushed
    // screen came from this registration.
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, ZEQLegalsViewController::kStoryboardIdentifier,
                                           [] { return std::make_shared<LegalScreen>(); });
    legal->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    step(1);
    // The clean-up stands before the checks on purpose: a failing ASSERT leaves the test at once
    // and would leave the local screen registered for the tests that follow.
    ui::Storyboard::unregisterViewController(ZEQMainStoryboardName, ZEQLegalsViewController::kStoryboardIdentifier);
    if (registered)
        ZEQCreditsViewController::registerScreens();
    EXPECT_EQ(shelf->creditsButton(), legal);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_TRUE(dynamic_cast<LegalScreen*>(navigation->viewControllers().back().get()));
}

// The lid is put up before the shelf exists. With only an offered deck it must stay, and once that
// deck has been downloaded, and so is owned, it must go.
TEST_F(ZEQDeckShelf, TheLaunchLidStaysWhileThereAreNoOwnedDecks)
{
    ZEQDefaultImageWindow::showDefaultImageWindowAnimated(false);
    writeCatalogueEntries({offerDeck("Planets")});
    showLoadedShelf();
    // A second more after loading, so that a removal that merely comes late would be noticed too.
    step(1);
    EXPECT_TRUE(shelf->ownedDeckItems().empty());
    EXPECT_FALSE(shelf->obtainableDeckItems().empty());
    EXPECT_TRUE(ZEQDefaultImageWindow::currentWindow()) << "no owned decks, no removal";

    // The first owned deck takes it away.
    auto planets = shelf->obtainableDeckItems()[0]->deck();
    bool done = false;
    // The answer only ends the wait, and its success flag is ignored. That the download worked
    // shows in the lid going away, which has a wait of its own since it may come later.
    manager->downloadDeck(planets, [&](bool, std::optional<ZEQError>) { done = true; });
    ASSERT_TRUE(stepUntil([&] { return done; }));
    ASSERT_TRUE(stepUntil([] { return !ZEQDefaultImageWindow::currentWindow(); }));
}

TEST_F(ZEQDeckShelf, NewDecksButtonImageFollowsItsNotification)
{
    installDeck("Alpha");
    writeCatalogueEntries({offerDeck("Planets")});
    showLoadedShelf();
    ASSERT_TRUE(shelf->isShowingNewDecksButton());
    auto top = std::dynamic_pointer_cast<ZEQTopCell>(shelf->collectionView().cellForItemAtIndexPath(IndexPath::forItem(0, 0)));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->deckButtonImageView().image(), ZEQImageNamed("NewDecksButton")) << "the application's own without a downloaded one";
    // Blanks the image first, so that the later comparison can only pass if the notification set
    // it again.
    top->deckButtonImageView().setImage(ZEQImage());
    ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQDeckManagerNewDecksButtonImageDidUpdateNotification, manager);
    step(0.1);
    EXPECT_EQ(top->deckButtonImageView().image(), shelf->decksButtonImage());
    // Needed beside the comparison above, which would also hold if both images were null.
    EXPECT_FALSE(top->deckButtonImageView().image().isNull());
}

// Answers alerts by calling the shelf's alert methods directly, and records the addresses it asks
// to open.
TEST_F(ZEQDeckShelf, RatingAlertOpensTheStorePageUnlessCancelled)
{
    showLoadedShelf();
    // The store page is a setting of the information property list.
    const auto& current = ZEQAppEnvironment::shared();
    ZEQDeckTest::writePropertyList(current.resourcesPath() + "/Info.plist",
                                   ZEQValue(ZEQDictionary{{"CFBundleIdentifier", ZEQAppEnvironment::kWordBundleIdentifier},
                                                          {"ZEQAppStorePageURL", "https://store.example/brovix"}}));
    // The new environment keeps the three paths of the old one. They are copied before the switch
    // because `current` refers to the environment being replaced, and it is not used afterwards.
    ZEQAppEnvironment::Options options;
    options.containerPath = current.containerPath();
    options.resourcesPath = current.resourcesPath();
    options.albumPath = current.albumPath();
    ZEQAppEnvironment::setShared(std::make_shared<ZEQAppEnvironment>(options));
    std::vector<std::string> opened;
    // Takes the place of real opening and reports success. It refers to the local `opened`, so it
    // must be removed before the test returns; the loop below uses only EXPECT checks, which do
    // not leave early.
    ui::Application::shared().setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });

    struct Case {
        const char* name;
        bool rateAlert;
        long button; // -1: cancelled by the system
        std::size_t openedAfter;
        bool keptAfter;
    };
    // Button 0 is "Not now" and button 1 is "Rate". The last case presses index 1 on another
    // alert: the index alone must not open the page, and the rating alert must stay in place.
    const Case cases[] = {
        {"the rating button", true, 1, 1, false},
        {"the cancel button", true, 0, 0, false},
        {"cancelled by the system", true, -1, 0, false},
        {"another alert's answer", false, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        auto rating = ui::AlertView::make("Rate", "", shelf, std::string("Not now"), {"Rate"});
        // Set afresh for each case, since an answered or cancelled rating alert is dropped by the
        // shelf.
        shelf->setRateAppAlertView(rating);
        auto answered = c.rateAlert ? rating : ui::AlertView::make("Other", "", shelf, std::string("OK"), {"More"});
        // A cancel by the system has no button index and arrives through a method of its own, so
        // both ways in are covered.
        if (c.button < 0)
            shelf->alertViewCancel(*answered);
        else
            shelf->alertViewClickedButtonAtIndex(*answered, c.button);
        EXPECT_EQ(opened.size(), c.openedAfter);
        if (!opened.empty()) {
            EXPECT_EQ(opened.front(), "https://store.example/brovix");
        }
        EXPECT_EQ(static_cast<bool>(shelf->rateAppAlertView()), c.keptAfter);
    }
    ui::Application::shared().setURLOpener({});
}
