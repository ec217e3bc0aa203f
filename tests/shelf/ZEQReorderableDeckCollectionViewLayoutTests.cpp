/*
 * Drives the reordering layout with simulated presses, moves and releases on a shelf of decks,
 * under a virtual clock. A long press lifts a deck into a floating copy, the pan carries that copy
 * and asks for moves, and a display link scrolls the list while the copy is held near an edge. The
 * shelf records each delegate call as text, so the tests can compare the exact order of will and
 * did calls with the order of the decks. The will calls come at the gesture and the did calls when
 * the matching animation ends, so how far a test advances the clock decides which of them it sees.
 */
#include "UIApplication.h"
#include "UIDisplayLink.h"
#include "UILongPressGestureRecognizer.h"
#include "UIPanGestureRecognizer.h"
#include "UITesting.h"
#include "ZEQClock.h"
#include "ZEQNotificationCenter.h"
#include "ZEQReorderableDeckCollectionViewLayout.h"
#include "ZEQShelfTestStage.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

using namespace ZEQShelfTest;
using ui::IndexPath;
using ui::Point;
using ui::Rect;
namespace Testing = ui::Testing;

namespace {

Shelf fourOwnedTwoObtainable()
{
    Shelf shelf;
    shelf.owned = decks("owned", 4);
    shelf.obtainable = decks("obtainable", 2);
    return shelf;
}

// Owned decks lie in rows of two from y 10 (no new-decks strip): centres at x 86.5 and 233.5.
Point ownedCentre(long item)
{
    // Integer division gives the row: item 3 is in row 1, at x 233.5 and y 10 + 203 + 101.5 =
    // 314.5. The point is in the content's coordinates and equals a screen point only while the
    // list is not scrolled.
    return {item % 2 == 0 ? 86.5 : 233.5, 10 + 203 * static_cast<double>(item / 2) + 101.5};
}

// Presses on a point of the screen and holds until the long press has lifted the item.
void pickUp(Stage& stage, Point at)
{
    Testing::press(stage.screen(), at);
    // After this the lift has begun but its animation still runs: willBegin is recorded, didBegin
    // is not. Tests that need the finished lift advance another 0.35 seconds.
    Testing::advance(0.6);
}

void moveInSteps(Stage& stage, Point from, Point to, int steps)
{
    // Counting from 1 leaves out the starting point, where the pointer already is, and makes the
    // last move land on the target. The number of steps matters: decks passed over on the way can
    // cause moves of their own, while a single step jumps over them.
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        Testing::moveTo(stage.screen(), {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
}

} // namespace

TEST(ZEQReorderableDeckCollectionViewLayout, StartsWithItsDefaultsAndRecognizersOnTheCollectionView)
{
    ZEQTest::TemporaryContainer container;
    auto layout = std::make_shared<ZEQReorderableDeckCollectionViewLayout>();
    EXPECT_EQ(layout->scrollingSpeed(), 300);
    EXPECT_EQ(layout->scrollingTriggerEdgeInsets(), (ui::EdgeInsets{50, 50, 50, 50}));
    EXPECT_FALSE(layout->longPressGestureRecognizer()) << "made when the layout gets its collection view";
    Stage stage(layout, fourOwnedTwoObtainable());
    ASSERT_TRUE(layout->longPressGestureRecognizer());
    ASSERT_TRUE(layout->panGestureRecognizer());
    EXPECT_EQ(layout->longPressGestureRecognizer()->view(), stage.collectionView.get());
    EXPECT_EQ(layout->panGestureRecognizer()->view(), stage.collectionView.get());
    EXPECT_EQ(layout->longPressGestureRecognizer()->delegate().get(), static_cast<ui::GestureRecognizerDelegate*>(layout.get()));
    EXPECT_FALSE(layout->selectedItemIndexPath());
    EXPECT_FALSE(layout->currentView());
    EXPECT_EQ(layout->currentViewCenter(), Point{});

    // A long press that the collection view had before waits for the layout's.
    ZEQScopedVirtualClock clock;
    // This recognizer must be on the view before the layout is set, since the test is about what
    // the layout does with long presses it finds there.
    auto older = std::make_shared<ui::LongPressGestureRecognizer>();
    auto view = std::make_shared<ui::CollectionView>(Rect{0, 0, 320, 568}, std::make_shared<ui::CollectionViewLayout>());
    view->addGestureRecognizer(older);
    auto second = std::make_shared<ZEQReorderableDeckCollectionViewLayout>();
    view->setCollectionViewLayout(second);
    EXPECT_TRUE(older->requiresToFail(*second->longPressGestureRecognizer()));
}

TEST(ZEQReorderableDeckCollectionViewLayout, MouseDragMovesTheDeckOnceAndTheOthersGlide)
{
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    auto layout = std::make_shared<ZEQReorderableDeckCollectionViewLayout>();
    Stage stage(layout, fourOwnedTwoObtainable());
    auto& shelf = *stage.shelf;
    auto firstCell = stage.collectionView->cellForItemAtIndexPath(IndexPath::forItem(0, 1));
    auto secondCell = stage.collectionView->cellForItemAtIndexPath(IndexPath::forItem(1, 1));

    pickUp(stage, ownedCentre(0));
    EXPECT_EQ(shelf.calls, (std::vector<std::string>{"willBegin 0"}));
    ASSERT_TRUE(layout->currentView());
    EXPECT_EQ(layout->currentView()->superview(), stage.collectionView.get());
    EXPECT_EQ(layout->currentViewCenter(), ownedCentre(0));
    EXPECT_TRUE(firstCell->isHidden()) << "the floating copy stands in for the lifted deck";
    Testing::advance(0.35);
    EXPECT_EQ(shelf.calls.back(), "didBegin 0");
    EXPECT_NEAR(layout->currentView()->transform().a, 1.1, 1e-9);
    EXPECT_EQ(layout->currentView()->alpha(), 1) << "the shelf's copy stays opaque";
    EXPECT_EQ(layout->currentView()->subviews().size(), 1u) << "the highlighted copy went when the lift ended";

    moveInSteps(stage, ownedCentre(0), ownedCentre(1), 6);
    EXPECT_NEAR(layout->currentView()->center().x, ownedCentre(1).x, 1);
    EXPECT_EQ(shelf.owned, (std::vector<std::string>{"owned1", "owned0", "owned2", "owned3"}));
    EXPECT_EQ(layout->selectedItemIndexPath(), IndexPath::forItem(1, 1));
    // The same cell object now answers for index 0, so the deck was moved and not reloaded. Its
    // frame is already the final one; only the presentation layer, read below, shows the glide
    // between x 233.5 and 86.5.
    EXPECT_EQ(stage.collectionView->cellForItemAtIndexPath(IndexPath::forItem(0, 1)), secondCell);
    EXPECT_EQ(secondCell->frame(), (Rect{13, 10, 147, 203}));
    Testing::advance(0.15);
    const double gliding = secondCell->layer().presentation().position.x;
    EXPECT_GT(gliding, 86.5);
    EXPECT_LT(gliding, 233.5) << "the deck that makes room glides over";
    Testing::advance(0.2);
    EXPECT_EQ(secondCell->layer().presentation().position.x, 86.5);
    EXPECT_EQ(shelf.calls, (std::vector<std::string>{"willBegin 0", "didBegin 0", "willMove 0->1", "didMove 0->1"}));
    // Hiding goes with the lifted deck to its new index; otherwise the deck would show twice, as
    // cell and as floating copy.
    EXPECT_TRUE(stage.collectionView->cellForItemAtIndexPath(IndexPath::forItem(1, 1))->isHidden());

    Testing::release(stage.screen(), ownedCentre(1));
    EXPECT_EQ(shelf.calls.back(), "willEnd 1");
    EXPECT_FALSE(layout->selectedItemIndexPath());
    // Holding the copy here lets the test look at it after the layout has let go of it. The
    // release clears the selected index path at once, but the copy stays until its glide ends.
    auto floating = layout->currentView();
    bool copyPresentAtDidEnd = false;
    // The order at the end matters: didEnd is reported while the copy is still in the view, and
    // the copy is removed after that.
    shelf.onDidEndDragging = [&] { copyPresentAtDidEnd = layout->currentView() && floating->superview(); };
    Testing::advance(0.15);
    // Partway through the drop the copy is still shrinking from its lifted scale of 1.1 to 1.
    EXPECT_GT(floating->layer().presentation().transform.m11, 1.0);
    Testing::advance(0.2);
    EXPECT_EQ(shelf.calls,
              (std::vector<std::string>{"willBegin 0", "didBegin 0", "willMove 0->1", "didMove 0->1", "willEnd 1", "didEnd 1"}));
    EXPECT_TRUE(copyPresentAtDidEnd);
    EXPECT_EQ(floating->center(), ownedCentre(1)) << "the copy glided to the deck's final place";
    EXPECT_FALSE(layout->currentView());
    EXPECT_EQ(floating->superview(), nullptr);
    auto dropped = stage.collectionView->cellForItemAtIndexPath(IndexPath::forItem(1, 1));
    EXPECT_FALSE(dropped->isHidden());
    EXPECT_EQ(std::static_pointer_cast<DeckCell>(dropped)->name, "owned0");
}

TEST(ZEQReorderableDeckCollectionViewLayout, RefusedPlacesAndItemsChangeNothing)
{
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    auto layout = std::make_shared<ZEQReorderableDeckCollectionViewLayout>();
    Stage stage(layout, fourOwnedTwoObtainable());
    auto& shelf = *stage.shelf;

    // An obtainable deck cannot be picked up; the pan then cannot begin, so the shelf scrolls.
    const Point obtainable{86.5, 10 + 406 + 78 + 65 + 101.5};
    pickUp(stage, obtainable);
    EXPECT_FALSE(layout->selectedItemIndexPath());
    EXPECT_TRUE(shelf.calls.empty());
    moveInSteps(stage, obtainable, {86.5, obtainable.y - 100}, 4);
    Testing::release(stage.screen(), {86.5, obtainable.y - 100});
    EXPECT_EQ(layout->panGestureRecognizer()->state(), ui::GestureRecognizerState::Possible);
    // The time lets the scrolling come to rest before the offset is set back to zero, which the
    // owned decks' centres below rely on as screen points.
    Testing::advance(2);
    stage.collectionView->setContentOffset({0, 0});

    // A press between the decks lifts nothing either.
    pickUp(stage, {5, 100});
    EXPECT_FALSE(layout->selectedItemIndexPath());
    Testing::release(stage.screen(), {5, 100});

    // Over an obtainable deck the lifted deck stays where it is; on to an owned deck it moves there
    // in one step.
    pickUp(stage, ownedCentre(0));
    Testing::advance(0.35);
    // The way down runs at x 5, left of the first column, which starts at x 13. Straight down from
    // deck 0 would cross owned deck 2 and move the lifted deck there first.
    const Point margin{5, ownedCentre(0).y};
    moveInSteps(stage, ownedCentre(0), margin, 4);
    moveInSteps(stage, margin, {5, obtainable.y}, 8);
    moveInSteps(stage, {5, obtainable.y}, obtainable, 4);
    EXPECT_EQ(layout->selectedItemIndexPath(), IndexPath::forItem(0, 1));
    EXPECT_EQ(shelf.owned, decks("owned", 4));
    // One step keeps the pointer from passing over other owned decks, so exactly one move, 0->3,
    // is recorded.
    moveInSteps(stage, obtainable, ownedCentre(3), 1);
    Testing::advance(0.35);
    EXPECT_EQ(layout->selectedItemIndexPath(), IndexPath::forItem(3, 1));
    Testing::release(stage.screen(), ownedCentre(3));
    Testing::advance(1);
    EXPECT_EQ(shelf.calls,
              (std::vector<std::string>{"willBegin 0", "didBegin 0", "willMove 0->3", "didMove 0->3", "willEnd 3", "didEnd 3"}));
    // The deck is taken out and put in again, not swapped: decks 1 to 3 each go one place forward.
    // A swap would have left owned3 first.
    EXPECT_EQ(shelf.owned, (std::vector<std::string>{"owned1", "owned2", "owned3", "owned0"}));
}

TEST(ZEQReorderableDeckCollectionViewLayout, HoldingNearAnEdgeScrollsToTheInsetLimits)
{
    // Each case carries a deck to a place within the default 50 point trigger edge, holds it there
    // and names the offset at which scrolling must stop.
    struct Case {
        const char* name;
        ZEQDeviceProfile device;
        int owned;
        double startOffset;
        ui::EdgeInsets inset;
        long item;    // the deck carried, under the pointer's first place
        double holdY; // on the screen
        double expectedOffset;
    };
    // Twelve owned decks make six rows of 203, which is the 1218, and the sum is 1646. The second
    // case therefore ends at 1646 - 568 + 30 = 1108. The tablet case has one owned deck and does
    // not use this height.
    const double contentHeight = 10 + 1218 + 78 + 65 + 275;
    const Case cases[] = {
        {"up to minus the top inset", ZEQDeviceProfile::phone(), 12, 300, {20, 0, 0, 0}, 4, 40, -20},
        {"down to the end plus the bottom inset", ZEQDeviceProfile::phone(), 12, 700, {0, 0, 30, 0}, 8, 540, contentHeight - 568 + 30},
        {"down in a list shorter than the screen: only the bottom inset", ZEQDeviceProfile::tablet(), 1, 0, {0, 0, 30, 0}, 0, 1000, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::TemporaryContainer container(ZEQEdition::Word, c.device);
        ZEQScopedVirtualClock clock;
        auto layout = std::make_shared<ZEQReorderableDeckCollectionViewLayout>();
        Shelf contents;
        contents.owned = decks("owned", c.owned);
        Stage stage(layout, contents);
        stage.collectionView->setContentInset(c.inset);
        stage.collectionView->setContentOffset({0, c.startOffset});
        stage.collectionView->layoutIfNeeded();
        // Taking off the offset turns the content point into a screen point: deck 4 lies at y
        // 517.5, so with offset 300 the press is at 217.5, well away from the edges.
        const Point start{ownedCentre(c.item).x, ownedCentre(c.item).y - c.startOffset};
        pickUp(stage, start);
        ASSERT_EQ(layout->selectedItemIndexPath(), IndexPath::forItem(c.item, 1));
        moveInSteps(stage, start, {start.x, c.holdY}, 8);
        ASSERT_TRUE(layout->displayLink());
        // A single frame must already move the list; the pointer stays still from here on, so the
        // display link alone does the scrolling.
        Testing::advance(1.0 / 60);
        EXPECT_NE(stage.collectionView->contentOffset().y, c.startOffset);
        Testing::advance(10);
        // Exact equality shows that the last scrolling step is cut off at the limit and that
        // further frames do not push past it.
        EXPECT_EQ(stage.collectionView->contentOffset().y, c.expectedOffset);
        // The floating copy stays under the pointer while the list moves.
        Point onScreen = stage.collectionView->convertPoint(layout->currentView()->center(), &stage.screen());
        EXPECT_NEAR(onScreen.y, c.holdY, 1);
        Testing::release(stage.screen(), {start.x, c.holdY});
        EXPECT_FALSE(layout->displayLink());
        Testing::advance(1);
    }
}

TEST(ZEQReorderableDeckCollectionViewLayout, ResigningActiveCancelsThePanAndItsScrollingButKeepsTheDeckLifted)
{
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    auto layout = std::make_shared<ZEQReorderableDeckCollectionViewLayout>();
    Shelf contents;
    contents.owned = decks("owned", 12);
    Stage stage(layout, contents);
    stage.collectionView->setContentOffset({0, 600});
    stage.collectionView->layoutIfNeeded();
    // Deck 8 has its centre at y 923.5, which is 323.5 on the screen; carrying it to y 30 enters
    // the top trigger edge and starts the display link.
    const Point start{ownedCentre(8).x, ownedCentre(8).y - 600};
    pickUp(stage, start);
    moveInSteps(stage, start, {86.5, 30}, 6);
    ASSERT_TRUE(layout->displayLink());
    ZEQNotificationCenter::defaultCenter().post({ui::Application::WillResignActiveNotification, nullptr, {}});
    EXPECT_FALSE(layout->displayLink());
    // The offset is read after the notification and compared a second later, so any scrolling that
    // went on would show.
    const double offset = stage.collectionView->contentOffset().y;
    Testing::advance(1);
    EXPECT_EQ(stage.collectionView->contentOffset().y, offset);
    EXPECT_TRUE(layout->selectedItemIndexPath()) << "dropped only when the long press ends";
    // Cancelling must not leave the pan disabled, or no later drag could begin.
    EXPECT_TRUE(layout->panGestureRecognizer()->isEnabled());
    Testing::release(stage.screen(), {86.5, 30});
    EXPECT_FALSE(layout->selectedItemIndexPath());
}

TEST(ZEQReorderableDeckCollectionViewLayout, ALayoutGoneBeforeItsCallbacksIsNotCalledBack)
{
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    auto layout = std::make_shared<ZEQReorderableDeckCollectionViewLayout>();
    Stage stage(layout, fourOwnedTwoObtainable());
    pickUp(stage, ownedCentre(0));
    // No time is advanced after these moves, so the ends of the lift and of the move are still
    // pending when the layout goes.
    moveInSteps(stage, ownedCentre(0), ownedCentre(1), 6);
    std::weak_ptr<ZEQReorderableDeckCollectionViewLayout> weak = layout;
    layout.reset();
    // The test's own pointer is gone, so replacing the layout must drop the last reference. An
    // animation, recognizer or other callback that owned the layout would keep it alive and fail
    // the next check.
    stage.collectionView->setCollectionViewLayout(std::make_shared<ui::CollectionViewLayout>());
    EXPECT_TRUE(weak.expired());
    Testing::release(stage.screen(), ownedCentre(1));
    Testing::advance(1);
    // Neither the pending didBegin and didMove nor the calls for the release arrive, though the
    // clock runs well past the animations.
    EXPECT_EQ(stage.shelf->calls, (std::vector<std::string>{"willBegin 0", "willMove 0->1"}));
}
