// The shelf tests' stepped time: a step moves the clock by the time asked for, never by a frame
// more, wherever the clock stands when it begins.

#include "UIView.h"
#include "ZEQClock.h"
#include "ZEQShelfStepping.h"

#include <gtest/gtest.h>

namespace {

// How many frames the clock has already moved when a step begins (a set-up of varying length).
const int kFramesBefore[] = {0, 7, 19, 250};

} // namespace

TEST(ZEQShelfStepping, AStepMovesTheClockByExactlyTheTimeAskedFor)
{
    struct Case {
        const char* name;
        double seconds;
    };
    const Case cases[] = {{"whole frames", 0.5}, {"one frame", 1.0 / 60}, {"part of a frame", 0.005},
                          {"frames and a part", 0.69}, {"short", 0.08}};
    for (const auto& c : cases) {
        for (int framesBefore : kFramesBefore) {
            SCOPED_TRACE(::testing::Message() << c.name << ", after " << framesBefore << " frames");
            ZEQScopedVirtualClock clock;
            ZEQShelfStepping::step(framesBefore / 60.0);
            const double before = clock->monotonicSeconds();
            ZEQShelfStepping::step(c.seconds);
            EXPECT_NEAR(clock->monotonicSeconds() - before, c.seconds, 1e-9);
            ZEQShelfStepping::stepSettled(c.seconds);
            EXPECT_NEAR(clock->monotonicSeconds() - before, 2 * c.seconds, 1e-9);
        }
    }
}

TEST(ZEQShelfStepping, AnAnimationEndingJustAfterTheSteppedTimeIsStillRunning)
{
    for (int framesBefore : kFramesBefore) {
        SCOPED_TRACE(::testing::Message() << "after " << framesBefore << " frames");
        ZEQScopedVirtualClock clock;
        ZEQShelfStepping::step(framesBefore / 60.0);
        auto view = ui::View::make({0, 0, 10, 10});
        bool finished = false;
        ui::View::animate(0.7, [&] { view->setCenter({100, 5}); }, [&](bool) { finished = true; });
        ZEQShelfStepping::step(0.69);
        EXPECT_FALSE(finished);
        EXPECT_TRUE(ZEQShelfStepping::stepUntil([&] { return finished; }, 0.02));
    }
}
