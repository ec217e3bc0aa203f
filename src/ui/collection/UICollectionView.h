#pragma once

#include "UICollectionViewCell.h"
#include "UICollectionViewLayout.h"
#include "UIScrollView.h"
#include "ZEQError.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class CollectionView;
struct CollectionViewBatchChanges;

// What a collection view asks about its items. Cells must come from `dequeueReusableCell...`.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual long numberOfSectionsInCollectionView(CollectionView& collectionView) { return 1; }
    virtual long collectionViewNumberOfItemsInSection(CollectionView& collectionView, long section) = 0;
    virtual std::shared_ptr<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView& collectionView,
                                                                                     const IndexPath& indexPath) = 0;
    virtual std::shared_ptr<CollectionReusableView> collectionViewViewForSupplementaryElementOfKind(CollectionView& collectionView,
                                                                                                    const std::string& kind,
                                                                                                    const IndexPath& indexPath)
    {
        return nullptr;
    }
};

// What a collection view tells its delegate, besides the scrolling. Every operation is optional.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool collectionViewShouldHighlightItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) { return true; }
    virtual bool collectionViewShouldSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) { return true; }
    virtual void collectionViewDidSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {}
    virtual void collectionViewDidDeselectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {}
};

enum class CollectionViewScrollPosition { None, Top, CenteredVertically, Bottom, Left, CenteredHorizontally, Right };

// A scroll view that shows items in sections where its layout places them, with supplementary
// views from the data source and decoration views from the layout. Views of elements that leave
// the visible area are kept for reuse (cells by reuse identifier, supplementary views by kind and
// identifier, decoration views by kind). One item at a time can be selected, by a click on it.
//
// Batch updates insert, delete and move items with an animation of 0.3 seconds. An update whose
// changes disagree with the data source's new counts is refused with an error and the collection
// view reloads everything instead, so it always shows what the data source holds.
class CollectionView : public ScrollView {
public:
    using CellMaker = std::function<std::shared_ptr<CollectionViewCell>()>;
    using SupplementaryViewMaker = std::function<std::shared_ptr<CollectionReusableView>()>;
    static constexpr double kUpdateAnimationSeconds = 0.3;

    CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
    ~CollectionView() override;

    CollectionViewLayout& collectionViewLayout() const { return *m_layout; }
    const std::shared_ptr<CollectionViewLayout>& collectionViewLayoutPointer() const { return m_layout; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);

    // Both are held weakly.
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
    std::shared_ptr<CollectionViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);

    // Reuse.
    void registerCellClass(CellMaker maker, const std::string& reuseIdentifier);
    template <typename Cell>
    void registerCellClass(const std::string& reuseIdentifier)
    {
        registerCellClass([] { return std::make_shared<Cell>(); }, reuseIdentifier);
    }
    void registerSupplementaryViewClass(SupplementaryViewMaker maker, const std::string& kind, const std::string& reuseIdentifier);
    // A cell kept for reuse under the identifier, or a new one. An identifier that nothing was
    // registered for gives a plain cell (and a log line).
    std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& reuseIdentifier,
                                                                               const IndexPath& indexPath);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryViewOfKind(const std::string& kind,
                                                                                   const std::string& reuseIdentifier,
                                                                                   const IndexPath& indexPath);

    // Data.
    void reloadData();
    long numberOfSections();
    long numberOfItemsInSection(long section);

    // What is shown now (after pending layout).
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell);
    std::shared_ptr<CollectionReusableView> supplementaryViewOfKind(const std::string& kind, const IndexPath& indexPath);
    std::shared_ptr<CollectionReusableView> decorationViewOfKind(const std::string& kind, const IndexPath& indexPath);
    // The item whose layout frame holds the point (content coordinates); the top one where items
    // overlap. Hidden items count.
    std::optional<IndexPath> indexPathForItemAtPoint(Point point);
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath);

    // Selection (one item at most).
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows);
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    void selectItemAtIndexPath(std::optional<IndexPath> indexPath, bool animated, CollectionViewScrollPosition position);
    void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);

    // Batch updates: `updates` changes the data source and calls the three operations below; the
    // completion runs when the animation has ended (on a later turn of the main queue when the
    // update was refused). Calling an operation outside a batch makes it a batch of its own.
    ZEQStatus performBatchUpdates(const std::function<void()>& updates, std::function<void(bool finished)> completion = {});
    void insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void moveItemAtIndexPath(const IndexPath& indexPath, const IndexPath& newIndexPath);

    void scrollToItemAtIndexPath(const IndexPath& indexPath, CollectionViewScrollPosition position, bool animated);
    // Asks the layout for a new pass before the elements are next laid out.
    void invalidateLayout() { m_layout->invalidateLayout(); }

    void layoutSubviews() override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

private:
    friend class CollectionViewLayout;
    struct ElementKey {
        ElementCategory category = ElementCategory::Cell;
        std::string kind;
        IndexPath indexPath;
        auto operator<=>(const ElementKey&) const = default;
    };
    struct Element {
        std::shared_ptr<CollectionReusableView> view;
        CollectionViewLayoutAttributes attributes;
    };

    void layoutWasInvalidated();
    std::shared_ptr<CollectionReusableView> visibleView(ElementCategory category, const std::string& kind, const IndexPath& indexPath);
    void loadCountsIfNeeded();
    std::vector<long> countsFromDataSource();
    void prepareLayoutIfNeeded();
    void updateVisibleElements();
    std::shared_ptr<CollectionReusableView> makeView(const CollectionViewLayoutAttributes& attributes);
    void applyAttributes(CollectionReusableView& view, const CollectionViewLayoutAttributes& attributes);
    void recycle(const std::shared_ptr<CollectionReusableView>& view, ElementCategory category, const std::string& kind);
    void orderElementViews();
    void animateUpdate(const class CollectionViewUpdatePlan& plan, std::function<void(bool)> completion);
    // The steps of animateUpdate.
    struct UpdateArrival {
        Element element;
        ElementKey key;
        bool isNew;
    };
    void takeVisibleElementsForUpdate(const CollectionViewUpdatePlan& plan, std::map<ElementKey, Element>& moved,
                                      std::vector<Element>& leaving);
    std::vector<UpdateArrival> arrivalsAfterUpdate(std::map<ElementKey, Element>& moved);
    void sendAwayElementsOutOfSight(std::map<ElementKey, Element>& moved, std::vector<Element>& leaving);
    void showArrivals(const std::vector<UpdateArrival>& arrivals);
    void animateArrivalsAndLeavers(const std::vector<UpdateArrival>& arrivals, const std::vector<Element>& leaving,
                                   std::function<void(bool)> completion);
    void recordChanges(const std::function<void(CollectionViewBatchChanges&)>& record);
    Point offsetForItem(const Rect& frame, CollectionViewScrollPosition position) const;
    static ElementKey keyOf(const CollectionViewLayoutAttributes& attributes);

    std::shared_ptr<CollectionViewLayout> m_layout;
    std::weak_ptr<CollectionViewDataSource> m_dataSource;
    std::weak_ptr<CollectionViewDelegate> m_delegate;

    std::map<std::string, CellMaker> m_cellMakers;
    std::map<std::pair<std::string, std::string>, SupplementaryViewMaker> m_supplementaryMakers;
    std::map<std::string, std::vector<std::shared_ptr<CollectionReusableView>>> m_reusableViews;

    std::vector<long> m_counts;
    bool m_countsValid = false;
    bool m_needsReload = true;
    bool m_layoutInvalid = true;
    Rect m_lastLayoutBounds;
    std::map<ElementKey, Element> m_visible;
    std::unique_ptr<CollectionViewBatchChanges> m_batch;

    bool m_allowsSelection = true;
    std::optional<IndexPath> m_selected;
    std::optional<IndexPath> m_pressed;
};

} // namespace ui
