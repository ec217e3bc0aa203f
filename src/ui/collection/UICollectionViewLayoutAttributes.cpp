/*
 * Builds attributes for cells, supplementary views and decoration views, and moves or resizes them
 * about their center. The frame is the one stored geometry: center and size are read from it, so
 * both setters rewrite it. Identity rests on category, kind and index path, so two entries with
 * different frames can still be the same element.
 */
#include "UICollectionViewLayoutAttributes.h"

namespace ui {

CollectionViewLayoutAttributes CollectionViewLayoutAttributes::forCell(IndexPath indexPath)
{
    CollectionViewLayoutAttributes attributes;
    attributes.indexPath = indexPath;
    return attributes;
}

CollectionViewLayoutAttributes CollectionViewLayoutAttributes::forSupplementaryView(std::string kind, IndexPath indexPath)
{
    CollectionViewLayoutAttributes attributes;
    attributes.representedElementCategory = ElementCategory::SupplementaryView;
    attributes.representedElementKind = std::move(kind);
    attributes.indexPath = indexPath;
    return attributes;
}

CollectionViewLayoutAttributes CollectionViewLayoutAttributes::forDecorationView(std::string kind, IndexPath indexPath)
{
    CollectionViewLayoutAttributes attributes;
    attributes.representedElementCategory = ElementCategory::DecorationView;
    attributes.representedElementKind = std::move(kind);
    attributes.indexPath = indexPath;
    return attributes;
}

void CollectionViewLayoutAttributes::setCenter(Point center)
{
    frame.origin = {center.x - frame.size.width / 2, center.y - frame.size.height / 2};
}

void CollectionViewLayoutAttributes::setSize(Size size)
{
    // The center must be read before the size changes, because it is computed from the frame. A
    // 50x50 frame at (0, 0) resized to 100x100 ends up at (-25, -25).
    Point c = center();
    frame.size = size;
    setCenter(c);
}

bool CollectionViewLayoutAttributes::isSameElement(const CollectionViewLayoutAttributes& other) const
{
    return representedElementCategory == other.representedElementCategory && representedElementKind == other.representedElementKind
           && indexPath == other.indexPath;
}

} // namespace ui
