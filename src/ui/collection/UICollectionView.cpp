/*
 * Shows the cells, supplementary views and decorations that a layout object reports for the
 * visible bounds, and reuses views that leave them. reloadData and layoutWasInvalidated only set
 * flags. The next layout pass runs prepareLayoutIfNeeded, which acts on the flags, and then
 * updateVisibleElements, which brings m_visible in line with the layout's attributes. Views that
 * leave go into m_reusableViews under their m_reuseKey, where the dequeue methods find them. A
 * touch marks an item in m_pressed and may turn it into m_selected, which holds at most one item.
 */
#include "UICollectionView.h"

#include "UICollectionViewUpdatePlan.h"
#include "ZEQLog.h"
#include "ZEQQueue.h"

#include <algorithm>

namespace ui {

namespace {

// The prefixes keep cells, supplementary views and decorations apart in the one pool map. The cast
// to a cell when dequeuing depends on it, even if a cell and a header share an identifier.
std::string cellReuseKey(const std::string& identifier)
{
    return "cell/" + identifier;
}

std::string supplementaryReuseKey(const std::string& kind, const std::string& identifier)
{
    return "supplementary/" + kind + "/" + identifier;
}

std::string decorationReuseKey(const std::string& kind)
{
    return "decoration/" + kind;
}

} // namespace

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame)
{
    // A plain layout fills in for a missing one. As the setter ignores null, m_layout is set from
    // here on and the other methods use it without checking.
    setCollectionViewLayout(layout ? std::move(layout) : std::make_shared<CollectionViewLayout>());
}

CollectionView::~CollectionView()
{
    // Others may still own the layout, so its pointer back to this view has to be cleared.
    if (m_layout)
        m_layout->setCollectionView(nullptr);
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout)
{
    if (!layout || layout == m_layout)
        return;
    if (m_layout)
        m_layout->setCollectionView(nullptr);
    // A layout serves one view at a time, so its former view is given a plain one. This must come
    // before the layout is tied to this view, because the former view clears the layout's back
    // pointer as it lets go.
    if (layout->collectionView())
        layout->collectionView()->setCollectionViewLayout(std::make_shared<CollectionViewLayout>());
    m_layout = std::move(layout);
    m_layout->setCollectionView(this);
    layoutWasInvalidated();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    // The counts and the views on screen came from the old source, so both are fetched again.
    reloadData();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate)
{
    m_delegate = delegate;
    auto strong = delegate.lock();
    // Scroll events go to the same object through the base class, and an expired delegate empties
    // both pointers.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(std::shared_ptr<ScrollViewDelegate>(strong)));
}

void CollectionView::registerCellClass(CellMaker maker, const std::string& reuseIdentifier)
{
    // Registering an identifier again replaces the maker, but views already in its pool are still
    // handed out.
    m_cellMakers[reuseIdentifier] = std::move(maker);
}

void CollectionView::registerSupplementaryViewClass(SupplementaryViewMaker maker, const std::string& kind,
                                                    const std::string& reuseIdentifier)
{
    m_supplementaryMakers[{kind, reuseIdentifier}] = std::move(maker);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                                           const IndexPath& indexPath)
{
    const std::string key = cellReuseKey(identifier);
    auto& pool = m_reusableViews[key];
    std::shared_ptr<CollectionViewCell> cell;
    // The view put back last is taken first, and prepareForReuse runs only on views from the pool,
    // not on new ones.
    if (!pool.empty()) {
        cell = std::static_pointer_cast<CollectionViewCell>(pool.back());
        pool.pop_back();
        cell->prepareForReuse();
    } else if (auto it = m_cellMakers.find(identifier); it != m_cellMakers.end() && it->second) {
        cell = it->second();
    }
    // An unknown identifier or a maker that returns null is logged and answered with a plain cell,
    // so the caller does not get null.
    if (!cell) {
        ZEQLogf("%s - Error: no cell class registered for the reuse identifier \"%s\" (item %ld - section %ld)", ZEQ_FUNCTION_NAME.c_str(),
                identifier.c_str(), indexPath.item, indexPath.section);
        cell = std::make_shared<CollectionViewCell>();
    }
    cell->m_reuseIdentifier = identifier;
    // recycle reads this key to find the pool again. The plain cell gets it too, and so it may be
    // handed out later under the same identifier.
    cell->m_reuseKey = key;
    return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryViewOfKind(const std::string& kind,
                                                                                               const std::string& identifier,
                                                                                               const IndexPath& indexPath)
{
    const std::string key = supplementaryReuseKey(kind, identifier);
    auto& pool = m_reusableViews[key];
    std::shared_ptr<CollectionReusableView> view;
    if (!pool.empty()) {
        view = pool.back();
        pool.pop_back();
        view->prepareForReuse();
    } else if (auto it = m_supplementaryMakers.find({kind, identifier}); it != m_supplementaryMakers.end() && it->second) {
        view = it->second();
    }
    if (!view) {
        ZEQLogf("%s - Error: no view class registered for the kind \"%s\" and the reuse identifier \"%s\" (item %ld - section %ld)",
                ZEQ_FUNCTION_NAME.c_str(), kind.c_str(), identifier.c_str(), indexPath.item, indexPath.section);
        view = std::make_shared<CollectionReusableView>();
    }
    view->m_reuseIdentifier = identifier;
    view->m_reuseKey = key;
    return view;
}

void CollectionView::reloadData()
{
    // Nothing is fetched yet, so several calls before the next layout pass cost a single reload.
    // The counts are dropped at once, though, and the next question about them goes to the data
    // source.
    m_countsValid = false;
    m_needsReload = true;
    m_layoutInvalid = true;
    setNeedsLayout();
}

std::vector<long> CollectionView::countsFromDataSource()
{
    std::vector<long> counts;
    auto source = m_dataSource.lock();
    if (!source)
        return counts;
    // Negative answers are raised to 0, so a section count of -1 gives an empty list and the
    // vector has one entry per section.
    long sections = std::max(0L, source->numberOfSectionsInCollectionView(*this));
    for (long section = 0; section < sections; ++section)
        counts.push_back(std::max(0L, source->collectionViewNumberOfItemsInSection(*this, section)));
    return counts;
}

void CollectionView::loadCountsIfNeeded()
{
    if (m_countsValid)
        return;
    // The source is asked once and the answer stands until reloadData, so the layout and the
    // selection check work from the same numbers.
    m_counts = countsFromDataSource();
    m_countsValid = true;
}

long CollectionView::numberOfSections()
{
    loadCountsIfNeeded();
    return static_cast<long>(m_counts.size());
}

long CollectionView::numberOfItemsInSection(long section)
{
    loadCountsIfNeeded();
    // A section outside the list simply has no items, which lets callers ask without checking
    // first.
    if (section < 0 || section >= static_cast<long>(m_counts.size()))
        return 0;
    return m_counts[static_cast<std::size_t>(section)];
}

void CollectionView::layoutWasInvalidated()
{
    m_layoutInvalid = true;
    setNeedsLayout();
}

void CollectionView::prepareLayoutIfNeeded()
{
    if (m_needsReload) {
        // The flag is cleared before the data source is called, since a source that asks this view
        // for an item's position would otherwise start the reload again.
        m_needsReload = false;
        // Even the views in sight go back to their pools, so that the data source fills each one
        // anew.
        for (auto& [key, element] : m_visible) {
            element.view->removeFromSuperview();
            recycle(element.view, key.category, key.kind);
        }
        m_visible.clear();
        loadCountsIfNeeded();
        // The selection outlives a reload only if its item still exists: with 3 items in its
        // section, item 2 stays selected and item 3 is dropped. Only the index path is compared,
        // so it may now stand for other data.
        if (m_selected && (m_selected->section >= numberOfSections() || m_selected->item >= numberOfItemsInSection(m_selected->section)))
            m_selected.reset();
        m_pressed.reset();
    }
    // The layout is asked only when it is not yet invalid and the bounds differ from those of the
    // last pass. The origin counts as well as the size, so a layout can react to scrolling.
    if (!m_layoutInvalid && bounds() != m_lastLayoutBounds && m_layout->shouldInvalidateLayoutForBoundsChange(bounds()))
        m_layoutInvalid = true;
    if (m_layoutInvalid) {
        // Cleared before prepareLayout, so that an invalidation made during that call is kept for
        // the next pass.
        m_layoutInvalid = false;
        m_layout->prepareLayout();
        setContentSize(m_layout->collectionViewContentSize());
    }
    m_lastLayoutBounds = bounds();
}

void CollectionView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    // The attributes must be prepared before updateVisibleElements asks the layout for those
    // within the bounds.
    prepareLayoutIfNeeded();
    updateVisibleElements();
}

CollectionView::ElementKey CollectionView::keyOf(const CollectionViewLayoutAttributes& attributes)
{
    // Category, kind and index path together identify an element. visibleView looks cells up with
    // an empty kind, so a layout must leave the kind of its cell attributes empty.
    return {attributes.representedElementCategory, attributes.representedElementKind, attributes.indexPath};
}

std::shared_ptr<CollectionReusableView> CollectionView::makeView(const CollectionViewLayoutAttributes& attributes)
{
    const IndexPath& path = attributes.indexPath;
    switch (attributes.representedElementCategory) {
    case ElementCategory::Cell: {
        auto source = m_dataSource.lock();
        std::shared_ptr<CollectionViewCell> cell = source ? source->collectionViewCellForItemAtIndexPath(*this, path) : nullptr;
        if (!cell) {
            ZEQLogf("%s - Error: the data source gave no cell for item %ld - section %ld", ZEQ_FUNCTION_NAME.c_str(), path.item,
                    path.section);
            cell = std::make_shared<CollectionViewCell>();
        }
        // Set in both directions, because a cell from the pool may still look selected from its
        // last use.
        cell->setSelected(m_selected == path);
        cell->setHighlighted(false);
        return cell;
    }
    case ElementCategory::SupplementaryView: {
        auto source = m_dataSource.lock();
        auto view = source ? source->collectionViewViewForSupplementaryElementOfKind(*this, attributes.representedElementKind, path)
                           : nullptr;
        // A missing supplementary view is replaced by an empty one without a log entry, unlike a
        // missing cell.
        return view ? view : std::make_shared<CollectionReusableView>();
    }
    case ElementCategory::DecorationView: {
        // Decorations belong to the layout, not the data source, so their pool is used right here:
        // first a pooled view, then the layout's maker, then a plain view.
        const std::string key = decorationReuseKey(attributes.representedElementKind);
        auto& pool = m_reusableViews[key];
        std::shared_ptr<CollectionReusableView> view;
        if (!pool.empty()) {
            view = pool.back();
            pool.pop_back();
            view->prepareForReuse();
        } else if (auto maker = m_layout->decorationViewMakerForKind(attributes.representedElementKind)) {
            view = maker();
        }
        if (!view)
            view = std::make_shared<CollectionReusableView>();
        view->m_reuseIdentifier = attributes.representedElementKind;
        view->m_reuseKey = key;
        return view;
    }
    }
    return nullptr;
}

void CollectionView::applyAttributes(CollectionReusableView& view, const CollectionViewLayoutAttributes& attributes)
{
    // Size and centre rather than the frame, so that a transformed element keeps its size.
    view.setBounds({view.bounds().origin, attributes.frame.size});
    view.setCenter(attributes.center());
    view.layer().setTransform(attributes.transform3D);
    view.setAlpha(attributes.alpha);
    view.setHidden(attributes.hidden);
    // The view's own hook comes last, so it finds size, position and transform already set and can
    // override them.
    view.applyLayoutAttributes(attributes);
}

void CollectionView::recycle(const std::shared_ptr<CollectionReusableView>& view, ElementCategory, const std::string&)
{
    // A view that did not come from a dequeue method or a decoration pool has no key. It is not
    // kept and goes away with its last reference.
    if (view->m_reuseKey.empty())
        return;
    // A press may be under way when its cell is taken off the screen, and the highlight must not
    // show up on another item.
    if (auto cell = std::dynamic_pointer_cast<CollectionViewCell>(view))
        cell->setHighlighted(false);
    m_reusableViews[view->m_reuseKey].push_back(view);
}

void CollectionView::updateVisibleElements()
{
    std::vector<CollectionViewLayoutAttributes> wanted = m_layout->layoutAttributesForElementsInRect(bounds());
    // The map points into the list above, which must stay unchanged while the map is in use. If
    // the layout reports the same key twice, the first attributes count.
    std::map<ElementKey, const CollectionViewLayoutAttributes*> wantedByKey;
    for (const auto& attributes : wanted)
        wantedByKey.emplace(keyOf(attributes), &attributes);
    // Views that went out of sight go back to their pools first, so that the new elements can
    // use them again at once.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (wantedByKey.count(it->first)) {
            ++it;
            continue;
        }
        it->second.view->removeFromSuperview();
        recycle(it->second.view, it->first.category, it->first.kind);
        it = m_visible.erase(it);
    }
    for (const auto& [key, attributes] : wantedByKey) {
        auto it = m_visible.find(key);
        if (it != m_visible.end()) {
            // The attributes last applied are kept for comparison, so elements that did not change
            // are left alone while scrolling.
            if (!(it->second.attributes == *attributes)) {
                applyAttributes(*it->second.view, *attributes);
                it->second.attributes = *attributes;
            }
            continue;
        }
        auto view = makeView(*attributes);
        const auto& wanted = *attributes; // a structured binding cannot be captured by every compiler
        // A reused view still has its former place and would slide in from there if this pass ran
        // inside an animation. Elements already on screen are updated outside this guard and can
        // animate.
        View::performWithoutAnimation([&] { applyAttributes(*view, wanted); });
        m_visible.emplace(key, Element{view, *attributes});
    }
    orderElementViews();
}

void CollectionView::orderElementViews()
{
    // Element views lie below every other subview (an overlay, a dragged copy), ordered by their
    // z index, and keep their order where the z index is the same.
    std::vector<Element*> elements;
    for (auto& [key, element] : m_visible)
        elements.push_back(&element);
    auto positionOf = [this](const View* view) {
        const auto& subviews = this->subviews();
        auto it = std::find_if(subviews.begin(), subviews.end(), [&](const auto& v) { return v.get() == view; });
        // A view that is not yet a subview gets a number beyond the others: among 5 subviews it
        // counts as 6. New elements therefore go in front of older ones with the same z index.
        return it == subviews.end() ? subviews.size() + 1 : static_cast<std::size_t>(it - subviews.begin());
    };
    std::stable_sort(elements.begin(), elements.end(), [&](const Element* a, const Element* b) {
        if (a->attributes.zIndex != b->attributes.zIndex)
            return a->attributes.zIndex < b->attributes.zIndex;
        return positionOf(a->view.get()) < positionOf(b->view.get());
    });
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // The list is read anew in each round, because every insertion shifts it. Element i
        // belongs at index i, so other subviews end up behind the elements in the list: an overlay
        // followed by one cell becomes the cell followed by the overlay.
        const auto& subviews = this->subviews();
        if (i < subviews.size() && subviews[i] == elements[i]->view)
            continue;
        insertSubview(elements[i]->view, i);
    }
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells()
{
    // A pending reload is carried out first, so the answer fits the current data. The cells come
    // in the order of the map's keys, not of their places on screen.
    layoutIfNeeded();
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    for (const auto& [key, element] : m_visible)
        if (key.category == ElementCategory::Cell)
            cells.push_back(std::static_pointer_cast<CollectionViewCell>(element.view));
    return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems()
{
    layoutIfNeeded();
    std::vector<IndexPath> paths;
    for (const auto& [key, element] : m_visible)
        if (key.category == ElementCategory::Cell)
            paths.push_back(key.indexPath);
    return paths;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath)
{
    // Gives null for an item out of sight, even if it exists. The cast holds because entries of
    // the cell category are made as cells in makeView.
    return std::static_pointer_cast<CollectionViewCell>(visibleView(ElementCategory::Cell, {}, indexPath));
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell)
{
    layoutIfNeeded();
    // The cell is found by identity, so one that waits in a pool has no index path.
    for (const auto& [key, element] : m_visible)
        if (key.category == ElementCategory::Cell && element.view.get() == cell)
            return key.indexPath;
    return std::nullopt;
}

std::shared_ptr<CollectionReusableView> CollectionView::visibleView(ElementCategory category, const std::string& kind,
                                                                    const IndexPath& indexPath)
{
    // This can run a whole layout pass and so call the data source and change m_visible; do not
    // hold an iterator into the map across it.
    layoutIfNeeded();
    auto it = m_visible.find({category, kind, indexPath});
    return it == m_visible.end() ? nullptr : it->second.view;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewOfKind(const std::string& kind, const IndexPath& indexPath)
{
    return visibleView(ElementCategory::SupplementaryView, kind, indexPath);
}

std::shared_ptr<CollectionReusableView> CollectionView::decorationViewOfKind(const std::string& kind, const IndexPath& indexPath)
{
    return visibleView(ElementCategory::DecorationView, kind, indexPath);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point)
{
    prepareLayoutIfNeeded();
    std::optional<IndexPath> found;
    long foundZ = 0;
    // A small square round the point fetches the candidates, from 9.5 to 10.5 on both axes for the
    // point (10, 10), and the frame test then decides. Only attributes are used, so no views are
    // made.
    for (const auto& attributes : m_layout->layoutAttributesForElementsInRect({point.x - 0.5, point.y - 0.5, 1, 1})) {
        if (attributes.representedElementCategory != ElementCategory::Cell || !attributes.frame.contains(point))
            continue;
        // The highest z index wins, and among equals the one the layout lists last.
        if (!found || attributes.zIndex >= foundZ) {
            found = attributes.indexPath;
            foundZ = attributes.zIndex;
        }
    }
    return found;
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath)
{
    // Works for items out of sight as well, which scrollToItemAtIndexPath needs.
    prepareLayoutIfNeeded();
    return m_layout->layoutAttributesForItemAtIndexPath(indexPath);
}

void CollectionView::setAllowsSelection(bool allows)
{
    m_allowsSelection = allows;
    // The selection is given up without telling the delegate.
    if (!allows && m_selected)
        deselectItemAtIndexPath(*m_selected, false);
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const
{
    if (!m_selected)
        return {};
    return {*m_selected};
}

void CollectionView::selectItemAtIndexPath(std::optional<IndexPath> indexPath, bool animated, CollectionViewScrollPosition position)
{
    // No index path means clearing the selection. The delegate hears nothing of changes made
    // through this method; touchesEnded reports those the user makes.
    if (m_selected && m_selected != indexPath)
        deselectItemAtIndexPath(*m_selected, animated);
    if (!indexPath || !m_allowsSelection)
        return;
    // Set before the cell is fetched, because that may run a layout pass in which makeView reads
    // it for new cells.
    m_selected = indexPath;
    if (auto cell = cellForItemAtIndexPath(*indexPath))
        cell->setSelected(true);
    if (position != CollectionViewScrollPosition::None)
        scrollToItemAtIndexPath(*indexPath, position, animated);
}

// Does nothing unless this very item is selected. A cell out of sight needs no update, since
// makeView sets its state when it is next shown.
void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool)
{
    if (m_selected != indexPath)
        return;
    m_selected.reset();
    auto it = m_visible.find({ElementCategory::Cell, {}, indexPath});
    if (it != m_visible.end())
        std::static_pointer_cast<CollectionViewCell>(it->second.view)->setSelected(false);
}

Point CollectionView::offsetForItem(const Rect& frame, CollectionViewScrollPosition position) const
{
    const Size size = bounds().size;
    // Starting from the current offset leaves the axis alone that the position does not name. With
    // a view 100 high and an item from y 250 to 290, Top gives 250, CenteredVertically 220 and
    // Bottom 190.
    Point offset = contentOffset();
    switch (position) {
    case CollectionViewScrollPosition::None:
        break;
    case CollectionViewScrollPosition::Top:
        offset.y = frame.minY();
        break;
    case CollectionViewScrollPosition::CenteredVertically:
        offset.y = frame.midY() - size.height / 2;
        break;
    case CollectionViewScrollPosition::Bottom:
        offset.y = frame.maxY() - size.height;
        break;
    case CollectionViewScrollPosition::Left:
        offset.x = frame.minX();
        break;
    case CollectionViewScrollPosition::CenteredHorizontally:
        offset.x = frame.midX() - size.width / 2;
        break;
    case CollectionViewScrollPosition::Right:
        offset.x = frame.maxX() - size.width;
        break;
    }
    Point low = minimumContentOffset();
    Point high = maximumContentOffset();
    // Keeps the content from being scrolled past its ends: with a largest offset of 200, the item
    // at 250 stops at 200 instead of reaching the top.
    return {std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y)};
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& indexPath, CollectionViewScrollPosition position, bool animated)
{
    auto attributes = layoutAttributesForItemAtIndexPath(indexPath);
    // An item the layout does not know leaves the offset as it is.
    if (!attributes)
        return;
    // None names no edge to align with, so the distance is left to scrollRectToVisible.
    if (position == CollectionViewScrollPosition::None) {
        scrollRectToVisible(attributes->frame, animated);
        return;
    }
    setContentOffset(offsetForItem(attributes->frame, position), animated);
}

void CollectionView::touchesBegan(const std::vector<Touch>& touches)
{
    // Whatever an earlier touch left behind is forgotten first, so each early return below means
    // that no item is pressed.
    m_pressed.reset();
    if (!m_allowsSelection || touches.empty())
        return;
    auto path = indexPathForItemAtPoint(touches.front().locationInView(this));
    if (!path)
        return;
    auto cell = cellForItemAtIndexPath(*path);
    if (!cell)
        return;
    auto delegate = m_delegate.lock();
    // Refusing the highlight also rules out selection by this touch, because touchesEnded does
    // nothing without m_pressed.
    if (delegate && !delegate->collectionViewShouldHighlightItemAtIndexPath(*this, *path))
        return;
    m_pressed = path;
    cell->setHighlighted(true);
}

// Moving changes neither the press nor the highlight; where the touch ends decides.
void CollectionView::touchesMoved(const std::vector<Touch>&) {}

void CollectionView::touchesEnded(const std::vector<Touch>& touches)
{
    if (!m_pressed || touches.empty())
        return;
    // Copied and cleared before the delegate is called, so that a callback which starts a reload
    // or a new touch finds no press left over.
    IndexPath path = *m_pressed;
    m_pressed.reset();
    auto cell = cellForItemAtIndexPath(path);
    if (cell)
        cell->setHighlighted(false);
    // A touch that ends on another item or in a gap only takes the highlight away. A gap gives no
    // index path, which also differs from the pressed one.
    if (indexPathForItemAtPoint(touches.front().locationInView(this)) != path)
        return;
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->collectionViewShouldSelectItemAtIndexPath(*this, path))
        return;
    if (m_selected && *m_selected != path) {
        // Copied because deselecting clears m_selected, while the delegate still needs the old
        // index path. It hears of the old item before the new one.
        IndexPath previous = *m_selected;
        deselectItemAtIndexPath(previous, false);
        if (delegate)
            delegate->collectionViewDidDeselectItemAtIndexPath(*this, previous);
    }
    // Touching the selected item again skips the deselection above but still reports a selection
    // to the delegate.
    selectItemAtIndexPath(path, false, CollectionViewScrollPosition::None);
    if (delegate)
        delegate->collectionViewDidSelectItemAtIndexPath(*this, path);
}

// Takes the highlight back without selecting anything or calling the delegate.
void CollectionView::touchesCancelled(const std::vector<Touch>&)
{
    if (!m_pressed)
        return;
    if (auto cell = cellForItemAtIndexPath(*m_pressed))
        cell->setHighlighted(false);
    m_pressed.reset();
}

} // namespace ui
