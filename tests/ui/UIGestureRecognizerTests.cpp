/*
 * Sends simulated mouse presses, moves and releases to views on a stage and checks which gesture
 * recognisers respond, in what order, and what the views themselves still receive. Modifier keys
 * stand in for extra fingers. Handlers write the recogniser's state into a list, so a gesture can
 * be compared as a sequence such as Began, Changed, Ended, while TouchLog keeps the view's side of
 * the story. Holding time comes from the virtual clock, which a test creates before its stage and
 * moves by hand. Several tests add competing recognisers or controls and check which one wins.
 */
#include "UIButton.h"
#include "UILongPressGestureRecognizer.h"
#include "UIPanGestureRecognizer.h"
#include "UITapGestureRecognizer.h"
#include "UITesting.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "UITestStage.h"
#include "ZEQClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ui;

namespace {

struct Stage : UITestStage {
    View& view() { return screen(); }
};

// A view that writes down the touches it gets.
class TouchLog : public View {
public:
    using View::View;
    // One entry per callback, not per touch, so a two-finger press still adds a single "began".
    std::vector<std::string> events;
    void touchesBegan(const std::vector<Touch>&) override { events.push_back("began"); }
    void touchesMoved(const std::vector<Touch>&) override { events.push_back("moved"); }
    void touchesEnded(const std::vector<Touch>&) override { events.push_back("ended"); }
    void touchesCancelled(const std::vector<Touch>&) override { events.push_back("cancelled"); }
};

// A delegate whose answers a test sets.
class ScriptedDelegate : public GestureRecognizerDelegate {
public:
    bool shouldBegin = true;
    // Null means that no recogniser is accepted, since the address compared with it is never null.
    GestureRecognizer* simultaneousWith = nullptr;
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return shouldBegin; }
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer&, GestureRecognizer& other) override
    {
        return &other == simultaneousWith;
    }
};

// Makes a recogniser that appends its state to the given list whenever it calls its handler. The
// handler keeps a reference, so the list must still exist when a gesture is reported.
template <typename Recognizer>
std::shared_ptr<Recognizer> recording(std::vector<GestureRecognizerState>& states)
{
    return std::make_shared<Recognizer>([&states](GestureRecognizer& r) { states.push_back(r.state()); });
}

using States = std::vector<GestureRecognizerState>;
constexpr auto Began = GestureRecognizerState::Began;
constexpr auto Changed = GestureRecognizerState::Changed;
constexpr auto Ended = GestureRecognizerState::Ended;
constexpr auto Cancelled = GestureRecognizerState::Cancelled;

} // namespace

TEST(UIGestureRecognizer, FingerCountComesFromTheModifierKeys)
{
    struct Case {
        const char* name;
        unsigned modifiers;
        int fingers;
    };
    // Control makes the second finger, and shift adds a third only together with control; alt adds
    // none.
    const Case cases[] = {
        {"plain click", ModifierNone, 1},
        {"shift alone", ModifierShift, 1},
        {"alt alone", ModifierAlt, 1},
        {"control", ModifierControl, 2},
        {"control and alt", ModifierControl | ModifierAlt, 2},
        {"control and shift", ModifierControl | ModifierShift, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numberOfTouchesForModifiers(c.modifiers), c.fingers);
    }
}

TEST(UIGestureRecognizer, TapRecognisesOnlyTheRequiredFingersAndStaysPut)
{
    struct Case {
        const char* name;
        int fingersRequired;
        unsigned modifiers;
        Point releaseAt;
        int expectedTaps;
    };
    // The wobble ends about 6.3 points from the press and still counts; the other move ends 40
    // points away and does not. The finger count must match exactly: three given for one wanted
    // fails as well as one given for two.
    const Case cases[] = {
        {"one finger", 1, ModifierNone, {50, 50}, 1},
        {"two fingers by control", 2, ModifierControl, {50, 50}, 1},
        {"two fingers wanted, one given", 2, ModifierNone, {50, 50}, 0},
        {"one finger wanted, three given", 1, ModifierControl | ModifierShift, {50, 50}, 0},
        {"small wobble still taps", 1, ModifierNone, {56, 52}, 1},
        {"moved away is no tap", 1, ModifierNone, {90, 50}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        auto target = std::make_shared<TouchLog>(Rect{20, 100, 200, 200});
        stage.view().addSubview(target);
        int taps = 0;
        auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& r) {
            // A tap reports once, already ended; it has no Began or Changed.
            EXPECT_EQ(r.state(), Ended);
            ++taps;
        });
        tap->setNumberOfTouchesRequired(c.fingersRequired);
        target->addGestureRecognizer(tap);
        Testing::press(*target, {50, 50}, c.modifiers);
        Testing::moveTo(*target, c.releaseAt, c.modifiers);
        Testing::release(*target, c.releaseAt, c.modifiers);
        EXPECT_EQ(taps, c.expectedTaps);
        // By this time the recogniser must have reset itself, whether it recognised the tap or
        // failed.
        EXPECT_EQ(tap->state(), GestureRecognizerState::Possible) << "ready for the next touch";
    }
}

TEST(UIGestureRecognizer, LongPressBeginsAfterItsDurationChangesAndEnds)
{
    ZEQScopedVirtualClock clock;
    Stage stage;
    auto target = std::make_shared<TouchLog>(Rect{0, 0, 300, 300});
    stage.view().addSubview(target);
    States states;
    auto press = recording<LongPressGestureRecognizer>(states);
    press->setNumberOfTouchesRequired(2);
    press->setMinimumPressDuration(5);
    target->addGestureRecognizer(press);

    Testing::press(*target, {100, 100}, ModifierControl);
    // The clock stops at 4.9 s, just short of the required 5 s, and then goes on to 5.1 s. Until
    // the press is recognised the view keeps its touch.
    Testing::advance(4.9);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(target->events, (std::vector<std::string>{"began"}));
    Testing::advance(0.2);
    EXPECT_EQ(states, (States{Began}));
    EXPECT_EQ(target->events, (std::vector<std::string>{"began", "cancelled"})) << "a recognised gesture takes the touches from the view";
    // Once begun, the press may travel: 60 points report Changed, while 15 points before
    // recognition are enough to fail it in the next test.
    Testing::moveTo(*target, {160, 100}, ModifierControl);
    Testing::release(*target, {160, 100}, ModifierControl);
    EXPECT_EQ(states, (States{Began, Changed, Ended}));
    EXPECT_EQ(target->events.size(), 2u);
}

TEST(UIGestureRecognizer, LongPressFailsWhenMovedOrReleasedEarlyOrWithTheWrongFingers)
{
    struct Case {
        const char* name;
        unsigned modifiers;
        Point moveTo;
        double holdSeconds;
    };
    // Each case breaks one condition and keeps the others: 1 s is long enough and one finger is
    // the right number, so the 15-point move alone must cause the failure in the first.
    const Case cases[] = {
        {"moved beyond the allowance", ModifierNone, {115, 100}, 1.0},
        {"released early", ModifierNone, {100, 100}, 0.3},
        {"two fingers for a one-finger press", ModifierControl, {100, 100}, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQScopedVirtualClock clock;
        Stage stage;
        States states;
        auto press = recording<LongPressGestureRecognizer>(states);
        stage.view().addGestureRecognizer(press);
        Testing::press(stage.view(), {100, 100}, c.modifiers);
        Testing::moveTo(stage.view(), c.moveTo, c.modifiers);
        Testing::advance(c.holdSeconds);
        Testing::release(stage.view(), c.moveTo, c.modifiers);
        // The extra second would expose a timer still running after the finger was lifted.
        Testing::advance(1.0);
        EXPECT_TRUE(states.empty());
    }
}

TEST(UIGestureRecognizer, PanFollowsThePointerFromWhereItWentDown)
{
    ZEQScopedVirtualClock clock;
    Stage stage;
    States states;
    std::vector<Point> translations;
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& r) {
        states.push_back(r.state());
        translations.push_back(static_cast<PanGestureRecognizer&>(r).translationInView(&stage.view()));
    });
    stage.view().addGestureRecognizer(pan);
    Testing::press(stage.view(), {100, 100});
    // This is 5 points from the press, too little to begin a pan.
    Testing::moveTo(stage.view(), {104, 103});
    EXPECT_TRUE(states.empty()) << "under the hysteresis";
    Testing::advance(0.05);
    Testing::moveTo(stage.view(), {100, 112});
    Testing::advance(0.05);
    // The velocity checked next covers both steps: 42 points in 0.1 s is 420 a second, whereas the
    // last step alone, 30 points in 0.05 s, would be 600.
    Testing::moveTo(stage.view(), {100, 142});
    // Mouse positions pass through the screen's pixels: a point may be off by a fraction.
    EXPECT_NEAR(pan->velocityInView(&stage.view()).y, 420, 15) << "42 points in the last 0.1 s";
    Testing::release(stage.view(), {100, 142});
    EXPECT_EQ(states, (States{Began, Changed, Ended}));
    // Translations count from the press, not from where the pan began, so the first report is
    // already 12. The release stays at the same point and repeats 42.
    const double expected[] = {12, 42, 42};
    ASSERT_EQ(translations.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(translations[i].x, 0, 0.5);
        EXPECT_NEAR(translations[i].y, expected[i], 0.5);
    }
}

TEST(UIGestureRecognizer, AncestorsSeeTheTouchesOfDescendantsAndTheFirstToRecogniseWins)
{
    ZEQScopedVirtualClock clock;
    Stage stage;
    auto outer = View::make(Rect{0, 0, 320, 400});
    auto inner = std::make_shared<TouchLog>(Rect{50, 50, 100, 100});
    stage.view().addSubview(outer);
    outer->addSubview(inner);
    States outerStates;
    States innerStates;
    auto outerPan = recording<PanGestureRecognizer>(outerStates);
    auto innerPress = recording<LongPressGestureRecognizer>(innerStates);
    outer->addGestureRecognizer(outerPan);
    inner->addGestureRecognizer(innerPress);

    // The drag leaves the inner view, which is 100 high, but the touches still belong to it. Its
    // long press fails on the movement and leaves the pan free to begin, and that pan cancels the
    // touches of a view below its own.
    Testing::drag(*inner, {50, 50}, {50, 150}, 4);
    EXPECT_EQ(outerStates.front(), Began) << "the ancestor's pan saw the drag that began in the descendant";
    EXPECT_TRUE(innerStates.empty()) << "the long press failed when it moved";
    EXPECT_EQ(inner->events.back(), "cancelled");

    outerStates.clear();
    Testing::press(*inner, {50, 50});
    // Now the finger rests for 0.6 s first, which is long enough for the press to begin. The moves
    // of 50 and 100 points that follow would otherwise start the pan.
    Testing::advance(0.6);
    Testing::moveTo(*inner, {50, 100});
    Testing::moveTo(*inner, {50, 150});
    Testing::release(*inner, {50, 150});
    EXPECT_EQ(innerStates.front(), Began);
    EXPECT_TRUE(outerStates.empty()) << "the long press recognised first; the pan is not simultaneous with it";
}

TEST(UIGestureRecognizer, DelegateDecidesBeginningAndSimultaneity)
{
    ZEQScopedVirtualClock clock;
    struct Case {
        const char* name;
        bool panMayBegin;
        bool simultaneous;
        bool panRecognises;
    };
    const Case cases[] = {
        {"refused", false, false, false},
        {"allowed but not together with the long press", true, false, false},
        {"allowed together", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        States pressStates;
        States panStates;
        auto press = recording<LongPressGestureRecognizer>(pressStates);
        auto pan = recording<PanGestureRecognizer>(panStates);
        auto delegate = std::make_shared<ScriptedDelegate>();
        delegate->shouldBegin = c.panMayBegin;
        delegate->simultaneousWith = c.simultaneous ? press.get() : nullptr;
        // The long press has no delegate, so the consent of the pan's delegate alone is enough for
        // both to run together.
        pan->setDelegate(delegate);
        stage.view().addGestureRecognizer(press);
        stage.view().addGestureRecognizer(pan);
        Testing::press(stage.view(), {100, 100});
        Testing::advance(0.6);
        Testing::moveTo(stage.view(), {100, 130});
        Testing::release(stage.view(), {100, 130});
        EXPECT_EQ(pressStates, (States{Began, Changed, Ended}));
        EXPECT_EQ(!panStates.empty(), c.panRecognises);
    }
}

TEST(UIGestureRecognizer, RequiredFailureHoldsRecognitionBack)
{
    ZEQScopedVirtualClock clock;
    Stage stage;
    int singles = 0;
    int doubles = 0;
    auto single = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++singles; });
    auto twice = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
    twice->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(twice);
    stage.view().addGestureRecognizer(single);
    stage.view().addGestureRecognizer(twice);
    Testing::tap(stage.view(), {100, 100});
    EXPECT_EQ(singles, 1) << "the double tap failed, so the single tap went ahead";

    auto press = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer&) {});
    single->requireGestureRecognizerToFail(press);
    stage.view().addGestureRecognizer(press);
    Testing::press(stage.view(), {100, 100});
    // At 0.6 s the finger is still down, so the press is recognised before the release that would
    // complete the tap.
    Testing::advance(0.6);
    Testing::release(stage.view(), {100, 100});
    EXPECT_EQ(singles, 1) << "the long press recognised, so the tap that waited for it failed";
}

TEST(UIGestureRecognizer, ControlWinsOverAnAncestorsTap)
{
    Stage stage;
    auto button = std::make_shared<Button>(Rect{100, 100, 80, 40});
    stage.view().addSubview(button);
    int buttonTaps = 0;
    int backgroundTaps = 0;
    button->addTarget([&](Control&) { ++buttonTaps; }, ControlEventTouchUpInside);
    stage.view().addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++backgroundTaps; }));

    Testing::tap(*button);
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_EQ(backgroundTaps, 0);
    // This point lies outside the button, so the tap belongs to the background.
    Testing::tap(stage.view(), {20, 400});
    EXPECT_EQ(backgroundTaps, 1);
    button->setEnabled(false);
    Testing::tap(*button);
    EXPECT_EQ(backgroundTaps, 2) << "a disabled control does not take the tap";
}

TEST(UIGestureRecognizer, SwitchingOffCancelsAndTheViewMayKeepItsTouches)
{
    ZEQScopedVirtualClock clock;
    Stage stage;
    auto target = std::make_shared<TouchLog>(Rect{0, 0, 300, 300});
    stage.view().addSubview(target);
    States states;
    auto pan = recording<PanGestureRecognizer>(states);
    // Without this the view's log would end in "cancelled" once the pan began; here it receives
    // the touches to the end.
    pan->setCancelsTouchesInView(false);
    target->addGestureRecognizer(pan);
    Testing::press(*target, {100, 100});
    Testing::moveTo(*target, {100, 150});
    // Switching off in the middle of a pan reports Cancelled. Switching on again does not pick up
    // the finger that is still down: the next 30 points bring no second Began.
    pan->setEnabled(false);
    pan->setEnabled(true);
    Testing::moveTo(*target, {100, 180});
    Testing::release(*target, {100, 180});
    EXPECT_EQ(states, (States{Began, Cancelled}));
    EXPECT_EQ(target->events, (std::vector<std::string>{"began", "moved", "moved", "ended"}));
}
