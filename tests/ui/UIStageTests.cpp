// The testing library's stage and stepping: the screen is shown while the stage lasts, alone or
// under a navigation, on a scaled canvas when asked, and the clock moves a frame at a time,
// waiting for background work or stopping on timer deadlines when asked to.

#include "UINavigationController.h"
#include "UIScreen.h"
#include "UIStage.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "ZEQClock.h"
#include "ZEQQueue.h"
#include "ZEQTestSupport.h"
#include "ZEQTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace ui;

namespace {

// Keeps the appearance calls in order, so that a test can check both that they came and that none
// came twice.
class AppearanceLog : public ViewController {
public:
    void viewDidAppear(bool) override { calls.push_back("did appear"); }
    void viewDidDisappear(bool) override { calls.push_back("did disappear"); }
    std::vector<std::string> calls;
};

} // namespace

TEST(UITestingStage, ShowsTheScreenAsTheRootWhileItLasts)
{
    // The test holds the screen outside the inner block, so the log can still be read after the
    // stage is gone.
    auto screen = std::make_shared<AppearanceLog>();
    {
        // The stage's lifetime is what is tested: its end at the closing brace must bring the
        // disappearance, with no call from the test.
        Testing::Stage stage(screen);
        EXPECT_EQ(stage.root, screen);
        EXPECT_EQ(stage.navigation, nullptr);
        EXPECT_EQ(&stage.screen(), &screen->view());
        EXPECT_EQ(screen->view().window(), stage.window.get());
        EXPECT_EQ(screen->calls, (std::vector<std::string>{"did appear"}));
    }
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"did appear", "did disappear"}));
}

TEST(UITestingStage, PutsTheScreenUnderANavigationWhenAsked)
{
    auto screen = std::make_shared<AppearanceLog>();
    Testing::Stage stage(screen, Testing::Stage::Presentation::InNavigation);
    ASSERT_NE(stage.navigation, nullptr);
    // The root is now the navigation controller, and the screen is its top one. The screen must
    // still appear just once.
    EXPECT_EQ(stage.root, stage.navigation);
    EXPECT_EQ(stage.navigation->topViewController(), screen.get());
    EXPECT_EQ(screen->view().window(), stage.window.get());
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"did appear"}));
}

TEST(UITestingStage, ACanvasWidthShowsTheScreenWithBoundsOfThatWidth)
{
    const Rect device = Screen::main().bounds();
    ASSERT_NE(device.width(), 200) << "the canvas must differ from the screen to show the scaling";
    auto screen = std::make_shared<AppearanceLog>();
    Testing::Stage stage(screen, Testing::Stage::Presentation::AsRoot, 200);
    EXPECT_DOUBLE_EQ(screen->view().bounds().width(), 200);
    // The height follows the screen's proportions: a screen of 400 by 600 would give a canvas of
    // 200 by 300.
    EXPECT_NEAR(screen->view().bounds().height(), device.height() * 200 / device.width(), 1e-6);
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"did appear"})) << "shown at the canvas size";
}

TEST(UITestingStage, StepsAFrameAtATimeUntilTheConditionHoldsOrTheTimeIsUp)
{
    // Declared before the stage, so the virtual clock is in place when the stage is built and
    // outlasts it.
    ZEQScopedVirtualClock clock;
    Testing::Stage stage;
    const double start = clock->monotonicSeconds();
    EXPECT_TRUE(stage.stepUntil([&] { return clock->monotonicSeconds() - start >= 0.5; }, 2));
    // Time moves in whole frames, so the condition may be noticed up to one frame (1/60 second)
    // late; the 1e-6 allows for rounding.
    EXPECT_NEAR(clock->monotonicSeconds() - start, 0.5, 1.0 / 60 + 1e-6);

    const double before = clock->monotonicSeconds();
    // A condition that stays false uses up the whole time and gives false, so callers can tell a
    // timeout from success.
    EXPECT_FALSE(stage.stepUntil([] { return false; }, 0.25));
    EXPECT_NEAR(clock->monotonicSeconds() - before, 0.25, 1.0 / 60 + 1e-6);

    const double beforeStep = clock->monotonicSeconds();
    stage.step(1);
    EXPECT_NEAR(clock->monotonicSeconds() - beforeStep, 1, 1.0 / 60 + 1e-6);
}

TEST(UITestingStage, SettledSteppingWaitsForBackgroundWorkBeforeTheClockMoves)
{
    ZEQScopedVirtualClock clock;
    Testing::Stage stage;
    // Atomic, because the queue's job sets it while the stepping reads it.
    std::atomic<bool> done{false};
    ZEQQueue("test.stage.settling").async([&] {
        // This sleep takes real time, which the virtual clock does not count. It keeps the job
        // busy while the stepping begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        done = true;
    });
    const double start = clock->monotonicSeconds();
    // The background job ends before the first frame: the condition holds at once.
    EXPECT_TRUE(stage.stepSettledUntil([&] { return done.load(); }, 1));
    // Compared exactly: a single frame stepped before the job ended would already show here.
    EXPECT_EQ(clock->monotonicSeconds(), start);
    EXPECT_TRUE(stage.settle(1));
}

TEST(UITestingStage, SteppingToDeadlinesFiresATimerDueMidFrameAtItsDeadline)
{
    ZEQScopedVirtualClock clock;
    Testing::Stage stage;
    const double start = clock->monotonicSeconds();
    std::vector<double> firedAt;
    // Due halfway through the second frame.
    auto timer = ZEQTimer::scheduled(1.5 / 60, false, ZEQQueue::main(), [&] { firedAt.push_back(clock->monotonicSeconds() - start); });
    // 0.1 seconds is six frames. The timer is due at 0.025, between the frame ends at about 0.0167
    // and 0.0333, so stepping by whole frames alone would fire it late.
    Testing::stepToDeadlines(0.1);
    ASSERT_EQ(firedAt.size(), 1u);
    // The lower bound catches a timer that fires early, the upper one a timer held back to the
    // frame's end.
    EXPECT_GE(firedAt[0], 1.5 / 60);
    EXPECT_LT(firedAt[0], 1.5 / 60 + 1e-6) << "not at the end of its frame (" << 2.0 / 60 << ")";
    EXPECT_NEAR(clock->monotonicSeconds() - start, 0.1, 1e-6) << "the whole time is stepped";
}
