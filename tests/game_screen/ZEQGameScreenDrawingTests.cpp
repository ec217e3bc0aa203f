// What drawing the game screen costs, counted rather than timed: the screen's own widget paints
// a round with the camera on, and the only picture resampled on a frame is the camera's new one.

#include "UIRenderCounts.h"
#include "UIScreen.h"
#include "UIVideoView.h"
#include "ZEQGameScreenStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using ZEQGameScreenTest::Stage;

TEST(ZEQGameScreenDrawing, AFrameResamplesOnlyTheCameraPicture)
{
    for (const auto& [name, profile] : {std::pair{"phone", ZEQDeviceProfile::phone()}, std::pair{"tablet", ZEQDeviceProfile::tablet()}}) {
        SCOPED_TRACE(name);
        ZEQTest::TemporaryContainer container(ZEQEdition::Word, profile);
        Stage::Options options;
        options.recording = true;
        Stage stage(options);
        stage.present(ZEQGameScreenTest::makeColourDeck());
        stage.tilt(ZEFlipStateForehead);
        stage.step(5);
        ASSERT_TRUE(stage.game->currentCard());
        ui::VideoView& camera = stage.game->cameraView();
        // The widget at the zoom the desktop gave it, once it has turned to the round's landscape.
        const ui::Rect screen = ui::Screen::main().bounds();
        ASSERT_TRUE(screen.width() > screen.height());
        const ZEQImage first = ui::Testing::paintScreenWidget();
        ASSERT_FALSE(first.isNull());
        const double zoom = first.pixelWidth() / screen.width();
        // The camera's picture covers the part of the screen the view covers, in device pixels.
        const ui::Rect shown = camera.convertRect(camera.bounds(), nullptr);
        const double left = std::max(shown.minX(), screen.minX()), right = std::min(shown.maxX(), screen.maxX());
        const double top = std::max(shown.minY(), screen.minY()), bottom = std::min(shown.maxY(), screen.maxY());
        const auto cameraPixels = static_cast<std::uint64_t>(std::lround((right - left) * zoom) * std::lround((bottom - top) * zoom));

        int newPictures = 0;
        for (int frame = 0; frame < 20; ++frame) {
            // The screen may paint on its own as the frame passes: that paint counts too.
            ui::resetRenderCounts();
            const std::uint64_t before = camera.framesShown();
            // The synthetic camera keeps to the game's clock (30 pictures a second of it): a stepped
            // frame brings a new picture or none. (A wait in real time would wait in vain: the clock
            // stands while it waits.)
            stage.step(1.0 / 60);
            const bool newPicture = camera.framesShown() != before;
            ASSERT_EQ(ui::Testing::paintScreenWidget().pixelWidth(), first.pixelWidth());
            const ui::RenderCounts counts = ui::renderCounts();
            EXPECT_GT(counts.layersPainted, 0u);
            if (newPicture) {
                ++newPictures;
                EXPECT_EQ(counts.resampledPixels, cameraPixels) << "frame " << frame << ": the camera's new picture, and nothing else";
            } else {
                EXPECT_EQ(counts.resampledPixels, 0u) << "frame " << frame << ": the same camera picture is copied";
            }
        }
        EXPECT_GT(newPictures, 5);
    }
}
