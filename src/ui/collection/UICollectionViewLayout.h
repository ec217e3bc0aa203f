#pragma once

#include "UICollectionViewLayoutAttributes.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class CollectionReusableView;
class CollectionView;

// Decides where a collection view shows its elements. The collection view calls `prepareLayout`
// whenever the layout was invalidated (a reload, a batch update, `invalidateLayout`) and answers
// every later question from what that pass computed; a layout does one job: prepare, answer the
// elements in a rectangle and per index path, report the content size.
//
// Layouts are held by std::shared_ptr; a collection view owns its layout, and the layout points
// back at the collection view without owning it.
class CollectionViewLayout : public std::enable_shared_from_this<CollectionViewLayout> {
public:
    using Attributes = CollectionViewLayoutAttributes;
    using DecorationViewMaker = std::function<std::shared_ptr<CollectionReusableView>()>;

    CollectionViewLayout() = default;
    virtual ~CollectionViewLayout();
    CollectionViewLayout(const CollectionViewLayout&) = delete;
    CollectionViewLayout& operator=(const CollectionViewLayout&) = delete;

    // The collection view that uses the layout, if any.
    CollectionView* collectionView() const { return m_collectionView; }

    virtual void prepareLayout() {}
    virtual Size collectionViewContentSize() const { return {}; }
    virtual std::vector<Attributes> layoutAttributesForElementsInRect(const Rect& rect) const;
    virtual std::optional<Attributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const;
    virtual std::optional<Attributes> layoutAttributesForSupplementaryViewOfKind(const std::string& kind, const IndexPath& indexPath) const;
    virtual std::optional<Attributes> layoutAttributesForDecorationViewOfKind(const std::string& kind, const IndexPath& indexPath) const;
    // Whether scrolling to (or resizing to) the new bounds needs a new layout pass.
    virtual bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const;

    // Asks the collection view for a new layout pass before it next lays out its elements.
    void invalidateLayout();

    // Decoration views are made by the layout's registrations, one view class per kind.
    void registerDecorationViewOfKind(const std::string& kind, DecorationViewMaker maker);
    // The maker registered for the kind, or an empty function.
    DecorationViewMaker decorationViewMakerForKind(const std::string& kind) const;
    std::vector<std::string> registeredDecorationKinds() const;

protected:
    // Called after the layout was given to a collection view or taken from it (then
    // `collectionView()` is null).
    virtual void collectionViewDidChange() {}

private:
    friend class CollectionView;
    void setCollectionView(CollectionView* collectionView);

    CollectionView* m_collectionView = nullptr;
    std::vector<std::pair<std::string, DecorationViewMaker>> m_decorationMakers;
};

} // namespace ui
