/*
 * Arranges equally sized items in lines, section after section, along the scrolling axis.
 * prepareLayout reads the bounds and item counts from the collection view and rebuilds a flat list
 * of frames and the content size. The lookups by rectangle and by index path only read that list,
 * so they answer from the last pass until prepareLayout runs again; the setters therefore
 * invalidate the layout after changing a measure. The two stored-attribute helpers search a list
 * handed in by the caller and take the hidden flag of cells from the flow's own items.
 */
#include "UICollectionViewFlowLayout.h"

#include "UICollectionView.h"
#include "ZEQLog.h"

#include <algorithm>
#include <cmath>

namespace ui {

void CollectionViewFlowLayout::setItemSize(Size size)
{
    m_itemSize = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing)
{
    m_lineSpacing = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing)
{
    m_interitemSpacing = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(EdgeInsets insets)
{
    m_sectionInset = insets;
    invalidateLayout();
}

void CollectionViewFlowLayout::setScrollDirection(ScrollDirection direction)
{
    m_scrollDirection = direction;
    invalidateLayout();
}

void CollectionViewFlowLayout::prepareLayout()
{
    // Cleared before the view is checked, so a layout without a collection view reports no items
    // and an empty size.
    m_flowItems.clear();
    m_flowContentSize = {};
    CollectionView* view = collectionView();
    if (!view)
        return;

    // Work in "across" (the axis that lines fill) and "along" (the scrolling axis) and turn the
    // result at the end, so that both directions share one pass.
    const bool vertical = m_scrollDirection == ScrollDirection::Vertical;
    const Size bounds = view->bounds().size;
    const double across = vertical ? bounds.width : bounds.height;
    const double itemAcross = vertical ? m_itemSize.width : m_itemSize.height;
    const double itemAlong = vertical ? m_itemSize.height : m_itemSize.width;
    const double insetAcrossStart = vertical ? m_sectionInset.left : m_sectionInset.top;
    const double insetAcrossEnd = vertical ? m_sectionInset.right : m_sectionInset.bottom;
    const double insetAlongStart = vertical ? m_sectionInset.top : m_sectionInset.left;
    const double insetAlongEnd = vertical ? m_sectionInset.bottom : m_sectionInset.right;

    const double available = std::max(0.0, across - insetAcrossStart - insetAcrossEnd);
    // A line of n items has n - 1 gaps, so one spacing is added to the width before dividing. With
    // 300 available, items of 90 and spacing 10, 310 / 100 gives 3 per line. An item wider than
    // the line still gets a line to itself.
    const long perLine = std::max(1L, static_cast<long>(std::floor((available + m_interitemSpacing) / (itemAcross + m_interitemSpacing))));

    double along = 0;
    for (long section = 0; section < view->numberOfSections(); ++section) {
        const long count = view->numberOfItemsInSection(section);
        along += insetAlongStart;
        // Rounds up: 7 items at 3 per line make 3 lines, the last holding one. An empty section
        // has no lines but still adds both its insets.
        const long lines = (count + perLine - 1) / perLine;
        for (long line = 0; line < lines; ++line) {
            const long first = line * perLine;
            const long inLine = std::min(perLine, count - first);
            const bool full = inLine == perLine && perLine > 1;
            // A full line spreads the leftover so that its last item ends at the inset: (300 -
            // 270) / 2 = 15. A partly filled line keeps the minimum spacing and stays at the
            // start. Requiring more than one item per line avoids dividing by zero.
            const double spacing = full ? (available - static_cast<double>(inLine) * itemAcross) / static_cast<double>(inLine - 1)
                                        : m_interitemSpacing;
            for (long i = 0; i < inLine; ++i) {
                const double position = insetAcrossStart + static_cast<double>(i) * (itemAcross + spacing);
                auto attributes = Attributes::forCell(IndexPath::forItem(first + i, section));
                attributes.frame = vertical ? Rect(position, along, m_itemSize.width, m_itemSize.height)
                                            : Rect(along, position, m_itemSize.width, m_itemSize.height);
                m_flowItems.push_back(attributes);
            }
            // Line spacing goes between lines only, not after a section's last one.
            along += itemAlong + (line + 1 < lines ? m_lineSpacing : 0);
        }
        along += insetAlongEnd;
    }
    m_flowContentSize = vertical ? Size{bounds.width, along} : Size{along, bounds.height};
}

std::vector<CollectionViewLayout::Attributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(const Rect& rect) const
{
    std::vector<Attributes> result;
    for (const auto& attributes : m_flowItems)
        if (attributes.frame.intersects(rect))
            result.push_back(attributes);
    return result;
}

std::optional<CollectionViewLayout::Attributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) const
{
    for (const auto& attributes : m_flowItems)
        if (attributes.indexPath == indexPath)
            return attributes;
    return std::nullopt;
}

std::vector<CollectionViewLayout::Attributes> CollectionViewFlowLayout::storedAttributesInRect(const std::vector<Attributes>& stored,
                                                                                               const Rect& rect) const
{
    std::vector<Attributes> result;
    for (const auto& entry : stored)
        if (entry.frame.intersects(rect))
            result.push_back(entry);
    // The qualified call bypasses a subclass override, which could otherwise call back into this
    // helper without end.
    const auto flow = CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
    for (auto& entry : result) {
        if (entry.representedElementCategory != ElementCategory::Cell)
            continue;
        auto own = std::find_if(flow.begin(), flow.end(), [&](const Attributes& a) { return a.indexPath == entry.indexPath; });
        // A cell with no match among the flow items in the rectangle keeps its stored flag.
        if (own != flow.end())
            entry.hidden = own->hidden;
    }
    return result;
}

std::optional<CollectionViewLayout::Attributes> CollectionViewFlowLayout::storedAttributesForItem(const std::vector<Attributes>& stored,
                                                                                                  const IndexPath& indexPath,
                                                                                                  const std::string& operation) const
{
    for (const auto& entry : stored) {
        if (entry.representedElementCategory != ElementCategory::Cell || entry.indexPath != indexPath)
            continue;
        // Works on a copy, so the caller's list stays unchanged.
        Attributes found = entry;
        if (auto own = CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(indexPath))
            found.hidden = own->hidden;
        return found;
    }
    ZEQLogf("%s - Can't find indexPath in layout cache: item %ld - section %ld", operation.c_str(), indexPath.item, indexPath.section);
    return std::nullopt;
}

} // namespace ui
