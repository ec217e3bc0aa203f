/*
 * Checks how values move over time, from bare timing curves up to view animations, layer
 * animations, transactions and touch handling. A test starts an animation, lets time pass and then
 * compares the presentation, which is what is shown, with the model, which takes its new value at
 * once. Under a ZEQScopedVirtualClock the test moves time itself with Testing::advance, so the
 * expected values are plain sums. Two tests do without it and wait on the main queue in real time.
 * Completion callbacks write into local variables, which show whether, when and in what order they
 * ran.
 */
#include "UIAnimation.h"
#include "UILayer.h"
#include "UITesting.h"
#include "UITransaction.h"
#include "UIView.h"
#include "ZEQClock.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace ui;

namespace {

// Reads the presentation and not the model, so it follows a running animation. The position is the
// centre of the view: a frame of {0, 0, 10, 10} gives 5, not 0.
double x(const View& view)
{
    return view.layer().presentation().position.x;
}

} // namespace

TEST(UIAnimation, TimingCurvesStartAndEndInPlace)
{
    struct Case {
        const char* name;
        MediaTimingFunction curve;
        double atQuarter; // the curve at t = 0.25, worked out by bisection
    };
    const Case cases[] = {
        {"linear", MediaTimingFunction::linear(), 0.25},
        {"ease in", MediaTimingFunction::easeIn(), 0.093},
        {"ease out", MediaTimingFunction::easeOut(), 0.378},
        {"ease in ease out", MediaTimingFunction::easeInEaseOut(), 0.129},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.curve.evaluate(0), 0);
        EXPECT_DOUBLE_EQ(c.curve.evaluate(1), 1);
        // The tolerance fits expected values that are rounded to three decimals.
        EXPECT_NEAR(c.curve.evaluate(0.25), c.atQuarter, 0.001);
    }
    // An underdamped spring overshoots and has settled by the end.
    auto spring = MediaTimingFunction::spring(0.5, 1.0, 0.5);
    double highest = 0;
    for (int i = 0; i <= 100; ++i)
        highest = std::max(highest, spring.evaluate(i / 100.0));
    EXPECT_GT(highest, 1.05);
    // Sampled just before the end, so it is the oscillation itself that must have died down to
    // within 0.01 of the target.
    EXPECT_NEAR(spring.evaluate(0.999), 1, 0.01);
}

TEST(UIAnimation, ViewAnimationMovesFromWhatIsShownAndCompletesOnce)
{
    ZEQScopedVirtualClock clock;
    auto view = View::make({0, 0, 10, 10});
    std::vector<bool> finished;
    View::animate(
        1.0, 0, CurveLinear,
        [&] {
            view->setCenter({105, 5});
        },
        [&](bool f) { finished.push_back(f); });
    EXPECT_EQ(view->center().x, 105); // the model value changes at once
    EXPECT_NEAR(x(*view), 5, 1e-9);
    // Linear from 5 to 105 in one second: after half of it 5 + 100 * 0.5 = 55.
    Testing::advance(0.5);
    EXPECT_NEAR(x(*view), 55, 1e-6);
    // Takes the time to 1.1, past the end at 1.0, so the completion has had its turn.
    Testing::advance(0.6);
    EXPECT_NEAR(x(*view), 105, 1e-9);
    // Comparing the whole vector checks two things at once: the completion ran a single time, and
    // it was told true.
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_FALSE(view->layer().hasAnimations());
}

TEST(UIAnimation, OnScreenTheTimerDrivesEveryAnimationOfALayerAgain)
{
    // Real time: the driver's own timer ticks, as it does in the running game. A layer whose
    // first animation has ended gets a second one, which must move and end as well.
    auto view = View::make({0, 0, 10, 10});
    // Each target differs from the place where the view stands by then, so every round has a real
    // distance to cover.
    for (double target : {60.0, 120.0, 30.0}) {
        SCOPED_TRACE(target);
        bool finished = false;
        View::animate(
            0.05,
            [&] {
                view->setCenter({target, 5});
            },
            [&](bool) { finished = true; });
        // The five seconds are a ceiling, not a wait: the queue runs until the completion has set
        // the flag. A failure ends the test here, as the checks below need an ended animation.
        ASSERT_TRUE(ZEQQueue::runMainUntil([&] { return finished; }, 5.0)) << "the animation never ended";
        EXPECT_NEAR(x(*view), target, 1e-9);
        EXPECT_FALSE(view->layer().hasAnimations());
    }
}

TEST(UIAnimation, InterruptedAnimationReportsNotFinishedAndTheNewOneStartsFromTheCurrentState)
{
    ZEQScopedVirtualClock clock;
    auto view = View::make({0, 0, 10, 10});
    std::vector<std::string> events;
    View::animate(
        1.0, 0, CurveLinear,
        [&] {
            view->setCenter({105, 5});
        },
        [&](bool f) { events.push_back(f ? "first finished" : "first interrupted"); });
    Testing::advance(0.5);
    // Animates the same property of the same view while the first animation is halfway, which is
    // what interrupts the first one.
    View::animate(
        1.0, 0, CurveLinear,
        [&] {
            view->setCenter({5, 5});
        },
        [&](bool f) { events.push_back(f ? "second finished" : "second interrupted"); });
    // The second animation starts where the first had got to, not at the old model value.
    EXPECT_NEAR(x(*view), 55, 1e-6);
    // Halfway from 55 back to 5 is 30. Had the second animation started at the old model value of
    // 105, this would be 55.
    Testing::advance(0.5);
    EXPECT_NEAR(x(*view), 30, 1e-6);
    Testing::advance(0.6);
    // The first animation reports its interruption before the second one ends, and does not report
    // again when its own end time of 1.0 goes by.
    EXPECT_EQ(events, (std::vector<std::string>{"first interrupted", "second finished"}));
}

TEST(UIAnimation, CompletionsRunInTheOrderTheAnimationsEnd)
{
    ZEQScopedVirtualClock clock;
    auto a = View::make();
    auto b = View::make();
    auto c = View::make();
    std::vector<std::string> order;
    // Started first but ends last: a delay of 0.3 and a duration of 0.5 make 0.8.
    View::animate(
        0.5, 0.3, AnimationOptionsNone, [&] { a->setAlpha(0); }, [&](bool) { order.push_back("a ends at 0.8"); });
    View::animate(
        0.2, [&] { b->setAlpha(0); }, [&](bool) { order.push_back("b ends at 0.2"); });
    View::animate(
        0.6, [&] { c->setAlpha(0); },
        [&](bool) {
            order.push_back("c ends at 0.6");
            // Starts from inside a completion at 0.6 and lasts 0.1, so it has to end at 0.7, ahead
            // of the animation that was started first.
            View::animate(
                0.1, [&] { c->setAlpha(1); }, [&](bool) { order.push_back("chained ends at 0.7"); });
        });
    // One call spans all four ends. The chained animation fits in before 0.8 only if completions
    // run as the time passes and are not saved up until the call returns.
    Testing::advance(1.0);
    EXPECT_EQ(order, (std::vector<std::string>{"b ends at 0.2", "c ends at 0.6", "chained ends at 0.7", "a ends at 0.8"}));
}

// A duration of zero normally applies a change at once, but a delay must still hold it back. The
// centre is at y = 5 before the change and at -10 + 5 = -5 after it; the looks at 0.3 and 0.45 lie
// on either side of the delay of 0.4.
TEST(UIAnimation, DelayHoldsTheOldValueEvenWithoutDuration)
{
    ZEQScopedVirtualClock clock;
    auto view = View::make({0, 0, 10, 10});
    bool done = false;
    View::animate(
        0, 0.4, CurveEaseIn,
        [&] {
            view->setFrame({0, -10, 10, 10});
        },
        [&](bool) { done = true; });
    Testing::advance(0.3);
    EXPECT_EQ(view->layer().presentation().position.y, 5);
    EXPECT_FALSE(done);
    Testing::advance(0.15);
    EXPECT_EQ(view->layer().presentation().position.y, -5);
    EXPECT_TRUE(done);
}

TEST(UIAnimation, ChangesWithoutDurationOrDelayHappenAtOnceAndCompleteOnTheNextTurn)
{
    auto view = View::make();
    int calls = 0;
    View::animate(
        0, [&] { view->setAlpha(0.3); },
        [&](bool finished) {
            EXPECT_TRUE(finished);
            ++calls;
        });
    EXPECT_FALSE(view->layer().hasAnimations());
    // The completion must not run inside the call to animate, so callers can rely on the code
    // after that call running first.
    EXPECT_EQ(calls, 0);
    ZEQ_WAIT_UNTIL(calls == 1);
}

TEST(UIAnimation, KeyframePathFollowsTheCurve)
{
    ZEQScopedVirtualClock clock;
    auto layer = Layer::make();
    BezierPath path;
    path.moveTo({0, 0});
    // The end point comes first and the two control points follow. At t = 0.5 the cubic gives x =
    // (3 * 0 + 3 * 100 + 100) / 8 = 50 and y = (3 * 100 + 3 * 100 + 0) / 8 = 75.
    path.curveTo({100, 0}, {0, 100}, {100, 100});
    KeyframeAnimation move("position");
    move.path = path;
    move.duration = 1.0;
    // The model is put at the end of the path beforehand, because the layer shows its model value
    // again once the animation is over.
    layer->setPosition({100, 0});
    layer->addAnimation(move, "move");
    Testing::advance(0.5);
    Point p = layer->presentation().position;
    EXPECT_NEAR(p.x, 50, 1e-6);
    EXPECT_NEAR(p.y, 75, 1e-6); // the cubic's middle, bowed towards its control points
    Testing::advance(0.6);
    EXPECT_EQ(layer->presentation().position, (Point{100, 0}));
}

TEST(UIAnimation, CubicKeyframesFollowTensionContinuityAndBias)
{
    KeyframeAnimation spin("transform.rotation.z");
    spin.values = {0.0, 1.0, 0.0};
    spin.calculationMode = CalculationMode::Cubic;
    // Captures the animation by reference, so each call sees the tension and bias values set in
    // the meantime.
    auto at = [&](double f) { return std::get<double>(*spin.valueAtFraction(f, 0.0)); };
    EXPECT_NEAR(at(0), 0, 1e-12);
    EXPECT_NEAR(at(0.5), 1, 1e-12);
    EXPECT_NEAR(at(1), 0, 1e-12);
    // With three evenly spaced values a step takes half of the time, so 0.25 is the middle of the
    // step from 0 to 1. With flat tangents at both ends that middle is exactly 0.5.
    double smooth = at(0.25);
    // Full tension flattens the tangents, so the curve is lower in the middle of a step.
    spin.tensionValues = {1, 1, 1};
    EXPECT_NEAR(at(0.25), 0.5, 1e-12);
    EXPECT_GT(smooth, 0.5);
    // A bias leans the tangent at the peak towards the segment before it.
    spin.tensionValues = {};
    spin.biasValues = {0, 1, 0};
    EXPECT_NE(at(0.25), smooth);
}

TEST(UIAnimation, ScaleKeyframesApplyToTheTransform)
{
    ZEQScopedVirtualClock clock;
    auto layer = Layer::make();
    KeyframeAnimation pulse("transform.scale");
    pulse.values = {1.0, 2.0, 1.0};
    pulse.keyTimes = {0, 0.5, 1};
    pulse.duration = 1.0;
    layer->addAnimation(pulse, "pulse");
    Testing::advance(0.5);
    EXPECT_NEAR(layer->presentation().transform.m11, 2, 1e-9);
    EXPECT_NEAR(layer->presentation().transform.m22, 2, 1e-9);
    // The animation changes what is shown and leaves the model alone.
    EXPECT_TRUE(layer->model().transform.isIdentity());
}

TEST(UIAnimation, TransactionCompletionWaitsForItsAnimations)
{
    ZEQScopedVirtualClock clock;
    auto layer = Layer::make();
    int completions = 0;
    Transaction::begin();
    Transaction::setDisableActions(true);
    Transaction::setCompletionBlock([&] { ++completions; });
    BasicAnimation fade("opacity");
    fade.fromValue = 1.0;
    fade.toValue = 0.0;
    fade.duration = 0.5;
    // Added between begin and commit, which is what ties the animation to the completion block.
    // The looks at 0.4 and 0.6 lie on either side of its end at 0.5.
    layer->addAnimation(fade, "fade");
    Transaction::commit();
    Testing::advance(0.4);
    EXPECT_EQ(completions, 0);
    Testing::advance(0.2);
    EXPECT_EQ(completions, 1);
}

TEST(UIAnimation, RemovingAnAnimationStopsItUnfinished)
{
    ZEQScopedVirtualClock clock;
    auto layer = Layer::make();
    std::vector<bool> stops;
    BasicAnimation fade("opacity");
    fade.toValue = 0.0;
    fade.duration = 1;
    fade.didStop = [&](bool finished) { stops.push_back(finished); };
    layer->addAnimation(fade, "fade");
    layer->removeAnimationForKey("fade");
    Testing::tick();
    // Looked at after a tick, so the test leaves open whether didStop runs during the removal or
    // on the following tick.
    EXPECT_EQ(stops, std::vector<bool>{false});
    // The model opacity was not touched, so with the animation gone the layer shows 1 and not the
    // target of 0.
    EXPECT_EQ(layer->presentation().opacity, 1);
}

TEST(UIAnimation, ViewAnimationsRepeatAndReverse)
{
    struct Case {
        const char* name;
        AnimationOptions options;
        double repeatCount; // set inside the block (0: not set)
        bool spring;
        std::vector<std::pair<double, double>> shown; // (time, x shown then)
        double endsAt;                                // when the completion runs (0: not within the test)
    };
    // A run goes from 5 to 105 in one second, and Autoreverse adds a second for the way back. Two
    // such runs end at 2 * 2 = 4; at 1.25 the view is a quarter of the way back, at 105 - 25 = 80.
    // Without Autoreverse a new run jumps back to 5, so 1.25 shows 30.
    const Case cases[] = {
        {"twice there and back", CurveLinear | Autoreverse, 2, false, {{0.5, 55}, {1.25, 80}, {2.5, 55}, {3.75, 30}}, 4},
        {"one and a half runs", CurveLinear, 1.5, false, {{0.5, 55}, {1.25, 30}, {1.45, 50}}, 1.5},
        {"forever", CurveLinear | Repeat, 0, false, {{0.5, 55}, {10.5, 55}, {99.25, 30}}, 0},
        {"a spring goes back too", Autoreverse, 1, true, {{1.0, 105}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQScopedVirtualClock clock;
        auto view = View::make({0, 0, 10, 10});
        // Shared with the completion, which may still run after the case (interrupted).
        auto endedAt = std::make_shared<double>(-1);
        const double start = mediaTime();
        auto block = [&] {
            if (c.repeatCount > 0)
                View::setAnimationRepeatCount(c.repeatCount);
            view->setCenter({105, 5});
        };
        auto done = [endedAt, start](bool) { *endedAt = mediaTime() - start; };
        if (c.spring)
            View::animateWithSpring(1.0, 0, 0.5, 0, c.options, block, done);
        else
            View::animate(1.0, 0, c.options, block, done);
        double now = 0;
        for (auto [time, shown] : c.shown) {
            // The times in the table count from the start, while advance takes a difference. Steps
            // of 0.05 can make the completion up to one step late, hence the tolerance of 0.06
            // further down.
            Testing::advance(time - now, 0.05);
            now = time;
            EXPECT_NEAR(x(*view), shown, 0.5) << "at " << time;
        }
        // Goes at least 0.1 beyond the expected end. For the endless case the second term is
        // negative, and the 0.6 applies.
        Testing::advance(std::max(0.6, c.endsAt - now + 0.1), 0.05);
        if (c.endsAt > 0) {
            EXPECT_NEAR(*endedAt, c.endsAt, 0.06);
            EXPECT_EQ(x(*view), 105) << "the model value stays";
        } else {
            // Still the initial -1: an endless animation has not completed.
            EXPECT_LT(*endedAt, 0);
        }
        // Ends the endless case too, before its view and clock go out of scope.
        view->layer().removeAllAnimations();
    }
}

TEST(UIAnimation, AnimatedViewsTakeTouchesOnlyWhenAllowed)
{
    struct Case {
        const char* name;
        AnimationOptions options;
        bool spring;
        bool takesTouchesWhileMoving;
    };
    const Case cases[] = {
        {"plain", AnimationOptionsNone, false, false},
        {"allowed", AllowUserInteraction, false, true},
        {"spring", AnimationOptionsNone, true, false},
        {"allowed spring", AllowUserInteraction | BeginFromCurrentState, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQScopedVirtualClock clock;
        auto parent = View::make({0, 0, 100, 100});
        auto child = View::make({0, 0, 50, 50});
        parent->addSubview(child);
        auto block = [&] { child->setAlpha(0.5); };
        if (c.spring)
            View::animateWithSpring(1.0, 0.2, 1, 0, c.options, block, nullptr);
        else
            View::animate(1.0, 0.2, c.options, block, nullptr);
        View* expected = c.takesTouchesWhileMoving ? child.get() : parent.get();
        // The point lies in both views, so a child that takes no touches lets the hit fall through
        // to its parent. The delay of 0.2 and the duration of 1.0 end at 1.2; the looks come at 0,
        // 0.6 and 1.3.
        EXPECT_EQ(parent->hitTest({10, 10}), expected) << "during the delay";
        Testing::advance(0.6);
        EXPECT_EQ(parent->hitTest({10, 10}), expected) << "while moving";
        Testing::advance(0.7);
        EXPECT_EQ(parent->hitTest({10, 10}), child.get()) << "after the end";
    }
}

TEST(UIAnimation, UniformScaleKeyPathScalesBothWays)
{
    ZEQScopedVirtualClock clock;
    auto layer = Layer::make();
    BasicAnimation grow("transform.scale.xy");
    grow.fromValue = 1.0;
    grow.toValue = 3.0;
    grow.duration = 1.0;
    layer->addAnimation(grow, "grow");
    Testing::advance(0.5);
    EXPECT_NEAR(layer->presentation().transform.m11, 2, 1e-9);
    EXPECT_NEAR(layer->presentation().transform.m22, 2, 1e-9);
    // Set while the animation is still running, so the checks read the model, which the animation
    // does not change.
    EXPECT_TRUE(layer->setValueForKeyPath("transform.scale.xy", 0.5));
    EXPECT_NEAR(layer->model().transform.m11, 0.5, 1e-9);
    EXPECT_NEAR(layer->model().transform.m22, 0.5, 1e-9);
}

TEST(UIAnimation, AnUnknownKeyPathIsLoggedOnce)
{
    ZEQScopedVirtualClock clock;
    ZEQTest::LogCapture log;
    auto layer = Layer::make();
    BasicAnimation wobble("transform.wobble");
    wobble.fromValue = 0.0;
    wobble.toValue = 1.0;
    layer->addAnimation(wobble, "wobble");
    Testing::advance(0.2);
    EXPECT_FALSE(layer->setValueForKeyPath("transform.wobble", 1.0));
    int mentions = 0;
    for (const auto& line : log.lines())
        mentions += line.find("transform.wobble") != std::string::npos;
    // One line in total, although the key path was met while the animation ran and once more by
    // the direct set.
    EXPECT_EQ(mentions, 1);
}
