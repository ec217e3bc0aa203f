/*
 * Declares a layout whose frames follow from two stored values by plain arithmetic, with no list
 * of attributes kept between calls.
 */
#pragma once

#include "UICollectionViewLayout.h"

// The results as a column: one row per revealed card, then the footer below the last row.
class ZEQResultCollectionViewLayout : public ui::CollectionViewLayout {
public:
    static constexpr const char* kFooterKind = "UICollectionElementKindSectionFooter";
    // A cell's picture spans y 5 to 53, so 58 leaves the same margin of 5 below it as above.
    static constexpr double kRowHeight = 58;
    static constexpr double kFooterHeight = 56;

    void prepareLayout() override;
    ui::Size collectionViewContentSize() const override;
    std::vector<Attributes> layoutAttributesForElementsInRect(const ui::Rect& rect) const override;
    std::optional<Attributes> layoutAttributesForItemAtIndexPath(const ui::IndexPath& indexPath) const override;
    std::optional<Attributes> layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                         const ui::IndexPath& indexPath) const override;

private:
    // Both are set by prepareLayout alone; until then the layout has no rows.
    double m_width = 0;
    long m_itemCount = 0;
};
