// The batch updates of the collection view: checking the changes against the data source,
// moving the shown elements to their new places and animating them there.

#include "UICollectionView.h"
#include "UICollectionViewUpdatePlan.h"
#include "ZEQLog.h"
#include "ZEQQueue.h"

namespace ui {

void CollectionView::recordChanges(const std::function<void(CollectionViewBatchChanges&)>& record)
{
    if (m_batch) {
        record(*m_batch);
        return;
    }
    performBatchUpdates([&] { record(*m_batch); });
}

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths)
{
    recordChanges(
        [&](CollectionViewBatchChanges& changes) { changes.inserts.insert(changes.inserts.end(), indexPaths.begin(), indexPaths.end()); });
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths)
{
    recordChanges(
        [&](CollectionViewBatchChanges& changes) { changes.deletes.insert(changes.deletes.end(), indexPaths.begin(), indexPaths.end()); });
}

void CollectionView::moveItemAtIndexPath(const IndexPath& indexPath, const IndexPath& newIndexPath)
{
    recordChanges([&](CollectionViewBatchChanges& changes) { changes.moves.emplace_back(indexPath, newIndexPath); });
}

ZEQStatus CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool finished)> completion)
{
    if (m_batch) {
        // A batch inside a batch adds its changes to the outer one.
        if (updates)
            updates();
        if (completion)
            ZEQQueue::main().async([completion] { completion(true); });
        return {};
    }
    // The elements on screen must show the state before the update, so that they can move from
    // there.
    prepareLayoutIfNeeded();
    updateVisibleElements();
    const std::vector<long> before = m_counts;

    m_batch = std::make_unique<CollectionViewBatchChanges>();
    if (updates)
        updates();
    CollectionViewBatchChanges changes = std::move(*m_batch);
    m_batch.reset();

    const std::vector<long> after = countsFromDataSource();
    auto plan = CollectionViewUpdatePlan::make(before, after, changes);
    if (!plan) {
        ZEQLogf("%s - Error: %s; reloading the collection view instead", ZEQ_FUNCTION_NAME.c_str(),
                plan.error().localizedDescription.c_str());
        reloadData();
        if (completion)
            ZEQQueue::main().async([completion] { completion(false); });
        return plan.error();
    }
    m_counts = after;
    m_countsValid = true;
    animateUpdate(plan.value(), std::move(completion));
    return {};
}

void CollectionView::animateUpdate(const CollectionViewUpdatePlan& plan, std::function<void(bool)> completion)
{
    std::map<ElementKey, Element> moved;
    std::vector<Element> leaving;
    takeVisibleElementsForUpdate(plan, moved, leaving);

    m_layoutInvalid = false;
    m_layout->prepareLayout();
    setContentSize(m_layout->collectionViewContentSize());
    m_lastLayoutBounds = bounds();

    std::vector<UpdateArrival> arrivals = arrivalsAfterUpdate(moved);
    sendAwayElementsOutOfSight(moved, leaving);
    showArrivals(arrivals);
    orderElementViews();
    animateArrivalsAndLeavers(arrivals, leaving, std::move(completion));
}

void CollectionView::takeVisibleElementsForUpdate(const CollectionViewUpdatePlan& plan, std::map<ElementKey, Element>& moved,
                                                  std::vector<Element>& leaving)
{
    // Old elements under their new keys; deleted items and elements the layout no longer shows
    // fade out.
    for (auto& [key, element] : m_visible) {
        ElementKey newKey = key;
        if (key.category == ElementCategory::Cell) {
            auto after = plan.indexPathAfterUpdate(key.indexPath);
            if (!after) {
                element.attributes.alpha = 0;
                leaving.push_back(std::move(element));
                continue;
            }
            newKey.indexPath = *after;
        }
        moved.emplace(newKey, std::move(element));
    }
    m_visible.clear();
    if (m_selected)
        m_selected = plan.indexPathAfterUpdate(*m_selected);
    m_pressed.reset();
}

// The elements the new layout shows in the bounds: old ones taken out of moved, the rest new.
std::vector<CollectionView::UpdateArrival> CollectionView::arrivalsAfterUpdate(std::map<ElementKey, Element>& moved)
{
    std::vector<UpdateArrival> arrivals;
    for (const auto& attributes : m_layout->layoutAttributesForElementsInRect(bounds())) {
        ElementKey key = keyOf(attributes);
        bool duplicate = std::any_of(arrivals.begin(), arrivals.end(), [&](const UpdateArrival& a) { return a.key == key; });
        if (duplicate)
            continue;
        auto it = moved.find(key);
        if (it != moved.end()) {
            arrivals.push_back({Element{it->second.view, attributes}, key, false});
            moved.erase(it);
            continue;
        }
        // New elements appear where they will stay and fade in; they are made outside the
        // animation so that setting them up is not animated.
        auto view = makeView(attributes);
        View::performWithoutAnimation([&] {
            applyAttributes(*view, attributes);
            view->setAlpha(0);
        });
        arrivals.push_back({Element{view, attributes}, key, true});
    }
    return arrivals;
}

void CollectionView::sendAwayElementsOutOfSight(std::map<ElementKey, Element>& moved, std::vector<Element>& leaving)
{
    // Elements that moved out of sight go to their new place and then away.
    for (auto& [key, element] : moved) {
        if (key.category == ElementCategory::Cell) {
            if (auto attributes = m_layout->layoutAttributesForItemAtIndexPath(key.indexPath)) {
                element.attributes = *attributes;
                leaving.push_back(std::move(element));
                continue;
            }
        }
        element.attributes.alpha = 0;
        leaving.push_back(std::move(element));
    }
}

void CollectionView::showArrivals(const std::vector<UpdateArrival>& arrivals)
{
    for (auto& arrival : arrivals) {
        m_visible.emplace(arrival.key, arrival.element);
        if (auto cell = std::dynamic_pointer_cast<CollectionViewCell>(arrival.element.view))
            cell->setSelected(m_selected == arrival.key.indexPath);
    }
}

// Animates the arrivals and the leavers to their attributes; when the animation ends, the leavers'
// views go back to the reuse queues.
void CollectionView::animateArrivalsAndLeavers(const std::vector<UpdateArrival>& arrivals, const std::vector<Element>& leaving,
                                               std::function<void(bool)> completion)
{
    std::weak_ptr<View> weakSelf = weak_from_this();
    std::vector<std::pair<std::shared_ptr<CollectionReusableView>, ElementKey>> toRecycle;
    for (auto& leaver : leaving)
        toRecycle.emplace_back(leaver.view, keyOf(leaver.attributes));
    View::animate(
        kUpdateAnimationSeconds,
        [&] {
            for (auto& arrival : arrivals)
                applyAttributes(*arrival.element.view, arrival.element.attributes);
            for (auto& leaver : leaving)
                applyAttributes(*leaver.view, leaver.attributes);
        },
        [weakSelf, toRecycle, completion = std::move(completion)](bool finished) {
            auto self = std::static_pointer_cast<CollectionView>(weakSelf.lock());
            if (self) {
                for (const auto& [view, key] : toRecycle) {
                    // A view that a later pass took back into use stays.
                    bool inUse = std::any_of(self->m_visible.begin(), self->m_visible.end(),
                                             [&, recycled = view](const auto& entry) { return entry.second.view == recycled; });
                    if (inUse)
                        continue;
                    view->removeFromSuperview();
                    self->recycle(view, key.category, key.kind);
                }
            }
            if (completion)
                completion(finished);
        });
}

} // namespace ui
