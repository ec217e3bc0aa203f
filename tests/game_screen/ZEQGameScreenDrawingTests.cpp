// What drawing the game screen costs, counted rather than timed: the screen's own widget paints
// a round with the camera on, and the only picture resampled on a frame is the camera's new one.

#include "UIRenderCounts.h"
#include "UIVideoView.h"
#include "ZEQGameScreenStage.h"

#include <gtest/gtest.h>

#include <cmath>

using ZEQGameScreenTest::Stage;

namespace {

// The screen's widget at a zoom a desktop gives it (one and a half device pixels a point).
constexpr double kZoom = 1.5;

} // namespace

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
        ASSERT_FALSE(ui::Testing::paintScreenWidget(kZoom).isNull());
        // The camera's picture covers the part of the screen the view covers, in device pixels.
        const ui::Rect shown = camera.convertRect(camera.bounds(), nullptr);
        const ui::Rect screen = ui::Screen::main().bounds();
        const double left = std::max(shown.minX(), screen.minX()), right = std::min(shown.maxX(), screen.maxX());
        const double top = std::max(shown.minY(), screen.minY()), bottom = std::min(shown.maxY(), screen.maxY());
        const auto cameraPixels = static_cast<std::uint64_t>(std::lround((right - left) * kZoom) * std::lround((bottom - top) * kZoom));

        int newPictures = 0;
        for (int frame = 0; frame < 20; ++frame) {
            const std::uint64_t before = camera.framesShown();
            // The camera runs in real time: a new picture comes within its frame's time.
            stage.waitUntil([&] {
                ui::Testing::tick();
                return camera.framesShown() > before;
            }, 1);
            stage.step(1.0 / 60);
            const bool newPicture = camera.framesShown() != before;
            ui::resetRenderCounts();
            ui::Testing::paintScreenWidget(kZoom);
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
