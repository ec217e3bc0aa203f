#pragma once

#include "UICollectionView.h"

// What the reorderable layouts tell their collection view's delegate about a drag. Every
// operation is optional.
class ZEQReorderableCardCollectionViewLayoutDelegate : public ui::CollectionViewDelegate {
public:
    // An item is being picked up.
    virtual void collectionViewLayoutWillBeginDraggingItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                                      const ui::IndexPath& indexPath)
    {
    }
    // The lift animation has ended.
    virtual void collectionViewLayoutDidBeginDraggingItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                                     const ui::IndexPath& indexPath)
    {
    }
    // The item is being dropped.
    virtual void collectionViewLayoutWillEndDraggingItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                                    const ui::IndexPath& indexPath)
    {
    }
    // The drop animation has ended.
    virtual void collectionViewLayoutDidEndDraggingItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                                   const ui::IndexPath& indexPath)
    {
    }
};
