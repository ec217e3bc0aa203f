// What drawing the shelf costs, counted rather than timed: the screen's own widget paints the
// shelf of the bundled decks at rest and while it scrolls, and no cover is resampled on those
// frames (their pictures are kept at the size they are shown at and copied).

#include "UIRenderCounts.h"
#include "UIScreen.h"
#include "ZEQShelfScreenTestSupport.h"

#include <gtest/gtest.h>

using namespace ZEQShelfScreenTest;

namespace {

// The screen's widget at a zoom a desktop gives it (one and a half device pixels a point).
constexpr double kZoom = 1.5;

} // namespace

TEST(ZEQShelfDrawing, AFrameAtRestAndAFrameWhileScrollingResampleNoCover)
{
    for (const auto& [name, profile] : {std::pair{"phone", ZEQDeviceProfile::phone()}, std::pair{"tablet", ZEQDeviceProfile::tablet()}}) {
        SCOPED_TRACE(name);
        ShelfApp app(profile);
        // Not the first launch: no intro movie over the shelf.
        ZEQUserDefaults::standardUserDefaults().setBool(true, ZEQDeckCollectionViewController::kDidAutoShowIntroViewKey);
        app.launchAndLoad();
        ASSERT_TRUE(stepUntil([] { return !ZEQDefaultImageWindow::currentWindow(); }, 3));
        // Every cover shown (a cell shows its title only until its cover is there).
        ASSERT_TRUE(waitUntil([&] {
            step(0.1);
            for (long item = 0; item < 4; ++item) {
                auto cell = app.deckCell(item, ZEQDeckCollectionSectionOwned);
                if (!cell || !cell->titleView().isHidden())
                    return false;
            }
            return true;
        }));
        ASSERT_FALSE(ui::Testing::paintScreenWidget(kZoom).isNull());
        ASSERT_GE(app.shelf->ownedDeckItems().size(), 2u);
        // The first frames show the covers for the first time and scale them once.
        for (int frame = 0; frame < 3; ++frame) {
            ui::Testing::paintScreenWidget(kZoom);
            ui::Testing::settle();
            ui::Testing::advance(1.0 / 60);
        }

        ui::resetRenderCounts();
        ui::Testing::paintScreenWidget(kZoom);
        ui::RenderCounts rest = ui::renderCounts();
        EXPECT_GT(rest.layersPainted, 0u);
        EXPECT_EQ(rest.resampledPixels, 0u) << "at rest";

        // Scrolled by fractions of a point, as a drag moves it.
        ui::resetRenderCounts();
        const ui::Point start = app.collectionView().contentOffset();
        for (int frame = 1; frame <= 10; ++frame) {
            app.collectionView().setContentOffset({start.x, start.y + frame * 1.37});
            ui::Testing::advance(1.0 / 60);
            ui::Testing::paintScreenWidget(kZoom);
        }
        ui::RenderCounts scrolling = ui::renderCounts();
        EXPECT_EQ(scrolling.resampledPixels, 0u) << "while scrolling";
        std::printf(
            "%s: at rest %llu layers painted; scrolling, per frame %llu pixels resampled, %llu layers painted, %llu pictures made\n", name,
            (unsigned long long)rest.layersPainted, (unsigned long long)scrolling.resampledPixels / 10,
            (unsigned long long)scrolling.layersPainted / 10, (unsigned long long)scrolling.picturesRendered);
    }
}
