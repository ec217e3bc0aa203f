/*
 * Exercises quitting the process's background work: quit() asks registered participants to stop,
 * keeps the main queue running while it waits for queues and participants, and seals the queues
 * when the work is done or the limit has passed. After the seal, async jobs are dropped and the
 * clock starts no timers. The quitting state is shared by the whole process, so a test may quit
 * once and must then be reset before new jobs can run. The last test repeats the cycle with chains
 * of jobs that hop between queues, then checks the files they wrote.
 */
#include "ZEQShutdown.h"

#include "ZEQBusyNeighbours.h"
#include "ZEQClock.h"
#include "ZEQFileIO.h"
#include "ZEQImage.h"
#include "ZEQImageCanvas.h"
#include "ZEQQueue.h"
#include "ZEQTestSupport.h"
#include "ZEQUserDefaults.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Every test quits the process's work; the next one starts afresh.
class ZEQShutdownTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well, so the seal does not carry over and make the queues of a
    // later test drop their jobs.
    void TearDown() override { ZEQShutdown::resetForTesting(); }
};

bool mentions(const std::vector<std::string>& names, const std::string& fragment)
{
    // Matches a part of a name, since the entries may carry extra text such as a job count; an
    // empty list gives false.
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return name.find(fragment) != std::string::npos; });
}
} // namespace

TEST_F(ZEQShutdownTest, WaitsForEveryKindOfBackgroundQueueThenDropsNewJobs)
{
    // The jobs write to these locals by reference, so quit() has to finish them before the test
    // returns. The counters are atomic because workers change them; mainAnswered can be a plain
    // bool because it is set on the main queue, which quit() runs on this thread.
    std::atomic<int> globalDone{0};
    std::atomic<int> strandDone{0};
    std::atomic<int> ownThreadDone{0};
    bool mainAnswered = false;
    ZEQQueue strand("test.quit.strand");
    ZEQQueue ownThread = ZEQQueue::withOwnThread("test.quit.own-thread");
    // Even one after the other these jobs need only about 8 x 20 = 160 ms, far below the limit of
    // 60 s, so a timeout means that a job was lost or blocked.
    for (int i = 0; i < 8; ++i)
        ZEQQueue::global().async([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++globalDone;
        });
    for (int i = 0; i < 30; ++i)
        strand.async([&] { ++strandDone; });
    ownThread.async([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++ownThreadDone;
    });
    // Background work that waits for the main queue finishes because quitting keeps running it.
    ZEQQueue::global().async([&] { ZEQQueue::main().sync([&] { mainAnswered = true; }); });

    const ZEQShutdown::Result result = ZEQShutdown::quit(60);
    EXPECT_TRUE(result.finishedInTime);
    EXPECT_TRUE(result.stillRunning.empty());
    EXPECT_EQ(globalDone.load(), 8);
    EXPECT_EQ(strandDone.load(), 30);
    EXPECT_EQ(ownThreadDone.load(), 1);
    EXPECT_TRUE(mainAnswered);
    EXPECT_TRUE(ZEQShutdown::isSealed());
    EXPECT_TRUE(ZEQShutdown::busyWork().empty());

    // Sealed: jobs are dropped at once instead of running while the process ends.
    auto held = std::make_shared<int>(0);
    for (const ZEQQueue& queue : {ZEQQueue::global(), strand, ownThread, ZEQQueue::main()})
        queue.async([held] { ++*held; });
    // A job kept in a queue would still own a copy of the pointer: with all four kept the count
    // would be 5. A count of 1 leaves only the test's own pointer.
    EXPECT_EQ(held.use_count(), 1) << "every job was dropped with its captures";
    bool ranInline = false;
    strand.sync([&] { ranInline = true; });
    EXPECT_TRUE(ranInline) << "a sync call cannot wait for a queue that no longer runs";
}

TEST_F(ZEQShutdownTest, StopsEachParticipantOnceAndWaitsUntilItHasFinished)
{
    std::atomic<int> stops{0};
    std::atomic<bool> finished{false};
    std::thread service;
    auto token = ZEQShutdown::registerParticipant({
        "test service",
        [&] {
            ++stops;
            // The stop callback returns at once while the service needs another 50 ms. quit()
            // therefore has to go by the third member, the finished check, and not by the return
            // of the callback.
            service = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                finished.store(true);
            });
        },
        [&] { return finished.load(); },
    });
    EXPECT_FALSE(ZEQShutdown::isQuitting());
    EXPECT_TRUE(ZEQShutdown::quit(60).finishedInTime);
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(ZEQShutdown::quit(60).finishedInTime) << "a second quit does nothing";
    EXPECT_EQ(stops.load(), 1);
    // Destroying a std::thread that is still joinable ends the process, and the thread is joinable
    // only if the stop callback ran.
    if (service.joinable())
        service.join();

    // A service that starts while the process quits is stopped as it registers.
    std::atomic<int> lateStops{0};
    // The quitting state lasts until TearDown, so registering calls the stop callback before it
    // returns and the count is already 1 on the next line.
    auto late = ZEQShutdown::registerParticipant({"late service", [&] { ++lateStops; }, [] { return true; }});
    EXPECT_EQ(lateStops.load(), 1);
}

TEST_F(ZEQShutdownTest, NamesWhatItStillWaitsForWhenTheLimitPasses)
{
    std::atomic<bool> release{false};
    std::atomic<bool> jobEnded{false};
    ZEQQueue stuck("test.quit.stuck-strand");
    stuck.async([&] {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        jobEnded.store(true);
    });
    // A participant may come without a stop callback; quit() then only asks whether it has
    // finished, which this one denies for good.
    auto token = ZEQShutdown::registerParticipant({"a service that never stops", nullptr, [] { return false; }});
    ZEQTest::LogCapture log;

    const ZEQShutdown::Result result = ZEQShutdown::quit(0.3);
    EXPECT_FALSE(result.finishedInTime);
    // The entry for a queue holds its name and the number of its unfinished jobs; the one job here
    // is the one still looping.
    EXPECT_TRUE(mentions(result.stillRunning, "test.quit.stuck-strand (1 job)"));
    EXPECT_TRUE(mentions(result.stillRunning, "a service that never stops"));
    EXPECT_TRUE(log.contains("Quitting after waiting 0.3 s for background work; still running:"));
    EXPECT_TRUE(log.contains("a service that never stops"));
    EXPECT_TRUE(ZEQShutdown::isSealed()) << "the process ends anyway";

    release.store(true);
    // The strand's job uses locals of this test, so it must end before they go. The remaining
    // entry is the service that never finishes, which is why the wait is for a size of 1 and not
    // for an empty list.
    ZEQ_WAIT_UNTIL(jobEnded.load() && ZEQShutdown::busyWork().size() == 1);
}

TEST_F(ZEQShutdownTest, TheRealClockFiresNoTimerAfterTheSeal)
{
    ZEQRealClock clock;
    std::atomic<bool> early{false};
    std::atomic<bool> late{false};
    // Shows first that the clock does fire; without this, a clock that never fired at all would
    // pass the check at the end.
    clock.schedule(0, [&] { early.store(true); });
    ZEQ_WAIT_UNTIL(early.load());
    ZEQShutdown::quit(60);
    clock.schedule(0, [&] { late.store(true); });
    clock.schedule(0.05, [&] { late.store(true); });
    // Four times the longer delay of 50 ms, so a timer that was still alive would have had time to
    // fire.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(late.load());
}

// Work shaped like the game's start-up (pictures drawn and written through temporary files,
// strands, the user defaults, completions on the main queue that start the next step), quit at a
// random moment, many times, on a pool that starts with two workers beside busy neighbours.
// Every quit ends with no work left, and what was written is whole.
TEST_F(ZEQShutdownTest, QuitAtRandomMomentsOfBusyWorkLeavesNothingRunningOrHalfWritten)
{
    ZEQQueue::configureGlobalPool(2, 64);
    ZEQTest::BusyNeighbours neighbours(2);
    // The fixed seed gives the same series of moments in each run with the same standard library;
    // the scheduling of the threads still varies.
    std::mt19937 random(20261216);
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A new container for each round keeps the files and defaults of earlier rounds out of the
        // checks below.
        ZEQTest::TemporaryContainer container;
        const std::string folder = container.path() + "/pictures";
        fs::create_directories(folder);
        auto& defaults = ZEQUserDefaults::standardUserDefaults();
        ZEQQueue ordered("test.quit.ordered");
        ZEQQueue cache = ZEQQueue::withOwnThread("test.quit.cache");
        auto steps = std::make_shared<std::atomic<int>>(0);

        // The jobs refer to this function, the queues, the folder and the defaults by reference,
        // and these belong to the round. The round may end only after quit() has finished the
        // jobs.
        std::function<void(int, int)> step = [&, steps](int chain, int depth) {
            ZEQQueue::global().async([&, steps, chain, depth] {
                ZEQImageCanvas canvas({48, 48}, 2);
                canvas.fillRect({0, 0, 48, 48}, ZEQColor{0.2, 0.4, 0.6, 1});
                canvas.drawImage(ZEQImage::make(32, 32, 1, 0xff336699), {4, 4, 40, 40});
                const ZEQImage picture = canvas.image();
                // The picture is captured by value because the job that drew it may be over before
                // this one runs.
                cache.async([&, steps, picture, chain, depth] {
                    auto png = picture.pngData();
                    if (png)
                        (void)ZEQFileIO::writeFileAtomically(folder + "/" + std::to_string(chain) + "-" + std::to_string(depth) + ".png",
                                                             png.value());
                    ordered.async([&, steps, chain, depth] {
                        defaults.setInteger(depth, "chain" + std::to_string(chain));
                        ZEQQueue::main().async([&, steps, chain, depth] {
                            ++*steps;
                            // Depth runs from 0 to 3, so six chains of four steps write at most 24
                            // pictures; quitting earlier leaves fewer.
                            if (depth < 3)
                                step(chain, depth + 1);
                        });
                    });
                });
            });
        };
        for (int chain = 0; chain < 6; ++chain)
            step(chain, 0);
        const auto moment = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 60)(random));
        const auto until = std::chrono::steady_clock::now() + moment;
        // The chains advance only while the main queue runs, since each next step starts there.
        // The 5 seconds are merely an upper limit for a moment of at most 60 ms.
        ZEQQueue::runMainUntil([&] { return std::chrono::steady_clock::now() >= until; }, 5);

        ASSERT_TRUE(ZEQShutdown::quit(60).finishedInTime);
        EXPECT_TRUE(ZEQShutdown::busyWork().empty());
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_EQ(entry.path().extension(), ".png") << "no temporary file is left: " << entry.path();
            EXPECT_TRUE(ZEQImage::readFile(entry.path().string())) << entry.path();
        }
        // A second object reads what is really in the file. The keys are chain0 to chain5, and a
        // quit before some chain has stored its depth leaves fewer than six.
        EXPECT_TRUE(ZEQUserDefaults(defaults.path()).persistentDomain().size() <= 6);
        // Lifts the seal inside the loop, because TearDown comes only after the last round and the
        // next round's jobs would be dropped.
        ZEQShutdown::resetForTesting();
    }
    // The pool is shared by the process, so later tests get one sized to the machine.
    // hardware_concurrency() may return 0, hence the lower bound of 2.
    ZEQQueue::configureGlobalPool(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())), 64);
}
