#pragma once

#include "UICollectionViewLayout.h"

namespace ui {

enum class ScrollDirection { Vertical, Horizontal };

// Items of one size in lines across the collection view's width (vertical scrolling) or in
// columns down its height (horizontal scrolling), section after section. Full lines spread their
// items evenly; the last line of a section keeps the minimum spacing from the left (or top).
class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    Size itemSize() const { return m_itemSize; }
    void setItemSize(Size size);
    double minimumLineSpacing() const { return m_lineSpacing; }
    void setMinimumLineSpacing(double spacing);
    double minimumInteritemSpacing() const { return m_interitemSpacing; }
    void setMinimumInteritemSpacing(double spacing);
    EdgeInsets sectionInset() const { return m_sectionInset; }
    void setSectionInset(EdgeInsets insets);
    ScrollDirection scrollDirection() const { return m_scrollDirection; }
    void setScrollDirection(ScrollDirection direction);

    void prepareLayout() override;
    Size collectionViewContentSize() const override { return m_flowContentSize; }
    std::vector<Attributes> layoutAttributesForElementsInRect(const Rect& rect) const override;
    std::optional<Attributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const override;

protected:
    // For layouts that place their elements themselves on top of the flow: each cell entry takes
    // the hidden flag of the flow's own entry for the same index path (in the rectangle, or for
    // that one item); an entry without a flow counterpart keeps its flag.
    void adoptFlowHiddenFlags(std::vector<Attributes>& entries, const Rect& rect) const;
    void adoptFlowHiddenFlag(Attributes& entry) const;

private:
    Size m_itemSize{50, 50};
    double m_lineSpacing = 10;
    double m_interitemSpacing = 10;
    EdgeInsets m_sectionInset;
    ScrollDirection m_scrollDirection = ScrollDirection::Vertical;

    std::vector<Attributes> m_flowItems;
    Size m_flowContentSize;
};

} // namespace ui
