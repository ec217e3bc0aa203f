/*
 * Places rows of equal height from the top down and the footer right after them. prepareLayout
 * takes the width and item count from the collection, and the other methods work out frames from
 * those two values, so a change in either shows only after it has run again.
 */
#include "ZEQResultCollectionViewLayout.h"

#include "UICollectionView.h"

void ZEQResultCollectionViewLayout::prepareLayout()
{
    auto* collectionView = this->collectionView();
    // Without a collection view or a section both values fall back to 0, which leaves only the
    // footer's height.
    m_width = collectionView ? collectionView->bounds().width() : 0;
    m_itemCount = collectionView && collectionView->numberOfSections() > 0 ? collectionView->numberOfItemsInSection(0) : 0;
}

ui::Size ZEQResultCollectionViewLayout::collectionViewContentSize() const
{
    // Three rows give 3 * 58 + 56 = 230.
    return {m_width, m_itemCount * kRowHeight + kFooterHeight};
}

std::vector<ui::CollectionViewLayout::Attributes> ZEQResultCollectionViewLayout::layoutAttributesForElementsInRect(
    const ui::Rect& rect) const
{
    std::vector<Attributes> found;
    for (long item = 0; item < m_itemCount; ++item) {
        auto attributes = layoutAttributesForItemAtIndexPath({0, item});
        if (attributes && attributes->frame.intersects(rect))
            found.push_back(*attributes);
    }
    auto footer = layoutAttributesForSupplementaryViewOfKind(kFooterKind, {0, 0});
    if (footer && footer->frame.intersects(rect))
        found.push_back(*footer);
    return found;
}

std::optional<ui::CollectionViewLayout::Attributes> ZEQResultCollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const ui::IndexPath& indexPath) const
{
    if (indexPath.section != 0 || indexPath.item < 0 || indexPath.item >= m_itemCount)
        return std::nullopt;
    auto attributes = Attributes::forCell(indexPath);
    // Item 2 starts at 2 * 58 = 116 and ends at 174, where item 3 begins.
    attributes.frame = {0, indexPath.item * kRowHeight, m_width, kRowHeight};
    return attributes;
}

std::optional<ui::CollectionViewLayout::Attributes> ZEQResultCollectionViewLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, const ui::IndexPath& indexPath) const
{
    if (kind != kFooterKind || indexPath.section != 0)
        return std::nullopt;
    // The one footer carries index path {0, 0}, whatever item was asked for.
    auto attributes = Attributes::forSupplementaryView(kind, {0, 0});
    attributes.frame = {0, m_itemCount * kRowHeight, m_width, kFooterHeight};
    return attributes;
}
