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
    // For layouts that keep entries of their own from their last pass on top of the flow: the
    // stored entries whose frames meet the rectangle (in their order), and the first stored cell
    // entry of an index path, logged as missing under the operation's name when there is none.
    // Cell entries take the hidden flag of the flow's own entry for the same index path; an entry
    // without a flow counterpart keeps its flag.
    std::vector<Attributes> storedAttributesInRect(const std::vector<Attributes>& stored, const Rect& rect) const;
    std::optional<Attributes> storedAttributesForItem(const std::vector<Attributes>& stored, const IndexPath& indexPath,
                                                      const std::string& operation) const;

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
