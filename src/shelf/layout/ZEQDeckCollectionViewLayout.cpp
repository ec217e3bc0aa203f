/*
 * Computes the frames of the whole shelf in one layout pass and answers later queries from the
 * stored list. The pass runs five section builders from top to bottom; each takes the running
 * offset, returns its entries and reports a height, which moves the start of the next section. A
 * reported height can be less than the area its entries cover, so some bands reach into the next
 * section or past the end of the content. Before the first pass the list is empty.
 */
#include "ZEQDeckCollectionViewLayout.h"

#include "UICollectionView.h"
#include "ZEQLog.h"

#include <algorithm>
#include <cmath>

using ui::IndexPath;
using ui::Rect;
using Attributes = ui::CollectionViewLayoutAttributes;

namespace {

Attributes decoration(const char* kind, long item, long section, const Rect& frame)
{
    auto attributes = Attributes::forDecorationView(kind, IndexPath::forItem(item, section));
    attributes.frame = frame;
    return attributes;
}

// The strip cells of sections Top and Status have exactly the frame of a decoration, so only the
// higher z index settles which one is in front.
Attributes cell(long item, long section, const Rect& frame)
{
    auto attributes = Attributes::forCell(IndexPath::forItem(item, section));
    attributes.frame = frame;
    attributes.zIndex = 1;
    return attributes;
}

// The caller picks the entry whose bottom edge ends the section; entries reaching lower do not
// count. An entry from 10 to 61 in a section starting at 0 gives 61.
void storeHeight(double* sectionHeight, const Attributes& chosen, double offsetY)
{
    if (sectionHeight)
        *sectionHeight = std::max(0.0, chosen.frame.maxY() - offsetY);
}

} // namespace

const std::vector<std::string>& ZEQDeckCollectionViewLayout::decorationKinds()
{
    static const std::vector<std::string> kinds{
        ZEQDecorationTopHeader,        ZEQDecorationTopMain,          ZEQDecorationOwnedMain,     ZEQDecorationOwnedFooter,
        ZEQDecorationOwendGameOptions, ZEQDecorationStatusHeader,     ZEQDecorationStatusMain,    ZEQDecorationObtainableMain,
        ZEQDecorationObtainableFooter, ZEQDecorationInfoCreditsLegal, ZEQDecorationInfoCopyright,
    };
    return kinds;
}

// An empty lookup leaves the layout with no decoration class registered.
void ZEQDeckCollectionViewLayout::initWithCoder(const DecorationViewClassLookup& viewClassForKind)
{
    if (!viewClassForKind)
        return;
    for (const auto& kind : decorationKinds())
        registerDecorationViewOfKind(kind, viewClassForKind(kind));
}

bool ZEQDeckCollectionViewLayout::isShowingNewDecksButton() const
{
    auto view = collectionView();
    // A missing view, or a data source that does not implement the layout's interface, counts as
    // not showing the button.
    auto source = view ? std::dynamic_pointer_cast<ZEQDeckCollectionViewLayoutDataSource>(view->dataSource()) : nullptr;
    return source && source->isShowingNewDecksButton();
}

bool ZEQDeckCollectionViewLayout::isShowingStatus() const
{
    auto view = collectionView();
    auto source = view ? std::dynamic_pointer_cast<ZEQDeckCollectionViewLayoutDataSource>(view->dataSource()) : nullptr;
    return source && source->isShowingStatus();
}

long ZEQDeckCollectionViewLayout::itemCount(long section) const
{
    auto view = collectionView();
    return view ? view->numberOfItemsInSection(section) : 0;
}

void ZEQDeckCollectionViewLayout::prepareLayout()
{
    CollectionViewFlowLayout::prepareLayout();
    std::vector<Attributes> elements;
    double offsetY = 0;
    using Builder = std::vector<Attributes> (ZEQDeckCollectionViewLayout::*)(double, double*) const;
    // The order here is the order on screen, since each builder starts where the heights before it
    // end.
    const Builder builders[] = {
        &ZEQDeckCollectionViewLayout::layoutAttributesForSectionTopWithOffsetY,
        &ZEQDeckCollectionViewLayout::layoutAttributesForSectionOwnedWithOffsetY,
        &ZEQDeckCollectionViewLayout::layoutAttributesForSectionStatusWithOffsetY,
        &ZEQDeckCollectionViewLayout::layoutAttributesForSectionObtainableWithOffsetY,
        &ZEQDeckCollectionViewLayout::layoutAttributesForSectionInfoWithOffsetY,
    };
    for (Builder builder : builders) {
        double height = 0;
        auto section = (this->*builder)(offsetY, &height);
        elements.insert(elements.end(), section.begin(), section.end());
        offsetY += height;
    }
    // The new list replaces the old one only after all builders have run. With three owned decks,
    // no obtainable ones and both strips hidden, the heights are 10 + 484 + 65 + 0 + 275 = 834.
    m_layoutElements = std::move(elements);
    m_contentSize = {kCanvasWidth, offsetY};
}

std::vector<Attributes> ZEQDeckCollectionViewLayout::layoutAttributesForSectionTopWithOffsetY(double y0, double* sectionHeight) const
{
    const long section = ZEQDeckCollectionSectionTop;
    // The two headers fill the space above the content, seen when the shelf is pulled down; the
    // second ends at y0 + 10. The height below reads it as entries[1], so the order matters.
    std::vector<Attributes> entries{
        decoration(ZEQDecorationTopHeader, 0, section, {0, y0 - 396, kCanvasWidth, 203}),
        decoration(ZEQDecorationTopHeader, 1, section, {0, y0 - 193, kCanvasWidth, 203}),
        decoration(ZEQDecorationTopMain, 0, section, {0, y0 + 10, kCanvasWidth, 51}),
    };
    if (isShowingNewDecksButton()) {
        entries.push_back(cell(0, section, {0, y0 + 10, kCanvasWidth, 51}));
        storeHeight(sectionHeight, entries.back(), y0);
    } else {
        // Without the button the section is 10 points high instead of 61. The main band stays in
        // the list, and the owned section then starts at the band's own top edge.
        storeHeight(sectionHeight, entries[1], y0);
    }
    return entries;
}

std::vector<Attributes> ZEQDeckCollectionViewLayout::rowsOfDecks(long section, const char* bandKind, double y0) const
{
    const long count = itemCount(section);
    // Rounds up, so that an odd last deck gets a row: five decks make three rows, the last with
    // one cell.
    const long rows = static_cast<long>(std::ceil(static_cast<double>(count) * 0.5));
    std::vector<Attributes> entries;
    long item = 0;
    for (long row = 0; row < rows; ++row) {
        const double y = y0 + kDeckRowHeight * static_cast<double>(row);
        auto band = decoration(bandKind, row, section, {0, y, kCanvasWidth, kDeckRowHeight});
        band.zIndex = 0;
        entries.push_back(band);
        // Two cells of 147 points after a margin of 13 end at 307, which leaves 13 on the right as
        // well.
        double x = 13;
        for (int column = 0; column < 2 && item < count; ++column, ++item) {
            entries.push_back(cell(item, section, {x, y, kDeckCellWidth, kDeckRowHeight}));
            x += kDeckCellWidth;
        }
    }
    return entries;
}

std::vector<Attributes> ZEQDeckCollectionViewLayout::layoutAttributesForSectionOwnedWithOffsetY(double y0, double* sectionHeight) const
{
    const long section = ZEQDeckCollectionSectionOwned;
    auto entries = rowsOfDecks(section, ZEQDecorationOwnedMain, y0);
    // Must round as rowsOfDecks does, or the options strip would overlap the last row or leave a
    // gap. With no decks it starts at y0.
    const long rows = static_cast<long>(std::ceil(static_cast<double>(itemCount(section)) * 0.5));
    const double y = y0 + kDeckRowHeight * static_cast<double>(rows);
    entries.push_back(decoration(ZEQDecorationOwendGameOptions, 0, section, {0, y, kCanvasWidth, 51}));
    // The footer has to stay last, because its bottom gives the height: two rows make 406 + 51 +
    // 27 = 484.
    entries.push_back(decoration(ZEQDecorationOwnedFooter, 0, section, {0, y + 51, kCanvasWidth, 27}));
    storeHeight(sectionHeight, entries.back(), y0);
    return entries;
}

std::vector<Attributes> ZEQDeckCollectionViewLayout::layoutAttributesForSectionStatusWithOffsetY(double y0, double* sectionHeight) const
{
    const long section = ZEQDeckCollectionSectionStatus;
    std::vector<Attributes> entries{
        decoration(ZEQDecorationStatusHeader, 0, section, {0, y0, kCanvasWidth, 65}),
        decoration(ZEQDecorationStatusMain, 0, section, {0, y0 + 65, kCanvasWidth, 51}),
    };
    if (isShowingStatus()) {
        entries.push_back(cell(0, section, {0, y0 + 65, kCanvasWidth, 51}));
        storeHeight(sectionHeight, entries.back(), y0);
    } else {
        // A hidden status line ends the section after the header, at 65 points instead of 116; the
        // main band remains and reaches into what follows.
        storeHeight(sectionHeight, entries.front(), y0);
    }
    return entries;
}

std::vector<Attributes> ZEQDeckCollectionViewLayout::layoutAttributesForSectionObtainableWithOffsetY(double y0, double* sectionHeight) const
{
    auto entries = rowsOfDecks(ZEQDeckCollectionSectionObtainable, ZEQDecorationObtainableMain, y0);
    // With no decks there is no last entry to measure, so the height is set to zero first and the
    // info section moves up.
    if (sectionHeight)
        *sectionHeight = 0;
    if (!entries.empty())
        storeHeight(sectionHeight, entries.back(), y0);
    return entries;
}

std::vector<Attributes> ZEQDeckCollectionViewLayout::layoutAttributesForSectionInfoWithOffsetY(double y0, double* sectionHeight) const
{
    const long section = ZEQDeckCollectionSectionInfo;
    // The obtainable footer is filed under section Info, so a lookup must use that section. It
    // must also stay last, since the height is measured from it: 508 - 203 - 30 = 275.
    std::vector<Attributes> entries{
        decoration(ZEQDecorationInfoCopyright, 0, section, {0, y0 + 51, kCanvasWidth, 51}),
        decoration(ZEQDecorationInfoCreditsLegal, 0, section, {0, y0 + 102, kCanvasWidth, 203}),
        decoration(ZEQDecorationObtainableFooter, 0, section, {0, y0 + 305, kCanvasWidth, 203}),
    };
    // The content ends 30 points above the bottom of the credits and legals cards; the footer
    // band below it is seen only while the shelf is pulled up past its end.
    if (sectionHeight)
        *sectionHeight = std::max(0.0, entries.back().frame.maxY() - 203 - 30 - y0);
    return entries;
}

std::vector<Attributes> ZEQDeckCollectionViewLayout::layoutAttributesForElementsInRect(const Rect& rect) const
{
    return storedAttributesInRect(m_layoutElements, rect);
}

std::optional<Attributes> ZEQDeckCollectionViewLayout::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const
{
    return storedAttributesForItem(m_layoutElements, indexPath, ZEQ_FUNCTION_NAME);
}

std::optional<Attributes> ZEQDeckCollectionViewLayout::layoutAttributesForDecorationViewOfKind(const std::string& kind,
                                                                                               const IndexPath& indexPath) const
{
    // Both kind and index path must match, because several kinds share item 0 of the same section.
    for (const auto& entry : m_layoutElements)
        if (entry.representedElementKind == kind && entry.indexPath == indexPath)
            return entry;
    ZEQLogf("%s - Can't find indexPath in layout cache: decorationOfKind:%s item %ld - section %ld", ZEQ_FUNCTION_NAME.c_str(),
            kind.c_str(), indexPath.item, indexPath.section);
    // A miss still yields attributes with the kind and index path, but no frame is set on them.
    return Attributes::forDecorationView(kind, indexPath);
}
