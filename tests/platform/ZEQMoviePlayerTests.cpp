/*
 * Checks the movie player against short recorded clips, with playback stepped frame by frame on a
 * virtual clock. The stage writes the clips, builds players that share one recording output and
 * collects the end notifications. A test waits for the item to leave its unknown status, calls
 * play, waits until the player no longer waits, and only then steps the time. The results are read
 * from the pictures shown, the times they came at and the end notifications.
 */
#include "ZEQApplicationNotifications.h"
#include "ZEQMoviePlayer.h"
#include "ZEQNotificationCenter.h"
#include "ZEQRecordedMovieTestSupport.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Keeps what the player shows, with the virtual time at which it came.
class RecordingOutput final : public ZEQMovieVideoOutput {
public:
    explicit RecordingOutput(ZEQVirtualClock& clock)
        : m_clock(clock)
    {
    }
    void publishImage(const ZEQImage& image) override { shown.push_back({m_clock.monotonicSeconds(), image}); }
    void clearImage() override { ++cleared; }

    struct Shown {
        double time;
        ZEQImage image;
    };
    std::vector<Shown> shown;
    int cleared = 0;

private:
    // Only a reference, so the clock has to outlive the output.
    ZEQVirtualClock& m_clock;
};

// Counts the end notices of one item (or of any, with none).
struct EndCounter {
    // Holding the objects keeps ended items alive, so a later item cannot appear at the same
    // address and be taken for an earlier one.
    std::vector<std::shared_ptr<void>> ends;
    std::vector<double> times;
    ZEQObserverToken token;
    explicit EndCounter(ZEQVirtualClock& clock)
    {
        // The block points at this object, which must not be moved or copied while it observes.
        token = ZEQNotificationCenter::defaultCenter().addObserverForName(ZEQMoviePlayerItemDidPlayToEndTimeNotification, nullptr,
                                                                          [this, &clock](const ZEQNotification& note) {
                                                                              ends.push_back(note.object);
                                                                              times.push_back(clock.monotonicSeconds());
                                                                          });
    }
};

// The order of the members matters: the output and the end counter are built from the clock, so it
// comes first and is destroyed last.
struct PlayerStage {
    ZEQScopedVirtualClock clock;
    std::string folder = ZEQTest::makeTemporaryFolder("player");
    std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>(clock.clock());
    EndCounter ends{clock.clock()};

    // A clip that cannot be written is recorded as a failure, but its path is returned all the
    // same.
    std::string movie(const std::string& name, double seconds, ZEQPixelSize size = {160, 120})
    {
        std::string path = folder + "/" + name + ".m4v";
        EXPECT_TRUE(ZEQTest::writeRecordedMovie(clock.clock(), path, seconds, size));
        return path;
    }
    // Every player made here draws into the same output, so its pictures add up until a test
    // clears them.
    std::shared_ptr<ZEQMoviePlayer> player(const std::string& path, int repeats = 1)
    {
        auto player = std::make_shared<ZEQMoviePlayer>(ZEQMoviePlayerItem::playerItemWithURL(path, repeats));
        player->setVideoOutput(output);
        return player;
    }
    // A failed item also ends the wait. Tests that need a playable movie have to look at the
    // status themselves.
    bool waitUntilReady(const ZEQMoviePlayer& player)
    {
        return ZEQQueue::runMainUntil([&] { return player.currentItem()->status() != ZEQMoviePlayerItem::StatusUnknown; }, 20);
    }
    void step(const ZEQMoviePlayer& player, double seconds)
    {
        // After each frame the main queue is emptied, so work posted there runs at the time of
        // that frame and not at the end of the step.
        ZEQTest::stepPlayers({&player}, seconds, [this](double frame) {
            clock->advance(frame);
            ZEQQueue::drainMain();
        });
    }
    double startTime = 0;
};

// The grey level of a picture (the recorded test movies are flat grey, darker to lighter).
int greyOf(const ZEQImage& image)
{
    // Takes bits 8 to 15 of the middle pixel. In flat grey the colour bytes are equal, so one is
    // enough: 0xFF404040 gives 64.
    return static_cast<int>((image.pixel(image.pixelWidth() / 2, image.pixelHeight() / 2) >> 8) & 0xFF);
}

} // namespace

TEST(ZEQMoviePlayer, ARepeatedItemPlaysItsPassesInVirtualTimeAndEndsOnceWithItself)
{
    struct Case {
        const char* name;
        int repeats;
        double seconds;
    };
    const Case cases[] = {{"once", 1, 0.5}, {"eleven times", 11, 5.5}};
    PlayerStage stage;
    const std::string clip = stage.movie("half-second", 0.5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stage serves both cases, so the notices of the first must not count for the second.
        stage.ends.ends.clear();
        stage.ends.times.clear();
        auto player = stage.player(clip, c.repeats);
        ASSERT_TRUE(stage.waitUntilReady(*player));
        ASSERT_EQ(player->currentItem()->status(), ZEQMoviePlayerItem::StatusReadyToPlay);
        // The duration covers all passes: eleven times 0.5 s is 5.5 s.
        EXPECT_NEAR(player->currentItem()->duration(), c.seconds, 0.02);
        player->play();
        // Time spent waiting for the movie to start must not count as playing time, so the start
        // is read only after this.
        ASSERT_TRUE(ZEQQueue::runMainUntil([&] { return !player->isWaitingToPlay(); }, 20));
        const double start = stage.clock->monotonicSeconds();
        // Stops 0.05 s short of the end; the next step of 0.1 s goes as far beyond it. For eleven
        // passes that is 5.45 and then 5.55 s.
        stage.step(*player, c.seconds - 0.05);
        EXPECT_TRUE(stage.ends.ends.empty()) << "not before its end";
        stage.step(*player, 0.1);
        ASSERT_EQ(stage.ends.ends.size(), 1u);
        EXPECT_EQ(stage.ends.ends[0].get(), player->currentItem().get()) << "the notice carries its own item";
        // At its end, seen on the display frame that reaches it.
        EXPECT_NEAR(stage.ends.times[0] - start, player->currentItem()->duration(), 1.0 / 60 + 1e-6);
        EXPECT_EQ(player->rate(), 0.0f) << "paused at the end";
        stage.step(*player, 1);
        EXPECT_EQ(stage.ends.ends.size(), 1u) << "once";
    }
}

TEST(ZEQMoviePlayer, LoopsWithoutAGapOrABlackFrameAndKeepsToTheClock)
{
    PlayerStage stage;
    auto player = stage.player(stage.movie("loop", 0.5), 3);
    ASSERT_TRUE(stage.waitUntilReady(*player));
    player->play();
    ASSERT_TRUE(ZEQQueue::runMainUntil([&] { return !player->isWaitingToPlay(); }, 20));
    const double start = stage.clock->monotonicSeconds();
    // Three passes last 1.5 s, so the end falls inside this step.
    stage.step(*player, 1.6);
    ASSERT_EQ(stage.ends.ends.size(), 1u);
    // Three passes make 45 pictures, and the check below allows for one fewer.
    const auto& shown = stage.output->shown;
    // 15 pictures a pass at 30 a second; each comes within a display frame of its time.
    EXPECT_GE(shown.size(), 44u);
    EXPECT_EQ(stage.output->cleared, 0);
    double longestGap = 0;
    int passes = 1;
    for (std::size_t i = 1; i < shown.size(); ++i) {
        longestGap = std::max(longestGap, shown[i].time - shown[i - 1].time);
        EXPECT_GT(greyOf(shown[i].image), 5) << "no black picture at " << shown[i].time - start;
        // The clip grows lighter from picture to picture, so a drop in grey marks the start of
        // another pass. Three passes show as two drops, with the count starting at 1.
        if (greyOf(shown[i].image) < greyOf(shown[i - 1].image))
            ++passes;
    }
    // One picture interval plus one display frame, together 0.05 s.
    EXPECT_LE(longestGap, 1.0 / 30 + 1.0 / 60 + 1e-6) << "no gap, not even between the passes";
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(player->statistics().framesSkipped, 0u);
}

TEST(ZEQMoviePlayer, PauseHoldsTimeSeekToStartCompletesAndThePlayerPausesWhenTheApplicationResignsActive)
{
    PlayerStage stage;
    auto player = stage.player(stage.movie("pause", 1.0));
    ASSERT_TRUE(stage.waitUntilReady(*player));
    player->play();
    ASSERT_TRUE(ZEQQueue::runMainUntil([&] { return !player->isWaitingToPlay(); }, 20));
    stage.step(*player, 0.5);
    EXPECT_NEAR(player->currentTime(), 0.5, 0.02);

    player->pause();
    const auto shownBefore = stage.output->shown.size();
    // Only half a second of the clip is left, so if time went on during the pause the item would
    // reach its end here.
    stage.step(*player, 2);
    EXPECT_NEAR(player->currentTime(), 0.5, 0.02);
    EXPECT_EQ(stage.output->shown.size(), shownBefore);
    EXPECT_TRUE(stage.ends.ends.empty());

    std::vector<bool> seeks;
    player->seekToTime(0, [&](bool finished) { seeks.push_back(finished); });
    EXPECT_TRUE(seeks.empty()) << "never within the call";
    // The completion comes through the main queue, which has to run before it can be seen.
    ASSERT_TRUE(ZEQQueue::runMainUntil([&] { return !seeks.empty(); }, 20));
    EXPECT_EQ(seeks, std::vector<bool>{true});
    EXPECT_EQ(player->currentTime(), 0);
    EXPECT_EQ(stage.output->cleared, 0) << "the last picture stays until the next one comes";

    player->play();
    ASSERT_TRUE(ZEQQueue::runMainUntil([&] { return !player->isWaitingToPlay(); }, 20));
    stage.step(*player, 0.3);
    ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQApplicationWillResignActiveNotification);
    // Checked right after posting: the player has to pause before the post returns.
    EXPECT_EQ(player->rate(), 0.0f);
    const double held = player->currentTime();
    stage.step(*player, 1);
    EXPECT_EQ(player->currentTime(), held);
    player->play();
    // Playing goes on from about 0.3 s, so 0.8 s more passes the end at 1 s. It is the first end
    // of the whole test, as the earlier plays were broken off.
    stage.step(*player, 0.8);
    EXPECT_EQ(stage.ends.ends.size(), 1u);
}

TEST(ZEQMoviePlayer, AnItemRestartedAtItsEndPlaysAgainAndEndsAgainAfterItsWholeLength)
{
    PlayerStage stage;
    auto player = stage.player(stage.movie("again", 0.5), 2);
    // With no action at the end, the player leaves it to the observer below to seek back and play
    // again.
    player->setActionAtItemEnd(ZEQMoviePlayer::ActionAtItemEndNone);
    // The observer's block holds the player weakly and so does not keep it alive.
    std::weak_ptr<ZEQMoviePlayer> weak = player;
    auto restart = ZEQNotificationCenter::defaultCenter().addObserverForName(ZEQMoviePlayerItemDidPlayToEndTimeNotification, nullptr,
                                                                             [weak](const ZEQNotification&) {
                                                                                 if (auto player = weak.lock())
                                                                                     player->seekToTime(0, [weak](bool) {
                                                                                         // Locked anew, because the seek completes later and
                                                                                         // the player may be gone by then. Playing starts
                                                                                         // only here, once the position is back at zero.
                                                                                         if (auto player = weak.lock())
                                                                                             player->play();
                                                                                     });
                                                                             });
    ASSERT_TRUE(stage.waitUntilReady(*player));
    player->play();
    ASSERT_TRUE(ZEQQueue::runMainUntil([&] { return !player->isWaitingToPlay(); }, 20));
    stage.step(*player, 3.05);
    // Ends at 1, 2 and 3 seconds (plus the few frames each restart waits for its first picture).
    ASSERT_GE(stage.ends.times.size(), 2u);
    // The step ends just 0.05 s after the third end would ideally come, and the restart delays can
    // push that one out of reach. Two ends are therefore enough, and the distance between them is
    // what is measured.
    ASSERT_LE(stage.ends.times.size(), 3u);
    for (std::size_t i = 1; i < stage.ends.times.size(); ++i)
        EXPECT_NEAR(stage.ends.times[i] - stage.ends.times[i - 1], 1.0, 0.1);
}

TEST(ZEQMoviePlayer, MoviesThatCannotBePlayedShowNothingAndNeverEnd)
{
    PlayerStage stage;
    const std::string good = stage.movie("good", 0.5);
    std::string truncated = stage.folder + "/truncated.m4v";
    ZEQTest::writeTruncatedCopy(good, truncated, 1.0 / 3);
    const std::string empty = stage.folder + "/empty.m4v";
    ZEQTest::writeBytes(empty, "");
    const std::string text = stage.folder + "/text.m4v";
    ZEQTest::writeBytes(text, "this is no movie at all\n");
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {{"missing", stage.folder + "/missing.m4v"}, {"empty", empty}, {"text", text}, {"truncated", truncated}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::LogCapture log;
        stage.ends.ends.clear();
        stage.output->shown.clear();
        auto player = stage.player(c.path, 11);
        // Even a missing file has to leave the unknown status, or this wait runs out.
        ASSERT_TRUE(stage.waitUntilReady(*player));
        player->play();
        // The condition is never true, so the main queue runs for the full 0.2 s and late results
        // of loading can still arrive.
        ZEQQueue::runMainUntil([] { return false; }, 0.2);
        // 600 frames are 10 s, more than the 5.5 s that eleven passes of the intact clip would
        // take.
        for (int i = 0; i < 600; ++i) {
            stage.clock->advance(1.0 / 60);
            ZEQQueue::drainMain();
        }
        EXPECT_TRUE(stage.ends.ends.empty()) << "no end notice, so nobody restarts it in a loop";
        // An item that did not fail may have shown some pictures, so the empty output is required
        // only of failed ones.
        if (player->currentItem()->status() == ZEQMoviePlayerItem::StatusFailed) {
            EXPECT_TRUE(stage.output->shown.empty());
        }
    }
}
