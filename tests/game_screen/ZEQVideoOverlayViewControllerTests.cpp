/*
 * Checks the overlay that shows the countdown, the card and the decision on it. The size and image
 * name rules are tested as plain functions, the rest on a live overlay placed in the key window of
 * a stage. The fixture sizes that overlay once for 640 by 480 square video, so the tests built on
 * it can count on 192 by 192 pixels. Changes go in through the game state calls and are read back
 * as view state, as a snapshot or as the picture passed to the handler.
 */
#include "UIImageView.h"
#include "UILabel.h"
#include "UIStage.h"
#include "UITesting.h"
#include "UIWindow.h"
#include "ZEQCardResult.h"
#include "ZEQGameState.h"
#include "ZEQQueue.h"
#include "ZEQTestSupport.h"
#include "ZEQVideoOverlayViewController.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

TEST(ZEQVideoOverlayViewController, SizeIsAShareOfTheVideoHeightInWholePixels)
{
    // The expected widths are shares of the video height: 0.4 for a square on the phone (480 gives
    // 192), 0.3 for a square on the tablet (480 gives 144), 0.5 for widescreen on the phone (480
    // gives 240) and 0.4 for widescreen on the tablet (1080 gives 432). The widescreen heights fit
    // the screen's short side over its long side: 432 * 768 / 1024 is 324, and 240 * 320 / 568 is
    // 135.2, expected as 135. A video height of 0 has to give an empty size.
    struct Case {
        const char* name;
        int videoHeight;
        bool widescreen;
        ui::Size screen;
        bool tablet;
        double width, height;
    };
    const Case cases[] = {
        {"tablet widescreen, 1080p video, 4:3 screen", 1080, true, {768, 1024}, true, 432, 324},
        {"phone square, 360 high", 360, false, {320, 568}, false, 144, 144},
        {"phone square, 480 high", 480, false, {320, 568}, false, 192, 192},
        {"tablet square, 480 high", 480, false, {768, 1024}, true, 144, 144},
        {"phone widescreen, 480 high", 480, true, {320, 568}, false, 240, 135},
        {"no camera", 0, false, {320, 568}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto geometry = ZEQVideoOverlayViewController::geometryForVideoHeight(c.videoHeight, c.widescreen, c.screen, c.tablet);
        EXPECT_EQ(geometry.width, c.width);
        EXPECT_EQ(geometry.height, c.height);
    }
}

TEST(ZEQVideoOverlayViewController, CountDownImagesAreNamedByTheNumbersDigits)
{
    // The number is written without padding, so 3 adds one digit and 12 adds two.
    EXPECT_EQ(ZEQVideoOverlayViewController::countDownImageName(3, false), "GameCountDownVideo3");
    EXPECT_EQ(ZEQVideoOverlayViewController::countDownImageName(1, true), "GameCountDownVideoWide1");
    EXPECT_EQ(ZEQVideoOverlayViewController::countDownImageName(12, false), "GameCountDownVideo12");
}

class ZEQVideoOverlayLooks : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the container and the stage
    // exist before the overlay is made and outlive it.
    ZEQTest::TemporaryContainer container;
    // A plain screen in the key window, where the overlay puts itself.
    ui::Testing::Stage stage;
    std::shared_ptr<ZEQVideoOverlayViewController> overlay = std::make_shared<ZEQVideoOverlayViewController>();

    void SetUp() override { overlay->adjustToVideoSize({640, 480}, false); }
    void TearDown() override { stage.hide(); }
};

TEST_F(ZEQVideoOverlayLooks, LivesBeyondTheVisibleAreaAtTheBottomOfTheKeyWindow)
{
    EXPECT_EQ(overlay->view().superview(), stage.window.get());
    // The first subview is drawn behind its siblings, so the overlay cannot cover the screen's own
    // views.
    EXPECT_EQ(stage.window->subviews().front().get(), &overlay->view());
    EXPECT_EQ(overlay->view().frame(), ui::Rect(640, 0, 192, 192));
    EXPECT_TRUE(overlay->cardOverlayView().isHidden());
    EXPECT_EQ(overlay->cardOverlayView().layer().borderWidth(), 12);
    EXPECT_TRUE(overlay->termView().isHidden());
    overlay->cleanUp();
    EXPECT_EQ(overlay->view().superview(), nullptr);
}

TEST_F(ZEQVideoOverlayLooks, ShowsCountDownCardThenTintAndIconAndNeverTheTerm)
{
    overlay->gameStartCountDownTimerFired(2);
    EXPECT_FALSE(overlay->cardOverlayView().isHidden());
    EXPECT_FALSE(overlay->cardView().image().isNull()) << "GameCountDownVideo2 is drawn into the resources";
    auto card = ZEQImage::make(100, 100, 1.0, 0xFF00FF00);
    overlay->updateCardTerm("Giraffe", card);
    EXPECT_EQ(overlay->termView().text(), "Giraffe");
    EXPECT_TRUE(overlay->termView().isHidden());
    EXPECT_TRUE(overlay->cardGameStateColorView().isHidden());

    struct Case {
        const char* name;
        std::function<void()> send;
        ZEQGuessedState state;
    };
    // The game state passed is null, so the tint can only come from which of the three calls was
    // made.
    const Case cases[] = {
        {"correct", [&] { overlay->correctWordForGameState(nullptr); }, ZEQGuessedStateCorrect},
        {"pass", [&] { overlay->passWordForGameState(nullptr); }, ZEQGuessedStatePass},
        {"time up", [&] { overlay->finishGameForGameState(nullptr); }, ZEQGuessedStateTimeUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set a card again before each decision, so that each case decides on a newly shown card.
        overlay->updateCardTerm("Giraffe", card);
        c.send();
        EXPECT_FALSE(overlay->cardGameStateColorView().isHidden());
        EXPECT_EQ(overlay->cardGameStateColorView().backgroundColor(), ZEQCardResult::colorForGuessedState(c.state));
        EXPECT_FALSE(overlay->cardGameStateIconView().image().isNull());
        // The snapshot is the overlay's size in pixels.
        auto snapshot = overlay->snapshotImage();
        EXPECT_EQ(snapshot.pixelWidth(), 192);
        EXPECT_EQ(snapshot.pixelHeight(), 192);
    }
}

TEST_F(ZEQVideoOverlayLooks, HandsOverItsPictureOnTheMainThreadAfterEveryChange)
{
    struct Handed {
        ZEQImage picture;
        bool onMainThread;
    };
    std::vector<Handed> handed;
    overlay->setPictureHandler([&](const ZEQImage& picture) { handed.push_back({picture, ZEQQueue::isMainThread()}); });
    auto card = ZEQImage::make(100, 100, 1.0, 0xFF00FF00);
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"count down", [&] { overlay->gameStartCountDownTimerFired(3); }}, {"card", [&] { overlay->updateCardTerm("Giraffe", card); }},
        {"correct", [&] { overlay->correctWordForGameState(nullptr); }},   {"next card", [&] { overlay->updateCardTerm("Zebra", card); }},
        {"pass", [&] { overlay->passWordForGameState(nullptr); }},         {"time up", [&] { overlay->finishGameForGameState(nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = handed.size();
        c.change();
        // The count is read straight after the change, without a wait, so the handler has to run
        // before the change returns. A change that touches several views must still give a single
        // picture.
        ASSERT_EQ(handed.size(), before + 1) << "one picture per change";
        EXPECT_TRUE(handed.back().onMainThread);
        // The picture is the overlay as it looks now and as any later drawing shows it.
        EXPECT_TRUE(handed.back().picture == overlay->snapshotImage());
        EXPECT_EQ(handed.back().picture.pixelWidth(), 192);
    }
    // Entry 1 is the undecided card and entry 2 the same card after the correct call. The ASSERT
    // in the loop ends the test when a picture is missing, so both entries exist here. They can
    // differ only if a picture keeps its own pixels while the overlay goes on changing.
    EXPECT_FALSE(handed[1].picture == handed[2].picture) << "the tint of the decision is in the picture";
}

} // namespace
