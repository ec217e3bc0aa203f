/*
 * Puts the deck shelf's collection view layout on a test stage filled with chosen deck counts and
 * compares the frames, order and heights it produces with fixed numbers. A shelf built by the
 * first helper goes into a stage with a collection view, and the layout is then read directly or
 * through that view. Five sections stack from top to bottom: strip, owned, status, obtainable and
 * info, so a change in one section's height moves all that follow. The last tests cover index
 * paths the layout lacks, stale counts, and the decoration views registered at storyboard
 * creation.
 */
#include "ZEQDeckCollectionViewLayout.h"
#include "ZEQShelfTestStage.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZEQShelfTest;
using ui::IndexPath;
using ui::Rect;

namespace {

// Builds the shelf model for one test case. The two flags and two counts are the inputs the cases
// here vary: a row holds two decks and is 203 high, so five owned decks take three rows, 609
// points.
Shelf contents(bool button, int owned, bool status, int obtainable)
{
    Shelf shelf;
    shelf.showNewDecksButton = button;
    shelf.showStatus = status;
    shelf.owned = decks("owned", owned);
    shelf.obtainable = decks("obtainable", obtainable);
    return shelf;
}

// Searches the elements of the layout's last pass. A cell has an empty kind, so a decoration kind
// never matches one. A missing element gives nullopt, which is unequal to any Rect, so a
// comparison fails cleanly instead of reading a frame that isn't there.
std::optional<Rect> frameOf(const ZEQDeckCollectionViewLayout& layout, const std::string& kind, long item, long section)
{
    for (const auto& entry : layout.layoutElements())
        if (entry.representedElementKind == kind && entry.indexPath == IndexPath::forItem(item, section))
            return entry.frame;
    return std::nullopt;
}

struct Profile {
    const char* name;
    ZEQDeviceProfile device;
    double collectionViewWidth;
};

// The expected frames are 320 wide for all three profiles: neither the device nor a wider
// collection view stretches or moves the layout.
const Profile kProfiles[] = {
    {"phone at 320", ZEQDeviceProfile::phone(), 320},
    {"phone at 375", ZEQDeviceProfile::phone(), 375},
    {"tablet at 768", ZEQDeviceProfile::tablet(), 768},
};

} // namespace

TEST(ZEQDeckCollectionViewLayout, SectionsStackIntoTheContentHeightOnAnyScreen)
{
    struct Case {
        const char* name;
        bool button;
        int owned;
        bool status;
        int obtainable;
        double contentHeight;
        double infoTop;
    };
    // The first case adds up as 61 for the top with its strip, 687 for five owned decks, 65 for
    // the status header alone and 406 for two obtainable rows. That makes 1219, where the info
    // section starts, and its 275 points bring the content to 1494. With nothing on the shelf, 10
    // + 78 + 65 + 0 = 153 still remains above the info section.
    const Case cases[] = {
        {"button, five owned, no status, three obtainable", true, 5, false, 3, 1494, 1219},
        {"nothing at all", false, 0, false, 0, 428, 153},
        {"status shown, two owned, one obtainable", false, 2, true, 1, 10 + 281 + 116 + 203 + 275, 10 + 281 + 116 + 203},
        {"no obtainable: info follows the status", true, 4, true, 0, 61 + 484 + 116 + 275, 61 + 484 + 116},
    };
    for (const auto& profile : kProfiles) {
        ZEQTest::TemporaryContainer container(ZEQEdition::Word, profile.device);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(profile.name) + ": " + c.name);
            auto layout = std::make_shared<ZEQDeckCollectionViewLayout>();
            Stage stage(layout, contents(c.button, c.owned, c.status, c.obtainable), Rect{0, 0, profile.collectionViewWidth, 500});
            EXPECT_EQ(layout->collectionViewContentSize(), (ui::Size{320, c.contentHeight}));
            EXPECT_EQ(stage.collectionView->contentSize(), (ui::Size{320, c.contentHeight}));
            // Section 4 is the info section. Its bands are placed from the section's top but
            // aren't all inside its 275 points: the credits end at 305, and the footer begins
            // there, 30 points below the end of the content. The footer therefore comes into view
            // when the shelf is pulled past its bottom.
            EXPECT_EQ(frameOf(*layout, ZEQDecorationInfoCopyright, 0, 4), (Rect{0, c.infoTop + 51, 320, 51}));
            EXPECT_EQ(frameOf(*layout, ZEQDecorationInfoCreditsLegal, 0, 4), (Rect{0, c.infoTop + 102, 320, 203}));
            EXPECT_EQ(frameOf(*layout, ZEQDecorationObtainableFooter, 0, 4), (Rect{0, c.infoTop + 305, 320, 203}));
        }
    }
}

TEST(ZEQDeckCollectionViewLayout, PlacesDecksInRowsOfTwoOverTheirBands)
{
    ZEQTest::TemporaryContainer container;
    auto layout = std::make_shared<ZEQDeckCollectionViewLayout>();
    Stage stage(layout, contents(true, 5, false, 3));
    struct Case {
        const char* name;
        long item;
        long section;
        Rect frame;
    };
    // Two cells of 147 points fill a row between margins of 13: 13 + 147 = 160, where the second
    // begins, and 160 + 147 = 307 leaves 13 on the right. Owned rows start at 61 and step by 203,
    // which gives 264 and 467. The obtainable rows start at 813, just below the status header.
    const Case cells[] = {
        {"new-decks strip", 0, 0, {0, 10, 320, 51}},
        {"first owned", 0, 1, {13, 61, 147, 203}},
        {"second owned, touching the first", 1, 1, {160, 61, 147, 203}},
        {"third owned, next row", 2, 1, {13, 264, 147, 203}},
        {"fifth owned, alone in the third row", 4, 1, {13, 467, 147, 203}},
        {"first obtainable", 0, 3, {13, 813, 147, 203}},
        {"third obtainable", 2, 3, {13, 1016, 147, 203}},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.name);
        auto attributes = layout->layoutAttributesForItemAtIndexPath(IndexPath::forItem(c.item, c.section));
        ASSERT_TRUE(attributes);
        EXPECT_EQ(attributes->frame, c.frame);
        EXPECT_EQ(attributes->zIndex, 1);
        // The collection view has to answer with the same frame as the layout it was given.
        EXPECT_EQ(stage.collectionView->layoutAttributesForItemAtIndexPath(IndexPath::forItem(c.item, c.section))->frame, c.frame);
    }
    struct Band {
        const char* kind;
        long item;
        long section;
        Rect frame;
    };
    // The header bands are stacked upwards from the content's top inset of 10: 10 - 203 = -193 for
    // item 1 and -193 - 203 = -396 for item 0, so item 0 is the higher one. The status main band
    // is laid out at 813 even though the status is hidden. It adds no height then, so the first
    // obtainable row starts at the same 813.
    const Band bands[] = {
        {ZEQDecorationTopHeader, 0, 0, {0, -396, 320, 203}},      {ZEQDecorationTopHeader, 1, 0, {0, -193, 320, 203}},
        {ZEQDecorationTopMain, 0, 0, {0, 10, 320, 51}},           {ZEQDecorationOwnedMain, 2, 1, {0, 467, 320, 203}},
        {ZEQDecorationOwendGameOptions, 0, 1, {0, 670, 320, 51}}, {ZEQDecorationOwnedFooter, 0, 1, {0, 721, 320, 27}},
        {ZEQDecorationStatusHeader, 0, 2, {0, 748, 320, 65}},     {ZEQDecorationStatusMain, 0, 2, {0, 813, 320, 51}},
        {ZEQDecorationObtainableMain, 1, 3, {0, 1016, 320, 203}},
    };
    for (const auto& b : bands) {
        SCOPED_TRACE(std::string(b.kind) + " " + std::to_string(b.item));
        auto attributes = layout->layoutAttributesForDecorationViewOfKind(b.kind, IndexPath::forItem(b.item, b.section));
        ASSERT_TRUE(attributes);
        EXPECT_EQ(attributes->frame, b.frame);
        // Bands have z index 0 and cells 1, which keeps the decks in front of the bands that share
        // their rows.
        EXPECT_EQ(attributes->zIndex, 0);
    }
}

TEST(ZEQDeckCollectionViewLayout, SectionBuildersReportTheirHeights)
{
    ZEQTest::TemporaryContainer container;
    auto layout = std::make_shared<ZEQDeckCollectionViewLayout>();
    struct Case {
        const char* name;
        Shelf shelf;
        double top, owned, status, obtainable, info;
    };
    // Owned height is 203 a row plus 51 for the options band and 27 for the footer, so no decks
    // still give 78 and five give 609 + 78 = 687. A hidden status keeps its 65-point header and
    // loses the 51-point main band. The obtainable section has no fixed part and falls to 0 when
    // empty.
    const Case cases[] = {
        {"everything hidden and empty", contents(false, 0, false, 0), 10, 78, 65, 0, 275},
        {"strip and status shown, five and three decks", contents(true, 5, true, 3), 61, 687, 116, 406, 275},
        {"one deck each", contents(false, 1, false, 1), 10, 281, 65, 203, 275},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage(layout, c.shelf);
        // The builders take the section's top as an argument, and the reported height has to leave
        // that offset out.
        const double offset = 1000;
        // No section has a height of -1, so the first check fails if the builder leaves the output
        // untouched.
        double height = -1;
        layout->layoutAttributesForSectionTopWithOffsetY(offset, &height);
        EXPECT_EQ(height, c.top);
        layout->layoutAttributesForSectionOwnedWithOffsetY(offset, &height);
        EXPECT_EQ(height, c.owned);
        layout->layoutAttributesForSectionStatusWithOffsetY(offset, &height);
        EXPECT_EQ(height, c.status);
        layout->layoutAttributesForSectionObtainableWithOffsetY(offset, &height);
        EXPECT_EQ(height, c.obtainable);
        layout->layoutAttributesForSectionInfoWithOffsetY(offset, &height);
        EXPECT_EQ(height, c.info);
        // The height output is optional: null asks for the attributes alone. With five decks the
        // last element, the footer, lies at 1000 + 687 - 27 = 1660.
        auto owned = layout->layoutAttributesForSectionOwnedWithOffsetY(offset, nullptr);
        EXPECT_EQ(owned.back().frame, (Rect{0, offset + c.owned - 27, 320, 27})) << "the footer ends the owned section";
    }
}

TEST(ZEQDeckCollectionViewLayout, ElementsKeepTheirOrderAndRectangleQueriesFilterIt)
{
    ZEQTest::TemporaryContainer container;
    auto layout = std::make_shared<ZEQDeckCollectionViewLayout>();
    Stage stage(layout, contents(true, 3, true, 1));
    std::vector<std::string> order;
    // Cells have no element kind, so they are written as section and item, while decorations are
    // written as their kind.
    for (const auto& entry : layout->layoutElements())
        order.push_back(entry.representedElementKind.empty()
                            ? "cell " + std::to_string(entry.indexPath.section) + "." + std::to_string(entry.indexPath.item)
                            : entry.representedElementKind);
    // Within a section, a row's band comes just before the cells of that row. Three owned decks
    // give two bands, the second followed by a single cell. The last three bands belong to the
    // info section, the obtainable footer included.
    const std::vector<std::string> expected{
        ZEQDecorationTopHeader,
        ZEQDecorationTopHeader,
        ZEQDecorationTopMain,
        "cell 0.0",
        ZEQDecorationOwnedMain,
        "cell 1.0",
        "cell 1.1",
        ZEQDecorationOwnedMain,
        "cell 1.2",
        ZEQDecorationOwendGameOptions,
        ZEQDecorationOwnedFooter,
        ZEQDecorationStatusHeader,
        ZEQDecorationStatusMain,
        "cell 2.0",
        ZEQDecorationObtainableMain,
        "cell 3.0",
        ZEQDecorationInfoCopyright,
        ZEQDecorationInfoCreditsLegal,
        ZEQDecorationObtainableFooter,
    };
    EXPECT_EQ(order, expected);

    // The first screenful: the strip, the first row and its band, and the start of the second row.
    auto shown = layout->layoutAttributesForElementsInRect({0, 0, 320, 300});
    std::vector<std::string> kinds;
    for (const auto& entry : shown) {
        kinds.push_back(entry.representedElementKind.empty() ? "cell" : entry.representedElementKind);
        EXPECT_FALSE(entry.hidden);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{ZEQDecorationTopHeader, ZEQDecorationTopMain, "cell", ZEQDecorationOwnedMain, "cell", "cell",
                                               ZEQDecorationOwnedMain, "cell"}));
    // This rectangle covers -400 to -390. The upper header band starts at -396 and so overlaps it.
    auto pulled = layout->layoutAttributesForElementsInRect({0, -400, 320, 10});
    ASSERT_EQ(pulled.size(), 1u) << "only the upper header band lies that far above the content";
    EXPECT_EQ(pulled.front().indexPath.item, 0);
}

TEST(ZEQDeckCollectionViewLayout, MissingEntriesAreLoggedAndAnsweredAsThePartSays)
{
    ZEQTest::TemporaryContainer container;
    auto layout = std::make_shared<ZEQDeckCollectionViewLayout>();
    Stage stage(layout, contents(false, 2, false, 0));
    ZEQTest::LogCapture log;
    // A missing cell is answered with nothing, whereas a missing decoration further down gets
    // attributes with an empty frame. Callers have to check the result for cells.
    EXPECT_FALSE(layout->layoutAttributesForItemAtIndexPath(IndexPath::forItem(1, 0)));
    EXPECT_TRUE(log.contains(
        "ZEQDeckCollectionViewLayout::layoutAttributesForItemAtIndexPath - Can't find indexPath in layout cache: item 1 - section 0"));
    // Item 1 of section 0 has just failed as a cell but exists as a header band: the kind is part
    // of the lookup, not just the index path.
    auto header = layout->layoutAttributesForDecorationViewOfKind(ZEQDecorationTopHeader, IndexPath::forItem(1, 0));
    EXPECT_EQ(header->frame, (Rect{0, -193, 320, 203}));
    auto missing = layout->layoutAttributesForDecorationViewOfKind(ZEQDecorationOwnedMain, IndexPath::forItem(7, 1));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->frame, Rect{});
    EXPECT_EQ(missing->representedElementKind, ZEQDecorationOwnedMain);
    EXPECT_EQ(missing->indexPath, IndexPath::forItem(7, 1));
    EXPECT_TRUE(log.contains("Can't find indexPath in layout cache: decorationOfKind:ZEQDecorationOwnedMain item 7 - section 1"));
}

TEST(ZEQDeckCollectionViewLayout, ScrollingKeepsTheLastPassUntilAnInvalidation)
{
    ZEQTest::TemporaryContainer container;
    auto layout = std::make_shared<ZEQDeckCollectionViewLayout>();
    Stage stage(layout, contents(false, 2, false, 0));
    // The model behind the running stage is changed in place. Going from two decks to six turns
    // one row into three, so the owned height should grow from 281 to 687, but only after the
    // layout has been invalidated.
    stage.shelf->owned = decks("owned", 6);
    stage.collectionView->setContentOffset({0, 100});
    stage.collectionView->layoutIfNeeded();
    EXPECT_EQ(layout->collectionViewContentSize().height, 10 + 281 + 65 + 275) << "a count changed without an invalidation is not seen";
    // Reloading makes the next layout pass count the decks again. The scroll and layoutIfNeeded
    // above did not.
    stage.collectionView->reloadData();
    stage.collectionView->layoutIfNeeded();
    EXPECT_EQ(layout->collectionViewContentSize().height, 10 + 687 + 65 + 275);
}

TEST(ZEQDeckCollectionViewLayout, StoryboardCreationRegistersTheDecorationViewsShownOnTheShelf)
{
    ZEQTest::TemporaryContainer container;
    // Plain construction registers no decoration views. They come in through initWithCoder, which
    // asks the given function for a maker for one kind after another.
    auto plain = std::make_shared<ZEQDeckCollectionViewLayout>();
    EXPECT_TRUE(plain->registeredDecorationKinds().empty());

    auto layout = std::make_shared<ZEQDeckCollectionViewLayout>();
    std::vector<std::string> asked;
    layout->initWithCoder([&](const std::string& kind) -> ui::CollectionViewLayout::DecorationViewMaker {
        asked.push_back(kind);
        return [kind] {
            auto view = std::make_shared<ui::CollectionReusableView>();
            view->setBackgroundColor(ZEQColor{0.5, 0.5, 0.5, 1});
            return view;
        };
    });
    EXPECT_EQ(asked, ZEQDeckCollectionViewLayout::decorationKinds());
    EXPECT_EQ(layout->registeredDecorationKinds(), ZEQDeckCollectionViewLayout::decorationKinds());
    EXPECT_EQ(asked.size(), 11u);

    Stage stage(layout, contents(true, 2, false, 0));
    auto band = stage.collectionView->decorationViewOfKind(ZEQDecorationOwnedMain, IndexPath::forItem(0, 1));
    ASSERT_TRUE(band);
    EXPECT_EQ(band->frame(), (Rect{0, 61, 320, 203}));
    EXPECT_EQ(band->reuseIdentifier(), ZEQDecorationOwnedMain);
    auto cell = stage.collectionView->cellForItemAtIndexPath(IndexPath::forItem(1, 1));
    ASSERT_TRUE(cell);
    // Subviews are drawn in order, so a lower index means further back. This checks that the z
    // indexes of the attributes reach the real view order.
    const auto& subviews = stage.collectionView->subviews();
    auto index = [&](const ui::View* v) {
        return std::find_if(subviews.begin(), subviews.end(), [&](const auto& s) { return s.get() == v; }) - subviews.begin();
    };
    EXPECT_LT(index(band.get()), index(cell.get())) << "cells lie above the bands";
    // The lower header band spans -193 to 10, so an offset of -300 brings it into the visible
    // area, and its view must then exist.
    stage.collectionView->setContentOffset({0, -300});
    stage.collectionView->layoutIfNeeded();
    EXPECT_TRUE(stage.collectionView->decorationViewOfKind(ZEQDecorationTopHeader, IndexPath::forItem(1, 0)))
        << "seen when pulled past the top";
}
