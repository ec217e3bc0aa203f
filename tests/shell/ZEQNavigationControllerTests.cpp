#include "UITesting.h"
#include "UIWindow.h"
#include "ZEQNavigationController.h"
#include "ZEQShellTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A screen that answers to a class name (and its bases).
class Page : public ui::ViewController {
public:
    Page(std::vector<std::string> classNames, unsigned orientations = ui::OrientationMaskPortrait)
        : m_classNames(std::move(classNames))
        , m_orientations(orientations)
    {
    }
    bool isKindOfClass(const std::string& name) const override
    {
        return std::find(m_classNames.begin(), m_classNames.end(), name) != m_classNames.end() || ui::ViewController::isKindOfClass(name);
    }
    unsigned supportedInterfaceOrientations() const override { return m_orientations; }

private:
    std::vector<std::string> m_classNames;
    unsigned m_orientations;
};

std::shared_ptr<Page> page(const char* className)
{
    return std::make_shared<Page>(std::vector<std::string>{className});
}

struct Stage {
    std::shared_ptr<Page> shelf = page("ZEQDeckCollectionViewController");
    std::shared_ptr<ZEQNavigationController> navigation = ZEQNavigationController::make(shelf);
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    Stage()
    {
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }
    ~Stage() { window->setHidden(true); }
};

} // namespace

TEST(ZEQNavigationController, ChoosesTheTransitionByTheScreensClasses)
{
    auto gate = page("ZEQParentalGateViewController");
    ZEQNavigationController::setSharedParentalGateProvider([gate] { return gate.get(); });
    auto shelf = page("ZEQDeckCollectionViewController");
    auto deck = page("ZEQDeckViewController");
    auto credits = page("ZEQCreditsViewController");
    auto legals = std::make_shared<Page>(std::vector<std::string>{"ZEQLegalsViewController", "ZEQCreditsViewController"});
    auto movie = page("ZEQMovieViewController");
    auto other = page("ZEQSomethingElse");
    using Op = ui::NavigationOperation;
    struct Case {
        const char* name;
        Op operation;
        const ui::ViewController* from;
        const ui::ViewController* to;
        std::string transition;
        bool forward;
    };
    const Case cases[] = {
        {"shelf to deck", Op::Push, shelf.get(), deck.get(), "ZEQDeckCollectionToDeckTransition", true},
        {"shelf to credits", Op::Push, shelf.get(), credits.get(), "ZEQDeckCollectionToCreditsTransition", true},
        {"shelf to legals", Op::Push, shelf.get(), legals.get(), "ZEQDeckCollectionToCreditsTransition", true},
        {"shelf to intro movie", Op::Push, shelf.get(), movie.get(), "ZEQDeckCollectionToIntroMovieTransition", true},
        {"credits to gate", Op::Push, credits.get(), gate.get(), "ZEQParentalGateTransition", true},
        {"deck to movie gets none", Op::Push, deck.get(), movie.get(), "", true},
        {"deck back to shelf", Op::Pop, deck.get(), shelf.get(), "ZEQDeckToDeckCollectionTransition", true},
        {"credits back to shelf", Op::Pop, credits.get(), shelf.get(), "ZEQCreditsToDeckCollectionTransition", true},
        {"legals back to shelf", Op::Pop, legals.get(), shelf.get(), "ZEQCreditsToDeckCollectionTransition", true},
        {"movie back to shelf", Op::Pop, movie.get(), shelf.get(), "ZEQIntroMovieToDeckCollectionTransition", true},
        {"gate back to credits", Op::Pop, gate.get(), credits.get(), "ZEQParentalGateTransition", false},
        {"other pair", Op::Pop, other.get(), deck.get(), "", true},
        {"neither push nor pop", Op::None, shelf.get(), deck.get(), "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto choice = ZEQNavigationController::chooseTransition(c.operation, *c.from, *c.to);
        EXPECT_EQ(choice.transitionName, c.transition);
        if (!c.transition.empty()) {
            EXPECT_EQ(choice.forward, c.forward);
        }
    }
    ZEQNavigationController::setSharedParentalGateProvider(nullptr);
}

TEST(ZEQNavigationController, RegisteredTransitionAnimatesThePush)
{
    struct Animator : ui::AnimatedTransitioning {
        bool forward;
        int* runs;
        Animator(bool f, int* r)
            : forward(f)
            , runs(r)
        {
        }
        double transitionDuration(ui::ContextTransitioning*) override { return 0.8; }
        void animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context) override
        {
            ++*runs;
            context->containerView().addSubview(context->toViewController()->viewPointer());
            context->completeTransition(true);
        }
    };
    int runs = 0;
    ZEQNavigationController::registerAnimator("ZEQDeckCollectionToDeckTransition",
                                              [&runs](bool forward) { return std::make_shared<Animator>(forward, &runs); });
    Stage stage;
    bool shown = false;
    stage.navigation->pushViewController(page("ZEQDeckViewController"), true, [&] { shown = true; });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(stage.navigation->completionHandler(), nullptr);
    EXPECT_EQ(stage.navigation->viewController(), nullptr);
    ZEQNavigationController::unregisterAnimator("ZEQDeckCollectionToDeckTransition");
    EXPECT_EQ(ZEQNavigationController::shared(), stage.navigation);
}

TEST(ZEQNavigationController, PopAtTheRootDropsItsCompletion)
{
    Stage stage;
    bool called = false;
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
    stage.navigation->pushViewController(page("ZEQDeckViewController"), false);
    stage.navigation->popViewControllerAnimated(false);
    EXPECT_EQ(stage.navigation->topViewController(), stage.shelf.get());
}

TEST(ZEQNavigationController, OnlyTheLastOfTwoPendingCompletionsRuns)
{
    ZEQScopedVirtualClock clock;
    Stage stage;
    std::vector<std::string> ran;
    auto deck = page("ZEQDeckViewController");
    auto credits = page("ZEQCreditsViewController");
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
    auto deck = page("ZEQDeckViewController");
    stage.navigation->setCompletionHandler([&] { ran.push_back("deck shown"); }, deck);
    stage.navigation->pushViewController(page("ZEQMovieViewController"), false);
    EXPECT_TRUE(ran.empty());
    stage.navigation->pushViewController(deck, false);
    EXPECT_EQ(ran, std::vector<std::string>{"deck shown"});
}

TEST(ZEQNavigationController, CompletionThatNavigatesAgainKeepsItsOwnCompletion)
{
    Stage stage;
    std::vector<std::string> ran;
    auto movie = page("ZEQMovieViewController");
    stage.navigation->pushViewController(movie, false, [&] {
        ran.push_back("movie shown");
        stage.navigation->popToRootViewControllerAnimated(false, [&] { ran.push_back("back at the shelf"); });
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"movie shown", "back at the shelf"}));
}

TEST(ZEQNavigationController, OrientationsAreTheTopScreens)
{
    Stage stage;
    EXPECT_EQ(stage.navigation->supportedInterfaceOrientations(), static_cast<unsigned>(ui::OrientationMaskPortrait));
    stage.navigation->pushViewController(std::make_shared<Page>(std::vector<std::string>{"ZEQGame"}, ui::OrientationMaskLandscapeRight), false);
    EXPECT_EQ(stage.navigation->supportedInterfaceOrientations(), static_cast<unsigned>(ui::OrientationMaskLandscapeRight));
}
