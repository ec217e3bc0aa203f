/*
 * Checks how a batch of inserts, deletes and moves is turned into a map from old item positions to
 * new ones, or refused with an error. Both tests run a table of cases through
 * CollectionViewUpdatePlan::make, which takes the item counts per section before and after
 * together with the changes. The first expects an error whose text names the disagreement; the
 * second asks the finished plan where the old items went. Deleted and moved-from positions count
 * in the old layout, inserted and moved-to positions in the new one.
 */
#include "UICollectionViewUpdatePlan.h"

#include <gtest/gtest.h>

#include <string>

using namespace ui;

namespace {

IndexPath at(long item, long section = 0)
{
    return IndexPath::forItem(item, section);
}

} // namespace

TEST(UICollectionViewUpdatePlan, RefusesChangesThatDisagreeWithTheCounts)
{
    struct Case {
        const char* name;
        std::vector<long> before;
        std::vector<long> after;
        CollectionViewBatchChanges changes;
        const char* message;
    };
    // The changes are listed as inserts, deletes, then moves as from-to pairs. From "delete beyond
    // the end" on, the totals add up, so it is the positions that get refused: deleting item 2
    // takes 2 items to 1 as declared, but the old section holds just items 0 and 1.
    const Case cases[] = {
        {"an insert the data source does not have", {3}, {3}, {{at(1)}, {}, {}}, "invalid number of items in section 0"},
        {"a delete without an insert",
         {3},
         {3},
         {{}, {at(0)}, {}},
         "(3) must be equal to the number of items contained in that section before the update (3)"},
        {"a move out of a section that did not shrink", {2, 2}, {2, 2}, {{}, {}, {{at(0, 0), at(0, 1)}}}, "(0 moved in, 1 moved out)"},
        {"sections appear", {2}, {2, 0}, {}, "number of sections changed from 1 to 2"},
        {"delete beyond the end", {2}, {1}, {{}, {at(2)}, {}}, "attempt to delete item 2 of section 0"},
        {"insert beyond the end", {2}, {3}, {{at(5)}, {}, {}}, "attempt to insert item 5 of section 0"},
        {"delete twice", {3}, {1}, {{}, {at(1), at(1)}, {}}, "twice"},
        {"delete and move the same item", {3}, {2}, {{}, {at(1)}, {{at(1), at(0)}}}, "attempt to delete and move"},
        {"two moves to one place", {3}, {3}, {{}, {}, {{at(0), at(2)}, {at(1), at(2)}}}, "attempt to move two items to item 2"},
        {"insert where an item moves to", {3}, {4}, {{at(0)}, {}, {{at(2), at(0)}}}, "where an item moves to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = CollectionViewUpdatePlan::make(c.before, c.after, c.changes);
        // Stops the test at a plan that was accepted, because the lines below read its error.
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().domain, UICollectionViewErrorDomain);
        EXPECT_NE(plan.error().localizedDescription.find(c.message), std::string::npos) << plan.error().localizedDescription;
    }
}

TEST(UICollectionViewUpdatePlan, ItemsThatStayKeepTheirOrderAroundTheChanges)
{
    struct Case {
        const char* name;
        std::vector<long> before;
        std::vector<long> after;
        CollectionViewBatchChanges changes;
        // Where each item of section 0 (then section 1) goes; -1 for deleted.
        std::vector<std::vector<long>> destinations;
    };
    // Surviving items fill, in their old order, the new positions that no insert or move has
    // claimed. For the drag from 0 to 2, the insert claims 2, so old items 1, 2 and 3 land on 0, 1
    // and 3.
    const Case cases[] = {
        {"nothing", {3}, {3}, {}, {{0, 1, 2}}},
        {"insert at the front", {3}, {4}, {{at(0)}, {}, {}}, {{1, 2, 3}}},
        {"delete in the middle", {3}, {2}, {{}, {at(1)}, {}}, {{0, -1, 1}}},
        {"delete and insert: a drag from 0 to 2", {4}, {4}, {{at(2)}, {at(0)}, {}}, {{-1, 0, 1, 3}}},
        {"move from 3 to 1", {4}, {4}, {{}, {}, {{at(3), at(1)}}}, {{0, 2, 3, 1}}},
        {"move to another section", {2, 1}, {1, 2}, {{}, {}, {{at(0, 0), at(0, 1)}}}, {{100, 0}, {1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = CollectionViewUpdatePlan::make(c.before, c.after, c.changes);
        ASSERT_TRUE(plan) << plan.error().localizedDescription;
        for (std::size_t section = 0; section < c.destinations.size(); ++section) {
            for (std::size_t item = 0; item < c.destinations[section].size(); ++item) {
                long expected = c.destinations[section][item];
                auto after = plan->indexPathAfterUpdate(at(static_cast<long>(item), static_cast<long>(section)));
                if (expected < 0) {
                    EXPECT_FALSE(after);
                } else {
                    // 100 + n: item n of the next section.
                    IndexPath wanted = expected >= 100 ? at(expected - 100, static_cast<long>(section) + 1)
                                                       : at(expected, static_cast<long>(section));
                    EXPECT_EQ(after, wanted) << "item " << item << " of section " << section;
                }
            }
        }
    }
}
