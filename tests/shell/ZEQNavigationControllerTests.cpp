/*
 * Checks how the navigation controller pairs a push or pop with a completion handler and where it
 * gets its animations. It keeps one handler together with the screen it waits for; when that
 * screen has been shown, both are cleared and the handler runs. Before a transition it asks the
 * installed source for an animator and leaves the work to the platform if it gets none. The
 * helpers put a shelf page on a stage and supply a source that records each question and an
 * animator that finishes within the call.
 */
#include "UIStage.h"
#include "UITesting.h"
#include "ZEQNavigationController.h"
#include "ZEQShellTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A plain screen with the orientations it allows.
class Page : public ui::ViewController {
public:
    explicit Page(unsigned orientations = ui::OrientationMaskPortrait)
        : m_orientations(orientations)
    {
    }
    // The navigation must pass on this answer for whichever page is on top, so a page can be given
    // a mask of its own.
    unsigned supportedInterfaceOrientations() const override { return m_orientations; }

private:
    unsigned m_orientations;
};

std::shared_ptr<Page> page()
{
    return std::make_shared<Page>();
}

// The shelf's navigation on the testing library's stage.
struct Stage {
    // Members are built in the order they are declared: the navigation needs the shelf as its
    // root, and the stage needs the navigation.
    std::shared_ptr<Page> shelf = page();
    std::shared_ptr<ZEQNavigationController> navigation = ZEQNavigationController::make(shelf);
    ui::Testing::Stage onScreen{navigation};
};

// Shows the arriving screen at once and counts its runs.
struct InstantAnimator : ui::AnimatedTransitioning {
    // Points to the counter inside the source that made the animator, so the source has to outlive
    // the transition.
    int* runs;
    explicit InstantAnimator(int* r)
        : runs(r)
    {
    }
    // The stated length is not waited for, since animateTransition() completes at once.
    double transitionDuration(ui::ContextTransitioning*) override { return 0.8; }
    void animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context) override
    {
        ++*runs;
        context->containerView().addSubview(context->toViewController()->viewPointer());
        // Reports the end only after the arriving view is in place. The push counts as finished
        // from here on, and its completion handler depends on that.
        context->completeTransition(true);
    }
};

// Animates the pushes onto the shelf with a counting animator and notes every question.
struct PushSource : ZEQTransitionSource {
    // The screens are kept as bare pointers just to compare identities; the tests hold the screens
    // themselves.
    struct Question {
        ui::NavigationOperation operation;
        ui::ViewController* from;
        ui::ViewController* to;
    };
    std::vector<Question> questions;
    int runs = 0;
    std::shared_ptr<ui::AnimatedTransitioning> animatorForOperation(ui::NavigationOperation operation, ui::ViewController& from,
                                                                    ui::ViewController& to) override
    {
        questions.push_back({operation, &from, &to});
        // A pop gets no animator, which sends it back to the platform's own transition.
        return operation == ui::NavigationOperation::Push ? std::make_shared<InstantAnimator>(&runs) : nullptr;
    }
};

using ScopedTransitionSource = ZEQNavigationController::ScopedTransitionSource;

} // namespace

TEST(ZEQNavigationController, RegisteredTransitionAnimatesThePush)
{
    ZEQScopedVirtualClock clock;
    auto source = std::make_shared<PushSource>();
    // Installed before the stage and destroyed after it, so the source is there for as long as the
    // navigation can ask.
    ScopedTransitionSource installed(source);
    Stage stage;
    bool shown = false;
    auto deck = page();
    stage.navigation->pushViewController(deck, true, [&] { shown = true; });
    // No time has to pass: the animator completes inside the push, so the handler has already run
    // and been cleared when the call returns.
    EXPECT_EQ(source->runs, 1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(stage.navigation->completionHandler(), nullptr);
    EXPECT_EQ(stage.navigation->viewController(), nullptr);
    ASSERT_EQ(source->questions.size(), 1u);
    EXPECT_EQ(source->questions[0].operation, ui::NavigationOperation::Push);
    EXPECT_EQ(source->questions[0].from, stage.shelf.get());
    EXPECT_EQ(source->questions[0].to, deck.get());

    // The way back is asked for as a pop, from the deck to the shelf; it gets the platform's own.
    stage.navigation->popViewControllerAnimated(true);
    // The platform's pop does take time, so the clock is moved on before the result is read.
    ui::Testing::advance(1.0);
    ASSERT_EQ(source->questions.size(), 2u);
    EXPECT_EQ(source->questions[1].operation, ui::NavigationOperation::Pop);
    EXPECT_EQ(source->questions[1].from, deck.get());
    EXPECT_EQ(source->questions[1].to, stage.shelf.get());
    // The count stays at 1, which shows that the pop was asked about but not animated by the
    // source.
    EXPECT_EQ(source->runs, 1);
    EXPECT_EQ(stage.navigation->topViewController(), stage.shelf.get());
    EXPECT_EQ(ZEQNavigationController::shared(), stage.navigation);
}

TEST(ZEQNavigationController, WithoutASourceEveryTransitionIsThePlatformsOwn)
{
    ScopedTransitionSource installed(nullptr);
    Stage stage;
    auto deck = page();
    // Calls the delegate method directly, because a null answer is what tells the platform to use
    // its own animation.
    EXPECT_EQ(stage.navigation->navigationControllerAnimationControllerForOperation(*stage.navigation, ui::NavigationOperation::Push,
                                                                                    *stage.shelf, *deck),
              nullptr);
}

TEST(ZEQNavigationController, PopAtTheRootDropsItsCompletion)
{
    Stage stage;
    bool called = false;
    // With only the root on the stack no transition will follow. A handler kept here would wait on
    // and could run after some later, unrelated one.
    stage.navigation->popViewControllerAnimated(false, [&] { called = true; });
    ui::Testing::tick();
    EXPECT_FALSE(called);
    EXPECT_EQ(stage.navigation->completionHandler(), nullptr);
    stage.navigation->popToRootViewControllerAnimated(false, [&] { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(stage.navigation->viewControllers().size(), 1u);
}

TEST(ZEQNavigationController, PopWithoutCompletionStillPops)
{
    Stage stage;
    stage.navigation->pushViewController(page(), false);
    stage.navigation->popViewControllerAnimated(false);
    EXPECT_EQ(stage.navigation->topViewController(), stage.shelf.get());
}

TEST(ZEQNavigationController, OnlyTheLastOfTwoPendingCompletionsRuns)
{
    ZEQScopedVirtualClock clock;
    Stage stage;
    std::vector<std::string> ran;
    auto deck = page();
    auto credits = page();
    // This push is still under way when the next one stores its handler, and there is room for one
    // only, so "deck" is replaced and never runs.
    stage.navigation->pushViewController(deck, true, [&] { ran.push_back("deck"); });
    stage.navigation->pushViewController(credits, true, [&] { ran.push_back("credits"); });
    ui::Testing::advance(2.0);
    EXPECT_EQ(ran, std::vector<std::string>{"credits"});
    EXPECT_EQ(stage.navigation->topViewController(), credits.get());
}

TEST(ZEQNavigationController, PushWithoutCompletionKeepsAnEarlierOne)
{
    Stage stage;
    std::vector<std::string> ran;
    auto deck = page();
    // The handler is tied to the deck. Showing another page neither runs nor clears it, and a push
    // without a completion must not overwrite it with nothing.
    stage.navigation->setCompletionHandler([&] { ran.push_back("deck shown"); }, deck);
    stage.navigation->pushViewController(page(), false);
    EXPECT_TRUE(ran.empty());
    stage.navigation->pushViewController(deck, false);
    EXPECT_EQ(ran, std::vector<std::string>{"deck shown"});
}

TEST(ZEQNavigationController, CompletionThatNavigatesAgainKeepsItsOwnCompletion)
{
    Stage stage;
    std::vector<std::string> ran;
    auto movie = page();
    stage.navigation->pushViewController(movie, false, [&] {
        ran.push_back("movie shown");
        // This runs from inside the first handler and stores a second one. The navigation must
        // therefore clear its stored handler before calling it; clearing afterwards would wipe out
        // the new one and lose "back at the shelf".
        stage.navigation->popToRootViewControllerAnimated(false, [&] { ran.push_back("back at the shelf"); });
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"movie shown", "back at the shelf"}));
}

TEST(ZEQNavigationController, OrientationsAreTheTopScreens)
{
    Stage stage;
    // The cast keeps both sides of the comparison unsigned, as the mask constant is an enumerator.
    EXPECT_EQ(stage.navigation->supportedInterfaceOrientations(), static_cast<unsigned>(ui::OrientationMaskPortrait));
    stage.navigation->pushViewController(std::make_shared<Page>(ui::OrientationMaskLandscapeRight), false);
    EXPECT_EQ(stage.navigation->supportedInterfaceOrientations(), static_cast<unsigned>(ui::OrientationMaskLandscapeRight));
}
