/*
 * Puts a layout into a collection view on a stage of its own, fed by decks held in memory. A test
 * fills in a Shelf and hands it to Stage, which copies it into a shared Shelf, makes that the data
 * source and delegate, and lays the view out once. From then on only the stage's copy counts, so
 * later changes to decks or flags go through it. Moves and drag steps come back to the same
 * object, which reorders the owned names and logs the steps in the order they arrive.
 */
#pragma once

// The shelf layouts' tests: a shelf's data as a layout sees it, on a stage of its own.

#include "UICollectionView.h"
#include "UIStage.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "ZEQDeckCollectionViewLayout.h"
#include "ZEQReorderableCardCollectionViewDataSource.h"
#include "ZEQReorderableCardCollectionViewLayoutDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZEQShelfTest {

// A plain cell that remembers what it shows.
class DeckCell : public ui::CollectionViewCell {
public:
    // Written only for owned and obtainable decks; in the other sections it says nothing about the
    // cell.
    std::string name;
};

// A shelf's data as the layouts see it: the two flags, the owned and obtainable decks by name,
// and a record of what the reorderable layout asked and told.
class Shelf : public ZEQDeckCollectionViewLayoutDataSource,
              public ZEQReorderableCardCollectionViewDataSource,
              public ZEQReorderableCardCollectionViewLayoutDelegate {
public:
    // Each of the two flags answers the layout's question and also sets its section's item count
    // to 1 or 0, so the two can't disagree.
    bool showNewDecksButton = false;
    bool showStatus = false;
    std::vector<std::string> owned;
    std::vector<std::string> obtainable;
    // Entries hold item numbers without their sections, as in "willMove 0->2" or "didEnd 2".
    std::vector<std::string> calls;
    // May be left empty; if set, it runs after "didEnd" has been logged.
    std::function<void()> onDidEndDragging;
    // Only owned decks move, and only among the owned decks.
    bool ownedOnly = true;

    bool isShowingNewDecksButton() const override { return showNewDecksButton; }
    bool isShowingStatus() const override { return showStatus; }

    // The number of sections is fixed: a part of the shelf that is not shown is an empty section,
    // so the numbers of the others stay the same.
    long numberOfSectionsInCollectionView(ui::CollectionView&) override { return 5; }
    long collectionViewNumberOfItemsInSection(ui::CollectionView&, long section) override
    {
        switch (section) {
        case ZEQDeckCollectionSectionTop:
            return showNewDecksButton ? 1 : 0;
        case ZEQDeckCollectionSectionOwned:
            return static_cast<long>(owned.size());
        case ZEQDeckCollectionSectionStatus:
            return showStatus ? 1 : 0;
        case ZEQDeckCollectionSectionObtainable:
            return static_cast<long>(obtainable.size());
        default:
            return 0;
        }
    }
    std::shared_ptr<ui::CollectionViewCell> collectionViewCellForItemAtIndexPath(ui::CollectionView& view,
                                                                                 const ui::IndexPath& path) override
    {
        // The cast is unchecked and holds because Stage registers DeckCell under this identifier.
        auto cell = std::static_pointer_cast<DeckCell>(view.dequeueReusableCellWithReuseIdentifier("DeckCell", path));
        cell->setBackgroundColor(ZEQColor{0.2, 0.4, 0.8, 1});
        if (path.section == ZEQDeckCollectionSectionOwned)
            cell->name = owned[static_cast<std::size_t>(path.item)];
        else if (path.section == ZEQDeckCollectionSectionObtainable)
            cell->name = obtainable[static_cast<std::size_t>(path.item)];
        return cell;
    }

    bool collectionViewCanMoveItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& path) override
    {
        return !ownedOnly || path.section == ZEQDeckCollectionSectionOwned;
    }
    bool collectionViewItemAtIndexPathCanMoveToIndexPath(ui::CollectionView&, const ui::IndexPath&, const ui::IndexPath& to) override
    {
        return !ownedOnly || to.section == ZEQDeckCollectionSectionOwned;
    }
    // The names are reordered here, so they are already in their new order when didMove arrives.
    // Both paths are taken as items of the owned section.
    void collectionViewItemAtIndexPathWillMoveToIndexPath(ui::CollectionView&, const ui::IndexPath& from, const ui::IndexPath& to) override
    {
        calls.push_back("willMove " + std::to_string(from.item) + "->" + std::to_string(to.item));
        // The name is copied before the erase, which destroys the original. The insert counts in
        // the list without the moved deck: with A B C D and 0->2, erasing leaves B C D and
        // inserting at 2 gives B C A D, so A ends at item 2.
        auto name = owned[static_cast<std::size_t>(from.item)];
        owned.erase(owned.begin() + from.item);
        owned.insert(owned.begin() + to.item, name);
    }
    void collectionViewItemAtIndexPathDidMoveToIndexPath(ui::CollectionView&, const ui::IndexPath& from, const ui::IndexPath& to) override
    {
        calls.push_back("didMove " + std::to_string(from.item) + "->" + std::to_string(to.item));
    }
    void collectionViewLayoutWillBeginDraggingItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                              const ui::IndexPath& path) override
    {
        calls.push_back("willBegin " + std::to_string(path.item));
    }
    void collectionViewLayoutDidBeginDraggingItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                             const ui::IndexPath& path) override
    {
        calls.push_back("didBegin " + std::to_string(path.item));
    }
    void collectionViewLayoutWillEndDraggingItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                            const ui::IndexPath& path) override
    {
        calls.push_back("willEnd " + std::to_string(path.item));
    }
    void collectionViewLayoutDidEndDraggingItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                           const ui::IndexPath& path) override
    {
        calls.push_back("didEnd " + std::to_string(path.item));
        if (onDidEndDragging)
            onDidEndDragging();
    }
};

// A prefix of "Deck" and a count of 3 give Deck0, Deck1, Deck2; a count of 0 gives an empty list.
inline std::vector<std::string> decks(const char* prefix, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(std::string(prefix) + std::to_string(i));
    return names;
}

// The stage showing a collection view with the given layout over the whole screen (or the given
// frame) and the shelf as its data source and delegate.
struct Stage : ui::Testing::Stage {
    // Declared before the collection view, so the stage releases it after the view.
    std::shared_ptr<Shelf> shelf = std::make_shared<Shelf>();
    std::shared_ptr<ui::CollectionView> collectionView;

    Stage(std::shared_ptr<ui::CollectionViewLayout> layout, const Shelf& contents, std::optional<ui::Rect> frame = std::nullopt)
    {
        *shelf = contents;
        collectionView = std::make_shared<ui::CollectionView>(frame.value_or(screen().bounds()), std::move(layout));
        // Cell class, data source and delegate are all in place before the layout pass below needs
        // them.
        collectionView->registerCellClass<DeckCell>("DeckCell");
        collectionView->setDataSource(shelf);
        collectionView->setDelegate(shelf);
        screen().addSubview(collectionView);
        collectionView->layoutIfNeeded();
    }
    // Off the screen while the shelf still answers the collection view.
    ~Stage() { hide(); }
};

} // namespace ZEQShelfTest
