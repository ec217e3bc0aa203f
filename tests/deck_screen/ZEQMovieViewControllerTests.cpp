/*
 * Checks that the movie screen fills the display, completes once, loops, pauses with the
 * application and sets the sound category. Most tests build a MovieStage, which gives the screen
 * its URL and loop setting before it is staged. With a playable movie they call play, wait for the
 * player to leave its waiting state, and then step time frame by frame. Completions collect in a
 * vector, so a test can tell none, one and several apart. Application and sound route events are
 * posted to the shared notification center, and the last test makes the appearance calls by hand
 * without a stage.
 */
#include "UIApplication.h"
#include "UIStage.h"
#include "UIStepping.h"
#include "UITesting.h"
#include "ZEQAudioSession.h"
#include "ZEQFullScreenMovieViewController.h"
#include "ZEQMovieViewController.h"
#include "ZEQRecordedMovieTestSupport.h"
#include "ZEQTestSupport.h"
#include "ZEQUserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// Holds one movie screen on a stage, with its own container and virtual clock. The order of the
// members matters: container and clock come first, so they exist before the screen is made and are
// destroyed after it.
struct MovieStage {
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    std::shared_ptr<ZEQMovieViewController> movie;
    // Stays empty until the constructor's body runs, because the screen gets its URL and loop
    // setting before it goes on the stage.
    std::optional<ui::Testing::Stage> screenStage;
    std::vector<int> results;

    explicit MovieStage(const std::string& url, bool loop = false, std::shared_ptr<ZEQMovieViewController> screen = nullptr)
        : movie(screen ? screen : ZEQMovieViewController::make())
    {
        movie->setMovieURL(url);
        movie->setLoopPlayback(loop);
        screenStage.emplace(movie);
    }
    // Takes the screen off the stage while the members still exist, among them the vector that the
    // completion handler writes to.
    ~MovieStage() { screenStage->hide(); }
    std::string intro() { return container.environment().pathForResource("intro", "mp4").value_or(""); }
    std::shared_ptr<ZEQMoviePlayer> player() { return movie->playerLayer()->player(); }
    // The handler keeps a plain pointer to this object, so the stage must not move or go away
    // while a completion can still come. Each completion appends an entry, which makes a second
    // one visible.
    void play()
    {
        movie->playWithCompletionHandler([this](int result) { results.push_back(result); });
    }
    // Frames of stepped time, each once the player's next picture is decoded (the library's stepping
    // gives the decoder a fixed slice of real time, which a busy machine can overrun).
    void step(double seconds)
    {
        ZEQTest::stepPlayers({player().get()}, seconds, [](double frame) { ui::Testing::advance(frame); });
    }
    // Gives false at once when the screen has no player, and false too when the player still waits
    // at the limit. Tests assert the result before they step time, so a movie that never starts
    // fails here and not in a later check.
    bool waitUntilPlaying()
    {
        return player() && ui::Testing::waitUntil([&] { return !player()->isWaitingToPlay(); }, 20);
    }
};

// The container lives only for this call; just the path leaves it. A missing resource gives an
// empty string, which the first test rules out before it measures anything.
std::string introPath()
{
    ZEQTest::TemporaryContainer container;
    return container.environment().pathForResource("intro", "mp4").value_or("");
}

} // namespace

TEST(ZEQMovieViewController, LaysTheLandscapeMovieAcrossThePortraitScreenAndPlaysItWithItsPictures)
{
    MovieStage stage(introPath());
    ASSERT_FALSE(stage.movie->movieURL().empty()) << "the build makes the intro movie";
    auto& video = *stage.movie->playerLayer()->view();
    // The anchor is the view's bottom left corner, and it lies on the screen's origin. Measured
    // from there the view spans x 0 to 568 and y -320 to 0. A quarter turn maps (x, y) to (-y, x),
    // which gives 0 to 320 across and 0 to 568 down: the portrait screen exactly.
    EXPECT_EQ(video.layer().anchorPoint(), (ui::Point{0, 1}));
    EXPECT_EQ(video.bounds(), (ui::Rect{0, 0, 568, 320}));
    EXPECT_EQ(video.center(), (ui::Point{0, 0}));
    // The angle is read back from the matrix, since b and a are the sine and cosine of the turn.
    EXPECT_NEAR(std::atan2(video.transform().b, video.transform().a), M_PI / 2, 1e-12);
    const ui::Rect filled = video.frame(); // it fills the portrait screen
    EXPECT_NEAR(filled.origin.x, 0, 1e-9);
    EXPECT_NEAR(filled.origin.y, 0, 1e-9);
    EXPECT_NEAR(filled.width(), 320, 1e-9);
    EXPECT_NEAR(filled.height(), 568, 1e-9);

    stage.play();
    ASSERT_TRUE(stage.waitUntilPlaying());
    stage.step(1);
    EXPECT_GT(video.framesShown(), 15u);
    EXPECT_EQ(video.currentImage().pixelWidth(), 568);
    const std::string folder = ZEQTest::makeTemporaryFolder("movie-screen");
    ui::Testing::writePNG(ui::Testing::renderScreen(1), folder + "/intro-playing.png");
    EXPECT_TRUE(stage.results.empty());
    // Four seconds long: then the completion, once.
    stage.step(3.1);
    EXPECT_EQ(stage.results, std::vector<int>{0});
    // By now 1 + 3.1 = 4.1 seconds have run, just past the end. One more second would let a
    // repeated completion show.
    stage.step(1);
    EXPECT_EQ(stage.results.size(), 1u);
}

TEST(ZEQMovieViewController, TheMovieCoversTheScreenOnTheGamesScaledWindowAtPhoneAndTabletSizes)
{
    for (const auto& [name, profile] : {std::pair{"phone", ZEQDeviceProfile::phone()}, std::pair{"tablet", ZEQDeviceProfile::tablet()}}) {
        SCOPED_TRACE(name);
        ZEQTest::TemporaryContainer container(ZEQEdition::Word, profile);
        auto movie = ZEQMovieViewController::make();
        movie->setMovieURL(container.environment().pathForResource("intro", "mp4").value_or(""));
        // The window scales a canvas 320 points wide across the screen, as the game's does.
        ui::Testing::Stage stage(movie, ui::Testing::Stage::Presentation::AsRoot, 320);
        auto& video = *movie->playerLayer()->view();
        const ui::Rect canvas = movie->view().bounds();
        EXPECT_DOUBLE_EQ(canvas.width(), 320);
        // The conversion applies the quarter turn and gives the result in the canvas's own points,
        // so the comparison doesn't depend on the window's scale. The height is compared with the
        // canvas and not with a number, as it may differ between the two profiles.
        const ui::Rect covered = video.convertRect(video.bounds(), &movie->view());
        EXPECT_NEAR(covered.minX(), 0, 1e-9);
        EXPECT_NEAR(covered.minY(), 0, 1e-9);
        EXPECT_NEAR(covered.width(), canvas.width(), 1e-9);
        EXPECT_NEAR(covered.height(), canvas.height(), 1e-9);
        stage.hide();
    }
}

TEST(ZEQMovieViewController, ATapCompletesOnceAndASecondTapDoesNothing)
{
    MovieStage stage(introPath());
    stage.play();
    ASSERT_TRUE(stage.waitUntilPlaying());
    stage.step(0.5);
    ui::Testing::tap(stage.movie->view());
    EXPECT_EQ(stage.results, std::vector<int>{0});
    ui::Testing::tap(stage.movie->view());
    // 0.5 + 4 seconds would carry the movie beyond its four second end, so this covers the end as
    // well as the second tap.
    stage.step(4);
    EXPECT_EQ(stage.results.size(), 1u) << "neither the second tap nor the movie's end completes again";
}

TEST(ZEQMovieViewController, ALoopingScreenStartsAgainAtTheEndAndOnlyATapCompletesIt)
{
    // Recording the clip needs a clock before the MovieStage with its own clock exists. This one
    // is made first and destroyed last, so the two nest.
    ZEQScopedVirtualClock outer;
    const std::string folder = ZEQTest::makeTemporaryFolder("looping");
    ASSERT_TRUE(ZEQTest::writeRecordedMovie(outer.clock(), folder + "/clip.m4v", 0.5));
    MovieStage stage(folder + "/clip.m4v", true);
    stage.play();
    ASSERT_TRUE(stage.waitUntilPlaying());
    // 2.2 seconds over a clip of 0.5 are four full runs and a part of the fifth. A screen that
    // stopped at an end would fail the rate check, and one that didn't go back to the start would
    // fail the time check.
    stage.step(2.2);
    EXPECT_TRUE(stage.results.empty());
    EXPECT_EQ(stage.player()->rate(), 1.0f) << "still playing after several ends";
    EXPECT_LT(stage.player()->currentTime(), 0.5);
    ui::Testing::tap(stage.movie->view());
    EXPECT_EQ(stage.results, std::vector<int>{0});
}

TEST(ZEQMovieViewController, ReactsOnlyToTheEndOfItsOwnMovie)
{
    ZEQScopedVirtualClock outer;
    const std::string folder = ZEQTest::makeTemporaryFolder("other-end");
    ASSERT_TRUE(ZEQTest::writeRecordedMovie(outer.clock(), folder + "/other.m4v", 0.5));
    MovieStage stage(introPath());
    stage.play();
    ASSERT_TRUE(stage.waitUntilPlaying());
    // Another player (the movie paper's, say) reaches the end of its own item.
    auto other = std::make_shared<ZEQMoviePlayer>(ZEQMoviePlayerItem::playerItemWithURL(folder + "/other.m4v"));
    other->play();
    ASSERT_TRUE(ui::Testing::waitUntil([&] { return !other->isWaitingToPlay(); }, 20));
    int otherEnds = 0;
    // Counts the same kind of notification for the other item. Without proof that it was really
    // posted, the empty results below would show nothing.
    auto token = ZEQNotificationCenter::defaultCenter().addObserverForName(
        ZEQMoviePlayerItemDidPlayToEndTimeNotification, other->currentItem().get(), [&](const ZEQNotification&) { ++otherEnds; });
    // Both players advance through the same frames. One second is past the end of the 0.5 second
    // clip but well before the intro's, so only the other movie can end here.
    ZEQTest::stepPlayers({stage.player().get(), other.get()}, 1, [](double frame) { ui::Testing::advance(frame); });
    EXPECT_EQ(otherEnds, 1);
    EXPECT_TRUE(stage.results.empty());
}

TEST(ZEQMovieViewController, WithoutAPlayableMovieItCompletesOnTheNextTurnNeverWithinTheCall)
{
    ZEQScopedVirtualClock outer;
    const std::string folder = ZEQTest::makeTemporaryFolder("unplayable");
    ZEQTest::writeBytes(folder + "/text.mp4", "not a movie");
    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {{"no movie", ""}, {"missing", folder + "/none.mp4"}, {"not a movie", folder + "/text.mp4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::LogCapture log;
        MovieStage stage(c.url);
        stage.play();
        EXPECT_TRUE(stage.results.empty()) << "never within the call";
        ASSERT_TRUE(ui::Testing::waitUntil([&] { return !stage.results.empty(); }, 20));
        // Time runs on after the first completion, so that a second one from the same failure
        // would be counted.
        ui::Testing::advance(1);
        EXPECT_EQ(stage.results, std::vector<int>{0});
    }
}

TEST(ZEQMovieViewController, PausesWhenTheApplicationResignsActiveAndPlaysWhenItComesBack)
{
    MovieStage stage(introPath());
    stage.play();
    ASSERT_TRUE(stage.waitUntilPlaying());
    stage.step(0.5);
    ZEQNotificationCenter::defaultCenter().postNotificationName(ui::Application::WillResignActiveNotification);
    EXPECT_EQ(stage.player()->rate(), 0.0f);
    const double held = stage.player()->currentTime();
    ui::Testing::advance(1);
    EXPECT_EQ(stage.player()->currentTime(), held);
    ZEQNotificationCenter::defaultCenter().postNotificationName(ui::Application::DidBecomeActiveNotification);
    EXPECT_EQ(stage.player()->rate(), 1.0f);
    // Pauses again first, so that the rate of 1 checked below can come only from the route change.
    ZEQNotificationCenter::defaultCenter().postNotificationName(ui::Application::WillResignActiveNotification);
    ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQAudioSessionRouteChangeNotification);
    EXPECT_EQ(stage.player()->rate(), 1.0f) << "a change of the sound's route plays on";
}

TEST(ZEQMovieViewController, SetsTheAudioCategoryWhileShown)
{
    struct Case {
        const char* name;
        bool fullScreen;
        bool introShown;
        ZEQAudioSessionCategory shown;
    };
    const Case cases[] = {
        {"intro on the first launch", false, false, ZEQAudioSessionCategorySoloAmbient},
        {"intro afterwards", false, true, ZEQAudioSessionCategoryPlayback},
        {"full screen", true, false, ZEQAudioSessionCategoryPlayback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::TemporaryContainer container;
        ZEQUserDefaults::standardUserDefaults().setBool(c.introShown, "ZEQDidAutoShowIntroView");
        auto screen = c.fullScreen ? ZEQFullScreenMovieViewController::make() : ZEQMovieViewController::make();
        // Starts from a category that no case expects, so a screen that sets nothing fails on the
        // first check.
        ZEQAudioSession::sharedInstance().setCategory(ZEQAudioSessionCategoryPlayAndRecord);
        screen->view();
        screen->beginAppearanceTransition(true, false);
        screen->endAppearanceTransition();
        EXPECT_EQ(ZEQAudioSession::sharedInstance().category(), c.shown);
        screen->beginAppearanceTransition(false, false);
        screen->endAppearanceTransition();
        // Hiding leads to SoloAmbient in each case, whichever category was set while the screen
        // was shown.
        EXPECT_EQ(ZEQAudioSession::sharedInstance().category(), ZEQAudioSessionCategorySoloAmbient);
    }
}
