#pragma once

#include "UIIndexPath.h"
#include "ZEQLog.h"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A keyed difference of two item maps applied to a collection view as one animated batch update.
namespace UICollectionView {

// Where each item of a list stands: item key to index path.
template <typename Key>
using ItemMap = std::unordered_map<Key, ui::IndexPath>;

// The changes that turn the old map into the new one: keys only in the new map are inserted at
// their new places, keys only in the old map deleted from their old places, keys in both at
// different places moved.
struct KeyedDifference {
    std::vector<ui::IndexPath> inserts;
    std::vector<ui::IndexPath> deletes;
    std::map<ui::IndexPath, ui::IndexPath> moves; // old place to new place
    bool isEmpty() const { return inserts.empty() && deletes.empty() && moves.empty(); }
};

template <typename Key>
KeyedDifference keyedDifference(const ItemMap<Key>& newItems, const ItemMap<Key>& oldItems)
{
    KeyedDifference difference;
    std::unordered_set<Key> keys;
    for (const auto& [key, path] : newItems)
        keys.insert(key);
    for (const auto& [key, path] : oldItems)
        keys.insert(key);
    for (const Key& key : keys) {
        auto inNew = newItems.find(key);
        auto inOld = oldItems.find(key);
        if (inOld == oldItems.end())
            difference.inserts.push_back(inNew->second);
        else if (inNew == newItems.end())
            difference.deletes.push_back(inOld->second);
        else if (inNew->second != inOld->second)
            difference.moves[inOld->second] = inNew->second;
    }
    return difference;
}

// Applies the difference to the collection view as one batch update: inside it, `modification`
// first brings the data source up to the new items, then the inserts, deletes and moves follow.
// When the update has finished, the layout is invalidated and `completion` gets the finished
// flag. Without changes, `modification` and then `completion(true)` run at once. When the
// collection view refuses the update (its data source and the changes disagree), the refusal is
// logged, `modification` runs again (it must bear being applied twice) and the whole view
// reloads; the completion is not called then.
//
// The collection view offers performBatchUpdates(updates, completion(bool)),
// insertItemsAtIndexPaths, deleteItemsAtIndexPaths, moveItemAtIndexPath, reloadData and
// invalidateLayout. It refuses an inconsistent update either by throwing a std::exception or by
// answering a failed status (ui::CollectionView, which then still calls its completion with NO).
template <typename Key, typename CollectionView>
void performBatchUpdatesWithNewItems(CollectionView& collectionView, const ItemMap<Key>& newItems, const ItemMap<Key>& oldItems,
                                     std::function<void()> modification, std::function<void(bool finished)> completion)
{
    KeyedDifference difference = keyedDifference(newItems, oldItems);
    if (difference.isEmpty()) {
        if (modification)
            modification();
        if (completion)
            completion(true);
        return;
    }
    // Set when the update is refused: the completion of a refused update is not passed on.
    auto refused = std::make_shared<bool>(false);
    const std::string function = ZEQ_FUNCTION_NAME;
    auto fallBack = [&](const std::string& reason) {
        *refused = true;
        ZEQLogError(function, __LINE__, reason);
        if (modification)
            modification();
        collectionView.reloadData();
    };
    auto updates = [&] {
        if (modification)
            modification();
        if (!difference.inserts.empty())
            collectionView.insertItemsAtIndexPaths(difference.inserts);
        if (!difference.deletes.empty())
            collectionView.deleteItemsAtIndexPaths(difference.deletes);
        for (const auto& [from, to] : difference.moves)
            collectionView.moveItemAtIndexPath(from, to);
    };
    // The update may finish while the view is being torn down (its animations end then): the
    // layout is invalidated only while someone still holds the view.
    std::function<CollectionView*()> liveView = [&collectionView] { return &collectionView; };
    if constexpr (requires { collectionView.weak_from_this(); }) {
        auto weak = collectionView.weak_from_this();
        CollectionView* view = &collectionView;
        if (!weak.expired())
            liveView = [weak, view]() -> CollectionView* { return weak.expired() ? nullptr : view; };
    }
    auto finished = [liveView, completion, refused](bool done) {
        if (*refused)
            return;
        if (CollectionView* view = liveView())
            view->invalidateLayout();
        if (completion)
            completion(done);
    };
    try {
        if constexpr (std::is_void_v<decltype(collectionView.performBatchUpdates(updates, finished))>) {
            collectionView.performBatchUpdates(updates, finished);
        } else {
            auto status = collectionView.performBatchUpdates(updates, finished);
            if (!status)
                fallBack(status.error().localizedDescription);
        }
    } catch (const std::exception& exception) {
        fallBack(exception.what());
    }
}

} // namespace UICollectionView
