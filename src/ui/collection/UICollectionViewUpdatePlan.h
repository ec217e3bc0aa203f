#pragma once

#include "UIIndexPath.h"
#include "ZEQError.h"

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace ui {

// The changes of one batch update of a collection view: deletions and move sources name index
// paths before the update, insertions and move targets index paths after it.
struct CollectionViewBatchChanges {
    std::vector<IndexPath> inserts;
    std::vector<IndexPath> deletes;
    std::vector<std::pair<IndexPath, IndexPath>> moves;
};

inline constexpr const char* UICollectionViewErrorDomain = "UICollectionViewErrorDomain";
enum UICollectionViewErrorCode : int {
    UICollectionViewErrorInvalidUpdate = 1,
};

// Checks a batch update against the item counts before and after it and works out where every
// item goes. The counts must agree with the changes in every section: after = before + inserted
// - deleted + moved in - moved out; index paths must lie within their sections and name each item
// once. Items that are neither deleted nor moved keep their order within their section.
class CollectionViewUpdatePlan {
public:
    static ZEQResult<CollectionViewUpdatePlan> make(const std::vector<long>& countsBefore, const std::vector<long>& countsAfter,
                                                    const CollectionViewBatchChanges& changes);

    // Where an item that was at `before` is after the update; none when it was deleted.
    std::optional<IndexPath> indexPathAfterUpdate(const IndexPath& before) const;
    bool isInserted(const IndexPath& after) const { return m_inserted.count(after) > 0; }
    bool isDeleted(const IndexPath& before) const { return m_deleted.count(before) > 0; }

private:
    std::map<IndexPath, IndexPath> m_beforeToAfter;
    std::set<IndexPath> m_inserted;
    std::set<IndexPath> m_deleted;
};

} // namespace ui
