/*
 * Runs the movie screen in a window under a virtual clock and checks how a play ends. Each test
 * builds a stage, hands a movie address to its controller and steps time until the completion
 * handler has added its result to a list. Running to the end, a tap and an unreadable address all
 * report 0, so the tests tell these endings apart by the length of the list, the moment of the
 * call and the count of shown frames.
 */
#include "UITesting.h"
#include "UIWindow.h"
#include "ZEQClock.h"
#include "ZEQPlainMovieViewController.h"
#include "ZEQShelfScreenTestSupport.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using ZEQShelfStepping::stepSettled;
using ZEQShelfStepping::stepSettledUntil;

namespace {

struct MovieStage {
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ZEQPlainMovieViewController> movie = std::make_shared<ZEQPlainMovieViewController>();
    std::vector<int> results;

    MovieStage()
    {
        window->setRootViewController(movie);
        window->makeKeyAndVisible();
    }
    // The window is hidden while the movie, the clock and the results it may still use are alive;
    // the members go only after this body.
    ~MovieStage() { window->setHidden(true); }
    void play(const std::string& url)
    {
        movie->setMovieURL(url);
        movie->playWithCompletionHandler([this](int result) { results.push_back(result); });
    }
    // An absent resource gives an empty string, which the first test rules out before it plays.
    std::string intro() { return container.environment().pathForResource("intro", "mp4").value_or(""); }
};

} // namespace

TEST(ZEQPlainMovieViewController, PlaysTheLandscapeMovieTurnedOntoThePortraitScreenThenCompletesOnce)
{
    MovieStage stage;
    EXPECT_TRUE(stage.movie->isKindOfClass("ZEQMovieViewController"));
    auto& frameView = stage.movie->movieImageView();
    // A quarter turn about (160, 284) swaps the sides: 568 by 320 then covers x 0 to 320 and y 0
    // to 568.
    EXPECT_EQ(frameView.bounds().size, (ui::Size{568, 320}));
    EXPECT_EQ(frameView.center(), (ui::Point{160, 284}));
    EXPECT_NEAR(std::atan2(frameView.transform().b, frameView.transform().a), M_PI / 2, 1e-12);

    ASSERT_FALSE(stage.intro().empty()) << "the build makes the intro movie";
    stage.play(stage.intro());
    ASSERT_TRUE(stepSettledUntil([&] { return stage.movie->shownFrameCount() > 0; }, 1));
    ASSERT_FALSE(frameView.image().isNull());
    EXPECT_EQ(frameView.image().pixelWidth(), 568);
    EXPECT_TRUE(stage.results.empty());
    // It lasts four seconds: shown in frames as they come due, then the completion, once.
    ASSERT_TRUE(stepSettledUntil([&] { return !stage.results.empty(); }, 6));
    EXPECT_EQ(stage.results, std::vector<int>{0});
    EXPECT_GE(ZEQClock::shared().monotonicSeconds(), 3.9);
    EXPECT_GT(stage.movie->shownFrameCount(), 60);
    stepSettled(1);
    EXPECT_EQ(stage.results.size(), 1u);
}

TEST(ZEQPlainMovieViewController, ATapEndsItAtOnceAndOnlyOnce)
{
    MovieStage stage;
    stage.play(stage.intro());
    ASSERT_TRUE(stepSettledUntil([&] { return stage.movie->shownFrameCount() > 5; }, 2));
    ui::Testing::tap(stage.movie->view());
    // No time is stepped after the tap, so the completion has to run within it.
    EXPECT_EQ(stage.results, std::vector<int>{0});
    const int shown = stage.movie->shownFrameCount();
    ui::Testing::tap(stage.movie->view());
    stepSettled(1);
    EXPECT_EQ(stage.results.size(), 1u);
    EXPECT_EQ(stage.movie->shownFrameCount(), shown) << "the movie stopped";
}

TEST(ZEQPlainMovieViewController, AMovieThatCannotBeReadCompletesOnTheNextTurns)
{
    struct Case {
        const char* name;
        std::string url;
    };
    // One controller plays all three addresses in turn, so a failed play must leave it able to
    // start and complete the next.
    MovieStage stage;
    const std::string notAMovie = ZEQTest::makeTemporaryFolder("movie") + "/intro.mp4";
    ZEQTest::writeBytes(notAMovie, "not a movie");
    const Case cases[] = {{"missing", stage.container.path() + "/none.mp4"}, {"not a movie", notAMovie}, {"no address", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stage.results.clear();
        ZEQTest::LogCapture log;
        stage.play(c.url);
        EXPECT_TRUE(stage.results.empty()) << "never within the call";
        ASSERT_TRUE(stepSettledUntil([&] { return !stage.results.empty(); }, 1));
        EXPECT_EQ(stage.results, std::vector<int>{0});
        EXPECT_EQ(stage.movie->shownFrameCount(), 0);
    }
}
