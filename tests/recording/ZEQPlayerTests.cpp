/*
 * Checks that a player answers each prepare request exactly once and observes no item but its
 * current one. Requests go in with a completion, the main queue is run until the answer arrives,
 * and the player's item and registration are then inspected. The tests share one small movie,
 * which ffmpeg generates when it is first needed.
 */
#include "ZEQMediaProbe.h"
#include "ZEQPlayer.h"
#include "ZEQTestSupport.h"

namespace {

const std::string& shortMovie()
{
    // A function-local static runs its initializer once, so ffmpeg encodes the ten small frames a
    // single time and later calls reuse the path.
    static const std::string path = [] {
        std::string movie = ZEQTest::makeTemporaryFolder("player") + "/short.mov";
        ZEQTest::runCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=10:duration=1 "
                            "-c:v libx264 -preset ultrafast -f mov "
                            + ZEQTest::shellQuote(movie));
        return movie;
    }();
    return path;
}

} // namespace

TEST(ZEQPlayer, PrepareCompletesOnceWhenTheItemIsReadyOrFailed)
{
    struct Case {
        const char* name;
        std::string url;
        ZEQMoviePlayerItem::Status status;
        bool logged;
    };
    const Case cases[] = {
        {"a movie", shortMovie(), ZEQMoviePlayerItem::StatusReadyToPlay, false},
        {"not a movie", ZEQTest::makeTemporaryFolder("player") + "/missing.mov", ZEQMoviePlayerItem::StatusFailed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::LogCapture log;
        // An empty URL gives a player without an item, so the item found later can only come from
        // the prepare request.
        auto player = ZEQPlayer::playerWithURL("");
        int calls = 0;
        player->preparePlaybackOfItemAtURL(c.url, [&](const ZEQValue& value) {
            EXPECT_TRUE(value.isNull());
            ++calls;
        });
        ZEQ_WAIT_UNTIL(calls == 1);
        // The condition is never true, so this keeps the main queue running for the full 0.05 s; a
        // second completion would show up in the count.
        ZEQQueue::runMainUntil([] { return false; }, 0.05);
        EXPECT_EQ(calls, 1);
        ASSERT_NE(player->currentItem(), nullptr);
        EXPECT_EQ(player->currentItem()->status(), c.status);
        // A failed item stays current and registered too; the failure shows only in its status and
        // the log.
        EXPECT_EQ(player->registeredItem(), player->currentItem());
        EXPECT_EQ(log.contains("ERROR setting up player item"), c.logged);
    }
}

TEST(ZEQPlayer, SecondRequestCompletesTheFirstAtOnce)
{
    auto player = ZEQPlayer::playerWithURL("");
    std::vector<int> completed;
    player->preparePlaybackOfItemAtURL(shortMovie(), [&](const ZEQValue&) { completed.push_back(1); });
    // Replaces the request still in flight. The first completion is called rather than dropped,
    // and before the second, hence the order {1, 2}.
    player->preparePlaybackOfItemAtURL(shortMovie(), [&](const ZEQValue&) { completed.push_back(2); });
    ZEQ_WAIT_UNTIL(completed.size() == 2);
    EXPECT_EQ(completed, (std::vector<int>{1, 2}));
    // Gives the replaced request time to complete a second time, which would make the size 3.
    ZEQQueue::runMainUntil([] { return false; }, 0.1);
    EXPECT_EQ(completed.size(), 2u);
}

TEST(ZEQPlayer, NoItemForTheURLCompletesWithoutValue)
{
    auto player = ZEQPlayer::playerWithURL("");
    EXPECT_EQ(player->currentItem(), nullptr);
    bool called = false;
    // The flag is set only for a null value, so an answer that carried a value would let the wait
    // run out.
    player->preparePlaybackOfItemAtURL("", [&](const ZEQValue& value) { called = value.isNull(); });
    ZEQ_WAIT_UNTIL(called);
    EXPECT_FALSE(player->hasPendingPreparePlaybackCompletion());
}

TEST(ZEQPlayer, ObservesOnlyItsCurrentItem)
{
    auto first = ZEQMoviePlayerItem::playerItemWithURL(shortMovie());
    auto player = ZEQPlayer::playerWithPlayerItem(first);
    EXPECT_EQ(player->registeredItem(), first);
    EXPECT_TRUE(player->registeredItemKVO());
    auto second = ZEQMoviePlayerItem::playerItemWithURL(shortMovie());
    // Registration has to move along with the item; otherwise status changes of the old item would
    // still reach the player.
    player->replaceCurrentItemWithPlayerItem(second);
    EXPECT_EQ(player->registeredItem(), second);
    player->cleanup();
    EXPECT_FALSE(player->registeredItemKVO());
    EXPECT_EQ(player->registeredItem(), nullptr);
}
