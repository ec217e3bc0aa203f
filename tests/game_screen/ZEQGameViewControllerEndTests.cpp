// The three ends of a round with the recording running (the synthetic camera, in virtual time),
// the swipe on the real screen, and the recording's overlay.

#include "UIImageView.h"
#include "UIPanGestureRecognizer.h"
#include "ZEQGameScreenStage.h"
#include "ZEQGameVideoCamera.h"
#include "ZEQMediaProbe.h"
#include "ZEQMovieWriter.h"
#include "ZEQRecordFilterPipeline.h"
#include "ZEQVideoOverlayViewController.h"
#include "UIVideoView.h"

#include <cmath>
#include <filesystem>

using ZEQGameScreenTest::Stage;

namespace {

// With camera and microphone both allowed the game gets a recorder, and the stage gives the main
// queue 4 ms slices instead of 0.5 ms, so the movie writer can keep up with the stepped time.
Stage::Options recording()
{
    Stage::Options options;
    options.recording = true;
    return options;
}

// Plays until the first card is on the screen and decides it.
void playACard(Stage& stage)
{
    // The tilt to the forehead starts the countdown, which is still running after 2 seconds and
    // over after 5, so the first card is up by then.
    stage.tilt(ZEFlipStateForehead);
    stage.step(5);
    // A failed assertion here leaves only this helper: the calling test records the failure and
    // still goes on.
    ASSERT_TRUE(stage.game->currentCard());
    // Face down counts the card as correct, face up as passed. The result counts in the tests
    // below rely on this.
    stage.tilt(ZEFlipStateFaceDown);
    stage.step(1);
}

TEST(ZEQGameViewControllerEnd, EachEndKeepsOrDropsResultsAndMovie)
{
    // What each way of ending must leave behind. A null sound means that no sound is checked for
    // that end.
    struct Case {
        const char* name;
        std::function<void(Stage&)> end;
        bool results;
        bool canceled;
        bool movieKept;
        const char* sound;
    };
    const Case cases[] = {
        {"time up", [](Stage& s) { s.step(62); }, true, false, true, "ScoreCard"},
        {"swipe away",
         [](Stage& s) {
             // 200 points across a screen 568 wide is more than a quarter of it (142), so letting
             // go dismisses the game instead of springing back.
             ui::Testing::drag(*s.game->views().gameContainerView, {100, 160}, {300, 160});
         },
         false, true, false, "DeckSlideIntoBox"},
        {"background",
         [](Stage&) {
             ui::Application::shared().enterBackground();
             ui::Application::shared().enterForeground();
         },
         false, false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage(recording());
        stage.present(ZEQGameScreenTest::makeColourDeck());
        ASSERT_TRUE(stage.game->recording().recorder());
        // The path is taken while the round runs, because two of the three ends leave no results
        // to ask for it afterwards.
        std::string movie = stage.game->recording().recorder()->movieURL();
        playACard(stage);
        c.end(stage);
        // The writer's completion runs on its own queue and then on the main queue.
        ASSERT_TRUE(stage.stepUntil([&] {
            // Dismissal, the file's fate and the movie's path in the results may come at different
            // moments, so all of them are awaited before anything is checked. The path is asked
            // for only where results are expected; the other ends have none to look into.
            return !stage.isPresented() && std::filesystem::exists(movie) == c.movieKept
                   && (!c.results || stage.game->gameResults()->recordedMovieURL());
        }));
        EXPECT_EQ(stage.game->gameResults() != nullptr, c.results);
        EXPECT_EQ(stage.game->gameCanceled(), c.canceled);
        EXPECT_EQ(std::filesystem::exists(movie), c.movieKept);
        if (c.results) {
            EXPECT_EQ(stage.game->gameResults()->recordedMovieURL(), std::optional<std::string>(movie));
            // Only the card decided in playACard counts; the one still showing when time ran out
            // is not a correct one.
            EXPECT_EQ(stage.game->gameResults()->correctCards(), 1u);
            stage.game->cleanUpRecordedMovie();
            EXPECT_FALSE(std::filesystem::exists(movie));
        }
        // The check for null must stay: played() takes a std::string, which can't be made from a
        // null pointer.
        if (c.sound) {
            EXPECT_TRUE(stage.played(c.sound));
        }
        EXPECT_TRUE(stage.game->isCleanedUp());
        EXPECT_TRUE(stage.game->views().gameContainerView->gestureRecognizers().empty()) << "the pan is gone";
    }
}

TEST(ZEQGameViewControllerEnd, ADragOfLessThanAQuarterSpringsBackAndTheRoundGoesOn)
{
    Stage stage;
    stage.present(ZEQGameScreenTest::makeColourDeck());
    stage.tilt(ZEFlipStateForehead);
    // Press, move and release are separate steps so that the shifted container can be seen while
    // the finger is still down. The move is 60 points, well under the quarter of 142.
    ui::Testing::press(*stage.game->views().gameContainerView, {200, 160});
    ui::Testing::moveTo(*stage.game->views().gameContainerView, {260, 165});
    EXPECT_GT(stage.game->views().gameContainerView->transform().tx, 0);
    ui::Testing::release(*stage.game->views().gameContainerView, {260, 165});
    stage.step(0.3);
    EXPECT_EQ(stage.game->views().gameContainerView->transform(), ui::AffineTransform::identity());
    EXPECT_TRUE(stage.isPresented());
    // With the 0.3 seconds above this makes 5.3 since the tilt, enough for the countdown to finish
    // if the drag did not disturb it.
    stage.step(5);
    EXPECT_TRUE(stage.game->gameState()->isDisplayingWord());
}

TEST(ZEQGameViewControllerEnd, GoingToTheBackgroundAfterTheEndChangesNothing)
{
    Stage stage;
    stage.present(ZEQGameScreenTest::makeColourDeck());
    playACard(stage);
    // Escape ends the round with results. Going to the background in the middle of a round would
    // drop them, so here it must come after the end, while the game screen may still be up.
    stage.game->handleKey(static_cast<int>(ui::Key::Escape));
    stage.step(1);
    ui::Application::shared().enterBackground();
    ui::Application::shared().enterForeground();
    stage.step(4);
    EXPECT_FALSE(stage.isPresented());
    ASSERT_TRUE(stage.game->gameResults());
    EXPECT_TRUE(stage.played("ScoreCard"));
}

TEST(ZEQGameViewControllerEnd, WithoutMicrophoneThereIsAPreviewButNoRecording)
{
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Video, ZEQAuthorizationStatusAuthorized);
    Stage stage;
    // This has to follow the stage, whose constructor denies both camera and microphone without
    // the recording option, and precede the game, whose recording objects are already there once
    // it is constructed.
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Video, ZEQAuthorizationStatusAuthorized);
    auto game = std::make_shared<ZEQGameViewController>();
    EXPECT_TRUE(game->recording().camera());
    EXPECT_FALSE(game->recording().recorder());
    EXPECT_FALSE(game->recording().videoOverlayViewController());
}

TEST(ZEQGameViewControllerEnd, PreviewShowsTheCameraMirroredAndTheOverlayFollowsTheRound)
{
    Stage stage(recording());
    stage.present(ZEQGameScreenTest::makeColourDeck());
    ASSERT_TRUE(stage.game->recording().camera());
    stage.step(1);
    // The camera starts in real time, so this waits with the stepped clock standing. Its pictures
    // follow the stepped clock, so the second step after it is what brings them.
    EXPECT_TRUE(stage.waitUntil([&] { return stage.game->recording().camera()->isRunning(); }, 10));
    stage.step(1);
    EXPECT_GT(stage.game->views().cameraView->framesShown(), 0u);
    // The preview is turned half round the vertical axis, in perspective: the players see
    // themselves as in a mirror, left and right swapped and nothing upside down.
    const ui::Transform3D mirror = stage.game->views().cameraView->layer().transform();
    EXPECT_FALSE(mirror.isAffine()) << "drawn in perspective";
    EXPECT_NEAR(std::abs(mirror.m34), 0.002, 1e-9);
    // A half turn leaves points of the flat layer at depth zero, so the perspective doesn't scale
    // them: {80, -60} lands on {-80, -60}. The tolerance takes up the rounding of the turn.
    for (ui::Point point : {ui::Point{-120, 0}, ui::Point{80, -60}, ui::Point{200, 90}}) {
        ui::Point shown;
        ASSERT_TRUE(mirror.projectPoint(point, &shown));
        EXPECT_NEAR(shown.x, -point.x, 1e-6) << "left and right swap";
        EXPECT_NEAR(shown.y, point.y, 1e-6) << "up stays up";
    }
    auto overlay = stage.game->recording().videoOverlayViewController();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->view().frame().size, ui::Size(192, 192)) << "0.4 of the synthetic camera's 480 rows";
    EXPECT_TRUE(overlay->cardOverlayView().isHidden());

    stage.tilt(ZEFlipStateForehead);
    // At 1.5 seconds the countdown is still running: the overlay's card part appears before the
    // first card does. The 3.5 seconds below bring the total to 5, when the card is up.
    stage.step(1.5);
    EXPECT_FALSE(overlay->cardOverlayView().isHidden());
    stage.step(3.5);
    EXPECT_FALSE(overlay->cardView().image().isNull()) << "the card's own picture";
    stage.tilt(ZEFlipStateFaceUp);
    // Checked with no step in between: the colour for a passed card must show as soon as the tilt
    // is reported.
    EXPECT_FALSE(overlay->cardGameStateColorView().isHidden());
    stage.step(0.5);
    ASSERT_TRUE(stage.game->recording().recordFilterPipeline()->overlay());
}

TEST(ZEQGameViewControllerEnd, ACameraThatFailsMidRoundEndsTheRecordingCleanlyAndTheRoundGoesOn)
{
    Stage stage(recording());
    stage.present(ZEQGameScreenTest::makeColourDeck());
    playACard(stage);
    // The camera stops delivering, as a camera that is unplugged does.
    stage.game->recording().camera()->stopCameraCapture();
    stage.step(2);
    // Back to the forehead brings the next card, which face up then passes. Together with the card
    // from playACard that makes one correct and one passed.
    stage.tilt(ZEFlipStateForehead);
    stage.step(1);
    stage.tilt(ZEFlipStateFaceUp);
    stage.game->handleKey(static_cast<int>(ui::Key::Escape));
    ASSERT_TRUE(stage.stepUntil([&] { return !stage.isPresented(); }));
    ASSERT_TRUE(stage.game->gameResults());
    EXPECT_EQ(stage.game->gameResults()->correctCards(), 1u);
    EXPECT_EQ(stage.game->gameResults()->passedCards(), 1u);
    const auto& movie = stage.game->gameResults()->recordedMovieURL();
    ASSERT_TRUE(movie);
    // Probing shows that the file was finished as a readable movie although the pictures stopped
    // early. It must come before the clean-up, which deletes the file.
    auto probe = ZEQTest::probeMovie(*movie);
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
    stage.game->cleanUpRecordedMovie();
}

TEST(ZEQGameViewControllerEnd, AQuickDismissalNeverLeavesTheCameraOn)
{
    Stage stage(recording());
    // Each round uses a game of its own and leaves stage.game empty, so the stage's destructor has
    // nothing to dismiss.
    for (int round = 0; round < 3; ++round) {
        auto game = std::make_shared<ZEQGameViewController>();
        game->setDeck(ZEQGameScreenTest::makeColourDeck(2));
        // No time is stepped between presenting and dismissing, so the stop can be asked for
        // before the camera has finished starting.
        stage.root->presentViewController(game, false);
        stage.root->dismissViewControllerAnimated(false);
        // Held apart from the game so that it can still be asked after the test lets go of the
        // game.
        auto camera = game->recording().camera();
        ASSERT_TRUE(camera);
        game.reset();
        // Start and stop run in order on one queue: the camera ends stopped.
        stage.waitUntil([&] { return false; }, 0.3);
        // The wait above has a condition that never holds, so it lasts its full 0.3 seconds.
        // Waiting for "not running" instead could succeed before a late start had even happened.
        EXPECT_FALSE(camera->isRunning());
    }
}

TEST(ZEQGameViewControllerEnd, TheWriterFinishesWhenTheRecordingNeverStarted)
{
    Stage stage(recording());
    stage.present(ZEQGameScreenTest::makeColourDeck());
    std::string movie = stage.game->recording().recorder()->movieURL();
    // Swiped away on the start screen, before the recording began.
    ui::Testing::drag(*stage.game->views().gameContainerView, {300, 40}, {300, 260});
    EXPECT_TRUE(stage.stepUntil([&] { return !stage.isPresented(); }));
    // Deleting the file is the writer's work on another queue, so it gets up to 10 seconds of real
    // time. The answer is not used, as the last check looks at the file itself.
    stage.waitUntil([&] { return !std::filesystem::exists(movie); }, 10);
    EXPECT_TRUE(stage.game->gameCanceled());
    EXPECT_FALSE(std::filesystem::exists(movie));
}

} // namespace
