/*
 * Checks the order in which view controllers are told to load, appear and disappear when windows,
 * child screens and modal screens come and go. Recording controllers write to one shared log, so
 * the calls of several screens can be compared as a single sequence. Most tests start from a
 * fixture that already shows a root screen, and clear the log before the step they examine.
 * Animated transitions run on a virtual clock, which lets a test look at the state half way
 * through.
 */
#include "UIScreen.h"
#include "UIStage.h"
#include "UITesting.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "ZEQClock.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ui;

namespace {

using Log = std::vector<std::string>;

// A screen that writes its appearance calls into a shared log.
class Recorder : public ViewController {
public:
    // The log is held by reference and must outlive the recorder.
    Recorder(std::string name, Log& log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    void viewDidLoad() override { m_log.push_back(m_name + " did load"); }
    void viewWillAppear(bool) override
    {
        // What the controller presents is read at the moment of the call, so the log shows whether
        // a dismissal had already let go of the modal screen by then.
        std::string seen = presentedViewController() ? " (presenting)" : "";
        m_log.push_back(m_name + " will appear" + seen);
    }
    void viewDidAppear(bool) override { m_log.push_back(m_name + " did appear"); }
    void viewWillDisappear(bool) override { m_log.push_back(m_name + " will disappear"); }
    void viewDidDisappear(bool) override { m_log.push_back(m_name + " did disappear"); }
    unsigned supportedInterfaceOrientations() const override { return m_orientations; }
    // Public so that a test can set it before the screen is presented, which is when the interface
    // turns.
    unsigned m_orientations = OrientationMaskPortrait;

private:
    std::string m_name;
    Log& m_log;
};

// The recording root screen on the stage, its log cleared of its appearance.
struct Fixture {
    // The log comes first because the root keeps a reference to it, and the stage comes last
    // because it takes the root. Destruction runs the other way round, so the log is still there
    // if calls arrive while the stage goes away.
    Log log;
    std::shared_ptr<Recorder> root = std::make_shared<Recorder>("root", log);
    Testing::Stage stage{root};
    Fixture() { log.clear(); }
};

} // namespace

TEST(UIViewController, ShowingTheWindowLoadsAndShowsTheRootWithItsChildren)
{
    Log log;
    auto window = std::make_shared<Window>();
    auto root = std::make_shared<Recorder>("root", log);
    auto child = std::make_shared<Recorder>("child", log);
    auto offscreenChild = std::make_shared<Recorder>("offscreen child", log);
    root->addChildViewController(child);
    root->addChildViewController(offscreenChild);
    // Asking for these two views loads them, and those entries are cleared below. The view of the
    // other child is not asked for yet, which is why its "did load" turns up only when it is added
    // later.
    root->view().addSubview(child->viewPointer());
    log.clear();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // The child whose view is not inside its parent's takes no part.
    EXPECT_EQ(log, (Log{"root will appear", "child will appear", "root did appear", "child did appear"}));
    EXPECT_EQ(root->view().frame(), window->bounds());

    // A child's view put into a parent on screen appears with it at once.
    log.clear();
    root->view().addSubview(offscreenChild->viewPointer());
    EXPECT_EQ(log, (Log{"offscreen child did load", "offscreen child will appear", "offscreen child did appear"}));
    log.clear();
    offscreenChild->view().removeFromSuperview();
    EXPECT_EQ(log, (Log{"offscreen child will disappear", "offscreen child did disappear"}));
}

TEST(UIViewController, RootViewLoadsWhenTheWindowIsFirstShown)
{
    Log log;
    auto window = std::make_shared<Window>();
    auto root = std::make_shared<Recorder>("root", log);
    window->setRootViewController(root);
    // Giving the window its root does not load the view; that waits until the window is made
    // visible.
    EXPECT_FALSE(root->isViewLoaded());
    window->makeKeyAndVisible();
    EXPECT_EQ(log, (Log{"root did load", "root will appear", "root did appear"}));
    EXPECT_EQ(root->view().superview(), window.get());
    window->setHidden(true);
    EXPECT_EQ(log.back(), "root did disappear");
}

TEST(UIViewController, PresentationWithoutAnimationRunsTheCallsInOrder)
{
    Fixture f;
    auto modal = std::make_shared<Recorder>("modal", f.log);
    int completions = 0;
    f.root->presentViewController(modal, false, [&] { ++completions; });
    // The presenter hears that it did disappear only after the modal screen did appear.
    EXPECT_EQ(f.log, (Log{"modal did load", "root will disappear", "modal will appear", "modal did appear", "root did disappear"}));
    // Without animation the completion has run before the call returns, so no clock is needed
    // here.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(f.root->presentedViewController(), modal.get());
    EXPECT_EQ(modal->presentingViewController(), f.root.get());
    // Once covered, the presenter's view is taken out of the window, not just hidden behind the
    // modal one.
    EXPECT_EQ(f.root->view().window(), nullptr);
    EXPECT_EQ(modal->view().window(), f.stage.window.get());

    // The presenter still sees what it presented while it is told that it will appear again.
    f.log.clear();
    // The modal screen is asked to dismiss itself here; the animated test below asks the presenter
    // instead. Both remove the same screen and log the same calls.
    modal->dismissViewControllerAnimated(false, [&] { ++completions; });
    EXPECT_EQ(f.log, (Log{"modal will disappear", "root will appear (presenting)", "root did appear", "modal did disappear"}));
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(f.root->presentedViewController(), nullptr);
    EXPECT_EQ(f.root->view().window(), f.stage.window.get());
}

TEST(UIViewController, AnimatedPresentationSlidesUpAndCompletesAfterwards)
{
    // Made before the fixture, so that the stage and the animation run on virtual time from the
    // start.
    ZEQScopedVirtualClock clock;
    Fixture f;
    auto modal = std::make_shared<Recorder>("modal", f.log);
    bool presented = false;
    f.root->presentViewController(modal, true, [&] { presented = true; });
    // With animation the two "did" calls are held back until the slide is over.
    EXPECT_EQ(f.log, (Log{"modal did load", "root will disappear", "modal will appear"}));
    Testing::advance(0.2);
    // The presentation layer gives the place in mid-slide, while center() already holds the final
    // one. A larger y is lower on the screen, so the view is still on its way up.
    double y = modal->view().layer().presentation().position.y;
    EXPECT_GT(y, modal->view().center().y);
    EXPECT_FALSE(presented);
    // Together with the 0.2 above this makes half a second, by which the slide has ended and the
    // completion has run.
    Testing::advance(0.3);
    EXPECT_TRUE(presented);
    EXPECT_EQ(f.log.back(), "root did disappear");

    // A child screen of the presenter dismisses through it, and sees the presented screen too.
    bool dismissed = false;
    f.log.clear();
    f.root->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    Testing::advance(0.5);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(f.log, (Log{"modal will disappear", "root will appear (presenting)", "root did appear", "modal did disappear"}));
}

TEST(UIViewController, LandscapeScreenTurnsTheInterfaceWhileItIsShown)
{
    Fixture f;
    auto game = std::make_shared<Recorder>("game", f.log);
    game->m_orientations = OrientationMaskLandscapeRight;
    // Taken before the turn, to compare with later.
    Rect portrait = f.stage.window->bounds();
    f.root->presentViewController(game, false);
    EXPECT_TRUE(Screen::main().isLandscape());
    // Width and height change places: a window of 320 by 568 would give the landscape screen 568
    // by 320.
    EXPECT_NEAR(game->view().bounds().width(), portrait.height(), 1e-9);
    EXPECT_NEAR(game->view().bounds().height(), portrait.width(), 1e-9);
    game->dismissViewControllerAnimated(false);
    EXPECT_FALSE(Screen::main().isLandscape());
    EXPECT_EQ(f.root->view().bounds().size, portrait.size);
}

TEST(UIViewController, SecondPresentationOverAPresentingScreenIsRefused)
{
    Fixture f;
    auto first = std::make_shared<Recorder>("first", f.log);
    auto second = std::make_shared<Recorder>("second", f.log);
    ZEQTest::LogCapture capture;
    f.root->presentViewController(first, false);
    bool completed = false;
    f.root->presentViewController(second, false, [&] { completed = true; });
    // A refused presentation does not run its completion, so a caller cannot count on it to learn
    // that the request is over.
    EXPECT_FALSE(completed);
    EXPECT_EQ(f.root->presentedViewController(), first.get());
    EXPECT_TRUE(capture.contains("already presents another"));
    first->dismissViewControllerAnimated(false);
}
