#pragma once

#include "UICollectionView.h"

// What the reorderable layouts ask of their collection view's data source. Every operation is
// optional: the defaults allow every move and do nothing.
class ZEQReorderableCardCollectionViewDataSource : public ui::CollectionViewDataSource {
public:
    // May this item be picked up.
    virtual bool collectionViewCanMoveItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) { return true; }
    // May the lifted item move to this place.
    virtual bool collectionViewItemAtIndexPathCanMoveToIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& fromIndexPath,
                                                                 const ui::IndexPath& toIndexPath)
    {
        return true;
    }
    // The item is about to move: the data source reorders its own data now.
    virtual void collectionViewItemAtIndexPathWillMoveToIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& fromIndexPath,
                                                                  const ui::IndexPath& toIndexPath)
    {
    }
    // The collection view has finished the move.
    virtual void collectionViewItemAtIndexPathDidMoveToIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& fromIndexPath,
                                                                 const ui::IndexPath& toIndexPath)
    {
    }
};
