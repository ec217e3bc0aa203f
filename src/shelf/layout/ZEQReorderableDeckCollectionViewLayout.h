#pragma once

#include "ZEQDeckCollectionViewLayout.h"
#include "ZEQReorderableLayoutSupport.h"

// The shelf layout with drag-to-reorder (the owned decks of the shelf). The lifted copy keeps its
// full opacity.
class ZEQReorderableDeckCollectionViewLayout : public ZEQDeckCollectionViewLayout, public ZEQReorderableLayoutSupport {
public:
    ZEQReorderableDeckCollectionViewLayout();

    std::vector<Attributes> layoutAttributesForElementsInRect(const ui::Rect& rect) const override;
    std::optional<Attributes> layoutAttributesForItemAtIndexPath(const ui::IndexPath& indexPath) const override;

protected:
    void collectionViewDidChange() override { collectionViewDidChangeForReordering(); }
};
