/*
 * Checks the helpers that move work between the main thread and the background. The tests run on
 * the main thread, so a queued main callback can't happen until the test lets the main queue run,
 * by draining it or by waiting with ZEQ_WAIT_UNTIL. Flags that background work sets for the test
 * to read are atomics.
 */
#include "NSThread+Helpers.h"

#include "ZEQClock.h"
#include "ZEQQueue.h"
#include "ZEQTestSupport.h"

#include <atomic>
#include <string>

TEST(NSThreadHelpers, RunInMainSyncRunsAtOnceOnTheMainThread)
{
    std::vector<std::string> order;
    NSThread::runInMainSync([&] { order.push_back("callback"); });
    order.push_back("after");
    EXPECT_EQ(order, (std::vector<std::string>{"callback", "after"}));
}

TEST(NSThreadHelpers, RunInMainSyncFromTheBackgroundWaitsForTheMainQueue)
{
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returnedAfterCallback{false};
    std::atomic<bool> finished{false};
    NSThread::runInBackground([&] {
        bool called = false;
        NSThread::runInMainSync([&] {
            ranOnMain = ZEQQueue::isMainThread();
            called = true;
        });
        // This reads true if runInMainSync came back after its callback had run, which is the
        // order under test.
        returnedAfterCallback = called;
        finished = true;
    });
    // The wait has to keep the main queue running. The background block can't finish until its
    // main callback is done, so simply blocking here would hang both threads.
    ZEQ_WAIT_UNTIL(finished.load());
    EXPECT_TRUE(ranOnMain.load());
    EXPECT_TRUE(returnedAfterCallback.load());
}

TEST(NSThreadHelpers, RunInMainAsyncRunsLaterOnTheMainQueue)
{
    bool ran = false;
    NSThread::runInMainAsync([&] { ran = ZEQQueue::isMainThread(); });
    // Even when the caller is already on the main thread, the callback must not run inside the
    // call.
    EXPECT_FALSE(ran);
    ZEQ_WAIT_UNTIL(ran);
}

TEST(NSThreadHelpers, RunInMainAfterDelayWaitsForTheClock)
{
    ZEQScopedVirtualClock clock;
    bool ran = false;
    NSThread::runInMainAfterDelay(1.5, [&] { ran = ZEQQueue::isMainThread(); });
    // At 1.4 of 1.5 seconds the callback isn't due yet, and the further 0.1 reaches the deadline.
    clock->advance(1.4);
    ZEQQueue::drainMain();
    EXPECT_FALSE(ran);
    clock->advance(0.1);
    ZEQ_WAIT_UNTIL(ran);
}

TEST(NSThreadHelpers, RunInBackgroundRunsOffTheMainThread)
{
    std::atomic<int> state{0}; // 1: ran in the background, 2: ran on the main thread
    NSThread::runInBackground([&] { state = ZEQQueue::isMainThread() ? 2 : 1; });
    ZEQ_WAIT_UNTIL(state.load() != 0);
    EXPECT_EQ(state.load(), 1);
}

TEST(NSThreadHelpers, BackgroundWorkHandsItsAnswerToTheCommitOnTheMainThread)
{
    std::atomic<bool> workOffMain{false};
    std::string committed;
    bool commitOnMain = false;
    NSThread::runInBackground<std::string>(
        [&] {
            workOffMain = !ZEQQueue::isMainThread();
            return std::string("answer");
        },
        [&](std::string value) {
            commitOnMain = ZEQQueue::isMainThread();
            committed = std::move(value);
        });
    ZEQ_WAIT_UNTIL(!committed.empty());
    EXPECT_EQ(committed, "answer");
    EXPECT_TRUE(workOffMain.load());
    EXPECT_TRUE(commitOnMain);
}
