/*
 * Supplies the defaults that a layout keeps when a subclass overrides nothing: no elements, no
 * attributes, and a new pass only when the size changes. The layout reaches its collection view
 * through a raw back pointer that the view itself sets, and invalidation travels along that
 * pointer. Makers of decoration views sit in a small list in order of registration, one entry per
 * kind.
 */
#include "UICollectionViewLayout.h"

#include "UICollectionView.h"

#include <algorithm>

namespace ui {

CollectionViewLayout::~CollectionViewLayout() = default;

std::vector<CollectionViewLayout::Attributes> CollectionViewLayout::layoutAttributesForElementsInRect(const Rect&) const
{
    return {};
}

std::optional<CollectionViewLayout::Attributes> CollectionViewLayout::layoutAttributesForItemAtIndexPath(const IndexPath&) const
{
    return std::nullopt;
}

std::optional<CollectionViewLayout::Attributes> CollectionViewLayout::layoutAttributesForSupplementaryViewOfKind(const std::string&,
                                                                                                                 const IndexPath&) const
{
    return std::nullopt;
}

std::optional<CollectionViewLayout::Attributes> CollectionViewLayout::layoutAttributesForDecorationViewOfKind(const std::string&,
                                                                                                              const IndexPath&) const
{
    return std::nullopt;
}

// Compares with the view's current bounds, so the answer means something only while the view still
// has its old ones. From 320x480 at y 0 to the same size at y 100 gives false; to 480x320 gives
// true. A layout without a view answers false.
bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const
{
    // Scrolling keeps the layout; a new size needs a new pass.
    return m_collectionView && m_collectionView->bounds().size != newBounds.size;
}

void CollectionViewLayout::invalidateLayout()
{
    // The layout keeps no flag of its own, so without a view the call leaves no trace.
    if (m_collectionView)
        m_collectionView->layoutWasInvalidated();
}

void CollectionViewLayout::registerDecorationViewOfKind(const std::string& kind, DecorationViewMaker maker)
{
    // Registering a kind again replaces its maker in place, so the kind keeps its position and is
    // listed once.
    auto it = std::find_if(m_decorationMakers.begin(), m_decorationMakers.end(), [&](const auto& entry) { return entry.first == kind; });
    if (it != m_decorationMakers.end())
        it->second = std::move(maker);
    else
        m_decorationMakers.emplace_back(kind, std::move(maker));
}

CollectionViewLayout::DecorationViewMaker CollectionViewLayout::decorationViewMakerForKind(const std::string& kind) const
{
    for (const auto& [registeredKind, maker] : m_decorationMakers)
        if (registeredKind == kind)
            return maker;
    return {};
}

std::vector<std::string> CollectionViewLayout::registeredDecorationKinds() const
{
    std::vector<std::string> kinds;
    for (const auto& entry : m_decorationMakers)
        kinds.push_back(entry.first);
    return kinds;
}

void CollectionViewLayout::setCollectionView(CollectionView* collectionView)
{
    if (m_collectionView == collectionView)
        return;
    // Stored before the hook runs, so an override of the hook sees the new view, or null.
    m_collectionView = collectionView;
    collectionViewDidChange();
}

} // namespace ui
