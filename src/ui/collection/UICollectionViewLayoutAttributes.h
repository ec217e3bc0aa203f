#pragma once

#include "UIGeometry.h"
#include "UIIndexPath.h"

#include <string>

namespace ui {

// What a layout places: an item's cell, a supplementary view that the data source provides, or a
// decoration view that the layout owns.
enum class ElementCategory { Cell, SupplementaryView, DecorationView };

// Where and how one element of a collection view is shown. A value: a layout hands out copies, so
// a caller that changes one (hides it, say) changes nothing inside the layout.
struct CollectionViewLayoutAttributes {
    static CollectionViewLayoutAttributes forCell(IndexPath indexPath);
    static CollectionViewLayoutAttributes forSupplementaryView(std::string kind, IndexPath indexPath);
    static CollectionViewLayoutAttributes forDecorationView(std::string kind, IndexPath indexPath);

    ElementCategory representedElementCategory = ElementCategory::Cell;
    // The kind of a supplementary or decoration view; empty for cells.
    std::string representedElementKind;
    IndexPath indexPath;
    Rect frame;
    Transform3D transform3D;
    double alpha = 1;
    // Elements with a higher z index lie above those with a lower one.
    long zIndex = 0;
    bool hidden = false;

    Point center() const { return frame.center(); }
    void setCenter(Point center);
    Size size() const { return frame.size; }
    void setSize(Size size);

    // Whether the two describe the same element (category, kind and index path).
    bool isSameElement(const CollectionViewLayoutAttributes& other) const;
    bool operator==(const CollectionViewLayoutAttributes&) const = default;
};

} // namespace ui
