/*
 * Drives a scroll view with simulated presses, moves, wheel turns and clock steps, then checks the
 * offset it shows and the delegate calls it made. A shared stage holds a 400 point high view over
 * 1000 points of content, so without insets the vertical offset runs from 0 to 600, and many
 * expected values are clamped to those ends. The log keeps the order of the drag and deceleration
 * calls, which the tests compare as one list. The virtual clock is created before the stage, so
 * the stage is torn down while that clock is still in place. The rubber band test needs neither,
 * as it checks the formula alone.
 */
#include "UIButton.h"
#include "UIScrollView.h"
#include "UITesting.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "UITestStage.h"
#include "ZEQClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ui;

namespace {

struct Stage : UITestStage {
    std::shared_ptr<ScrollView> scrollView = std::make_shared<ScrollView>(Rect{0, 0, 320, 400});
    Stage()
    {
        scrollView->setContentSize({320, 1000});
        screen().addSubview(scrollView);
    }
};

class DelegateLog : public ScrollViewDelegate {
public:
    std::vector<std::string> calls;
    // Scroll reports are counted apart from the named calls: their number depends on how many
    // moves and animation steps occur, which would make exact list comparisons brittle.
    int scrolls = 0;
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) override
    {
        // The flag is folded into the text, so one list comparison checks both the order of the
        // calls and whether deceleration was announced.
        calls.push_back(willDecelerate ? "didEndDragging decelerating" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { calls.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("didEndScrollingAnimation"); }
};

using Calls = std::vector<std::string>;

// A drag at a steady speed: `steps` moves, `stepSeconds` apart.
void timedDrag(View& view, Point from, Point to, int steps, double stepSeconds)
{
    Testing::press(view, from);
    for (int i = 1; i <= steps; ++i) {
        Testing::advance(stepSeconds);
        // The cast avoids integer division, which would give 0 until the last step. At the last
        // step t is 1, so the final move lands on the release point, and no time passes between
        // the two: the pointer is still at speed when it lets go.
        double t = static_cast<double>(i) / steps;
        Testing::moveTo(view, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    Testing::release(view, to);
}

} // namespace

TEST(UIScrollView, RubberBandResistsMoreTheFurtherItIsPulled)
{
    struct Case {
        double overshoot;
        double dimension;
        double expected;
    };
    // The expected values follow dimension * (1 - 1 / (0.55 * overshoot / dimension + 1)). For 100
    // over 400 the divisor is 0.1375 + 1, which shows about 48.4 points; ten times the dimension
    // still shows only about 338.
    const Case cases[] = {
        {0, 400, 0},
        {100, 400, 400 * (1 - 1 / 1.1375)},
        {400, 400, 400 * (1 - 1 / 1.55)},
        {4000, 400, 400 * (1 - 1 / 6.5)},
        {100, 568, 568 * (1 - 1 / (55.0 / 568 + 1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overshoot);
        double shown = ScrollView::rubberBandOffset(c.overshoot, c.dimension);
        EXPECT_NEAR(shown, c.expected, 1e-9);
        EXPECT_LT(shown, c.dimension);
        // The inverse must lead back to the pull: about 48.4 shown in 400 comes from an overshoot
        // of 100.
        EXPECT_NEAR(ScrollView::inverseRubberBandOffset(shown, c.dimension), c.overshoot, 1e-6);
    }
}

TEST(UIScrollView, DragMovesTheContentWithThePointer)
{
    ZEQScopedVirtualClock clock;
    Stage stage;
    auto log = std::make_shared<DelegateLog>();
    stage.scrollView->setDelegate(log);
    Testing::press(stage.screen(), {100, 300});
    // A press alone counts as tracking; dragging starts only once the pointer has moved far
    // enough, here by 50 points.
    EXPECT_TRUE(stage.scrollView->isTracking());
    EXPECT_FALSE(stage.scrollView->isDragging());
    Testing::moveTo(stage.screen(), {100, 250});
    EXPECT_TRUE(stage.scrollView->isDragging());
    Testing::moveTo(stage.screen(), {100, 150});
    EXPECT_NEAR(stage.scrollView->contentOffset().y, 150, 1);
    // Holding still for half a second before letting go leaves no speed to glide on, so the offset
    // must remain at 300 - 150 = 150.
    Testing::advance(0.5);
    Testing::release(stage.screen(), {100, 150});
    EXPECT_FALSE(stage.scrollView->isTracking());
    EXPECT_FALSE(stage.scrollView->isDragging());
    Testing::advance(1);
    EXPECT_NEAR(stage.scrollView->contentOffset().y, 150, 1) << "a release without speed stays";
    EXPECT_EQ(log->calls, (Calls{"willBeginDragging", "didEndDragging"}));
    EXPECT_GE(log->scrolls, 2);
}

TEST(UIScrollView, PullPastTheTopStretchesAndSpringsBackToTheInset)
{
    struct Case {
        const char* name;
        bool bounces;
        double insetTop;
        double pull;
        double heldAt;
        double restsAt;
    };
    const double band100 = ScrollView::rubberBandOffset(100, 400);
    const double band20 = ScrollView::rubberBandOffset(20, 400);
    // With an inset of 110 the range starts at -110. A pull of 100 stays inside it and follows the
    // pointer fully; a pull of 130 passes it by 20, and only that part is damped, to about 10.7,
    // so the content is held near -120.7.
    const Case cases[] = {
        {"bouncing", true, 0, 100, -band100, 0},
        {"no bouncing", false, 0, 100, 0, 0},
        {"inset holds it open", true, 110, 100, -100, -100},
        {"beyond the inset", true, 110, 130, -110 - band20, -110},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQScopedVirtualClock clock;
        Stage stage;
        auto log = std::make_shared<DelegateLog>();
        stage.scrollView->setDelegate(log);
        stage.scrollView->setBounces(c.bounces);
        stage.scrollView->setContentInset({c.insetTop, 0, 0, 0});
        Testing::press(stage.screen(), {100, 100});
        Testing::moveTo(stage.screen(), {100, 100 + c.pull / 2});
        Testing::moveTo(stage.screen(), {100, 100 + c.pull});
        EXPECT_NEAR(stage.scrollView->contentOffset().y, c.heldAt, 1);
        Testing::advance(0.5);
        Testing::release(stage.screen(), {100, 100 + c.pull});
        Testing::advance(1.5);
        EXPECT_NEAR(stage.scrollView->contentOffset().y, c.restsAt, 1);
        EXPECT_FALSE(stage.scrollView->isDecelerating());
        // The spring back is reported as a deceleration even though the release has no speed.
        // Where the content already rests in range there is nothing to spring back from, so this
        // list does not apply.
        if (c.heldAt != c.restsAt) {
            EXPECT_EQ(log->calls,
                      (Calls{"willBeginDragging", "didEndDragging decelerating", "willBeginDecelerating", "didEndDecelerating"}));
        }
    }
}

TEST(UIScrollView, ReleasedWithSpeedGlidesOnAndSlowsDown)
{
    ZEQScopedVirtualClock clock;
    Stage stage;
    auto log = std::make_shared<DelegateLog>();
    stage.scrollView->setDelegate(log);
    // Five moves of 20 points at 60 per second make 1200 points per second at release, enough to
    // start a glide.
    timedDrag(stage.screen(), {100, 350}, {100, 250}, 5, 1.0 / 60);
    const double released = stage.scrollView->contentOffset().y;
    EXPECT_TRUE(stage.scrollView->isDecelerating());
    Testing::advance(0.2);
    const double early = stage.scrollView->contentOffset().y;
    Testing::advance(5);
    const double final = stage.scrollView->contentOffset().y;
    EXPECT_GT(early, released);
    EXPECT_GT(final, early);
    EXPECT_LE(final, 600) << "never past the end of the content";
    EXPECT_FALSE(stage.scrollView->isDecelerating());
    EXPECT_EQ(log->calls, (Calls{"willBeginDragging", "didEndDragging decelerating", "willBeginDecelerating", "didEndDecelerating"}));

    // A press on gliding content stops it where it is.
    timedDrag(stage.screen(), {100, 150}, {100, 350}, 5, 1.0 / 60);
    // The press must land while the content is still gliding, so only a tenth of a second passes;
    // the exact comparison below then shows that no movement is left over.
    Testing::advance(0.1);
    Testing::press(stage.screen(), {100, 200});
    const double stopped = stage.scrollView->contentOffset().y;
    Testing::advance(0.5);
    EXPECT_EQ(stage.scrollView->contentOffset().y, stopped);
    Testing::release(stage.screen(), {100, 200});
}

TEST(UIScrollView, WheelScrollsWithinTheContentWithoutBouncing)
{
    ZEQScopedVirtualClock clock;
    Stage stage;
    struct Case {
        const char* name;
        int notches;
        double expected;
    };
    // The cases build on one another, so their order matters. A notch is worth 40 points: three
    // down give 120, one back gives 80, and the large counts are clamped to 600 and 0 at once,
    // with no clock step needed.
    const Case cases[] = {
        {"three notches towards the user", -3, 120},
        {"one back", 1, 80},
        {"far down stops at the end", -100, 600},
        {"far up stops at the top", 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::scrollWheel(stage.screen(), {100, 100}, 0, c.notches);
        EXPECT_EQ(stage.scrollView->contentOffset().y, c.expected);
    }
    auto inner = std::make_shared<View>(Rect{0, 0, 320, 1000});
    stage.scrollView->addSubview(inner);
    Testing::scrollWheel(*inner, {100, 100}, 0, -1);
    EXPECT_EQ(stage.scrollView->contentOffset().y, 40) << "the wheel over the content scrolls the scroll view around it";
}

TEST(UIScrollView, AnimatedOffsetAndVisibleRectangleArriveAndReport)
{
    ZEQScopedVirtualClock clock;
    Stage stage;
    auto log = std::make_shared<DelegateLog>();
    stage.scrollView->setDelegate(log);
    stage.scrollView->setContentOffset({0, 300}, true);
    // Here the content offset itself passes through values in between, and the end is reported
    // once it arrives.
    Testing::advance(0.15);
    EXPECT_GT(stage.scrollView->contentOffset().y, 0);
    EXPECT_LT(stage.scrollView->contentOffset().y, 300);
    Testing::advance(0.2);
    EXPECT_EQ(stage.scrollView->contentOffset().y, 300);
    EXPECT_EQ(log->calls, (Calls{"didEndScrollingAnimation"}));

    struct Case {
        const char* name;
        Rect rect;
        double expected;
    };
    // Each case starts from the offset the last one left. At 300 the view shows 300 to 700, so the
    // first rectangle moves nothing. The second ends at 900 and needs 900 - 400 = 500; the last
    // would need 690 and is clamped to 600.
    const Case cases[] = {
        {"already visible", {0, 400, 100, 100}, 300},
        {"below", {0, 800, 100, 100}, 500},
        {"above", {0, 100, 100, 50}, 100},
        {"beyond the end", {0, 990, 100, 100}, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stage.scrollView->scrollRectToVisible(c.rect, false);
        EXPECT_EQ(stage.scrollView->contentOffset().y, c.expected);
    }
}

TEST(UIScrollView, DragOverAButtonCancelsItsPress)
{
    ZEQScopedVirtualClock clock;
    Stage stage;
    auto button = std::make_shared<Button>(Rect{50, 100, 200, 100});
    stage.scrollView->addSubview(button);
    int taps = 0;
    int cancels = 0;
    button->addTarget([&](Control&) { ++taps; }, ControlEventTouchUpInside);
    button->addTarget([&](Control&) { ++cancels; }, ControlEventTouchCancel);
    // The pointer stays within the button's original frame throughout, so it is the scroll taking
    // over that cancels the press, not the pointer leaving the button.
    Testing::drag(stage.screen(), {150, 180}, {150, 120}, 4);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(cancels, 1);
    EXPECT_GT(stage.scrollView->contentOffset().y, 0);
    Testing::tap(*button);
    EXPECT_EQ(taps, 1) << "a click without movement still reaches the button";
}

TEST(UIScrollView, AnimatedInsetChangeSlidesTheContentBack)
{
    ZEQScopedVirtualClock clock;
    Stage stage;
    auto log = std::make_shared<DelegateLog>();
    stage.scrollView->setDelegate(log);
    // Held open by a top inset of 110, as the shelf's pull-down overlay does.
    stage.scrollView->setContentInset({110, 0, 0, 0});
    stage.scrollView->setContentOffset({0, -110});
    bool done = false;
    // Removing the inset makes 0 the lowest offset, so -110 is out of range and is corrected
    // inside the animation block. The presentation layer then covers the distance linearly: half
    // of the 0.2 seconds leaves it near -55.
    View::animate(
        0.2, 0, CurveLinear, [&] { stage.scrollView->setContentInset({}); }, [&](bool) { done = true; });
    EXPECT_EQ(stage.scrollView->contentOffset().y, 0) << "the model offset moves into the new range at once";
    EXPECT_NEAR(stage.scrollView->layer().presentation().bounds.origin.y, -110, 1e-6);
    Testing::advance(0.1);
    EXPECT_NEAR(stage.scrollView->layer().presentation().bounds.origin.y, -55, 3);
    Testing::advance(0.15);
    EXPECT_TRUE(done);
    EXPECT_EQ(stage.scrollView->layer().presentation().bounds.origin.y, 0);

    // A larger inset moves nothing; a smaller one while the user holds the content waits for the
    // release.
    stage.scrollView->setContentInset({50, 0, 0, 0});
    // An inset of 50 only widens the range to start at -50, and 0 is still inside it.
    EXPECT_EQ(stage.scrollView->contentOffset().y, 0);
    stage.scrollView->setContentOffset({0, -50});
    Testing::press(stage.screen(), {100, 100});
    Testing::moveTo(stage.screen(), {100, 130});
    Testing::moveTo(stage.screen(), {100, 160});
    stage.scrollView->setContentInset({});
    // The pointer has pulled 60 points beyond -50, and dropping the inset must not snap the
    // content to 0 under it. Only after the release does it settle at the new top.
    EXPECT_LT(stage.scrollView->contentOffset().y, -50);
    Testing::release(stage.screen(), {100, 160});
    Testing::advance(1.5);
    EXPECT_NEAR(stage.scrollView->contentOffset().y, 0, 1);
}
