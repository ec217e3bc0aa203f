// The parental gate's transition over a plain screen: it reports its end at once, waits for the
// keyboard (or one turn when the keyboard is already up), springs its panel in over the blurred
// screen and fades out again as the keyboard falls.

#include "UIKeyboard.h"
#include "UIStage.h"
#include "UITesting.h"
#include "UITextField.h"
#include "ZEQClock.h"
#include "ZEQCreditsViewController.h"
#include "ZEQNavigationController.h"
#include "ZEQParentalGateTransition.h"
#include "ZEQParentalGateViewController.h"
#include "ZEQScreenTransitions.h"
#include "ZEQShelfStepping.h"
#include "ZEQTestSupport.h"
#include "ZEQTransitionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace ZEQTransitionTest;
using ZEQShelfStepping::step;
using ZEQShelfStepping::stepUntil;

namespace {

// A screen of stripes under the gate, so that its blur shows.
class StripedScreen : public ui::ViewController {
public:
    // Null until loadView has run, so a test may use it only once the navigation has loaded this
    // screen.
    std::shared_ptr<ui::TextField> field;
    void loadView() override
    {
        auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
        root->setBackgroundColor(ZEQColor{0.9, 0.8, 0.2, 1});
        // The last stripe starts at 11 * 48 = 528 and ends at 548, so the pattern reaches nearly
        // to the foot of a 568 point screen and past that of a 480 point one.
        for (int i = 0; i < 12; ++i) {
            auto stripe = std::make_shared<ui::View>(ui::Rect{0, i * 48.0, 320, 20});
            stripe->setBackgroundColor(ZEQColor{0.1, 0.2, 0.7, 1});
            root->addSubview(stripe);
        }
        field = std::make_shared<ui::TextField>(ui::Rect{20, 20, 200, 30});
        root->addSubview(field);
        setView(root);
    }
};

// Holds what a gate test needs, in an order that matters: members are made from top to bottom and
// destroyed in reverse, so the clock and the container outlive the navigation and the stage that
// depend on them.
class GateStage {
public:
    explicit GateStage(ZEQDeviceProfile profile = {})
        : container(ZEQEdition::Word, std::move(profile))
    {
        ZEQCreditsViewController::registerScreens();
        // The gate is shared across the process, so one left by an earlier test is dropped here,
        // and the destructor drops this one before the next test.
        ZEQParentalGateViewController::forgetShared();
        navigation = ZEQNavigationController::make(below);
        m_stage.emplace(navigation);
        step(0.1);
    }
    ~GateStage()
    {
        // Runs in the destructor's body, while the navigation, container and clock are all still
        // alive.
        m_stage->hide();
        ZEQParentalGateViewController::forgetShared();
    }
    std::shared_ptr<ZEQParentalGateViewController> gate() { return ZEQParentalGateViewController::shared(); }

    ZEQScopedVirtualClock clock;
    ZEQTest::TemporaryContainer container;
    // Counts over the whole life of the stage: a push brings it to 1 and the pop after it to 2.
    CompletionCounter<ZEQParentalGateTransition> gates;
    SoundLog sounds;
    std::shared_ptr<StripedScreen> below = std::make_shared<StripedScreen>();
    std::shared_ptr<ZEQNavigationController> navigation;

private:
    // Made once the container (whose device sizes the screen) and the navigation are there.
    std::optional<ui::Testing::Stage> m_stage;
};

// The length of the transformed x axis, which is the scale for a uniform transform whatever its
// rotation or offset: a = 0.7 and b = 0 give 0.7.
double scaleOf(const ui::AffineTransform& t)
{
    return std::hypot(t.a, t.b);
}

} // namespace

TEST(ZEQParentalGateTransition, ForwardItEndsAtOnceThenSpringsInWithTheKeyboardAndFadesOutAsItFalls)
{
    GateStage stage;
    auto gate = stage.gate();
    stage.sounds.forget("DrawNewCard");
    int noticesOfShow = 0;
    // Registered before the push, because the notice comes during the push itself.
    auto observer = ZEQNotificationCenter::defaultCenter().addObserverForName(ui::KeyboardWillShowNotification, nullptr,
                                                                              [&](const ZEQNotification&) { ++noticesOfShow; });
    bool shown = false;
    // No time is stepped between this call and the checks below, so they see what the push did
    // before it returned.
    stage.navigation->pushViewController(gate, true, [&] { shown = true; });
    EXPECT_TRUE(shown) << "the navigation goes on at once";
    EXPECT_EQ(stage.gates.completions, 1);
    EXPECT_EQ(noticesOfShow, 1) << "the answer field took the keyboard";
    EXPECT_FALSE(gate->unblurredBackgroundView().image().isNull());
    EXPECT_FALSE(gate->blurredBackgroundView().image().isNull());
    EXPECT_EQ(gate->contentView().alpha(), 0);
    EXPECT_FALSE(stage.below->view().superview()) << "the screen below is only a picture now";

    // The notice set the start pose; one turn later the spring and the fade run.
    EXPECT_EQ(gate->contentView().transform(), ZEQParentalGateTransition::posesFor(568, false).contentStart);
    // This step and the next bracket the sound: 0.15 s is short of the 0.165 s delay, and 0.15 +
    // 0.05 = 0.2 s is past it.
    step(0.15);
    EXPECT_FALSE(stage.sounds.played("DrawNewCard"));
    step(0.05);
    EXPECT_TRUE(stage.sounds.played("DrawNewCard")) << "0.165 s after the spring starts";
    step(0.4);
    EXPECT_EQ(gate->contentView().transform(), ZEQParentalGateTransition::posesFor(568, false).contentSprung);
    // The presentation is what the screen shows at this moment, so this proves the fade has run
    // its course and not merely that its end value was set.
    EXPECT_EQ(gate->contentView().layer().presentation().opacity, 1);
    EXPECT_EQ(gate->blurredBackgroundView().alpha(), 1);
    EXPECT_EQ(gate->bannerLabel().alpha(), 1);

    // Backward: the gate's view stays on top while it fades, then goes.
    bool back = false;
    stage.navigation->popViewControllerAnimated(true, [&] { back = true; });
    EXPECT_TRUE(back);
    EXPECT_EQ(stage.gates.completions, 2);
    EXPECT_EQ(gate->view().superview(), &stage.navigation->view()) << "kept for its fade";
    // The screen below is a real view again at once, while the gate still fades above it.
    EXPECT_EQ(stage.below->view().superview(), &stage.navigation->view());
    ASSERT_TRUE(stepUntil([&] { return !gate->view().superview(); }, 0.5));
    EXPECT_EQ(gate->contentView().alpha(), 0);
    // Once the fade is over, the transition must leave no view of its own behind and must have
    // touches enabled again.
    EXPECT_EQ(strayViews(stage.navigation->view(), *stage.navigation), 0);
    EXPECT_TRUE(stage.navigation->view().isUserInteractionEnabled());
}

TEST(ZEQParentalGateTransition, WithTheKeyboardAlreadyUpItStartsOnTheNextTurn)
{
    GateStage stage;
    stage.below->field->becomeFirstResponder();
    step(0.3);
    // Without this the push could take the ordinary path, waiting for the notice, and the test
    // would not cover the case it is for.
    ASSERT_TRUE(ui::Keyboard::isShown());
    int noticesOfShow = 0;
    // Registered only after the keyboard is up, so the notice for the field below is not counted.
    auto observer = ZEQNotificationCenter::defaultCenter().addObserverForName(ui::KeyboardWillShowNotification, nullptr,
                                                                              [&](const ZEQNotification&) { ++noticesOfShow; });
    auto gate = stage.gate();
    stage.navigation->pushViewController(gate, true);
    step(0.5);
    EXPECT_EQ(noticesOfShow, 0) << "no notice came";
    // A transition that waited only for the notice would still have its panel at alpha 0 here.
    EXPECT_EQ(gate->contentView().alpha(), 1);
    EXPECT_EQ(gate->contentView().transform(), ZEQParentalGateTransition::posesFor(568, false).contentSprung);
}

TEST(ZEQParentalGateTransition, DrawsThePanelMidSpringOnBothPhones)
{
    const std::string folder = ZEQTest::makeTemporaryFolder("gate-transition");
    ZEQDeviceProfile small = ZEQDeviceProfile::phone();
    // Only the height differs between the two profiles, so the different poses follow from it.
    small.screenHeightPoints = 480;
    struct Case {
        const char* name;
        ZEQDeviceProfile profile;
        double start, sprung;
    };
    // The poses depend on the screen's height: the panel grows from 0.7 to 0.9 at 568 points and
    // from 0.4 to 0.6 at 480.
    const Case cases[] = {{"568", ZEQDeviceProfile::phone(), 0.7, 0.9}, {"480", small, 0.4, 0.6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row and destroyed at its end, so each profile gets its own container,
        // screen and gate.
        GateStage stage(c.profile);
        auto gate = stage.gate();
        stage.navigation->pushViewController(gate, true);
        step(0.12);
        // Drawn at scale 1, so one pixel is one point and the panel's frame can serve directly as
        // pixel positions; the height check below confirms it.
        const ZEQImage image = ui::Testing::renderScreen(1);
        ui::Testing::writePNG(image, folder + "/gate-" + c.name + ".png");
        // Midway the panel has grown from its start but is still moving and fading in.
        const ui::LayerState shown = gate->contentView().layer().presentation();
        EXPECT_GT(scaleOf(shown.transform.affine()), c.start);
        EXPECT_GT(shown.opacity, 0);
        // Being strictly between 0 and 1 shows the picture was taken during the fade, which the
        // comparison of pixels below depends on.
        EXPECT_LT(shown.opacity, 1);
        // Row by row the stripes run across the screen: inside the panel's frame as shown, the
        // half-faded white panel makes them lighter than just outside it.
        const ui::Rect panel = gate->contentView().layer().presentation().frame();
        ASSERT_EQ(image.pixelHeight(), static_cast<int>(c.profile.screenHeightPoints));
        // Adds the three colour bytes and leaves out the top one, giving 0 for black and 3 * 255 =
        // 765 for white.
        auto lightness = [&](double x, double y) {
            const std::uint32_t p = image.pixel(static_cast<int>(x), static_cast<int>(y));
            return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
        };
        // Each pair of points lies on one row, 4 points either side of a panel edge. The stripes
        // run the full width, so the same colour lies behind both and the panel accounts for the
        // difference.
        for (double y : {panel.minY() + 0.6 * panel.height(), panel.minY() + 0.8 * panel.height()}) {
            EXPECT_GT(lightness(panel.minX() + 4, y), lightness(panel.minX() - 4, y) + 30) << y;
            EXPECT_GT(lightness(panel.maxX() - 4, y), lightness(panel.maxX() + 4, y) + 30) << y;
        }
        step(1);
        // The final scale is read from the view's own transform, after a further second has let
        // the spring end.
        EXPECT_NEAR(scaleOf(gate->contentView().transform()), c.sprung, 1e-12);
    }
}
