/*
 * Checks a collection view from its layouts through cell reuse, selection and batch updates to
 * scrolling. A Stage puts the view on a test screen, and Items serves as both its data source and
 * its delegate. Tests change the strings in Items, tell the view about it and read back cells,
 * frames or the recorded calls. The expected numbers rest on cells of 100 by 100 points with gaps
 * of at least 10, so lines start 110 points apart and a width of 320 holds exactly three cells.
 */
#include "UICollectionView.h"
#include "UICollectionViewFlowLayout.h"
#include "UICollectionViewUpdatePlan.h"
#include "UITesting.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "UITestStage.h"
#include "ZEQClock.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ui;

namespace {

// Shared by all tests of the program run, so a test that reads it has to reset it before it builds
// its stage.
int g_cellsMade = 0;

// Counts its own creations and reuses, so a test can tell new cells from recycled ones.
class TextCell : public CollectionViewCell {
public:
    TextCell() { ++g_cellsMade; }
    std::string text;
    int reuses = 0;
    void prepareForReuse() override
    {
        CollectionViewCell::prepareForReuse();
        ++reuses;
    }
};

// The strings are the single source for counts and texts, so a test must change them together with
// what it reports to the view. The selection calls are logged in the order in which they arrive.
class Items : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    std::vector<std::vector<std::string>> sections{{}};
    std::vector<std::string> calls;
    bool selectable = true;

    long numberOfSectionsInCollectionView(CollectionView&) override { return static_cast<long>(sections.size()); }
    long collectionViewNumberOfItemsInSection(CollectionView&, long section) override
    {
        return static_cast<long>(sections[static_cast<std::size_t>(section)].size());
    }
    std::shared_ptr<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView& view, const IndexPath& path) override
    {
        // The cast holds because Stage registers TextCell under this identifier. The text is set
        // on each request, as a reused cell still carries that of its former item.
        auto cell = std::static_pointer_cast<TextCell>(view.dequeueReusableCellWithReuseIdentifier("TextCell", path));
        cell->text = sections[static_cast<std::size_t>(path.section)][static_cast<std::size_t>(path.item)];
        return cell;
    }
    std::shared_ptr<CollectionReusableView> collectionViewViewForSupplementaryElementOfKind(CollectionView& view, const std::string& kind,
                                                                                            const IndexPath& path) override
    {
        // Asks for the identifier "Header" whatever the kind is, so a test with supplementary
        // views has to register one under that name.
        return view.dequeueReusableSupplementaryViewOfKind(kind, "Header", path);
    }
    bool collectionViewShouldSelectItemAtIndexPath(CollectionView&, const IndexPath&) override { return selectable; }
    void collectionViewDidSelectItemAtIndexPath(CollectionView&, const IndexPath& path) override
    {
        calls.push_back("select " + std::to_string(path.item));
    }
    void collectionViewDidDeselectItemAtIndexPath(CollectionView&, const IndexPath& path) override
    {
        calls.push_back("deselect " + std::to_string(path.item));
    }
};

std::vector<std::string> numbered(int count)
{
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i)
        items.push_back("item " + std::to_string(i));
    return items;
}

struct Stage : UITestStage {
    std::shared_ptr<Items> items = std::make_shared<Items>();
    std::shared_ptr<CollectionViewFlowLayout> layout = std::make_shared<CollectionViewFlowLayout>();
    std::shared_ptr<CollectionView> collectionView;

    // Fills the data and registers the cell class before the final layout, which asks for cells.
    // With a custom layout the flow layout is still made and configured, but the view does not use
    // it.
    explicit Stage(int count = 0, std::shared_ptr<CollectionViewLayout> customLayout = nullptr)
    {
        layout->setItemSize({100, 100});
        layout->setSectionInset({0, 0, 0, 0});
        collectionView = std::make_shared<CollectionView>(Rect{0, 0, 320, 400}, customLayout ? customLayout : layout);
        collectionView->registerCellClass<TextCell>("TextCell");
        items->sections = {numbered(count)};
        collectionView->setDataSource(items);
        collectionView->setDelegate(items);
        screen().addSubview(collectionView);
        collectionView->layoutIfNeeded();
    }
    std::vector<std::string> shownTexts()
    {
        std::vector<std::pair<IndexPath, std::string>> shown;
        // The cells are sorted by index path afterwards, so the result does not depend on the
        // order in which the view lists them. Each visible cell must have an index path, since the
        // result is dereferenced unchecked.
        for (const auto& cell : collectionView->visibleCells())
            shown.emplace_back(*collectionView->indexPathForCell(cell.get()), std::static_pointer_cast<TextCell>(cell)->text);
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> texts;
        for (const auto& entry : shown)
            texts.push_back(entry.second);
        return texts;
    }
};

// A layout with one header above every section and one band behind every item.
class BandsLayout : public CollectionViewLayout {
public:
    std::vector<CollectionViewLayoutAttributes> entries;
    // Lays out section 0: one header of 40 points, then a band of 60 for each item with its cell
    // inset in it. Item 1 has its band at y = 100 and its cell at y = 105. The old entries are
    // cleared first, as the layout can be prepared again.
    void prepareLayout() override
    {
        entries.clear();
        auto header = CollectionViewLayoutAttributes::forSupplementaryView("Header", IndexPath::forItem(0, 0));
        header.frame = {0, 0, 320, 40};
        entries.push_back(header);
        for (long item = 0; item < collectionView()->numberOfItemsInSection(0); ++item) {
            auto band = CollectionViewLayoutAttributes::forDecorationView("Band", IndexPath::forItem(item, 0));
            band.frame = {0, 40 + 60.0 * static_cast<double>(item), 320, 60};
            auto cell = CollectionViewLayoutAttributes::forCell(IndexPath::forItem(item, 0));
            cell.frame = {20, 45 + 60.0 * static_cast<double>(item), 280, 50};
            // Lifts the cell over its band, which keeps the default z index, although the band has
            // the larger frame.
            cell.zIndex = 1;
            entries.push_back(cell);
            entries.push_back(band);
        }
    }
    // There is one header and two entries per item, and the integer division drops the header:
    // three items give 7 / 2 = 3 and a height of 40 + 180 = 220.
    Size collectionViewContentSize() const override { return {320, 40 + 60.0 * static_cast<double>(entries.size() / 2)}; }
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const override
    {
        std::vector<CollectionViewLayoutAttributes> result;
        for (const auto& entry : entries)
            if (entry.frame.intersects(rect))
                result.push_back(entry);
        return result;
    }
};

} // namespace

TEST(UICollectionView, FlowLayoutFillsLinesAcrossAnyWidth)
{
    struct Case {
        const char* name;
        double width;
        ScrollDirection direction;
        IndexPath path;
        Rect expected;
        Size content;
    };
    // A full line spreads its spare room over the gaps. At 375 three cells leave 75 points for two
    // gaps, so the third starts at 200 + 75 = 275. At 768 seven cells need 760 with minimum gaps
    // and the seventh ends at the right edge, while the last line of two keeps the gap of 10. In
    // the horizontal case a column of 400 points spreads 100 over two gaps, which puts the second
    // row at 150.
    const Case cases[] = {
        {"320: three per line, spread", 320, ScrollDirection::Vertical, IndexPath::forItem(1, 0), {110, 0, 100, 100}, {320, 320}},
        {"320: fourth starts line two", 320, ScrollDirection::Vertical, IndexPath::forItem(3, 0), {0, 110, 100, 100}, {320, 320}},
        {"375: three per line, wider gaps", 375, ScrollDirection::Vertical, IndexPath::forItem(2, 0), {275, 0, 100, 100}, {375, 320}},
        {"768: seven per line", 768, ScrollDirection::Vertical, IndexPath::forItem(6, 0), {668, 0, 100, 100}, {768, 210}},
        {"768: last line keeps the minimum gap",
         768,
         ScrollDirection::Vertical,
         IndexPath::forItem(8, 0),
         {110, 110, 100, 100},
         {768, 210}},
        {"horizontal: columns of three", 320, ScrollDirection::Horizontal, IndexPath::forItem(4, 0), {110, 150, 100, 100}, {320, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage(9);
        // The stage was already laid out at a width of 320, so this also checks that a new size or
        // direction leads to a new layout.
        stage.collectionView->setFrame({0, 0, c.width, 400});
        stage.layout->setScrollDirection(c.direction);
        stage.collectionView->layoutIfNeeded();
        auto attributes = stage.collectionView->layoutAttributesForItemAtIndexPath(c.path);
        ASSERT_TRUE(attributes);
        EXPECT_EQ(attributes->frame, c.expected);
        if (c.direction == ScrollDirection::Vertical) {
            EXPECT_EQ(stage.collectionView->contentSize(), c.content);
        }
    }
}

TEST(UICollectionView, CellsComeFromTheDataSourceAndAreReusedWhileScrolling)
{
    ZEQScopedVirtualClock clock;
    // Reset before the stage is built, because its constructor already lays out the first cells.
    g_cellsMade = 0;
    Stage stage(90);
    // 400 points show four lines of three.
    EXPECT_EQ(stage.shownTexts().size(), 12u);
    EXPECT_EQ(stage.shownTexts().front(), "item 0");
    const int madeAtFirst = g_cellsMade;
    for (int step = 1; step <= 30; ++step) {
        stage.collectionView->setContentOffset({0, 100.0 * step});
        stage.collectionView->layoutIfNeeded();
    }
    EXPECT_EQ(stage.shownTexts().front(), "item 81");
    // At an offset of 200, for example, the lines from 110 to 650 are touched. These are five
    // lines, or 15 cells.
    EXPECT_LE(g_cellsMade, 15) << "five lines at most are in sight: cells that scrolled away were used again";
    EXPECT_GE(madeAtFirst, 12);
    int reused = 0;
    for (const auto& cell : stage.collectionView->visibleCells())
        reused += std::static_pointer_cast<TextCell>(cell)->reuses;
    EXPECT_GT(reused, 0);
    auto cell = stage.collectionView->cellForItemAtIndexPath(IndexPath::forItem(85, 0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->frame(), (Rect{110, 3080, 100, 100}));
    EXPECT_EQ(cell->reuseIdentifier(), "TextCell");
    EXPECT_FALSE(stage.collectionView->cellForItemAtIndexPath(IndexPath::forItem(0, 0))) << "out of sight";
}

TEST(UICollectionView, SupplementaryAndDecorationViewsByKindLieUnderTheCellsAndOtherSubviews)
{
    auto layout = std::make_shared<BandsLayout>();
    int bandsMade = 0;
    // Decoration views are registered with the layout and not with the collection view. It happens
    // before the stage is built, since the stage lays itself out at once.
    layout->registerDecorationViewOfKind("Band", [&] {
        ++bandsMade;
        return std::make_shared<CollectionReusableView>();
    });
    Stage stage(3, layout);
    stage.collectionView->registerSupplementaryViewClass([] { return std::make_shared<CollectionReusableView>(); }, "Header", "Header");
    auto overlay = std::make_shared<View>(Rect{0, 0, 320, 400});
    stage.collectionView->addSubview(overlay);
    stage.collectionView->reloadData();
    stage.collectionView->layoutIfNeeded();

    auto header = stage.collectionView->supplementaryViewOfKind("Header", IndexPath::forItem(0, 0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame(), (Rect{0, 0, 320, 40}));
    EXPECT_EQ(header->reuseIdentifier(), "Header");
    auto band = stage.collectionView->decorationViewOfKind("Band", IndexPath::forItem(1, 0));
    ASSERT_TRUE(band);
    EXPECT_EQ(band->frame(), (Rect{0, 100, 320, 60}));
    // One band per item, even though reloadData asks for the elements again after the stage's own
    // first layout.
    EXPECT_EQ(bandsMade, 3);

    const auto& subviews = stage.collectionView->subviews();
    // The place in the list of subviews is the stacking order: a lower index lies further down.
    auto position = [&](const View* view) {
        return std::find_if(subviews.begin(), subviews.end(), [&](const auto& v) { return v.get() == view; }) - subviews.begin();
    };
    auto cell = stage.collectionView->cellForItemAtIndexPath(IndexPath::forItem(1, 0));
    EXPECT_LT(position(band.get()), position(cell.get())) << "z index 0 under z index 1";
    EXPECT_LT(position(cell.get()), position(overlay.get())) << "elements stay under views added by others";
}

TEST(UICollectionView, ClickSelectsOneItemAtATime)
{
    Stage stage(6);
    Testing::tap(stage.screen(), {50, 50});
    // The point is in the second column and the second line, which both span 110 to 210, so it
    // hits item 3 + 1 = 4.
    Testing::tap(stage.screen(), {160, 160});
    // The old item is deselected before the new selection is reported.
    EXPECT_EQ(stage.items->calls, (std::vector<std::string>{"select 0", "deselect 0", "select 4"}));
    EXPECT_EQ(stage.collectionView->indexPathsForSelectedItems(), (std::vector<IndexPath>{IndexPath::forItem(4, 0)}));
    EXPECT_TRUE(stage.collectionView->cellForItemAtIndexPath(IndexPath::forItem(4, 0))->isSelected());
    EXPECT_FALSE(stage.collectionView->cellForItemAtIndexPath(IndexPath::forItem(0, 0))->isSelected());

    stage.items->selectable = false;
    Testing::tap(stage.screen(), {50, 50});
    // Six items fill two lines that end at y = 210, so there is no cell at 350. The unchanged
    // count also shows that a refused or empty click leaves item 4 selected, without a deselect
    // call.
    Testing::tap(stage.screen(), {160, 350});
    EXPECT_EQ(stage.items->calls.size(), 3u) << "refused, and a click between items selects nothing";
    Testing::drag(stage.screen(), {50, 150}, {50, 60}, 4);
    EXPECT_EQ(stage.items->calls.size(), 3u) << "a drag is no click";
}

TEST(UICollectionView, BatchUpdateMovesTheShownItemsWithAnAnimation)
{
    ZEQScopedVirtualClock clock;
    Stage stage(5);
    auto first = stage.collectionView->cellForItemAtIndexPath(IndexPath::forItem(0, 0));
    auto second = stage.collectionView->cellForItemAtIndexPath(IndexPath::forItem(1, 0));
    bool finished = false;
    auto status = stage.collectionView->performBatchUpdates(
        [&] {
            auto& list = stage.items->sections[0];
            list.erase(list.begin());             // item 0 goes
            list.insert(list.begin() + 2, "new"); // a new item 2
            std::swap(list[2], list[3]);          // "item 3" and the new one trade places
            // Deletions and the start of a move use the positions before the update; insertions
            // and the end of a move use those after it. The list goes from 0 1 2 3 4 to 1 2 3 new
            // 4, so "item 3" moves from 3 to 2 and the new item stands at 3.
            stage.collectionView->deleteItemsAtIndexPaths({IndexPath::forItem(0, 0)});
            stage.collectionView->insertItemsAtIndexPaths({IndexPath::forItem(3, 0)});
            stage.collectionView->moveItemAtIndexPath(IndexPath::forItem(3, 0), IndexPath::forItem(2, 0));
        },
        [&](bool done) { finished = done; });
    ASSERT_TRUE(status);
    EXPECT_EQ(stage.shownTexts(), (std::vector<std::string>{"item 1", "item 2", "item 3", "new", "item 4"}));
    // "item 1" glides from the second place to the first.
    EXPECT_EQ(stage.collectionView->cellForItemAtIndexPath(IndexPath::forItem(0, 0)), second);
    EXPECT_EQ(second->frame(), (Rect{0, 0, 100, 100}));
    Testing::advance(0.15);
    // The centre travels from 110 + 50 = 160 to 50. The model frame is already final, so the
    // movement shows in the presentation alone.
    double halfway = second->layer().presentation().position.x;
    EXPECT_GT(halfway, 50);
    EXPECT_LT(halfway, 160);
    auto inserted = stage.collectionView->cellForItemAtIndexPath(IndexPath::forItem(3, 0));
    EXPECT_GT(inserted->layer().presentation().opacity, 0);
    EXPECT_LT(inserted->layer().presentation().opacity, 1);
    EXPECT_EQ(first->superview(), stage.collectionView.get()) << "the deleted cell fades out first";
    EXPECT_FALSE(finished);
    // Brings the time to 0.35, by which the animation has ended, the completion has run and the
    // deleted cell has left the view.
    Testing::advance(0.2);
    EXPECT_TRUE(finished);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->layer().presentation().position.x, 50);
}

TEST(UICollectionView, InconsistentBatchUpdateFallsBackToAReload)
{
    ZEQScopedVirtualClock clock;
    Stage stage(4);
    stage.collectionView->selectItemAtIndexPath(IndexPath::forItem(3, 0), false, CollectionViewScrollPosition::None);
    ZEQTest::LogCapture log;
    // Optional, so that a completion that did not run can be told from one that reported false.
    std::optional<bool> finished;
    auto status = stage.collectionView->performBatchUpdates(
        [&] {
            // Four items less one deletion should leave three, but the data now holds two. The
            // view cannot match the old cells to the new ones and loads everything afresh.
            stage.items->sections[0] = {"a", "b"};
            stage.collectionView->deleteItemsAtIndexPaths({IndexPath::forItem(0, 0)});
        },
        [&](bool done) { finished = done; });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, UICollectionViewErrorInvalidUpdate);
    EXPECT_TRUE(log.contains("invalid number of items in section 0"));
    Testing::advance(0.5);
    EXPECT_EQ(finished, false);
    EXPECT_EQ(stage.shownTexts(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(stage.collectionView->indexPathsForSelectedItems().empty()) << "the selected item is gone";

    // Changes outside a batch are a batch of their own, and work again.
    stage.items->sections[0].push_back("c");
    // Two items plus one insertion make the three in the data, so this update is consistent.
    stage.collectionView->insertItemsAtIndexPaths({IndexPath::forItem(2, 0)});
    Testing::advance(0.5);
    EXPECT_EQ(stage.shownTexts(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(UICollectionView, ScrollToItemPlacesItWhereAsked)
{
    ZEQScopedVirtualClock clock;
    struct Case {
        const char* name;
        long item;
        CollectionViewScrollPosition position;
        double offset;
    };
    const Case cases[] = {
        {"top", 30, CollectionViewScrollPosition::Top, 1100},
        {"centred", 30, CollectionViewScrollPosition::CenteredVertically, 950},
        {"bottom", 30, CollectionViewScrollPosition::Bottom, 800},
        {"the end cannot be passed", 89, CollectionViewScrollPosition::Top, 2890},
        {"just into sight", 30, CollectionViewScrollPosition::None, 800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage(90);
        stage.collectionView->scrollToItemAtIndexPath(IndexPath::forItem(c.item, 0), c.position, false);
        EXPECT_EQ(stage.collectionView->contentOffset().y, c.offset);
        EXPECT_TRUE(stage.collectionView->cellForItemAtIndexPath(IndexPath::forItem(c.item, 0)));
    }
    Stage stage(90);
    // The animated way must arrive at the same offset as the direct one, here within half a
    // second.
    stage.collectionView->scrollToItemAtIndexPath(IndexPath::forItem(30, 0), CollectionViewScrollPosition::Top, true);
    Testing::advance(0.5);
    EXPECT_EQ(stage.collectionView->contentOffset().y, 1100);
}
