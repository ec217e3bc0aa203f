#pragma once

#include "ZEQCardCollectionViewLayout.h"
#include "ZEQReorderableLayoutSupport.h"

// The card list layout with drag-to-reorder (the card grid of the deck screen). The lifted copy
// turns half transparent while it is held.
class ZEQReorderableCardCollectionViewLayout : public ZEQCardCollectionViewLayout, public ZEQReorderableLayoutSupport {
public:
    static constexpr double kLiftedAlpha = 0.5;

    ZEQReorderableCardCollectionViewLayout();

    std::vector<Attributes> layoutAttributesForElementsInRect(const ui::Rect& rect) const override;
    std::optional<Attributes> layoutAttributesForItemAtIndexPath(const ui::IndexPath& indexPath) const override;

protected:
    void collectionViewDidChange() override { collectionViewDidChangeForReordering(); }
};
