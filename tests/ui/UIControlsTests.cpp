/*
 * Drives buttons, switches, progress displays, spinners and display links as a user or a running
 * clock would, then checks their visible state and the actions they send. Where input matters, the
 * control is put on a UITestStage and clicked or dragged through Testing. Where time matters, a
 * ZEQScopedVirtualClock is created first and moved on with Testing::advance, so a half-finished
 * animation can be measured at a chosen moment. The idle checks on AnimationDriver::shared() make
 * sure that finished work leaves nothing running in that shared driver.
 */
#include "UIActivityIndicatorView.h"
#include "UIButton.h"
#include "UICircularProgressView.h"
#include "UIDisplayLink.h"
#include "UIProgressView.h"
#include "UISwitch.h"
#include "UITestStage.h"
#include "UITesting.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "ZEQClock.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ui;

TEST(UIControls, ButtonTitlesColoursAndImagesFollowTheState)
{
    Button button({0, 0, 100, 40});
    button.setTitle("Play!");
    button.setTitle("Playing", ControlStateHighlighted);
    button.setTitleColor(ZEQColor::black());
    button.setTitleColor(ZEQColor::white(), ControlStateSelected);
    struct Case {
        const char* name;
        bool highlighted;
        bool selected;
        bool enabled;
        std::string title;
        ZEQColor color;
    };
    // Title and colour fall back separately. With highlighted and selected both on, the title
    // "Playing" set for highlighted is passed over and the normal "Play!" shows, while the colour
    // is the white set for selected.
    const Case cases[] = {
        {"normal", false, false, true, "Play!", ZEQColor::black()},
        {"highlighted", true, false, true, "Playing", ZEQColor::black()},
        {"selected", false, true, true, "Play!", ZEQColor::white()},
        {"highlighted and selected falls back to selected", true, true, true, "Play!", ZEQColor::white()},
        {"disabled falls back to normal", false, false, false, "Play!", ZEQColor::black()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        button.setHighlighted(c.highlighted);
        button.setSelected(c.selected);
        button.setEnabled(c.enabled);
        EXPECT_EQ(button.currentTitle(), c.title);
        EXPECT_EQ(button.titleLabel().text(), c.title);
        EXPECT_EQ(button.titleLabel().textColor(), c.color);
    }
    ZEQImage icon = ZEQImage::make(20, 20, 2, 0xFF00FF00);
    button.setImage(icon);
    EXPECT_EQ(button.imageForState(ControlStateHighlighted), icon);
    button.layoutIfNeeded();
    // The image is 20 pixels wide and high at scale 2, so layout gives its view 10 by 10 points.
    EXPECT_EQ(button.imageView().frame().size, (Size{10, 10}));
}

TEST(UIControls, ClickOnAButtonSendsTouchUpInsideOnce)
{
    UITestStage stage;
    auto button = std::make_shared<Button>(Rect{100, 200, 80, 40});
    stage.screen().addSubview(button);
    int taps = 0;
    int downs = 0;
    button->addTarget([&](Control&) { ++taps; }, ControlEventTouchUpInside);
    button->addTarget([&](Control&) { ++downs; }, ControlEventTouchDown);
    Testing::tap(*button);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(downs, 1);
    EXPECT_FALSE(button->isHighlighted());

    // Released far away: no tap.
    Testing::drag(*button, {40, 20}, {40, 300});
    // The button is 40 high, so y = 300 is 260 points below its edge: the press counts as a touch
    // down but not as a tap.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(downs, 2);

    // A disabled button takes the click without acting on it.
    button->setEnabled(false);
    Testing::tap(*button);
    EXPECT_EQ(taps, 1);
}

TEST(UIControls, SwitchTurnsOverOnClick)
{
    ZEQScopedVirtualClock clock;
    UITestStage stage;
    auto toggle = std::make_shared<Switch>(Rect{20, 20, 0, 0});
    stage.screen().addSubview(toggle);
    // The zero size in the frame is replaced by the switch's own fixed size.
    EXPECT_EQ(toggle->bounds().size, (Size{Switch::kWidth, Switch::kHeight}));
    std::vector<bool> values;
    // The action reads isOn() from its sender, so the new value must be in place before the action
    // is sent.
    toggle->addTarget([&](Control& sender) { values.push_back(static_cast<Switch&>(sender).isOn()); }, ControlEventValueChanged);
    Testing::tap(*toggle);
    Testing::tap(*toggle);
    EXPECT_EQ(values, (std::vector<bool>{true, false}));
    toggle->setOn(true);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(values.size(), 2u); // set by code: no action
}

TEST(UIControls, CircularProgressKeepsItsRangeAndFillsOverTime)
{
    ZEQScopedVirtualClock clock;
    auto ring = std::make_shared<CircularProgressView>(Rect{0, 0, 40, 40});
    struct Case {
        double asked;
        double kept;
    };
    // Values are clamped to the range 0 to 1, and a change without animation shows at once.
    for (const auto& c : {Case{-0.5, 0}, Case{0.4, 0.4}, Case{7, 1}}) {
        ring->setProgress(c.asked);
        EXPECT_EQ(ring->progress(), c.kept);
        EXPECT_EQ(ring->displayedProgress(), c.kept);
    }
    ring->setProgress(0);
    ring->setProgress(1, true);
    // The shown value still stands at 0 because no virtual time has passed. The fill is partway
    // after 0.125 s and complete by 0.325 s.
    EXPECT_EQ(ring->displayedProgress(), 0);
    Testing::advance(0.125);
    EXPECT_GT(ring->displayedProgress(), 0.2);
    EXPECT_LT(ring->displayedProgress(), 0.8);
    Testing::advance(0.2);
    EXPECT_EQ(ring->displayedProgress(), 1);
    EXPECT_TRUE(AnimationDriver::shared().isIdle());

    ring->setIndeterminate(true);
    Testing::advance(0.25);
    // A quarter turn after a quarter of a second: the ring spins at one turn per second.
    EXPECT_NEAR(std::get<double>(*ring->layer().presentation().valueForKeyPath("transform.rotation.z")), M_PI / 2, 1e-6);
    ring->setIndeterminate(false);
    EXPECT_FALSE(ring->layer().hasAnimations());
}

TEST(UIControls, ActivityIndicatorShowsOnlyWhileItTurns)
{
    ZEQScopedVirtualClock clock;
    ActivityIndicatorView spinner;
    EXPECT_TRUE(spinner.isHidden());
    spinner.startAnimating();
    EXPECT_FALSE(spinner.isHidden());
    Testing::advance(0.25);
    EXPECT_TRUE(spinner.layer().hasAnimations());
    spinner.stopAnimating();
    EXPECT_TRUE(spinner.isHidden());
    EXPECT_FALSE(spinner.layer().hasAnimations());
    spinner.setHidesWhenStopped(false);
    EXPECT_FALSE(spinner.isHidden());
}

TEST(UIControls, DisplayLinkFiresOncePerFrameUntilInvalidated)
{
    ZEQScopedVirtualClock clock;
    int frames = 0;
    auto link = DisplayLink::make([&](DisplayLink& l) {
        ++frames;
        // Pausing from inside the callback must hold back the next frame. At 60 frames a second,
        // 0.1 s would otherwise bring about six calls.
        if (frames == 3)
            l.setPaused(true);
    });
    link->start();
    Testing::advance(0.1);
    EXPECT_EQ(frames, 3);
    link->setPaused(false);
    Testing::advance(1.0 / 60);
    EXPECT_EQ(frames, 4);
    link->invalidate();
    Testing::advance(0.1);
    EXPECT_EQ(frames, 4);
    EXPECT_TRUE(AnimationDriver::shared().isIdle());
}

TEST(UIControls, ProgressBarFillsFromTheLeftAndGrowsWhenAnimated)
{
    ZEQScopedVirtualClock clock;
    UITestStage stage;
    auto bar = std::make_shared<ProgressView>(Rect{20, 100, 200, 4});
    stage.screen().addSubview(bar);
    bar->setProgressTintColor(ZEQColor::fromWhite(0, 1));
    bar->setTrackTintColor(ZEQColor::fromWhite(1, 1));
    // The fill's right end, as drawn: the darkest run of the bar's middle row.
    auto filledWidth = [&] {
        // Rendered at scale 1, so one pixel is one point. The fill is black and the track white,
        // so a red channel below 128 marks a filled pixel, and the count is the fill's width.
        const ZEQImage image = bar->renderImage(true, 1);
        int dark = 0;
        for (int x = 0; x < image.pixelWidth(); ++x)
            dark += ((image.pixel(x, image.pixelHeight() / 2) >> 16) & 0xFF) < 128;
        return static_cast<double>(dark);
    };
    struct Case {
        double asked;
        double kept;
    };
    for (const auto& c : {Case{-1, 0}, Case{0.25, 0.25}, Case{3, 1}}) {
        bar->setProgress(c.asked);
        bar->layoutIfNeeded();
        EXPECT_EQ(bar->progress(), c.kept);
        EXPECT_NEAR(filledWidth(), 200 * c.kept, 1.5);
    }
    bar->setProgress(0);
    // The last case left the bar full; laying it out at 0 gives the animated change an empty bar
    // to start from.
    bar->layoutIfNeeded();
    bar->setProgress(0.5, true);
    EXPECT_NEAR(filledWidth(), 0, 1.5) << "the animation starts where the bar was";
    Testing::advance(0.3);
    EXPECT_NEAR(filledWidth(), 100, 1.5);
    EXPECT_EQ(bar->sizeThatFits({300, 50}).height, 2);
}
