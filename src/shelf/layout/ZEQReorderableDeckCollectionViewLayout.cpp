/*
 * Takes the shelf layout's stored entries and lets the reordering support adjust them on the way
 * out, for both the rectangle and the single item query.
 */
#include "ZEQReorderableDeckCollectionViewLayout.h"

ZEQReorderableDeckCollectionViewLayout::ZEQReorderableDeckCollectionViewLayout()
    : ZEQReorderableLayoutSupport(*this, 1.0)
{
}

std::vector<ui::CollectionViewLayoutAttributes> ZEQReorderableDeckCollectionViewLayout::layoutAttributesForElementsInRect(
    const ui::Rect& rect) const
{
    auto entries = ZEQDeckCollectionViewLayout::layoutAttributesForElementsInRect(rect);
    applyLayoutAttributesToCells(entries);
    return entries;
}

std::optional<ui::CollectionViewLayoutAttributes> ZEQReorderableDeckCollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const ui::IndexPath& indexPath) const
{
    auto entry = ZEQDeckCollectionViewLayout::layoutAttributesForItemAtIndexPath(indexPath);
    // An item without an entry is passed on as empty, with nothing to adjust.
    if (entry)
        applyLayoutAttributes(*entry);
    return entry;
}
