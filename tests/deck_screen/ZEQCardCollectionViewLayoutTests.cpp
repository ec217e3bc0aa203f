/*
 * Checks where the single-column card layout places its tiles and how the reorderable layout
 * lifts, moves and drops a card. Stage puts a collection view on a plain root screen with Grid as
 * both data source and delegate, and runs a first layout pass. The first two tests then read the
 * positions and sizes kept from that pass. The third sends touches to the root view on a virtual
 * clock; the layout calls back into Grid, which reorders its data in the will-move call and merely
 * records the did-move call.
 */
#include "UICollectionView.h"
#include "UIStage.h"
#include "UITesting.h"
#include "UIViewController.h"
#include "ZEQCardCollectionViewLayout.h"
#include "ZEQClock.h"
#include "ZEQReorderableCardCollectionViewLayout.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ui::IndexPath;
using ui::Point;
using ui::Rect;
namespace Testing = ui::Testing;

namespace {

// A card grid's data: item names per section, and what the reorderable layout asked and told.
class Grid : public ZEQReorderableCardCollectionViewDataSource, public ZEQReorderableCardCollectionViewLayoutDelegate {
public:
    // Stage replaces this whole list, so a test may supply more than four sections.
    std::vector<std::vector<std::string>> sections{{}, {}, {}, {}};
    std::vector<std::string> calls;

    long numberOfSectionsInCollectionView(ui::CollectionView&) override { return static_cast<long>(sections.size()); }
    long collectionViewNumberOfItemsInSection(ui::CollectionView&, long section) override
    {
        return static_cast<long>(sections[static_cast<std::size_t>(section)].size());
    }
    std::shared_ptr<ui::CollectionViewCell> collectionViewCellForItemAtIndexPath(ui::CollectionView& view, const IndexPath& path) override
    {
        // Relies on a cell class being registered as "Card", which Stage does before the first
        // layout.
        auto cell = view.dequeueReusableCellWithReuseIdentifier("Card", path);
        cell->setBackgroundColor(ZEQColor{0.9, 0.8, 0.2, 1});
        return cell;
    }
    // Together with the target check below, this keeps a drag inside section 1: other items cannot
    // be lifted, nor can a card be dropped among them.
    bool collectionViewCanMoveItemAtIndexPath(ui::CollectionView&, const IndexPath& path) override { return path.section == 1; }
    bool collectionViewItemAtIndexPathCanMoveToIndexPath(ui::CollectionView&, const IndexPath&, const IndexPath& to) override
    {
        return to.section == 1;
    }
    // Changes the data before the move is completed. The target index counts after removal: moving
    // 0 to 1 in card0, card1, card2 first leaves card1, card2, then inserts at 1 to give card1,
    // card0, card2.
    void collectionViewItemAtIndexPathWillMoveToIndexPath(ui::CollectionView&, const IndexPath& from, const IndexPath& to) override
    {
        calls.push_back("willMove " + std::to_string(from.item) + "->" + std::to_string(to.item));
        auto& cards = sections[1];
        auto card = cards[static_cast<std::size_t>(from.item)];
        cards.erase(cards.begin() + from.item);
        cards.insert(cards.begin() + to.item, card);
    }
    void collectionViewItemAtIndexPathDidMoveToIndexPath(ui::CollectionView&, const IndexPath& from, const IndexPath& to) override
    {
        calls.push_back("didMove " + std::to_string(from.item) + "->" + std::to_string(to.item));
    }
};

struct Stage {
    // The library's stage with a plain root screen, the collection view placed on it.
    ui::Testing::Stage screenStage;
    // Initialised from screenStage, which must therefore stay declared above it.
    std::shared_ptr<ui::ViewController> root = screenStage.root;
    std::shared_ptr<Grid> grid = std::make_shared<Grid>();
    std::shared_ptr<ui::CollectionView> collectionView;

    // The sections are filled and the cell class registered before the view gets its data source,
    // so the layout pass at the end finds both ready.
    Stage(std::shared_ptr<ui::CollectionViewLayout> layout, std::vector<std::vector<std::string>> sections, Rect frame = {40, 60, 240, 400})
    {
        grid->sections = std::move(sections);
        collectionView = std::make_shared<ui::CollectionView>(frame, std::move(layout));
        collectionView->registerCellClass<ui::CollectionViewCell>("Card");
        collectionView->setDataSource(grid);
        collectionView->setDelegate(grid);
        root->view().addSubview(collectionView);
        collectionView->layoutIfNeeded();
    }
    ~Stage() { screenStage.hide(); }
};

std::vector<std::string> cards(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("card" + std::to_string(i));
    return names;
}

} // namespace

TEST(ZEQCardCollectionViewLayout, StacksEveryItemOfTheFourSectionsInOneColumn)
{
    struct Case {
        const char* name;
        std::vector<int> counts;
        std::vector<IndexPath> paths;
        std::vector<double> tops;
        double contentHeight;
    };
    // Tile i starts at 10 + 190 * i, counted across sections, and n tiles give a height of 10 +
    // 190 * n: four tiles start at 10, 200, 390 and 580 and need 770. Without tiles the top margin
    // of 10 remains.
    const Case cases[] = {
        {"nothing", {0, 0, 0, 0}, {}, {}, 10},
        {"one in section 0, three in section 1",
         {1, 3, 0, 0},
         {IndexPath::forItem(0, 0), IndexPath::forItem(0, 1), IndexPath::forItem(1, 1), IndexPath::forItem(2, 1)},
         {10, 200, 390, 580},
         770},
        {"an empty section leaves no gap",
         {1, 0, 2, 0},
         {IndexPath::forItem(0, 0), IndexPath::forItem(0, 2), IndexPath::forItem(1, 2)},
         {10, 200, 390},
         580},
        {"a fifth section gets no place", {0, 1, 0, 1, 4}, {IndexPath::forItem(0, 1), IndexPath::forItem(0, 3)}, {10, 200}, 390},
    };
    struct Width {
        const char* name;
        ZEQDeviceProfile device;
        double width;
    };
    const Width widths[] = {
        {"phone, 240 wide", ZEQDeviceProfile::phone(), 240},
        {"phone, 300 wide", ZEQDeviceProfile::phone(), 300},
        {"tablet, 600 wide", ZEQDeviceProfile::tablet(), 600},
    };
    for (const auto& w : widths) {
        // The container carries the device profile, so it is made before any layout of this width.
        ZEQTest::TemporaryContainer container(ZEQEdition::Word, w.device);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ": " + c.name);
            std::vector<std::vector<std::string>> sections;
            for (int count : c.counts)
                sections.push_back(cards(count));
            auto layout = std::make_shared<ZEQCardCollectionViewLayout>();
            Stage stage(layout, sections, {0, 0, w.width, 500});
            // The content stays 240 wide even in a 300 or 600 wide view. The 180 wide tiles are
            // centred in it, which gives the left edge of 30 checked below.
            EXPECT_EQ(layout->collectionViewContentSize(), (ui::Size{240, c.contentHeight}));
            // An assert rather than an expect, because the loop indexes both lists by the number
            // of expected paths.
            ASSERT_EQ(layout->layoutAttributesArray().size(), c.paths.size());
            for (std::size_t i = 0; i < c.paths.size(); ++i) {
                const auto& entry = layout->layoutAttributesArray()[i];
                EXPECT_EQ(entry.indexPath, c.paths[i]);
                EXPECT_EQ(entry.frame, (Rect{30, c.tops[i], 180, 180}));
                EXPECT_EQ(entry.zIndex, 0);
                EXPECT_EQ(entry.representedElementCategory, ui::ElementCategory::Cell);
            }
        }
    }
}

TEST(ZEQCardCollectionViewLayout, QueriesAnswerFromTheLastPass)
{
    ZEQTest::TemporaryContainer container;
    auto layout = std::make_shared<ZEQCardCollectionViewLayout>();
    // The fifth section has two items but gets no place in the column, which provides the failed
    // lookup further down.
    Stage stage(layout, {cards(1), cards(3), {}, {}, cards(2)});
    // The rectangle spans y 195 to 395. The second tile covers 200 to 380 and lies inside; the
    // third starts at 390, and an overlap of 5 points is enough for it to count.
    auto shown = layout->layoutAttributesForElementsInRect({0, 195, 240, 200});
    ASSERT_EQ(shown.size(), 2u) << "the second and third tiles; the first ends at 190";
    EXPECT_EQ(shown[0].indexPath, IndexPath::forItem(0, 1));
    EXPECT_EQ(shown[1].indexPath, IndexPath::forItem(1, 1));
    EXPECT_FALSE(shown[0].hidden);
    EXPECT_FALSE(layout->shouldInvalidateLayoutForBoundsChange({0, 100, 240, 400}));

    // Capturing starts before the failing lookup so that its message is caught.
    ZEQTest::LogCapture log;
    EXPECT_FALSE(layout->layoutAttributesForItemAtIndexPath(IndexPath::forItem(0, 4)));
    EXPECT_TRUE(log.contains(
        "ZEQCardCollectionViewLayout::layoutAttributesForItemAtIndexPath - Can't find indexPath in layout cache: item 0 - section 4"));
    // One cover and two cards come before this item, so it is the fourth tile: 10 + 3 * 190 = 580.
    EXPECT_EQ(layout->layoutAttributesForItemAtIndexPath(IndexPath::forItem(2, 1))->frame, (Rect{30, 580, 180, 180}));
}

TEST(ZEQReorderableCardCollectionViewLayout, LiftedCardTurnsHalfTransparentAndMovesWithinItsSection)
{
    ZEQTest::TemporaryContainer container;
    // The clock must be in place before the press, as the long press and the fades are timed by
    // advancing it.
    ZEQScopedVirtualClock clock;
    auto layout = std::make_shared<ZEQReorderableCardCollectionViewLayout>();
    Stage stage(layout, {cards(1), cards(3), {}, cards(1)}, {40, 0, 240, 568});
    // The first card of section 1 is the second tile: centre (120, 290) in the grid.
    const Point firstCard = stage.collectionView->convertPoint({120, 290}, &stage.root->view());
    const Point secondCard = stage.collectionView->convertPoint({120, 480}, &stage.root->view());
    Testing::press(stage.root->view(), firstCard);
    Testing::advance(0.6);
    ASSERT_EQ(layout->selectedItemIndexPath(), IndexPath::forItem(0, 1));
    // Gives the fade that follows the lift time to finish, so alpha can be compared exactly.
    Testing::advance(0.35);
    EXPECT_EQ(layout->currentView()->alpha(), 0.5);
    for (int i = 1; i <= 4; ++i)
        Testing::moveTo(stage.root->view(), {firstCard.x, firstCard.y + (secondCard.y - firstCard.y) * i / 4});
    Testing::release(stage.root->view(), secondCard);
    Testing::advance(0.15);
    // The test holds its own reference, so the floating view can still be read after the drop has
    // ended.
    auto floating = layout->currentView();
    // The presentation layer gives the opacity at this moment of the animation, strictly between
    // the 0.5 of the drag and the final 1.0.
    const double midway = floating->layer().presentation().opacity;
    EXPECT_GT(midway, 0.5);
    EXPECT_LT(midway, 1.0);
    Testing::advance(0.3);
    EXPECT_EQ(floating->alpha(), 1.0);
    EXPECT_EQ(stage.grid->calls, (std::vector<std::string>{"willMove 0->1", "didMove 0->1"}));
    EXPECT_EQ(stage.grid->sections[1], (std::vector<std::string>{"card1", "card0", "card2"}));

    // The cover tile of section 0 cannot be picked up.
    Testing::press(stage.root->view(), stage.collectionView->convertPoint({120, 100}, &stage.root->view()));
    // The same press time lifted a card above, so the missing selection comes from Grid refusing
    // moves outside section 1.
    Testing::advance(0.6);
    EXPECT_FALSE(layout->selectedItemIndexPath());
    Testing::release(stage.root->view(), stage.collectionView->convertPoint({120, 100}, &stage.root->view()));
}
