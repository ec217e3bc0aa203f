/*
 * Turns the changes of a batch update into a map from old index paths to new ones, or into an
 * error that names the first change that does not fit. Deletes are checked first, then moves, then
 * inserts, because each step looks for clashes with what the earlier ones recorded. After that
 * each section's counts must balance before its remaining items are given their new places. The
 * plan is returned only when every section has passed.
 */
#include "UICollectionViewUpdatePlan.h"

#include <cstdio>
#include <string>

namespace ui {

namespace {

ZEQError invalidUpdate(const std::string& description)
{
    return ZEQError::make(UICollectionViewErrorDomain, UICollectionViewErrorInvalidUpdate, "Invalid update: " + description);
}

std::string describe(const IndexPath& path)
{
    return "item " + std::to_string(path.item) + " of section " + std::to_string(path.section);
}

// The section is tested before it is used as an index into the counts; the order of the conditions
// matters.
bool within(const IndexPath& path, const std::vector<long>& counts)
{
    return path.section >= 0 && path.section < static_cast<long>(counts.size()) && path.item >= 0
           && path.item < counts[static_cast<std::size_t>(path.section)];
}

} // namespace

ZEQResult<CollectionViewUpdatePlan> CollectionViewUpdatePlan::make(const std::vector<long>& before, const std::vector<long>& after,
                                                                   const CollectionViewBatchChanges& changes)
{
    // The section loop below indexes both vectors with one number, so their lengths must agree.
    if (before.size() != after.size())
        return invalidUpdate("the number of sections changed from " + std::to_string(before.size()) + " to " + std::to_string(after.size())
                             + " without sections being inserted or deleted");

    CollectionViewUpdatePlan plan;
    std::set<IndexPath> movedFrom;
    std::set<IndexPath> movedTo;
    for (const auto& path : changes.deletes) {
        if (!within(path, before))
            return invalidUpdate("attempt to delete " + describe(path) + ", which does not exist before the update");
        // The set refuses a path it already holds, which is how a duplicate shows.
        if (!plan.m_deleted.insert(path).second)
            return invalidUpdate("attempt to delete " + describe(path) + " twice");
    }
    for (const auto& [from, to] : changes.moves) {
        if (!within(from, before))
            return invalidUpdate("attempt to move " + describe(from) + ", which does not exist before the update");
        if (!within(to, after))
            return invalidUpdate("attempt to move an item to " + describe(to) + ", which does not exist after the update");
        // All deletes are recorded by now, so an item that is both deleted and moved is caught
        // here, as is a second move of the same item.
        if (plan.m_deleted.count(from) || !movedFrom.insert(from).second)
            return invalidUpdate("attempt to delete and move, or move twice, " + describe(from));
        if (!movedTo.insert(to).second)
            return invalidUpdate("attempt to move two items to " + describe(to));
        plan.m_beforeToAfter[from] = to;
    }
    for (const auto& path : changes.inserts) {
        if (!within(path, after))
            return invalidUpdate("attempt to insert " + describe(path) + ", which does not exist after the update");
        // Move targets and inserts share the places after the update, so an insert may not land on
        // a target.
        if (movedTo.count(path) || !plan.m_inserted.insert(path).second)
            return invalidUpdate("attempt to insert " + describe(path) + " twice, or where an item moves to");
    }

    for (std::size_t section = 0; section < before.size(); ++section) {
        auto s = static_cast<long>(section);
        // Counts the paths of a set that lie in this section. A move within one section is counted
        // both as in and as out, and so cancels itself.
        auto inSection = [s](const auto& set) {
            long n = 0;
            for (const auto& path : set)
                n += path.section == s;
            return n;
        };
        long inserted = inSection(plan.m_inserted);
        long deleted = inSection(plan.m_deleted);
        long movedIn = inSection(movedTo);
        long movedOut = inSection(movedFrom);
        // With 5 items before, 2 inserted, 1 deleted and 1 moved out, the section must have 5 + 2
        // - 1 + 0 - 1 = 5 items after.
        if (after[section] != before[section] + inserted - deleted + movedIn - movedOut) {
            char text[512];
            std::snprintf(text, sizeof text,
                          "invalid number of items in section %ld. The number of items contained in an existing section after "
                          "the update (%ld) must be equal to the number of items contained in that section before the update "
                          "(%ld), plus or minus the number of items inserted or deleted from that section (%ld inserted, %ld "
                          "deleted) and plus or minus the number of items moved into or out of that section (%ld moved in, %ld "
                          "moved out).",
                          s, after[section], before[section], inserted, deleted, movedIn, movedOut);
            return invalidUpdate(text);
        }
        // The items that stay fill the places left free, in their old order.
        long next = 0;
        // Take 4 items, with item 1 deleted and one inserted at 0. Old item 0 finds place 0 taken
        // and goes to 1, old item 1 is skipped, and old items 2 and 3 go to 2 and 3.
        for (long item = 0; item < before[section]; ++item) {
            IndexPath old = IndexPath::forItem(item, s);
            if (plan.m_deleted.count(old) || movedFrom.count(old))
                continue;
            // The next place only moves forward, which keeps the old order. The balance checked
            // above leaves exactly as many free places as there are staying items, so it cannot
            // pass the section's new end.
            while (plan.m_inserted.count(IndexPath::forItem(next, s)) || movedTo.count(IndexPath::forItem(next, s)))
                ++next;
            plan.m_beforeToAfter[old] = IndexPath::forItem(next++, s);
        }
    }
    return plan;
}

std::optional<IndexPath> CollectionViewUpdatePlan::indexPathAfterUpdate(const IndexPath& before) const
{
    // The map holds moved and staying items, so a path that was not in any section before the
    // update also yields none.
    auto it = m_beforeToAfter.find(before);
    if (it == m_beforeToAfter.end())
        return std::nullopt;
    return it->second;
}

} // namespace ui
