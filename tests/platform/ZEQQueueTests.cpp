/*
 * Runs jobs on main, serial, global and own-thread queues, and on operation queues, groups and
 * semaphores, and checks their order, limits and threads. Tests run on the main thread, so
 * main-queue jobs proceed only while a test waits in a way that runs that queue; state touched by
 * them alone needs no lock, while state shared with workers is atomic or guarded. Jobs capture
 * locals by reference, so each test waits for them before it ends. The global pool is shared by
 * the process, and tests that resize it set it back afterwards.
 */
#include "ZEQGroup.h"
#include "ZEQOperationQueue.h"
#include "ZEQQueue.h"
#include "ZEQTestSupport.h"
#include "ZEQThreadPriority.h"

#include <atomic>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

TEST(ZEQQueue, MainQueueRunsJobsInPostingOrderOnTheMainThread)
{
    // Needs no lock, because the jobs and the checks all run on the main thread. The loop's `i` is
    // captured by value, as it has changed by the time a job runs.
    std::vector<int> order;
    std::atomic<int> offMain{0};
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            ZEQQueue::main().async([&, i] {
                if (!ZEQQueue::isMainThread())
                    ++offMain;
                order.push_back(i);
            });
    });
    poster.join();
    ZEQ_WAIT_UNTIL(order.size() == 100);
    EXPECT_EQ(offMain.load(), 0);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(ZEQQueue, SerialQueueRunsOneJobAtATimeInOrder)
{
    ZEQQueue queue("test.serial");
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::vector<int> order;
    std::mutex orderMutex;
    for (int i = 0; i < 500; ++i)
        queue.async([&, i] {
            // `fetch_add` returns the count from before, so anything but 0 means that another job
            // is still inside.
            if (running.fetch_add(1) != 0)
                ++overlaps;
            EXPECT_TRUE(queue.isCurrent());
            {
                // The lock keeps the vector intact even if jobs overlap, so a broken queue shows
                // up as a count in `overlaps` and not as a crash.
                std::lock_guard lock(orderMutex);
                order.push_back(i);
            }
            running.fetch_sub(1);
        });
    // An empty job run with `sync` acts as a barrier: the queue is first in, first out, so the 500
    // jobs before it are done when it returns.
    queue.sync([] {});
    EXPECT_EQ(overlaps.load(), 0);
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_EQ(queue.label(), "test.serial");
}

TEST(ZEQQueue, SyncOnTheCurrentQueueRunsInlineInsteadOfDeadlocking)
{
    ZEQQueue queue("test.reentrant");
    bool inner = false;
    // The outer job occupies the queue, so an inner `sync` that waited its turn would wait for
    // itself. The main queue follows the same rule, as the test already runs on its thread.
    queue.sync([&] { queue.sync([&] { inner = true; }); });
    EXPECT_TRUE(inner);
    bool onMain = false;
    ZEQQueue::main().sync([&] { onMain = ZEQQueue::isMainThread(); });
    EXPECT_TRUE(onMain);
}

// Background jobs that block on main-queue completions must not starve the pool: it grows
// while every worker is busy.
TEST(ZEQQueue, TwoHundredSerialQueuesBlockingOnTheMainQueueAllFinish)
{
    // There are far more queues than the 64 workers allowed, so the pool must both grow and reuse
    // workers as their blocked jobs finish.
    ZEQQueue::configureGlobalPool(2, 64);
    std::vector<ZEQQueue> queues;
    for (int i = 0; i < 200; ++i)
        queues.emplace_back("stress." + std::to_string(i));
    std::atomic<int> finished{0};
    for (auto& queue : queues)
        queue.async([&finished] {
            bool ranOnMain = false;
            ZEQQueue::main().sync([&] { ranOnMain = ZEQQueue::isMainThread(); });
            EXPECT_TRUE(ranOnMain);
            ++finished;
        });
    // Running the main queue here is what releases the blocked jobs; a plain sleep would leave
    // them stuck.
    ZEQ_WAIT_UNTIL_TIMEOUT(finished.load() == 200, 60);
    ZEQQueue::configureGlobalPool(static_cast<int>(std::thread::hardware_concurrency()), 64);
}

TEST(ZEQQueue, AfterRunsOnTheQueueOnceTheVirtualClockReachesTheDelay)
{
    ZEQScopedVirtualClock clock;
    int fired = 0;
    auto token = ZEQQueue::main().after(2.0, [&] { ++fired; });
    // Due before the first check, so a cancelled job that ran anyway would make `fired` 100.
    auto cancelled = ZEQQueue::main().after(1.0, [&] { fired += 100; });
    cancelled->cancel();
    clock->advance(1.9);
    // Gives a job that fires too early time to run: 1.9 is short of 2.0, so none should.
    ZEQQueue::runMainUntil([] { return false; }, 0.02);
    EXPECT_EQ(fired, 0);
    clock->advance(0.1);
    ZEQ_WAIT_UNTIL(fired == 1);
    // A second run of the queue shows that the job fires once and does not repeat.
    ZEQQueue::runMainUntil([] { return false; }, 0.02);
    EXPECT_EQ(fired, 1);
}

TEST(ZEQOperationQueue, NeverRunsMoreThanItsLimitAtOnce)
{
    ZEQOperationQueue queue("test.operations", 2);
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<int> done{0};
    for (int i = 0; i < 40; ++i)
        queue.addOperation([&] {
            int now = ++running;
            int seen = maxRunning.load();
            // Raises the maximum without a lock. A failed exchange loads the current value into
            // `seen`, so the loop tries again only while `now` is still larger: with `now` 2 and
            // `seen` 1 it stores 2, but if another thread got there first it stops.
            while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
            }
            // The pause makes operations overlap, so a limit that was not kept would be seen.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --running;
            ++done;
        });
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished(20));
    EXPECT_EQ(done.load(), 40);
    EXPECT_LE(maxRunning.load(), 2);
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(ZEQOperationQueue, CancelledOperationsFinishWithoutRunning)
{
    ZEQOperationQueue queue("test.cancel", 1);
    ZEQSemaphore gate;
    std::atomic<int> ran{0};
    // With a limit of 1 this operation holds the only place, so the five after it are still
    // waiting when they are cancelled. Its wait is bounded, so a missed signal cannot hang the
    // test.
    queue.addOperation([&] { gate.wait(5); });
    std::vector<std::shared_ptr<ZEQOperation>> operations;
    for (int i = 0; i < 5; ++i)
        operations.push_back(queue.addOperation([&] { ++ran; }));
    queue.cancelAllOperations();
    gate.signal();
    // Cancelled operations must still count as finished, or this wait would run out.
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished(5));
    EXPECT_EQ(ran.load(), 0);
    for (auto& operation : operations) {
        EXPECT_TRUE(operation->isCancelled());
        EXPECT_TRUE(operation->isFinished());
    }
}

TEST(ZEQOperationQueue, CurrentQueueIsKnownInsideAnOperation)
{
    ZEQOperationQueue queue("ZEMotionQueue", 1);
    std::atomic<ZEQOperationQueue*> seen{nullptr};
    queue.addOperation([&] { seen = ZEQOperationQueue::currentQueue(); });
    queue.waitUntilAllOperationsAreFinished(5);
    EXPECT_EQ(seen.load(), &queue);
    // Outside an operation, the main thread belongs to the main operation queue.
    EXPECT_EQ(ZEQOperationQueue::currentQueue(), &ZEQOperationQueue::mainQueue());

    bool ranOnMain = false;
    ZEQOperationQueue::mainQueue().addOperation([&] { ranOnMain = ZEQQueue::isMainThread(); });
    ZEQ_WAIT_UNTIL(ranOnMain);
}

TEST(ZEQGroup, NotifiesOnceEveryMemberHasLeft)
{
    ZEQGroup group;
    std::atomic<int> members{0};
    bool notified = false;
    ZEQQueue serial("test.group");
    // Odd numbers go to the global queue and even ones to the serial queue, five each, so the
    // group must count members across queues.
    for (int i = 0; i < 10; ++i)
        group.async(i % 2 ? ZEQQueue::global() : serial, [&] { ++members; });
    // Called after the members were added, so the group cannot be empty too early and notify
    // before all ten have joined.
    group.notify(ZEQQueue::main(), [&] {
        EXPECT_EQ(members.load(), 10);
        notified = true;
    });
    ZEQ_WAIT_UNTIL(notified);
    EXPECT_TRUE(group.wait(0));
}

TEST(ZEQGroup, WaitTimesOutWhileAMemberStaysInside)
{
    ZEQGroup group;
    group.enter();
    EXPECT_FALSE(group.wait(0.05));
    group.leave();
    EXPECT_TRUE(group.wait(0.05));
}

TEST(ZEQSemaphore, SignalsWakeWaitersAndTimeOutsAnswerFalse)
{
    ZEQSemaphore semaphore(0);
    EXPECT_FALSE(semaphore.wait(0.02));
    std::thread signaller([&] { semaphore.signal(); });
    // Works whether the signal comes before or after the wait, since a signal is counted. The
    // earlier wait that timed out must not use it up.
    EXPECT_TRUE(semaphore.wait(5));
    signaller.join();
    // A wait of 0 only polls: the starting count of 2 allows two successes and the third fails at
    // once.
    ZEQSemaphore two(2);
    EXPECT_TRUE(two.wait(0));
    EXPECT_TRUE(two.wait(0));
    EXPECT_FALSE(two.wait(0));
}

// A queue with its own thread keeps running while every pool worker is blocked.
TEST(ZEQQueue, OwnThreadQueueRunsWhileThePoolIsExhausted)
{
    // Four jobs meet a pool of at most two workers, and each blocks until the service queue
    // answers. If that queue needed a pool worker, the blocked jobs would hold them all and time
    // out.
    ZEQQueue::configureGlobalPool(1, 2);
    ZEQQueue service = ZEQQueue::withOwnThread("test.service");
    std::atomic<int> answered{0};
    for (int i = 0; i < 4; ++i)
        ZEQQueue::global().async([&] {
            ZEQSemaphore reply;
            service.async([&] {
                EXPECT_TRUE(service.isCurrent());
                reply.signal();
            });
            if (reply.wait(10))
                ++answered;
        });
    ZEQ_WAIT_UNTIL_TIMEOUT(answered.load() == 4, 30);
    ZEQQueue::configureGlobalPool(static_cast<int>(std::thread::hardware_concurrency()), 64);
}

TEST(ZEQQueue, BackgroundJobsRunAsBatchWorkAndTimedWorkStartedByThemAsOrdinaryWork)
{
    // Batch work does not take the core from the main thread in the middle of a frame when it
    // wakes; a thread that keeps time goes back to ordinary scheduling whoever started it.
    struct Case {
        const char* queue;
        ZEQQueue target;
        int policy;
    };
    const std::vector<Case> cases = {
        {"main", ZEQQueue::main(), SCHED_OTHER},
        {"global", ZEQQueue::global(), SCHED_BATCH},
        {"serial", ZEQQueue("test.serial"), SCHED_BATCH},
        {"own thread", ZEQQueue::withOwnThread("test.own"), SCHED_BATCH},
    };
    for (const Case& each : cases) {
        std::atomic<int> policy{-1};
        std::atomic<int> timedPolicy{-1};
        ZEQQueue target = each.target;
        target.async([&] {
            policy = ::sched_getscheduler(0);
            // On Linux a new thread inherits its creator's scheduling policy, so one started by a
            // batch worker begins as batch and `runAsTimedWork` has to change it back.
            std::thread timed([&] {
                ZEQThreadPriority::runAsTimedWork();
                timedPolicy = ::sched_getscheduler(0);
            });
            timed.join();
        });
        // No policy has the value -1, so it marks a result still to come. `policy` is stored
        // before the timed thread starts, so waiting for the second value covers both.
        ZEQ_WAIT_UNTIL(timedPolicy.load() != -1);
        EXPECT_EQ(policy.load(), each.policy) << each.queue;
        EXPECT_EQ(timedPolicy.load(), SCHED_OTHER) << each.queue;
    }
}
