// Opening a deck from the shelf and closing it again, on the real shelf with real decks, against a
// small deck screen of the test's own: each way ends exactly once and leaves the shelf as it was,
// whether every step runs to its end or one is interrupted.

#include "UIImageView.h"
#include "UITesting.h"
#include "ZEQDeckShelfFixture.h"
#include "ZEQDeckToDeckCollectionTransition.h"
#include "ZEQDeckTransitionScreen.h"
#include "ZEQTransitionSupport.h"
#include "ZEQScreenTransitions.h"
#include "ZEQTransitionTestSupport.h"

#include <gtest/gtest.h>

using namespace ZEQDeckShelfTest;
using namespace ZEQTransitionTest;

namespace {

// What the transitions need of a deck screen: a full-screen blurred backdrop and a back panel in
// its container, filled with a colour of its own.
class DeckScreen : public ui::ViewController {
public:
    std::shared_ptr<ZEQDeck> deck;
    // The transition reads this flag on closing: a deck just bought is celebrated with a sound
    // once the pop has completed.
    bool purchasedDeck = false;
    // When set, closing skips the turn and the flight, and just the blurred backdrop fades out.
    bool dissmissImmediately = false;
    std::shared_ptr<ui::ImageView> blurred;
    std::shared_ptr<ui::View> panelContainer;
    std::shared_ptr<ui::View> panel;

    // The panel's left edge lies at 20 + 10 = 30 on the screen, and its 260 by 360 size is what
    // the opening cover grows to. Its green differs from the first deck's cover colour, which the
    // rendering test looks for in the pixels.
    void loadView() override
    {
        auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 568});
        blurred = std::make_shared<ui::ImageView>(root->bounds());
        root->addSubview(blurred);
        panelContainer = std::make_shared<ui::View>(ui::Rect{20, 80, 280, 420});
        root->addSubview(panelContainer);
        panel = std::make_shared<ui::View>(ui::Rect{10, 10, 260, 360});
        panel->setBackgroundColor(ZEQColor{0.1, 0.6, 0.2, 1});
        panelContainer->addSubview(panel);
        setView(root);
    }
};

// Gives the transitions their view of a deck screen, or nullopt for any other controller. The view
// is asked for first because loadView creates the panel and backdrop; before that, the pointers
// would be null. The view pointers handed out are raw and owned by the screen, so they are valid
// no longer than it is.
std::optional<ZEQDeckTransitionScreen> readStandIn(ui::ViewController& screen)
{
    auto* deckScreen = dynamic_cast<DeckScreen*>(&screen);
    if (!deckScreen)
        return std::nullopt;
    deckScreen->view();
    return ZEQDeckTransitionScreen{deckScreen->deck,          deckScreen->panelContainer.get(), deckScreen->panel.get(),
                                   deckScreen->blurred.get(), deckScreen->purchasedDeck,        deckScreen->dissmissImmediately};
}

// The shelf's table, with the deck transitions between the shelf and the stand-in deck screen.
class StandInTransitions : public ZEQScreenTransitions {
public:
    std::shared_ptr<ui::AnimatedTransitioning> animatorForOperation(ui::NavigationOperation operation, ui::ViewController& from,
                                                                    ui::ViewController& to) override
    {
        auto isShelf = [](ui::ViewController& screen) { return dynamic_cast<ZEQDeckCollectionViewController*>(&screen) != nullptr; };
        auto isDeck = [](ui::ViewController& screen) { return dynamic_cast<DeckScreen*>(&screen) != nullptr; };
        if (operation == ui::NavigationOperation::Push && isShelf(from) && isDeck(to))
            return std::make_shared<ZEQDeckCollectionToDeckTransition>(readStandIn);
        if (operation == ui::NavigationOperation::Pop && isDeck(from) && isShelf(to))
            return std::make_shared<ZEQDeckToDeckCollectionTransition>(readStandIn);
        return ZEQScreenTransitions::animatorForOperation(operation, from, to);
    }
};

class ZEQDeckTransitions : public ZEQDeckShelf {
protected:
    // The transition source is put in place before the shelf is shown. Cover colours are multiples
    // of 0x203040, so deck 0 is 0xFF203040, the colour the rendering test searches for. For the
    // eighth deck the product is 0x1018200; its carry falls into alpha bits that are already set,
    // which leaves 0xFF018200, still a colour of its own.
    void SetUp() override
    {
        ZEQDeckShelf::SetUp();
        m_transitions.emplace(std::make_shared<StandInTransitions>());
        // Eight decks: three rows on screen, the fourth below.
        for (int i = 0; i < 8; ++i)
            installDeck("Deck" + std::to_string(i), 0xFF000000 | (0x203040u * static_cast<std::uint32_t>(i + 1)));
        showLoadedShelf();
        ASSERT_EQ(shelf->ownedDeckItems().size(), 8u);
    }
    void TearDown() override
    {
        m_transitions.reset();
        ZEQDeckShelf::TearDown();
    }

public:
    SoundLog sounds;
    std::optional<ZEQNavigationController::ScopedTransitionSource> m_transitions;

    ui::View& container() { return navigation->view(); }
    ui::CollectionView& collection() { return shelf->collectionView(); }

    // Selects the deck's cell as a tap does and pushes a deck screen for it.
    std::shared_ptr<DeckScreen> open(long item, int* shown = nullptr)
    {
        auto screen = std::make_shared<DeckScreen>();
        screen->deck = shelf->ownedDeckItems()[static_cast<std::size_t>(item)]->deck();
        collection().selectItemAtIndexPath(IndexPath::forItem(item, kOwned), false, ui::CollectionViewScrollPosition::None);
        navigation->pushViewController(screen, true, [shown] {
            if (shown)
                ++*shown;
        });
        return screen;
    }

    // Both conditions are needed. Closing to a cell off screen completes the navigation while the
    // cover is still flying, so the end of the transition alone doesn't mean that nothing moves
    // any more.
    bool settled() { return !navigation->isTransitioning() && !anyAnimation(container()); }

    // The raised, turned or flying views of the container other than the screens.
    std::shared_ptr<ui::View> flyingCover()
    {
        for (const auto& subview : container().subviews())
            if (subview->layer().zPosition() == ZEQDeckCollectionToDeckTransition::kRaisedZPosition
                && dynamic_cast<ui::ImageView*>(subview.get()))
                return subview;
        return nullptr;
    }

    // The shelf as a finished transition leaves it.
    void expectShelfRestored(const char* when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(strayViews(container(), *navigation), 0) << "no temporary view is left";
        EXPECT_TRUE(shelf->indexPathsOfCellsToHide().empty());
        EXPECT_TRUE(container().isUserInteractionEnabled());
        for (const auto& cell : collection().visibleCells()) {
            if (auto deckCell = std::dynamic_pointer_cast<ZEQDeckCell>(cell)) {
                EXPECT_FALSE(deckCell->previewImageView().isHidden()) << deckCell->deckItem()->deckIdentifier();
                EXPECT_EQ(deckCell->shadowImageView().alpha(), 1) << deckCell->deckItem()->deckIdentifier();
            }
        }
    }
};

} // namespace

TEST_F(ZEQDeckTransitions, OpeningFliesTheCoverInTurnsItAndHandsTheBlurredShelfToTheDeckScreen)
{
    CompletionCounter<ZEQDeckCollectionToDeckTransition> counter;
    // Earlier plays are forgotten so that the checks below can be met only by sounds of this
    // opening.
    sounds.forget("ShortcutsDown");
    sounds.forget("DeckFlip");
    int shown = 0;
    auto screen = open(1, &shown); // the right column
    // These checks run before any time is stepped, so they describe the state the push itself sets
    // up: the cover is hidden, and the deck screen is already in place, raised but transparent.
    auto cell = shelf->collectionViewVisibleCellForDeck(collection(), screen->deck);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->previewImageView().isHidden()) << "the copy stands in for the cover";
    EXPECT_EQ(screen->view().alpha(), 0);
    EXPECT_EQ(screen->view().layer().zPosition(), 999);

    // The flight starts once the full-size cover has loaded.
    ASSERT_TRUE(stepUntil([&] { return flyingCover() && flyingCover()->layer().animationForKey("ZEQDeckOpenPositionAnimation"); }, 5));
    EXPECT_TRUE(sounds.played("ShortcutsDown"));
    auto cover = flyingCover();
    EXPECT_EQ(cover->center(), (ui::Point{160, 284})) << "it lands in the middle";
    EXPECT_EQ(cover->bounds().size, (ui::Size{260, 360})) << "grown to the back panel";
    const auto* flight = dynamic_cast<const ui::KeyframeAnimation*>(cover->layer().animationForKey("ZEQDeckOpenPositionAnimation"));
    ASSERT_TRUE(flight && flight->path);
    // The flight ends at x = 160, so a control point at 195 pulls the curve 35 points to the right
    // of the end. Closing uses a smaller bow, 15 points in the left column.
    EXPECT_EQ(flight->path->segments().back().control1.x, 160 + 35) << "a right-column cover bows right";
    EXPECT_EQ(flight->duration, 0.5);

    // The cover turns edge-on: -90 degrees in the right column, and the deck screen comes in from +90.
    ASSERT_TRUE(stepUntil([&] { return !cover->layer().transform().isIdentity(); }, 2));
    EXPECT_TRUE(sounds.played("DeckFlip"));
    // The layer's own transform holds the end value as soon as the turn starts, while the
    // presentation still moves towards it. That is why the exact -90 degree transform can be
    // compared here.
    EXPECT_EQ(cover->layer().transform(), ZEQTransitionSupport::quarterTurnFlip(-90));
    // The cover leaving its superview marks the change between the halves of the turn; from here
    // the deck screen carries on the movement.
    ASSERT_TRUE(stepUntil([&] { return !cover->superview(); }, 2));
    EXPECT_EQ(screen->view().alpha(), 1);
    // Edge-on, m11 is the cosine of the angle and close to 0 for both +90 and -90 degrees, so it
    // can't tell the direction. The sign of m13 can, and it is compared with that of a real +90
    // degree turn.
    const ui::Transform3D turnedIn = screen->view().layer().presentation().transform;
    EXPECT_NEAR(turnedIn.m11, 0, 0.1) << "edge-on";
    EXPECT_EQ(turnedIn.m13 > 0, ZEQTransitionSupport::quarterTurnFlip(90).m13 > 0) << "from +90 degrees";

    // Waiting for everything to settle shows that the completion ran exactly once and that the
    // raised z position and the transform were put back.
    ASSERT_TRUE(stepUntil([&] { return settled(); }, 2));
    EXPECT_EQ(counter.completions, 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(navigation->topViewController(), screen.get());
    EXPECT_EQ(strayViews(container(), *navigation), 0);
    EXPECT_EQ(screen->view().layer().zPosition(), 0);
    EXPECT_TRUE(screen->view().layer().transform().isIdentity());
    EXPECT_FALSE(screen->blurred->image().isNull()) << "the deck screen keeps the blurred shelf";
    EXPECT_FALSE(cell->previewImageView().isHidden());
    EXPECT_EQ(cell->shadowImageView().alpha(), 1);
}

TEST_F(ZEQDeckTransitions, EachWayEndsOnceAndPutsTheShelfBackWhenAStepIsInterrupted)
{
    CompletionCounter<ZEQDeckCollectionToDeckTransition> opening;
    CompletionCounter<ZEQDeckToDeckCollectionTransition> closing;

    // Each case interrupts one step, found by what it shows.
    struct Case {
        const char* name;
        bool open; // else close (into a visible cell unless `scrolledAway`, or at once)
        bool scrolledAway;
        bool atOnce;
        // Tells when the step to be interrupted is running. It is polled while time is stepped, so
        // it must stay false through the steps before.
        std::function<bool(ZEQDeckTransitions&, DeckScreen&)> during;
    };
    // In flight, the cover has animations but its own transform is still the identity; the turn
    // sets that transform.
    auto coverFlying = [](ZEQDeckTransitions& t, DeckScreen&) {
        auto cover = t.flyingCover();
        return cover && cover->layer().hasAnimations() && cover->layer().transform().isIdentity();
    };
    // Reads the presentation, not the layer's own value, so it holds once the cover is seen
    // turned, in the opening as well as in the closing.
    auto coverTurning = [](ZEQDeckTransitions& t, DeckScreen&) {
        auto cover = t.flyingCover();
        return cover && !cover->layer().presentation().transform.isIdentity();
    };
    // While opening, the deck screen stays at alpha 0 until the cover has turned away, so the
    // alpha check keeps this from matching during the flight.
    auto screenTurning = [](ZEQDeckTransitions&, DeckScreen& s) {
        return s.view().superview() && s.view().alpha() == 1 && s.view().layer().hasAnimations();
    };
    const Case cases[] = {
        {"open, in flight", true, false, false, coverFlying},
        {"open, the cover turning", true, false, false, coverTurning},
        {"open, the deck screen turning in", true, false, false, screenTurning},
        {"close, the deck screen turning away", false, false, false, screenTurning},
        {"close, the cover turning in", false, false, false, coverTurning},
        {"close, in flight", false, false, false,
         [](ZEQDeckTransitions& t, DeckScreen& s) {
             auto cover = t.flyingCover();
             return cover && !s.view().superview() && cover->layer().animationForKey("ZEQDeckClosePositionAnimation");
         }},
        {"close off screen, the deck screen turning away", false, true, false, screenTurning},
        {"close off screen, the cover turning in", false, true, false, coverTurning},
        {"close at once, the blur fading", false, false, true,
         [](ZEQDeckTransitions& t, DeckScreen& s) { return s.view().superview() && anyAnimation(t.container()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two counters run on through all cases, so each case compares against the count at
        // its start.
        const int openedBefore = opening.completions;
        const int closedBefore = closing.completions;
        int shown = 0;
        auto screen = open(2, c.open ? &shown : nullptr);
        // An opening case is interrupted here and then closed without interruption; a closing case
        // is opened undisturbed first and interrupted below. Both end with the same checks of the
        // shelf.
        if (c.open) {
            ASSERT_TRUE(stepUntil([&] { return c.during(*this, *screen); }, 5));
            interruptAnimations(container());
            ASSERT_TRUE(stepUntil([&] { return settled(); }, 3));
            EXPECT_EQ(opening.completions - openedBefore, 1);
            EXPECT_EQ(shown, 1);
            EXPECT_EQ(navigation->topViewController(), screen.get());
            EXPECT_EQ(screen->view().alpha(), 1) << "the deck screen is shown whole";
            EXPECT_TRUE(screen->view().layer().transform().isIdentity());
            EXPECT_EQ(screen->view().layer().zPosition(), 0);
            EXPECT_FALSE(screen->blurred->image().isNull()) << "the blurred shelf reaches the deck screen on every path";
            EXPECT_EQ(strayViews(container(), *navigation), 0);
        } else {
            ASSERT_TRUE(stepUntil([&] { return settled(); }, 5));
        }
        if (c.scrolledAway) {
            // Scrolls to the very bottom: content height less visible height is the largest
            // offset. The assertion confirms that the deck's cell is really gone from view,
            // without which the off-screen path would not be taken.
            collection().setContentOffset({0, collection().contentSize().height - collection().bounds().height()});
            collection().layoutIfNeeded();
            ASSERT_FALSE(shelf->collectionViewVisibleCellForDeck(collection(), screen->deck));
        }
        // Set after the opening has settled, since the flag concerns the closing alone.
        screen->dissmissImmediately = c.atOnce;
        navigation->popViewControllerAnimated(true, [&] { ++shown; });
        if (!c.open) {
            ASSERT_TRUE(stepUntil([&] { return c.during(*this, *screen); }, 5));
            interruptAnimations(container());
        }
        // The callbacks write to a local of this loop, so the pop has to be finished before the
        // next case begins.
        ASSERT_TRUE(stepUntil([&] { return settled(); }, 5));
        EXPECT_EQ(closing.completions - closedBefore, 1);
        EXPECT_EQ(navigation->topViewController(), shelf.get());
        EXPECT_EQ(screen->view().layer().zPosition(), 0);
        EXPECT_TRUE(screen->blurred->image().isNull()) << "the closing takes the blurred shelf back";
        expectShelfRestored(c.name);
        if (c.scrolledAway) {
            EXPECT_TRUE(stepUntil([&] { return shelf->collectionViewVisibleCellForDeck(collection(), screen->deck) != nullptr; }, 1))
                << "the shelf scrolls to the deck";
        }
        // Back to the top, so that the next case finds its deck in the visible part again.
        collection().setContentOffset({0, 0});
        step(0.1);
    }
}

TEST_F(ZEQDeckTransitions, ClosingToACellOffScreenCompletesBeforeTheLastFlightAndScrollsPastTheCover)
{
    auto screen = open(0);
    screen->purchasedDeck = true;
    ASSERT_TRUE(stepUntil([&] { return settled(); }, 5));
    // Scrolled to the bottom, the first deck lies above the visible part.
    collection().setContentOffset({0, collection().contentSize().height - collection().bounds().height()});
    collection().layoutIfNeeded();
    ASSERT_FALSE(shelf->collectionViewVisibleCellForDeck(collection(), screen->deck));
    sounds.forget("IAPComplete");
    sounds.forget("DeckPutBack");

    bool completed = false;
    bool celebratedBeforeCompletion = false;
    navigation->popViewControllerAnimated(true, [&] {
        completed = true;
        // Taken inside the completion, this records whether the sound had been played by that
        // moment. The check after the wait then shows that it came later.
        celebratedBeforeCompletion = sounds.played("IAPComplete");
    });
    ASSERT_TRUE(stepUntil([&] { return completed; }, 5));
    EXPECT_FALSE(celebratedBeforeCompletion);
    EXPECT_TRUE(sounds.played("IAPComplete")) << "a deck just bought is celebrated once the transition has completed";
    // The shared pointer keeps the cover alive after it is taken out of the container, so its
    // final frame can still be compared below.
    auto cover = flyingCover();
    ASSERT_TRUE(cover) << "the cover is still on its way";
    EXPECT_TRUE(shelf->indexPathsOfCellsToHide().count(IndexPath::forItem(0, kOwned))) << "its cell shows no cover yet";
    EXPECT_FALSE(sounds.played("DeckPutBack"));

    ASSERT_TRUE(stepUntil([&] { return !cover->superview(); }, 2));
    EXPECT_TRUE(sounds.played("DeckPutBack"));
    // The shelf scrolled so that the cover's frame, 20 points higher, is visible: the cell's top
    // (61) plus the cover's place in the cell, less 20.
    auto cell = shelf->collectionViewVisibleCellForDeck(collection(), screen->deck);
    ASSERT_TRUE(cell);
    // The place in the content is the cell's top plus the cover's offset within the cell. The 20
    // points of space above it are taken off, and the result is held at 0 so that the shelf isn't
    // scrolled past its top.
    const double coverTop = shelf->collectionViewFrameForDeck(collection(), screen->deck).minY() + cell->previewImageView().frame().minY();
    EXPECT_DOUBLE_EQ(collection().contentOffset().y, std::max(0.0, coverTop - 20));
    // The cover's frame is in the container's coordinates and the preview's bounds are in its own,
    // so they are converted first; the conversion also takes in the scroll offset just reached.
    EXPECT_EQ(cover->frame(), cell->previewImageView().convertRect(cell->previewImageView().bounds(), &container()))
        << "the cover landed on its cell";
    expectShelfRestored("after the flight");
}

TEST_F(ZEQDeckTransitions, ClosingIntoAVisibleCellCelebratesOnlyADeckJustBought)
{
    // The unbought deck goes first. Sounds are forgotten in each round, so the result of one round
    // can't satisfy the next.
    for (bool purchased : {false, true}) {
        SCOPED_TRACE(purchased);
        auto screen = open(0);
        screen->purchasedDeck = purchased;
        ASSERT_TRUE(stepUntil([&] { return settled(); }, 5));
        sounds.forget("IAPComplete");
        sounds.forget("ShortcutsUp");
        // Starts as true, the value that fails, so the check below passes only if the completion
        // has run and found the sound not yet played.
        bool celebratedBeforeCompletion = true;
        bool completed = false;
        navigation->popViewControllerAnimated(true, [&] {
            completed = true;
            celebratedBeforeCompletion = sounds.played("IAPComplete");
        });
        ASSERT_TRUE(stepUntil([&] { return screen->view().layer().hasAnimations(); }, 5));
        EXPECT_TRUE(sounds.played("ShortcutsUp")) << "the deck screen turns away";
        ASSERT_TRUE(stepUntil([&] { return flyingCover() && flyingCover()->layer().animationForKey("ZEQDeckClosePositionAnimation"); }, 5));
        const auto* flight = dynamic_cast<const ui::KeyframeAnimation*>(
            flyingCover()->layer().animationForKey("ZEQDeckClosePositionAnimation"));
        ASSERT_TRUE(flight && flight->path);
        // The control point is measured from the flight's own end, wherever the cell lies, so the
        // check doesn't depend on the cell's position.
        EXPECT_EQ(flight->path->segments().back().control1.x, flight->path->segments().back().end.x + 15) << "a left-column cell: +15";
        EXPECT_FALSE(completed) << "the transition ends with the flight";
        ASSERT_TRUE(stepUntil([&] { return settled(); }, 3));
        EXPECT_TRUE(completed);
        EXPECT_FALSE(celebratedBeforeCompletion);
        EXPECT_EQ(sounds.played("IAPComplete"), purchased);
        expectShelfRestored("after the flight");
    }
}

TEST_F(ZEQDeckTransitions, AfterACancelledGameOnlyTheBlurFades)
{
    auto screen = open(3);
    ASSERT_TRUE(stepUntil([&] { return settled(); }, 5));
    screen->dissmissImmediately = true;
    bool completed = false;
    navigation->popViewControllerAnimated(true, [&] { completed = true; });
    // Checked without stepping time: the image is moved out during the pop call itself, before the
    // fade has begun.
    EXPECT_TRUE(screen->blurred->image().isNull()) << "taken out into the fading backdrop";
    EXPECT_FALSE(flyingCover()) << "no cover flies";
    // Brackets the fade's length: still running after 0.5 seconds, completed within 0.2 more.
    step(0.5);
    EXPECT_FALSE(completed);
    ASSERT_TRUE(stepUntil([&] { return completed; }, 0.2));
    expectShelfRestored("after the fade");
}

TEST_F(ZEQDeckTransitions, WithoutASelectedDeckTheDeckScreenFadesIn)
{
    CompletionCounter<ZEQDeckCollectionToDeckTransition> counter;
    auto screen = std::make_shared<DeckScreen>();
    screen->deck = shelf->ownedDeckItems()[0]->deck();
    // A selection of nullopt clears whatever was selected, which leaves the transition without a
    // cell to fly from.
    collection().selectItemAtIndexPath(std::nullopt, false, ui::CollectionViewScrollPosition::None);
    navigation->pushViewController(screen, true);
    // Part of the way through the fade the opacity has to lie strictly between 0 and 1; a screen
    // that appeared at once would already show 1.
    step(0.15);
    EXPECT_GT(screen->view().layer().presentation().opacity, 0);
    EXPECT_LT(screen->view().layer().presentation().opacity, 1);
    ASSERT_TRUE(stepUntil([&] { return settled(); }, 1));
    EXPECT_EQ(counter.completions, 1);
    EXPECT_EQ(navigation->topViewController(), screen.get());
    EXPECT_EQ(strayViews(container(), *navigation), 0);
}

TEST_F(ZEQDeckTransitions, HalfwayThroughItsTurnTheCoverStandsNarrowInTheMiddle)
{
    const std::string folder = ZEQTest::makeTemporaryFolder("deck-open");
    auto screen = open(0);
    ASSERT_TRUE(stepUntil([&] { return flyingCover() && !flyingCover()->layer().transform().isIdentity(); }, 5));
    // Half of the 0.3-second turn with its easing in: the cover has turned about a quarter of
    // its way and is narrower than the panel it grew to.
    step(0.15);
    // Scale 1 gives one pixel to a point, so the positions used below are screen points. The width
    // check confirms it before any pixel is read.
    const ZEQImage image = ui::Testing::renderScreen(1);
    ui::Testing::writePNG(image, folder + "/deck-open-turning.png");
    ASSERT_EQ(image.pixelWidth(), 320);
    // The first deck's cover (0x203040) fills the middle of the screen; it no longer reaches the
    // back panel's left edge (30), and seen in perspective, its two upright edges differ in
    // height.
    auto isCover = [&](int x, int y) {
        const std::uint32_t p = image.pixel(x, y);
        auto near = [](std::uint32_t channel, std::uint32_t wanted) { return channel + 6 >= wanted && channel <= wanted + 6; };
        return near((p >> 16) & 0xFF, 0x20) && near((p >> 8) & 0xFF, 0x30) && near(p & 0xFF, 0x40);
    };
    EXPECT_TRUE(isCover(160, 284)) << std::hex << image.pixel(160, 284);
    EXPECT_FALSE(isCover(32, 284)) << std::hex << image.pixel(32, 284);
    // Counts cover-coloured pixels in one column. Seen in perspective, the nearer edge is taller.
    auto heightAt = [&](int x) {
        int rows = 0;
        for (int y = 0; y < image.pixelHeight(); ++y)
            rows += isCover(x, y) ? 1 : 0;
        return rows;
    };
    // The two scans move inwards from the screen's edges along the middle row and stop at the
    // first cover pixel, or at the centre at the latest, so they end even if no cover is drawn.
    int left = 0;
    while (left < 160 && !isCover(left, 284))
        ++left;
    int right = 319;
    while (right > 160 && !isCover(right, 284))
        --right;
    // A quarter of the 90 degree turn is 22.5 degrees, and 260 × cos 22.5° is about 240 before
    // perspective, just under the upper bound. The lower bound rules out a cover that is already
    // almost edge-on.
    EXPECT_LT(right - left, 250) << "narrowed by the turn";
    EXPECT_GT(right - left, 120);
    // Measured three pixels in from each side, away from edge pixels blended with the background.
    EXPECT_GT(std::abs(heightAt(left + 3) - heightAt(right - 3)), 6) << "one edge comes nearer, the other goes away";
    // Lets the opening finish, so that the fixture isn't taken down in the middle of a transition.
    ASSERT_TRUE(stepUntil([&] { return settled(); }, 2));
}
