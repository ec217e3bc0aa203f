#pragma once

#include "UICollectionViewFlowLayout.h"

#include <vector>

// Places the items of the deck screen's card grid in one centred column of square tiles on a
// canvas 240 points wide: sections 0 to 3 one after the other, 180-point tiles 10 points apart,
// with 10 points above the first and below the last. Items of later sections get no place.
// Scrolling never reruns the layout pass.
class ZEQCardCollectionViewLayout : public ui::CollectionViewFlowLayout {
public:
    static constexpr double kCanvasWidth = 240;
    static constexpr double kTileSize = 180;
    static constexpr double kTileSpacing = 10;
    static constexpr long kSectionCount = 4;

    void prepareLayout() override;
    ui::Size collectionViewContentSize() const override { return m_contentSize; }
    std::vector<Attributes> layoutAttributesForElementsInRect(const ui::Rect& rect) const override;
    std::optional<Attributes> layoutAttributesForItemAtIndexPath(const ui::IndexPath& indexPath) const override;
    bool shouldInvalidateLayoutForBoundsChange(const ui::Rect& newBounds) const override { return false; }

    // The cell entries of the last pass, in section order and item order within a section.
    const std::vector<Attributes>& layoutAttributesArray() const { return m_layoutAttributesArray; }

private:
    ui::Size m_contentSize{kCanvasWidth, 0};
    std::vector<Attributes> m_layoutAttributesArray;
};
