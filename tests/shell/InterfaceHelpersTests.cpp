/*
 * Exercises small helpers around collection views, views, alerts, index paths and the photo album,
 * with most of the weight on keyed batch updates. Those take an old and a new map from item to
 * index path, derive inserts, deletes and moves, and run a caller's modification inside the batch.
 * They are tried first on a fake that records its calls, then on a real collection view under a
 * virtual clock. In both, the modification changes the same list that the item count is read from,
 * so the count check sees the new state. The album test works on real files in a temporary
 * container.
 */
#include "ALAssetsLibrary+ALQLastAsset.h"
#include "NSArray+ZEQAdditionsIndexPaths.h"
#include "UIAlertView+UIQButtonContext.h"
#include "UICollectionView+UIQPerformUpdate.h"
#include "UICollectionViewCell+UIQDefaultReuseIdentifier.h"
#include "UIView+UIQRemoveAllSubviews.h"
#include "UICollectionView.h"
#include "UICollectionViewCell.h"
#include "UICollectionViewFlowLayout.h"
#include "UIStage.h"
#include "ZEQQueue.h"
#include "ZEQShellTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;
using ui::IndexPath;

namespace {

// A collection view of sections of items that checks each batch update against its data source,
// as the platform does, and records what it was asked to do.
class FakeCollectionView {
public:
    // Asked after the updates have run, so it must report the state after the modification. It has
    // to be set before a batch that has sections to check.
    std::function<long(long section)> itemCount;
    // One entry per section, counted from section 0 even when that section is empty. Its size also
    // bounds the sections that inserts, deletes and moves may name, since the tallies are indexed
    // by section.
    std::vector<long> countsBefore;
    std::vector<std::string> calls;
    bool finishes = true;

    void performBatchUpdates(const std::function<void()>& updates, const std::function<void(bool)>& completion)
    {
        calls.push_back("batch");
        std::vector<long> before = countsBefore;
        // The tallies start from zero for each batch, so an earlier or failed batch leaves nothing
        // behind.
        m_inserted.assign(before.size(), 0);
        m_deleted.assign(before.size(), 0);
        updates();
        // Each section must add up: 4 before + 3 inserted - 3 deleted = 4 passes for three moves,
        // while 1 + 1 - 0 = 2 against a reported 5 throws. A throw skips the completion below.
        for (std::size_t s = 0; s < before.size(); ++s)
            if (before[s] + m_inserted[s] - m_deleted[s] != itemCount(static_cast<long>(s)))
                throw std::runtime_error("Invalid update: invalid number of items in section " + std::to_string(s));
        completion(finishes);
    }
    void insertItemsAtIndexPaths(const std::vector<IndexPath>& paths)
    {
        for (const auto& p : paths)
            ++m_inserted[static_cast<std::size_t>(p.section)];
        calls.push_back("insert " + std::to_string(paths.size()));
    }
    void deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths)
    {
        for (const auto& p : paths)
            ++m_deleted[static_cast<std::size_t>(p.section)];
        calls.push_back("delete " + std::to_string(paths.size()));
    }
    void moveItemAtIndexPath(IndexPath from, IndexPath to)
    {
        // A move counts as a delete where the item leaves and an insert where it arrives, so a
        // move within one section leaves that section's sum unchanged.
        ++m_deleted[static_cast<std::size_t>(from.section)];
        ++m_inserted[static_cast<std::size_t>(to.section)];
        calls.push_back("move " + std::to_string(from.section) + "." + std::to_string(from.item) + " to " + std::to_string(to.section) + "."
                        + std::to_string(to.item));
    }
    void reloadData() { calls.push_back("reload"); }
    void invalidateLayout() { calls.push_back("invalidate layout"); }

private:
    std::vector<long> m_inserted;
    std::vector<long> m_deleted;
};

using Map = UICollectionView::ItemMap<std::string>;

// Only its name matters: the reuse identifier must come out as "Cell", without the enclosing
// unnamed namespace.
struct Cell {};

} // namespace

TEST(InterfaceHelpers, KeyedDifferenceFindsInsertsDeletesAndMoves)
{
    // The braces hold section, then item, whereas forItem takes the item first: "e" at {3, 0} is
    // forItem(0, 3) below.
    Map oldItems{{"a", {1, 0}}, {"b", {1, 1}}, {"c", {1, 2}}, {"d", {1, 3}}, {"status", {2, 0}}};
    Map newItems{{"d", {1, 1}}, {"a", {1, 0}}, {"b", {1, 2}}, {"c", {1, 3}}, {"e", {3, 0}}};
    auto difference = UICollectionView::keyedDifference(newItems, oldItems);
    EXPECT_EQ(difference.inserts, std::vector<IndexPath>{IndexPath::forItem(0, 3)});
    EXPECT_EQ(difference.deletes, std::vector<IndexPath>{IndexPath::forItem(0, 2)});
    // Each entry leads from the old path to the new one. "a" stays at 1.0 and is therefore absent;
    // "d" goes from 1.3 to 1.1 and pushes "b" and "c" one place on.
    std::map<IndexPath, IndexPath> moves{{IndexPath::forItem(1, 1), IndexPath::forItem(2, 1)},
                                         {IndexPath::forItem(2, 1), IndexPath::forItem(3, 1)},
                                         {IndexPath::forItem(3, 1), IndexPath::forItem(1, 1)}};
    EXPECT_EQ(difference.moves, moves);
}

TEST(InterfaceHelpers, BatchUpdateWithoutChangesRunsItsCallbacksAtOnce)
{
    FakeCollectionView view;
    Map items{{"a", {1, 0}}, {"b", {1, 1}}};
    std::vector<std::string> order;
    UICollectionView::performBatchUpdatesWithNewItems<std::string>(
        view, items, items, [&] { order.push_back("modify"); }, [&](bool finished) { order.push_back(finished ? "done" : "unfinished"); });
    EXPECT_EQ(order, (std::vector<std::string>{"modify", "done"}));
    // With nothing to change the view is not touched at all, which is why the fake needs no counts
    // here.
    EXPECT_TRUE(view.calls.empty());
}

TEST(InterfaceHelpers, BatchUpdateMovesAnItemInsteadOfDeletingAndInsertingIt)
{
    FakeCollectionView view;
    std::vector<std::string> items{"a", "b", "c", "d"};
    view.countsBefore = {0, 4};
    // Captured by reference, so the count follows the list as the modification replaces it in the
    // middle of the batch.
    view.itemCount = [&](long section) { return section == 1 ? static_cast<long>(items.size()) : 0; };
    Map oldItems{{"a", {1, 0}}, {"b", {1, 1}}, {"c", {1, 2}}, {"d", {1, 3}}};
    Map newItems{{"a", {1, 0}}, {"d", {1, 1}}, {"b", {1, 2}}, {"c", {1, 3}}};
    bool done = false;
    UICollectionView::performBatchUpdatesWithNewItems<std::string>(
        view, newItems, oldItems,
        [&] {
            items = {"a", "d", "b", "c"};
        },
        [&](bool finished) { done = finished; });
    EXPECT_TRUE(done);
    // The moves come in the order of their old paths, and the layout is invalidated after the last
    // of them.
    EXPECT_EQ(view.calls,
              (std::vector<std::string>{"batch", "move 1.1 to 1.2", "move 1.2 to 1.3", "move 1.3 to 1.1", "invalidate layout"}));
}

TEST(InterfaceHelpers, InconsistentBatchUpdateIsLoggedAndReloaded)
{
    FakeCollectionView view;
    int modifications = 0;
    view.countsBefore = {0, 1};
    view.itemCount = [&](long section) { return section == 1 ? 5L : 0L; }; // disagrees with one insert
    Map oldItems{{"a", {1, 0}}};
    Map newItems{{"a", {1, 0}}, {"b", {1, 1}}};
    ZEQTest::LogCapture log;
    bool completed = false;
    UICollectionView::performBatchUpdatesWithNewItems<std::string>(
        view, newItems, oldItems, [&] { ++modifications; }, [&](bool) { completed = true; });
    // The modification runs once inside the failing batch and once more on the way to the reload,
    // so it must bear being run twice.
    EXPECT_EQ(modifications, 2);
    EXPECT_EQ(view.calls.back(), "reload");
    // The fallback does not call the completion, so a caller cannot count on it after a failed
    // update.
    EXPECT_FALSE(completed);
    EXPECT_TRUE(log.contains("UICollectionView::performBatchUpdatesWithNewItems:"));
    EXPECT_TRUE(log.contains("- Error: Invalid update: invalid number of items in section 1"));
}

// The real collection view in a window, showing one section of named items as plain cells.
class NamedItems : public ui::CollectionViewDataSource {
public:
    std::vector<std::string> names;
    long numberOfSectionsInCollectionView(ui::CollectionView&) override { return 1; }
    long collectionViewNumberOfItemsInSection(ui::CollectionView&, long) override { return static_cast<long>(names.size()); }
    std::shared_ptr<ui::CollectionViewCell> collectionViewCellForItemAtIndexPath(ui::CollectionView& view, const IndexPath& path) override
    {
        return view.dequeueReusableCellWithReuseIdentifier("Cell", path);
    }
};

TEST(InterfaceHelpers, BatchUpdateOnTheRealCollectionViewAnimatesOrFallsBackToAReload)
{
    // Declared before the stage and so destroyed after it; animation time moves on only when the
    // test advances it.
    ZEQScopedVirtualClock clock;
    ui::Testing::Stage stage;
    auto items = std::make_shared<NamedItems>();
    items->names = {"a", "b"};
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->setItemSize({100, 100});
    // Large enough to show all six 100-point cells of the second case, so the visible cells can be
    // compared with the whole data source.
    auto view = std::make_shared<ui::CollectionView>(ui::Rect{0, 0, 320, 400}, layout);
    view->registerCellClass<ui::CollectionViewCell>("Cell");
    view->setDataSource(items);
    stage.screen().addSubview(view);
    view->layoutIfNeeded();
    // A name's position in the list becomes its item in section 0. Names must be unique: a
    // repeated one would keep only its last position.
    auto mapOf = [](const std::vector<std::string>& names) {
        Map map;
        for (std::size_t i = 0; i < names.size(); ++i)
            map[names[i]] = IndexPath::forItem(static_cast<long>(i), 0);
        return map;
    };

    struct Case {
        const char* name;
        std::vector<std::string> newNames;
        std::vector<std::string> dataSourceNames; // what the modification leaves in the data source
        int modifications;
        // Empty means the completion was not called, which differs from being called with false.
        std::optional<bool> completion;
        bool logged;
    };
    // The second case starts from the names the first one left, "b", "a", "c". Its new map adds
    // only "d", so 3 + 1 = 4 items are expected, while the data source reports 6 and the update
    // fails.
    const Case cases[] = {
        {"a consistent update animates, then completes", {"b", "a", "c"}, {"b", "a", "c"}, 1, true, false},
        {"a data source that disagrees is logged, modified again and reloaded",
         {"b", "a", "c", "d"},
         {"b", "a", "c", "d", "e", "f"},
         2,
         std::nullopt,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::LogCapture log;
        const Map oldItems = mapOf(items->names);
        int modifications = 0;
        std::optional<bool> completion;
        UICollectionView::performBatchUpdatesWithNewItems<std::string>(
            *view, mapOf(c.newNames), oldItems,
            [&] {
                ++modifications;
                // Assigns the whole list instead of appending to it, so the second run in the
                // fallback gives the same result.
                items->names = c.dataSourceNames;
            },
            [&](bool finished) { completion = finished; });
        // Time must pass for the animation to end, then queued main work runs, and the layout last
        // brings the cells up to date; the checks below rely on all three.
        ui::Testing::advance(0.5);
        ZEQQueue::drainMain();
        view->layoutIfNeeded();
        EXPECT_EQ(modifications, c.modifications);
        EXPECT_EQ(completion, c.completion);
        EXPECT_EQ(view->visibleCells().size(), c.dataSourceNames.size()) << "the view shows what the data source holds";
        EXPECT_EQ(log.contains("UICollectionView::performBatchUpdatesWithNewItems:"), c.logged);
        if (c.logged) {
            EXPECT_TRUE(log.contains("- Error: Invalid update: invalid number of items in section 0"));
        }
    }
    stage.hide();
}

TEST(InterfaceHelpers, RemoveAllSubviewsAndLayerPropertiesByKey)
{
    auto view = ui::View::make({0, 0, 10, 10});
    for (int i = 0; i < 3; ++i)
        view->addSubview(ui::View::make());
    UIView::removeAllSubviews(*view);
    EXPECT_TRUE(view->subviews().empty());
    EXPECT_TRUE(view->layer().sublayers().empty());

    EXPECT_TRUE(UIView::setValueForKey(*view, "borderWidth", 2.5));
    EXPECT_EQ(view->layer().borderWidth(), 2.5);
    EXPECT_TRUE(UIView::setValueForKey(*view, "borderColor", ZEQColor::white()));
    EXPECT_EQ(UIView::borderColor(*view), ZEQColor::white());
    EXPECT_TRUE(UIView::setValueForKey(*view, "shadowOffset", ui::Size{1, 2}));
    EXPECT_EQ(view->layer().shadowOffset(), (ui::Size{1, 2}));
    EXPECT_TRUE(UIView::setValueForKey(*view, "shadowPath", ui::BezierPath::rect({0, 0, 5, 5})));
    EXPECT_TRUE(view->layer().shadowPath().has_value());
    UIView::setShadowOpacity(*view, 0.3);
    // The opacity passes through a float, and 0.3f widened to double is not equal to the double
    // 0.3.
    EXPECT_EQ(view->layer().shadowOpacity(), static_cast<double>(0.3f));
    // A value of the wrong type is refused like an unknown key, and the width read back below is
    // still 2.5.
    EXPECT_FALSE(UIView::setValueForKey(*view, "borderWidth", ZEQColor::black()));
    EXPECT_FALSE(UIView::setValueForKey(*view, "nonsense", 1.0));
    EXPECT_EQ(std::get<double>(*UIView::valueForKey(*view, "borderWidth")), 2.5);

    ZEQImage image = UIView::imageAfterScreenUpdates(*view, true, true, 3);
    // 10 points at scale 3 make 30 pixels.
    EXPECT_EQ(image.pixelWidth(), 30);
    EXPECT_EQ(image.scale(), 3);
}

TEST(InterfaceHelpers, ReuseIdentifierIsTheClassName)
{
    EXPECT_EQ(UICollectionViewCell::defaultReuseIdentifier<Cell>(), "Cell");
    EXPECT_EQ(UICollectionViewCell::defaultReuseIdentifier<ui::View>(), "View");
}

TEST(InterfaceHelpers, IndexPathMapsOfALists)
{
    std::vector<std::string> list{"x", "y"};
    auto byPath = NSArray::dictionaryWithIndexPathsAndObjectsForSection(list, 3);
    EXPECT_EQ(byPath.at(IndexPath::forItem(1, 3)), "y");
    auto byObject = NSArray::mapTableWithObjectsAndIndexPathsForSection(list, 3);
    EXPECT_EQ(byObject.at("x"), IndexPath::forItem(0, 3));
}

TEST(InterfaceHelpers, AlertButtonContextsAndFixedAlerts)
{
    auto alert = ui::AlertView::make("Camera", "Allow?", {}, std::string("Cancel"));
    int settings = 0;
    long index = UIAlertView::addButtonWithTitle(*alert, "Settings", &settings);
    // The cancel button already holds index 0, so the first added button gets 1.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(UIAlertView::buttonContextAtIndex(*alert, 1), &settings);
    EXPECT_EQ(UIAlertView::buttonContextAtIndex(*alert, 0), nullptr);
    // An index past the last button gives null, the same answer as a button without a context.
    EXPECT_EQ(UIAlertView::buttonContextAtIndex(*alert, 7), nullptr);
    EXPECT_EQ(UIAlertView::userInfo(*alert), nullptr);
    auto info = std::make_shared<int>(5);
    UIAlertView::setUserInfo(*alert, info);
    EXPECT_EQ(UIAlertView::userInfo(*alert), info);

    struct Case {
        std::shared_ptr<ui::AlertView> alert;
        const char* title;
        const char* message;
    };
    // These alerts are only built, not shown: the loop finds them invisible, without a delegate
    // and with "OK" as the single, cancelling button.
    const Case cases[] = {
        {UIAlertView::lowDiskSpaceWarningAlertView(), "Your device is running out of space, so we can\u2019t download new decks!",
         "To free up some more space, open Settings app, then navigate to General, Usage, and then Manage Storage."},
        {UIAlertView::noOnlineConnectionAlertView(), "You are not connected to the internet.",
         "Please establish a connection to download more decks."},
        {UIAlertView::noDownloadableContentAlertView(), "No content available to download.",
         "Please update the downloadable decks and try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.alert->title(), c.title);
        EXPECT_EQ(c.alert->message(), c.message);
        EXPECT_EQ(c.alert->numberOfButtons(), 1);
        EXPECT_EQ(c.alert->buttonTitleAtIndex(c.alert->cancelButtonIndex()), "OK");
        EXPECT_EQ(c.alert->delegate(), nullptr);
        EXPECT_FALSE(c.alert->isVisible());
    }
    auto shown = UIAlertView::showAlertViewWithTitle("Device seems to be offline", "Please connect.", "OK");
    EXPECT_TRUE(shown->isVisible());
    shown->tapButtonAtIndex(0);
    EXPECT_FALSE(shown->isVisible());
}

TEST(InterfaceHelpers, NewestPhotoOfTheAlbum)
{
    ZEQTest::TemporaryContainer container;
    const std::string album = container.environment().albumPath();
    std::vector<std::pair<std::optional<ALAsset>, std::optional<ZEQError>>> answers;
    auto ask = [&] {
        ALAssetsLibrary::lastAssetWithCompletionHandler(
            [&](std::optional<ALAsset> asset, std::optional<ZEQError> error) { answers.emplace_back(asset, error); });
    };
    // No album yet, then an album without photos: no answer at all.
    ask();
    fs::create_directories(album);
    ZEQTest::writeBytes(album + "/movie.m4v", "m");
    ask();
    // Answers arrive through the main queue, so it is drained first; an empty list would prove
    // nothing otherwise.
    ZEQQueue::drainMain();
    EXPECT_TRUE(answers.empty());

    auto now = fs::file_time_type::clock::now();
    ZEQTest::writeBytes(album + "/older.jpg", "j");
    fs::last_write_time(album + "/older.jpg", now - std::chrono::hours(2));
    // The upper-case extension shows that case does not matter. The movie was written just now and
    // is newer than both pictures, whose times are set one and two hours back, yet it is not
    // chosen.
    ZEQTest::writeBytes(album + "/newest.PNG", "p");
    fs::last_write_time(album + "/newest.PNG", now - std::chrono::hours(1));
    ask();
    EXPECT_TRUE(answers.empty()); // the answer comes on the main queue
    ZEQ_WAIT_UNTIL(answers.size() == 1);
    ASSERT_TRUE(answers[0].first);
    EXPECT_EQ(fs::path(answers[0].first->path).filename(), "newest.PNG");
    EXPECT_FALSE(answers[0].second);

    // An album that cannot be read answers at once with the error.
    fs::remove_all(album);
    // A plain file in the folder's place makes reading the album fail.
    ZEQTest::writeBytes(album, "not a folder");
    ask();
    // There is no wait here: unlike a found photo, this error is delivered before the call
    // returns.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1].first);
    ASSERT_TRUE(answers[1].second);
    EXPECT_EQ(answers[1].second->domain, "ALAssetsLibraryErrorDomain");
    fs::remove(album);
}
