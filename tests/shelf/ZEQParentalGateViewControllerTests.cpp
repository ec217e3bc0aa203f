// The parental gate: its questions in turn, the answers it takes, when the guarded action runs,
// and the link-out guard it provides, through the gate's real screen over a navigation.

#include "ZEQCardScreenTestSupport.h"
#include "UIAlertView.h"
#include "UIStage.h"
#include "UITesting.h"
#include "UIWindow.h"
#include "ZEQClock.h"
#include "ZEQCreditsViewController.h"
#include "ZEQLinkOutGuard.h"
#include "ZEQNavigationController.h"
#include "ZEQParentalGateTransition.h"
#include "ZEQParentalGateViewController.h"
#include "ZEQScreenTransitions.h"
#include "ZEQShelfStepping.h"
#include "ZEQTestSupport.h"
#include "ZEQTransitionTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using ZEQShelfStepping::step;
using ZEQShelfStepping::stepUntil;

namespace {

// A navigation on screen with a root screen and a screen above it that asks for the gate.
class GateStage {
public:
    explicit GateStage(ZEQDeviceProfile profile = {})
        : container(ZEQEdition::Word, std::move(profile))
    {
        ZEQCreditsViewController::registerScreens();
        ZEQParentalGateViewController::forgetShared();
        root->setTitle("root");
        below->setTitle("below");
        navigation = ZEQNavigationController::make(root);
        // The window scales a canvas 320 points wide onto the screen, as the game's does.
        m_stage.emplace(navigation, ui::Testing::Stage::Presentation::AsRoot, 320);
        navigation->pushViewController(below, false);
        step(0.1);
    }
    ~GateStage()
    {
        m_stage->hide();
        ZEQParentalGateViewController::forgetShared();
    }

    std::shared_ptr<ZEQParentalGateViewController> gate() { return ZEQParentalGateViewController::shared(); }
    ui::Window& window() { return *m_stage->window; }

    // Asks for the gate with an action that counts its runs; waits until the gate is shown.
    void openGate()
    {
        ZEQParentalGateViewController::guardAction([this] { ++runs; }, *below);
        ASSERT_TRUE(stepUntil([&] { return navigation->topViewController() == gate().get() && !navigation->isTransitioning(); }, 2));
    }

    // Types the answer into the gate's field (which has the keyboard) and presses return.
    void answer(const std::string& text)
    {
        if (!text.empty())
            ui::Testing::pressKey(ui::Key::Other, text);
        ui::Testing::pressKey(ui::Key::Return);
    }

    std::vector<ui::ViewController*> stack() const
    {
        std::vector<ui::ViewController*> screens;
        for (const auto& screen : navigation->viewControllers())
            screens.push_back(screen.get());
        return screens;
    }

    ZEQScopedVirtualClock clock;
    ZEQTest::TemporaryContainer container;
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::ViewController> below = std::make_shared<ui::ViewController>();
    std::shared_ptr<ZEQNavigationController> navigation;
    ZEQCardScreenTest::OpenedPages pages;
    int runs = 0;

private:
    // Made once the container (whose device sizes the screen) and the navigation are there.
    std::optional<ui::Testing::Stage> m_stage;
};

} // namespace

TEST(ZEQParentalGateViewController, AsksItsThreeQuestionsInTurnOneStepPerUse)
{
    GateStage stage;
    const char* expected[] = {"parental-gate-yuq", "parental-gate-tarlo", "parental-gate-quibam", "parental-gate-yuq"};
    for (const char* image : expected) {
        SCOPED_TRACE(image);
        stage.openGate();
        auto gate = stage.gate();
        EXPECT_EQ(gate->questions()[static_cast<std::size_t>(gate->currentQuestion())].image, image);
        EXPECT_FALSE(gate->questionImage().image().isNull()) << "the picture is one of the resources";
        EXPECT_EQ(gate->answerField().text(), "");
        EXPECT_EQ(gate->answerField().placeholder(), "Name this object");
        EXPECT_TRUE(gate->answerField().isFirstResponder()) << "the answer is typed at once";
        EXPECT_FALSE(gate->bannerLabel().image().isNull());
        gate->xButtonTap(gate->closeButton());
        ASSERT_TRUE(stepUntil([&] { return stage.navigation->topViewController() == stage.below.get(); }, 2));
    }
    EXPECT_EQ(stage.runs, 0);
    EXPECT_EQ(ZEQParentalGateViewController::shared().get(), stage.gate().get()) << "one gate for the process";
}

TEST(ZEQParentalGateViewController, TakesAnyWordThatNamesTheObjectInAnyCase)
{
    GateStage stage;
    stage.openGate(); // yuq
    stage.gate()->xButtonTap(stage.gate()->closeButton());
    step(1);
    stage.openGate(); // tarlo
    auto gate = stage.gate();
    ASSERT_EQ(gate->questions()[static_cast<std::size_t>(gate->currentQuestion())].image, "parental-gate-tarlo");
    struct Case {
        const char* answer;
        bool correct;
    };
    const Case cases[] = {
        {"the NEMBIC", true}, {"tarlo", true},    {"  Bixotarlo", true}, {"a  tarlo", true}, {"tarlos", false},
        {"", false},          {"nembic!", false}, {"yuq", false},        {"tar lo", false},  {"TARLO\ttruck", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        gate->answerField().setText(c.answer);
        EXPECT_EQ(gate->isAnswerCorrect(), c.correct);
    }
}

// What a parent sees in each picture names it, under the gate's rules for capitals, extra words
// and a name of two words written as one.
TEST(ZEQParentalGateViewController, EachPictureTakesTheEverydayNameOfWhatItShows)
{
    struct Case {
        const char* image;
        std::vector<const char*> right;
        std::vector<const char*> wrong;
    };
    const Case cases[] = {
        {"parental-gate-yuq", {"tree", "a big TREE", "Oak tree", "oaktree", "yuq"}, {"trees", "bush", "bus", ""}},
        {"parental-gate-tarlo",
         {"bus", "School Bus", "schoolbus", "a VAN", "minibus", "tarlo", "car", "a red CAR", "Motor car", "motorcar", "automobile",
          "an AUTOMOBILE", "Automobile"},
         {"buses", "bu s", "tree", "cars", "ca r", "carpet", "automobiles", "auto mobile", "auto"}},
        {"parental-gate-quibam", {"globe", "the Earth", "World globe", "worldglobe", "planet", "quibam"}, {"globes", "ball", "bus"}},
    };
    GateStage stage;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        stage.openGate();
        auto gate = stage.gate();
        ASSERT_EQ(gate->questions()[static_cast<std::size_t>(gate->currentQuestion())].image, c.image);
        for (const char* answer : c.right) {
            gate->answerField().setText(answer);
            EXPECT_TRUE(gate->isAnswerCorrect()) << answer;
        }
        for (const char* answer : c.wrong) {
            gate->answerField().setText(answer);
            EXPECT_FALSE(gate->isAnswerCorrect()) << answer;
        }
        gate->xButtonTap(gate->closeButton());
        ASSERT_TRUE(stepUntil([&] { return stage.navigation->topViewController() == stage.below.get(); }, 2));
    }
}

// A parent types the picture's name on the keyboard, a key at a time, and the page opens.
TEST(ZEQParentalGateViewController, APageOpensAfterThePicturesNameIsTypedKeyByKey)
{
    GateStage stage;
    for (const char* name : {"tree", "school bus", "Globe"}) {
        SCOPED_TRACE(name);
        const std::string address = std::string("http://127.0.0.1:8765/") + name[0];
        ZEQParentalGateViewController::openURLBehindGate(address, *stage.below);
        ASSERT_TRUE(stepUntil(
            [&] { return stage.navigation->topViewController() == stage.gate().get() && !stage.navigation->isTransitioning(); }, 2));
        for (const char* key = name; *key; ++key)
            ui::Testing::pressKey(*key == ' ' ? ui::Key::Space : ui::Key::Other, std::string(1, *key));
        EXPECT_EQ(stage.gate()->answerField().text(), name);
        ui::Testing::pressKey(ui::Key::Return);
        ASSERT_TRUE(stepUntil([&] { return !stage.pages.addresses.empty(); }, 3));
        EXPECT_EQ(stage.pages.addresses, (std::vector<std::string>{address}));
        EXPECT_EQ(stage.navigation->topViewController(), stage.below.get());
        stage.pages.addresses.clear();
        step(0.5);
    }
}

// A page the desktop cannot open is logged with its reason, and an alert over the screen below
// the gate names it with its address for opening elsewhere; an address the game refuses (not a web
// page's) is logged as refused, and its alert says so without offering the address for opening; a
// page that opens shows no alert.
TEST(ZEQParentalGateViewController, APageThatCannotBeOpenedIsLoggedAndShownWithItsAddress)
{
    GateStage stage;
    struct Case {
        const char* address;
        bool opens;         // whether the desktop has a program that takes the page
        const char* logged; // none: nothing need be logged
        const char* notLogged;
        const char* message; // the alert's message without the address; none: no alert
        bool addressShown;
    };
    const char* noProgram = "No program on this computer could show it. Open this address in a web browser:";
    const char* refused = "The game opens only web pages (http and https addresses).";
    const Case cases[] = {
        {"http://127.0.0.1:8765/privacy.html", false, "no program to show web pages", "only http and https", noProgram, true},
        {"ftp://127.0.0.1/", true, "only http and https", "no program to show web pages", refused, false},
        {"file:///etc/passwd", true, "only http and https", "no program to show web pages", refused, false},
        {"file:///etc/passwd", false, "only http and https", "no program to show web pages", refused, false},
        {"", false, "only http and https", "no program to show web pages", "No address is set for this page.", false},
        {"https://127.0.0.1:8765/", true, nullptr, "was not opened", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + (c.opens ? " (a browser)" : " (no browser)"));
        ui::Application::shared().setURLOpener([&](const std::string&) { return c.opens; });
        ZEQTest::LogCapture log;
        ZEQParentalGateViewController::openURLBehindGate(c.address, *stage.below);
        ASSERT_TRUE(stepUntil(
            [&] { return stage.navigation->topViewController() == stage.gate().get() && !stage.navigation->isTransitioning(); }, 2));
        EXPECT_TRUE(ui::AlertView::visibleAlerts().empty()) << "nothing is said before the answer";
        stage.answer(stage.gate()->questions()[static_cast<std::size_t>(stage.gate()->currentQuestion())].answers.front());
        ASSERT_TRUE(stepUntil([&] { return stage.navigation->topViewController() == stage.below.get(); }, 3));
        step(0.5);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        EXPECT_FALSE(log.contains(c.notLogged));
        const auto alerts = ui::AlertView::visibleAlerts();
        if (!c.message) {
            EXPECT_TRUE(alerts.empty());
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "The page could not be opened.");
        EXPECT_EQ(alerts[0]->message(), c.addressShown ? std::string(c.message) + "\n" + c.address : std::string(c.message));
        ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "OK");
        EXPECT_EQ(stage.navigation->topViewController(), stage.below.get()) << "the alert is over the screen that asked";
        alerts[0]->tapButtonAtIndex(0);
        step(0.5);
        EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    }
}

TEST(ZEQParentalGateViewController, RunsTheActionOnlyAfterItsOwnPopAndOnlyForARightAnswer)
{
    GateStage stage;
    ZEQTransitionTest::SoundLog sounds;

    // A right answer: the sound and the green mark at once, the pop half a second later, and the
    // action only once the gate has gone and the screen below shows again.
    stage.openGate(); // yuq
    auto gate = stage.gate();
    sounds.forget("SoundCorrect");
    stage.answer("a Sorna");
    EXPECT_TRUE(sounds.played("SoundCorrect"));
    EXPECT_EQ(gate->questionImage().backgroundColor(), (ZEQColor{0.18, 0.65, 0.14, 1}));
    step(0.45);
    EXPECT_EQ(stage.navigation->topViewController(), gate.get());
    EXPECT_EQ(stage.runs, 0);
    ASSERT_TRUE(stepUntil([&] { return stage.runs > 0; }, 2));
    EXPECT_EQ(stage.stack(), (std::vector<ui::ViewController*>{stage.root.get(), stage.below.get()}));
    EXPECT_EQ(stage.below->appearance(), ui::ViewController::Appearance::Appeared);
    EXPECT_FALSE(gate->hasCorrectAnswerHandler()) << "the action is used once";
    step(1);
    EXPECT_EQ(stage.runs, 1);

    // A wrong answer: the pass sound and the red mark; the gate closes and the action is dropped.
    stage.openGate(); // tarlo
    sounds.forget("SoundPass");
    stage.answer("yuq");
    EXPECT_TRUE(sounds.played("SoundPass"));
    EXPECT_EQ(gate->questionImage().backgroundColor(), (ZEQColor{0.87, 0.07, 0.1, 1}));
    ASSERT_TRUE(stepUntil([&] { return stage.navigation->topViewController() == stage.below.get(); }, 2));
    step(1);
    EXPECT_EQ(stage.runs, 1);
    EXPECT_FALSE(gate->hasCorrectAnswerHandler());

    // Dismissed with the X, or with a click beside the panel: nothing runs. A click inside the
    // panel (to reach the field) does not dismiss.
    for (const char* way : {"X", "beside the panel"}) {
        SCOPED_TRACE(way);
        stage.openGate();
        const ui::Rect panel = gate->contentView().frame();
        ui::Testing::click(stage.window(), {panel.midX(), panel.minY() + 100});
        step(0.5);
        EXPECT_EQ(stage.navigation->topViewController(), gate.get());
        if (std::string(way) == "X")
            ui::Testing::tap(gate->closeButton());
        else
            ui::Testing::click(stage.window(), {panel.midX(), panel.maxY() + 80});
        ASSERT_TRUE(stepUntil([&] { return stage.navigation->topViewController() == stage.below.get(); }, 2));
        EXPECT_TRUE(gate->wasCancelled());
        step(1);
        EXPECT_EQ(stage.runs, 1);
    }
}

TEST(ZEQParentalGateViewController, TheFirstReturnDecidesAndTheGateIsPoppedOnce)
{
    struct Case {
        const char* name;
        const char* first;
        std::function<void(GateStage&)> then; // within the half second
        int runs;
    };
    const Case cases[] = {
        {"a second return", "yuq", [](GateStage& s) { s.answer(""); }, 1},
        {"a second return after a wrong answer", "nope", [](GateStage& s) { s.answer("yuq"); }, 0},
        {"the field changed after a right answer", "yuq",
         [](GateStage& s) {
             s.gate()->answerField().setText("nope");
             s.answer("");
         },
         1},
        {"a dismissal", "yuq", [](GateStage& s) { s.gate()->dismiss(); }, 1},
        {"a click beside the panel", "nope",
         [](GateStage& s) {
             ui::Testing::click(s.window(), {160, s.gate()->contentView().frame().maxY() + 80});
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GateStage stage;
        stage.openGate(); // yuq
        stage.answer(c.first);
        step(0.2);
        c.then(stage);
        step(2);
        EXPECT_EQ(stage.stack(), (std::vector<ui::ViewController*>{stage.root.get(), stage.below.get()})) << "the screen below stays";
        EXPECT_EQ(stage.runs, c.runs);
        EXPECT_FALSE(stage.gate()->wasCancelled()) << "an answered gate was not dismissed";
    }
}

TEST(ZEQParentalGateViewController, TheDelayedPopLeavesAScreenThatCameAboveTheGate)
{
    GateStage stage;
    stage.openGate();
    stage.answer("yuq");
    auto above = std::make_shared<ui::ViewController>();
    stage.navigation->pushViewController(above, false);
    step(2);
    EXPECT_EQ(stage.navigation->topViewController(), above.get());
    EXPECT_EQ(stage.runs, 0) << "the gate has not gone";
}

TEST(ZEQParentalGateViewController, IsTheNavigationsSharedGateAndTheGuardOfSharedLinks)
{
    GateStage stage;
    auto gate = stage.gate();
    EXPECT_TRUE(ZEQParentalGateViewController::isSharedGate(*gate));
    ZEQScreenTransitions transitions;
    auto push = std::dynamic_pointer_cast<ZEQParentalGateTransition>(
        transitions.animatorForOperation(ui::NavigationOperation::Push, *stage.below, *gate));
    ASSERT_TRUE(push);
    EXPECT_TRUE(push->animateForward());
    auto pop = std::dynamic_pointer_cast<ZEQParentalGateTransition>(
        transitions.animatorForOperation(ui::NavigationOperation::Pop, *gate, *stage.below));
    ASSERT_TRUE(pop);
    EXPECT_FALSE(pop->animateForward());

    // A sharing helper's link: the gate comes up over the top screen; the verdict follows the
    // answer, once, after the gate has gone.
    ASSERT_TRUE(ZEQLinkOutGuard::hasGuard());
    for (bool right : {true, false}) {
        SCOPED_TRACE(right);
        std::vector<bool> verdicts;
        ZEQLinkOutGuard::requestLinkOut([&](bool allowed) { verdicts.push_back(allowed); });
        ASSERT_TRUE(
            stepUntil([&] { return stage.navigation->topViewController() == gate.get() && !stage.navigation->isTransitioning(); }, 2));
        const auto& question = gate->questions()[static_cast<std::size_t>(gate->currentQuestion())];
        stage.answer(right ? question.answers.front() : "nothing");
        ASSERT_TRUE(stepUntil([&] { return !verdicts.empty(); }, 3));
        step(0.5);
        EXPECT_EQ(verdicts, (std::vector<bool>{right}));
        EXPECT_EQ(stage.navigation->topViewController(), stage.below.get());
    }

    // A page through the gate opens in the browser, http and https only; another address is
    // refused, and not offered for opening by hand.
    ZEQParentalGateViewController::openURLBehindGate("file:///etc/passwd", *stage.below);
    ASSERT_TRUE(stepUntil([&] { return stage.navigation->topViewController() == gate.get() && !stage.navigation->isTransitioning(); }, 2));
    stage.answer(gate->questions()[static_cast<std::size_t>(gate->currentQuestion())].answers.front());
    step(2);
    EXPECT_TRUE(stage.pages.addresses.empty());
    const auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message().find("file:///etc/passwd"), std::string::npos) << alerts[0]->message();
    alerts[0]->tapButtonAtIndex(0);
    step(0.5);
}

TEST(ZEQParentalGateViewController, DrawsItsPanelAtThePhoneAndTabletSizes)
{
    const std::string folder = ZEQTest::makeTemporaryFolder("parental-gate");
    for (const auto& [name, profile] : {std::pair{"phone", ZEQDeviceProfile::phone()}, std::pair{"tablet", ZEQDeviceProfile::tablet()}}) {
        SCOPED_TRACE(name);
        GateStage stage(profile);
        stage.openGate();
        ui::Testing::pressKey(ui::Key::Other, "wimb");
        step(0.3);
        ZEQImage asked = ui::Testing::renderScreen(1);
        ui::Testing::writePNG(asked, folder + "/question-" + name + ".png");
        ui::Testing::pressKey(ui::Key::Return);
        step(0.2);
        ZEQImage answered = ui::Testing::renderScreen(1);
        ui::Testing::writePNG(answered, folder + "/right-" + name + ".png");

        // The panel is white with the question's picture in its middle; after the right answer
        // that picture stands on green.
        auto gate = stage.gate();
        const ui::Rect picture = gate->questionImage().convertRect(gate->questionImage().bounds(), &stage.navigation->view());
        const double scale = asked.pixelWidth() / stage.navigation->view().bounds().width();
        const int x = static_cast<int>((picture.minX() + 4) * scale);
        const int y = static_cast<int>((picture.minY() + 4) * scale);
        EXPECT_EQ(asked.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << std::hex << asked.pixel(x, y);
        const std::uint32_t green = answered.pixel(x, y);
        EXPECT_GT((green >> 8) & 0xFF, 140u) << std::hex << green;
        EXPECT_LT((green >> 16) & 0xFF, 80u) << std::hex << green;
        step(2);
    }
}
