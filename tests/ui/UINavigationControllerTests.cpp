/*
 * Checks how a navigation controller runs pushes and pops: the order of appearance callbacks, the
 * state of the stack and view hierarchy, and when its delegate hears that a page is shown. Pages
 * and delegate write to one shared log, so a single comparison covers both the callbacks and their
 * order relative to each other. Animated cases either hold a transition open until the test ends
 * it by hand, or run the built-in slide on a virtual clock. The last case uses a navigation
 * controller that was never put on a stage.
 */
#include "UINavigationController.h"
#include "UIStage.h"
#include "UITesting.h"
#include "ZEQClock.h"
#include "ZEQQueue.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ui;

namespace {

using Log = std::vector<std::string>;

// Writes each appearance callback to the log under its own name, so that the callbacks of two
// pages can be compared as one sequence.
class Page : public ViewController {
public:
    Page(std::string name, Log& log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    void viewWillAppear(bool) override { m_log.push_back(m_name + " will appear"); }
    void viewDidAppear(bool) override { m_log.push_back(m_name + " did appear"); }
    void viewWillDisappear(bool) override { m_log.push_back(m_name + " will disappear"); }
    void viewDidDisappear(bool) override { m_log.push_back(m_name + " did disappear"); }
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
    // Held by reference: the log must outlive the page.
    Log& m_log;
};

// An animator whose end the test decides: it reports the end as often as it is told to.
class ManualAnimator : public AnimatedTransitioning {
public:
    double transitionDuration(ContextTransitioning*) override { return 0.3; }
    void animateTransition(const std::shared_ptr<ContextTransitioning>& context) override
    {
        context->containerView().addSubview(context->toViewController()->viewPointer());
        // Kept after the transition ends, so that finish() can report again on the same context.
        // Calling finish() before a transition has started would dereference null.
        m_context = context;
    }
    void animationEnded(bool completed) override { ended.push_back(completed); }
    void finish(bool completed) { m_context->completeTransition(completed); }
    std::vector<bool> ended;

private:
    std::shared_ptr<ContextTransitioning> m_context;
};

class Delegate : public NavigationControllerDelegate {
public:
    explicit Delegate(Log& log)
        : m_log(log)
    {
    }
    void navigationControllerDidShowViewController(NavigationController&, ViewController& controller, bool) override
    {
        // The cast is unchecked, so every controller shown under this delegate must be a Page.
        m_log.push_back("shown " + static_cast<Page&>(controller).name());
    }
    std::shared_ptr<AnimatedTransitioning> navigationControllerAnimationControllerForOperation(NavigationController&, NavigationOperation,
                                                                                               ViewController&, ViewController&) override
    {
        // Null unless a test sets it, which leaves the transition to the built-in slide.
        return animator;
    }
    std::shared_ptr<ManualAnimator> animator;

private:
    Log& m_log;
};

// The shelf page under a navigation on the stage, the delegate told of what the navigation does
// from then on.
struct Fixture {
    // Declared first because the members below depend on the order: the pages and the delegate
    // refer to the log, the stage takes the shelf, and the navigation comes from the stage.
    // Destroyed last, the log is still there for callbacks made during teardown.
    Log log;
    std::shared_ptr<Page> shelf = std::make_shared<Page>("shelf", log);
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>(log);
    Testing::Stage stage{shelf, Testing::Stage::Presentation::InNavigation};
    std::shared_ptr<NavigationController> navigation = stage.navigation;
    Fixture()
    {
        navigation->setDelegate(delegate);
        // Drops whatever was logged while the stage was set up, so that tests can compare the
        // whole log from its start.
        log.clear();
    }
    int shown(const std::string& name) const { return static_cast<int>(std::count(log.begin(), log.end(), "shown " + name)); }
};

} // namespace

TEST(UINavigationController, PushAndPopWithoutAnimation)
{
    Fixture f;
    auto deck = std::make_shared<Page>("deck", f.log);
    f.navigation->pushViewController(deck, false);
    // Both "will" callbacks come before either "did", the leaving page goes first in each pair,
    // and the delegate is told last.
    EXPECT_EQ(f.log, (Log{"shelf will disappear", "deck will appear", "shelf did disappear", "deck did appear", "shown deck"}));
    EXPECT_EQ(f.navigation->topViewController(), deck.get());
    EXPECT_EQ(deck->navigationController(), f.navigation.get());
    EXPECT_EQ(deck->view().superview(), &f.navigation->view());
    EXPECT_EQ(f.shelf->view().superview(), nullptr);

    f.log.clear();
    auto popped = f.navigation->popViewControllerAnimated(false);
    EXPECT_EQ(popped, deck);
    EXPECT_EQ(f.log, (Log{"deck will disappear", "shelf will appear", "deck did disappear", "shelf did appear", "shown shelf"}));
    EXPECT_EQ(deck->parentViewController(), nullptr);
    EXPECT_EQ(f.navigation->popViewControllerAnimated(false), nullptr); // the root stays
}

TEST(UINavigationController, TransitionReportedTwiceCompletesOnce)
{
    Fixture f;
    f.delegate->animator = std::make_shared<ManualAnimator>();
    auto deck = std::make_shared<Page>("deck", f.log);
    f.navigation->pushViewController(deck, true);
    EXPECT_TRUE(f.navigation->isTransitioning());
    EXPECT_EQ(f.shown("deck"), 0);
    f.delegate->animator->finish(true);
    f.delegate->animator->finish(true);
    // A late report that contradicts the first must not undo the push: the stack keeps its two
    // pages and the animator hears of one end, with true.
    f.delegate->animator->finish(false);
    EXPECT_EQ(f.shown("deck"), 1);
    EXPECT_EQ(f.delegate->animator->ended, std::vector<bool>{true});
    EXPECT_FALSE(f.navigation->isTransitioning());
    EXPECT_EQ(f.navigation->viewControllers().size(), 2u);
}

TEST(UINavigationController, CancelledTransitionLeavesTheStackAsItWas)
{
    Fixture f;
    f.delegate->animator = std::make_shared<ManualAnimator>();
    auto deck = std::make_shared<Page>("deck", f.log);
    f.navigation->pushViewController(deck, true);
    f.delegate->animator->finish(false);
    EXPECT_EQ(f.navigation->viewControllers().size(), 1u);
    EXPECT_EQ(f.navigation->topViewController(), f.shelf.get());
    EXPECT_EQ(deck->parentViewController(), nullptr);
    EXPECT_EQ(f.shelf->view().superview(), &f.navigation->view());
    EXPECT_EQ(deck->view().superview(), nullptr);
    EXPECT_EQ(f.shown("deck"), 0);
    // After a completed transition the last entry would be a "shown" one, so this also proves that
    // the delegate was not told of the shelf's return.
    EXPECT_EQ(f.log.back(), "shelf did appear");
}

TEST(UINavigationController, RequestsDuringATransitionWaitAndEachCompletesOnce)
{
    // Comes before the fixture so that the stage is built, used and destroyed under virtual time.
    ZEQScopedVirtualClock clock;
    Fixture f;
    auto deck = std::make_shared<Page>("deck", f.log);
    auto credits = std::make_shared<Page>("credits", f.log);
    // The platform's own slide (no animator).
    f.navigation->pushViewController(deck, true);
    f.navigation->pushViewController(credits, true);
    f.navigation->popToRootViewControllerAnimated(true);
    // The push of deck changes the stack at once, while the two later requests have not touched it
    // yet.
    EXPECT_EQ(f.navigation->topViewController(), deck.get());
    Testing::advance(0.2);
    EXPECT_EQ(f.shown("deck"), 0);
    // Long enough for all three transitions in turn: deck, credits, then back to the shelf.
    // Credits being shown once proves that the pop waited for that push instead of replacing it.
    Testing::advance(2.0);
    EXPECT_EQ(f.shown("deck"), 1);
    EXPECT_EQ(f.shown("credits"), 1);
    EXPECT_EQ(f.shown("shelf"), 1);
    EXPECT_EQ(f.navigation->viewControllers().size(), 1u);
    EXPECT_FALSE(f.navigation->isTransitioning());
    // The screens slid back to their places.
    EXPECT_EQ(f.shelf->view().frame(), f.navigation->view().bounds());
    // The presentation position is where the layer appears on screen, so a slide left unfinished
    // would show here even with the frame already right.
    EXPECT_EQ(f.shelf->view().layer().presentation().position, f.shelf->view().center());
}

TEST(UINavigationController, NavigationOffScreenSwapsViewsWithoutTransitions)
{
    Log log;
    auto root = std::make_shared<Page>("root", log);
    auto navigation = std::make_shared<NavigationController>(root);
    auto delegate = std::make_shared<Delegate>(log);
    navigation->setDelegate(delegate);
    auto next = std::make_shared<Page>("next", log);
    navigation->pushViewController(next, true);
    EXPECT_FALSE(navigation->isTransitioning());
    EXPECT_EQ(navigation->topViewController(), next.get());
    EXPECT_EQ(next->view().superview(), &navigation->view());
    // The animated push off the stage produced neither appearance callbacks nor a delegate call,
    // as both would have written to this log.
    EXPECT_TRUE(log.empty());
}
