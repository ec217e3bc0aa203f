// The application as it starts, with its own decks: a deck is opened from the shelf and closed
// again twenty times in a row through the window, with a second tap or a key press thrown in
// while the cover flies. At the end the shelf still answers a tap and nothing of the flights is
// left on the screen.

#include "ZEQDeckViewController.h"
#include "ZEQShelfScreenTestSupport.h"
#include "ZEQTransitionTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace ZEQShelfScreenTest;
using namespace ZEQTransitionTest;
using ZEQShelfStepping::stepSettledUntil;

namespace {

// The visible deck cells whose whole cover is on screen.
std::vector<std::shared_ptr<ZEQDeckCell>> tappableCells(ShelfApp& app)
{
    std::vector<std::shared_ptr<ZEQDeckCell>> cells;
    ui::CollectionView& collection = app.collectionView();
    const ui::Rect visible = collection.bounds();
    for (const auto& cell : collection.visibleCells()) {
        auto deckCell = std::dynamic_pointer_cast<ZEQDeckCell>(cell);
        const auto path = deckCell ? collection.indexPathForCell(deckCell.get()) : std::nullopt;
        const ui::Rect frame = deckCell ? deckCell->frame() : ui::Rect{};
        if (path && path->section == ZEQDeckCollectionSectionOwned && frame.minY() >= visible.minY() && frame.maxY() <= visible.maxY())
            cells.push_back(deckCell);
    }
    return cells;
}

} // namespace

TEST(ZEQShelfDeckRoundTrip, TwentyOpeningsAndClosingsWithInterruptionsLeaveTheShelfAsItWas)
{
    ShelfApp app;
    ZEQUserDefaults::standardUserDefaults().setBool(true, ZEQDeckCollectionViewController::kDidAutoShowIntroViewKey);
    app.launchAndLoad();
    ASSERT_TRUE(stepUntil([] { return !ZEQDefaultImageWindow::currentWindow(); }, 3));
    ui::View& container = app.navigation->view();
    auto settled = [&] { return !app.navigation->isTransitioning() && !anyAnimation(container); };
    ASSERT_TRUE(stepSettledUntil(settled, 3));

    const std::string folder = ZEQTest::makeTemporaryFolder("round-trips");
    std::mt19937 random(20261216);
    auto interruptMidFlight = [&](int kind) {
        step(std::uniform_real_distribution<double>(0.05, 0.7)(random));
        if (kind == 1) {
            auto cells = tappableCells(app);
            if (!cells.empty())
                ui::Testing::tap(*cells[random() % cells.size()]);
        } else if (kind == 2) {
            ui::Testing::pressKey(ui::Key::Space);
        }
    };

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        if (round % 4 == 3)
            app.collectionView().setContentOffset({0, std::uniform_real_distribution<double>(0, 300)(random)});
        ASSERT_TRUE(stepSettledUntil(settled, 3));
        auto cells = tappableCells(app);
        ASSERT_FALSE(cells.empty());
        ui::Testing::tap(*cells[random() % cells.size()]);
        if (round == 0) {
            // The cover on its way, half grown, over the shelf blurring behind it.
            ASSERT_TRUE(stepSettledUntil([&] { return anyAnimation(container); }, 3));
            step(0.3);
            ui::Testing::writePNG(ui::Testing::renderScreen(1), folder + "/opening.png");
        }
        interruptMidFlight(static_cast<int>(random() % 3));
        ASSERT_TRUE(stepSettledUntil(
            [&] { return settled() && dynamic_cast<ZEQDeckViewController*>(app.navigation->topViewController()) != nullptr; }, 5));
        EXPECT_EQ(strayViews(container, *app.navigation), 0);

        if (round == 0)
            ui::Testing::writePNG(ui::Testing::renderScreen(1), folder + "/deck-screen.png");

        // Back: a tap on the deck screen's background, beside its content. A tap thrown in while
        // the cover flies home may open a deck again once the shelf is back: that one is closed too.
        ui::Testing::tap(container, {4, 300});
        interruptMidFlight(static_cast<int>(random() % 3));
        for (int back = 0; back < 3; ++back) {
            ASSERT_TRUE(stepSettledUntil(settled, 5));
            if (app.navigation->topViewController() == app.shelf.get())
                break;
            ui::Testing::tap(container, {4, 300});
        }
        ASSERT_EQ(app.navigation->topViewController(), app.shelf.get());
        EXPECT_EQ(strayViews(container, *app.navigation), 0);
        EXPECT_TRUE(app.shelf->indexPathsOfCellsToHide().empty());
    }

    // The shelf is whole and still opens a deck.
    ui::Testing::writePNG(ui::Testing::renderScreen(1), folder + "/shelf-after.png");
    EXPECT_TRUE(container.isUserInteractionEnabled());
    for (const auto& cell : app.collectionView().visibleCells())
        if (auto deckCell = std::dynamic_pointer_cast<ZEQDeckCell>(cell)) {
            EXPECT_FALSE(deckCell->previewImageView().isHidden());
            EXPECT_EQ(deckCell->shadowImageView().alpha(), 1);
        }
    auto cells = tappableCells(app);
    ASSERT_FALSE(cells.empty());
    ui::Testing::tap(*cells.front());
    EXPECT_TRUE(stepSettledUntil(
        [&] { return settled() && dynamic_cast<ZEQDeckViewController*>(app.navigation->topViewController()) != nullptr; }, 5));
}
