/*
 * Feeds single drag translations to a static step function and checks what comes back. The
 * translation, the screen size and the axis locked so far go in; the axis, direction, release
 * decision, new lock, offset and slide duration come out. The lock is handed in and returned, so a
 * caller carries it from one step to the next. The first test covers the decisions at their
 * thresholds, the second the distances and times.
 */
#include "ZEQPutAwayGesture.h"

#include <gtest/gtest.h>

namespace {

// The rows' literals sit on edges derived from these sizes: a quarter is 142 across and 80 down,
// and a tenth of the height is 32. Changing either size moves those edges.
constexpr double W = 568;
constexpr double H = 320;

TEST(ZEQPutAwayGesture, DragsOnALandscapePhoneScreen)
{
    using G = ZEQPutAwayGesture;
    struct Case {
        const char* name;
        double tx, ty;
        // The lock as the step receives it, standing in for earlier steps of the same drag;
        // lockAfter is what the step hands back.
        G::Axis lock;
        G::Axis axis;
        G::Direction direction;
        bool released;
        G::Axis lockAfter;
    };
    // Release needs strictly more than a quarter, measured along the chosen axis: with a
    // horizontal lock, (20, 300) compares 20 with 142 and stays. Sideways drags also lock by the
    // height: 33 passes 32, though a tenth of the width would be 56.8.
    const Case cases[] = {
        {"a little more than a quarter of the width cancels", 142.1, 0, G::AxisNone, G::AxisHorizontal, G::DirectionRight, true,
         G::AxisHorizontal},
        {"exactly a quarter of the width springs back", 142, 0, G::AxisNone, G::AxisHorizontal, G::DirectionRight, false,
         G::AxisHorizontal},
        {"to the left", -150, 10, G::AxisNone, G::AxisHorizontal, G::DirectionLeft, true, G::AxisHorizontal},
        {"equal translations count as vertical", 50, 50, G::AxisNone, G::AxisVertical, G::DirectionDown, false, G::AxisVertical},
        {"nothing at all is vertical, upwards", 0, 0, G::AxisNone, G::AxisVertical, G::DirectionUp, false, G::AxisNone},
        {"a quarter of the height springs back", 0, 80, G::AxisNone, G::AxisVertical, G::DirectionDown, false, G::AxisVertical},
        {"more than a quarter of the height cancels", 0, -80.5, G::AxisNone, G::AxisVertical, G::DirectionUp, true, G::AxisVertical},
        {"no lock below a tenth of the height", 31, 5, G::AxisNone, G::AxisHorizontal, G::DirectionRight, false, G::AxisNone},
        {"a leftward drag locks too", -33, 5, G::AxisNone, G::AxisHorizontal, G::DirectionLeft, false, G::AxisHorizontal},
        {"an upward drag locks too", 5, -33, G::AxisNone, G::AxisVertical, G::DirectionUp, false, G::AxisVertical},
        {"a horizontal lock ignores the height", 20, 300, G::AxisHorizontal, G::AxisHorizontal, G::DirectionRight, false,
         G::AxisHorizontal},
        {"a vertical lock ignores the width", 400, 30, G::AxisVertical, G::AxisVertical, G::DirectionDown, false, G::AxisVertical},
        {"beyond the screen is clamped", 2000, 0, G::AxisNone, G::AxisHorizontal, G::DirectionRight, true, G::AxisHorizontal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto step = G::step({c.tx, c.ty}, W, H, c.lock);
        EXPECT_EQ(step.axis, c.axis);
        EXPECT_EQ(step.direction, c.direction);
        EXPECT_EQ(step.released, c.released);
        EXPECT_EQ(step.lock, c.lockAfter);
    }
}

TEST(ZEQPutAwayGesture, FollowsTheFingerOnASineAndSlidesAwayFasterTheFurtherItWent)
{
    auto none = ZEQPutAwayGesture::step({0, 0}, W, H, ZEQPutAwayGesture::AxisNone);
    EXPECT_DOUBLE_EQ(none.slideDurationSeconds(), 0.5);
    // The whole width moves the game half a screen: the slide takes the shortest time.
    auto full = ZEQPutAwayGesture::step({W, 0}, W, H, ZEQPutAwayGesture::AxisNone);
    EXPECT_NEAR(full.offset.x, W / 2, 1e-9);
    EXPECT_EQ(full.offset.y, 0);
    EXPECT_NEAR(full.slideDurationSeconds(), 0.25, 1e-9);
    // Half the height is an eighth of a full turn: 160 × sin(45°) gives about 113.1 upwards, where
    // a linear follow would give 80.
    auto quarter = ZEQPutAwayGesture::step({0, -H / 2}, W, H, ZEQPutAwayGesture::AxisNone);
    EXPECT_NEAR(quarter.offset.y, -H / 2 * std::sin(0.25 * 3.14159265358979), 1e-9);
}

} // namespace
