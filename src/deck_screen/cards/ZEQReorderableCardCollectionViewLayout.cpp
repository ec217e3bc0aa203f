/*
 * Takes the entries found by the plain card layout and passes them through the reordering support
 * before returning them. Only these copies are adjusted, so the list stored by prepareLayout stays
 * unchanged; an item without an entry yields an empty result.
 */
#include "ZEQReorderableCardCollectionViewLayout.h"

ZEQReorderableCardCollectionViewLayout::ZEQReorderableCardCollectionViewLayout()
    : ZEQReorderableLayoutSupport(*this, kLiftedAlpha)
{
}

std::vector<ui::CollectionViewLayoutAttributes> ZEQReorderableCardCollectionViewLayout::layoutAttributesForElementsInRect(
    const ui::Rect& rect) const
{
    auto entries = ZEQCardCollectionViewLayout::layoutAttributesForElementsInRect(rect);
    applyLayoutAttributesToCells(entries);
    return entries;
}

std::optional<ui::CollectionViewLayoutAttributes> ZEQReorderableCardCollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const ui::IndexPath& indexPath) const
{
    auto entry = ZEQCardCollectionViewLayout::layoutAttributesForItemAtIndexPath(indexPath);
    if (entry)
        applyLayoutAttributes(*entry);
    return entry;
}
