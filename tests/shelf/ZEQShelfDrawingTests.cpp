// What drawing the shelf costs, counted rather than timed: the screen's own widget paints the
// shelf of the bundled decks at rest and while it scrolls, and no picture (a cover, a decoration)
// is resampled on those frames: each is kept at the size it is shown at and copied.

#include "UICollectionView.h"
#include "UIRenderCounts.h"
#include "UIScreen.h"
#include "ZEQShelfScreenTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ZEQShelfScreenTest;

namespace {

// The screen's widget at a zoom a desktop gives it (one and a half device pixels a point).
constexpr double kZoom = 1.5;

} // namespace

TEST(ZEQShelfDrawing, AFrameAtRestAndAFrameWhileScrollingResampleNoPicture)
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

        // At its top, and at its end where the decorations are; dragged up and down there by
        // fractions of a point a frame, the main queue run between two frames as the screen's event
        // loop runs it.
        ui::CollectionView& shelf = app.collectionView();
        const double end = std::max(0.0, shelf.contentSize().height - shelf.bounds().height());
        auto dragged = [](double offset, int frame) { return offset - 1.37 * (frame % 8 < 4 ? frame % 8 : 8 - frame % 8); };
        for (const auto& [place, offset] : {std::pair{"top", 20.0}, std::pair{"end", end - 20}}) {
            SCOPED_TRACE(place);
            // The first frames there show its pictures for the first time, and make them once.
            for (int frame = 0; frame < 8; ++frame) {
                shelf.setContentOffset({0, dragged(offset, frame)});
                ui::Testing::advance(1.0 / 60);
                ui::Testing::paintScreenWidget(kZoom);
                ui::Testing::settle();
            }

            ui::resetRenderCounts();
            ui::Testing::paintScreenWidget(kZoom);
            const ui::RenderCounts rest = ui::renderCounts();
            EXPECT_GT(rest.layersPainted, 0u);
            EXPECT_EQ(rest.resampledPixels, 0u) << "at rest";

            ui::resetRenderCounts();
            for (int frame = 1; frame <= 16; ++frame) {
                shelf.setContentOffset({0, dragged(offset, frame)});
                ui::Testing::advance(1.0 / 60);
                ui::Testing::paintScreenWidget(kZoom);
                ui::Testing::settle();
            }
            EXPECT_EQ(ui::renderCounts().resampledPixels, 0u) << "while dragged";
        }
    }
}
