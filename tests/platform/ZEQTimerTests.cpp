/*
 * Checks timers against a virtual clock, which moves only when a test advances it, and the real
 * clock in the few cases that need actual waiting. A due timer delivers its callback through a
 * queue, so the tests advance the clock and then run the main queue before they look at the
 * counters. To show that nothing fires, they run the main queue for a short fixed time and expect
 * the counter to stay as it was.
 */
#include "ZEQTimer.h"
#include "ZEQTestSupport.h"

#include <atomic>
#include <chrono>
#include <limits>

TEST(ZEQTimer, RepeatingTimerFiresOncePerIntervalOfVirtualTime)
{
    ZEQScopedVirtualClock clock;
    int ticks = 0;
    auto timer = ZEQTimer::scheduled(1.0, true, ZEQQueue::main(), [&] { ++ticks; });
    for (int second = 1; second <= 5; ++second) {
        // One interval at a time, with a wait after it, ties each tick to its own second.
        clock->advance(1.0);
        ZEQ_WAIT_UNTIL(ticks == second);
    }
    timer->invalidate();
    clock->advance(10);
    // The condition is never true, so the main queue runs for the full 0.02 s and a callback sent
    // by mistake would arrive before the check.
    ZEQQueue::runMainUntil([] { return false; }, 0.02);
    EXPECT_EQ(ticks, 5);
    EXPECT_FALSE(timer->isValid());
}

TEST(ZEQTimer, OneShotTimerFiresOnceAndIsThenInvalid)
{
    ZEQScopedVirtualClock clock;
    int fired = 0;
    auto timer = ZEQTimer::scheduled(4.0, false, ZEQQueue::main(), [&] { ++fired; });
    clock->advance(3.999);
    ZEQQueue::runMainUntil([] { return false; }, 0.02);
    EXPECT_EQ(fired, 0);
    // 3.999 + 0.001 reaches the 4 second deadline, so the timer must be due exactly here and not
    // earlier.
    clock->advance(0.001);
    ZEQ_WAIT_UNTIL(fired == 1);
    EXPECT_FALSE(timer->isValid());
    clock->advance(10);
    ZEQQueue::runMainUntil([] { return false; }, 0.02);
    EXPECT_EQ(fired, 1);
}

TEST(ZEQTimer, InvalidatedBeforeFiringNeverFires)
{
    ZEQScopedVirtualClock clock;
    int fired = 0;
    auto timer = ZEQTimer::scheduled(1.0, true, ZEQQueue("test.timer"), [&] { ++fired; });
    timer->invalidate();
    clock->advance(5);
    ZEQQueue::runMainUntil([] { return false; }, 0.05);
    EXPECT_EQ(fired, 0);
}

TEST(ZEQTimer, RealClockTimerFires)
{
    bool fired = false;
    auto timer = ZEQTimer::scheduled(0.01, false, ZEQQueue::main(), [&] { fired = true; });
    ZEQ_WAIT_UNTIL_TIMEOUT(fired, 5);
}

TEST(ZEQVirtualClock, FiresDeadlinesInOrderAndMovesTheDate)
{
    ZEQVirtualClock clock(ZEQDate{1000});
    std::vector<int> order;
    clock.schedule(2, [&] { order.push_back(2); });
    clock.schedule(1, [&] { order.push_back(1); });
    clock.schedule(1, [&] { order.push_back(11); });
    EXPECT_DOUBLE_EQ(clock.secondsUntilNextDeadline(), 1);
    clock.advance(5);
    // Deadlines come first and the order of scheduling breaks ties: 1 and 11 share a deadline of
    // one second and keep their order, then 2 follows.
    EXPECT_EQ(order, (std::vector<int>{1, 11, 2}));
    EXPECT_DOUBLE_EQ(clock.currentDate().secondsSince1970, 1005);
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), 5);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(ZEQTimer, OneShotTimerOfWeeksFiresAtItsDeadline)
{
    // Longer than the range of Qt's timers (about 24.8 days of milliseconds).
    ZEQScopedVirtualClock clock;
    // 3,456,000 seconds are 3,456,000,000 ms, more than the 2,147,483,647 that a signed 32-bit
    // count can hold.
    const double fortyDays = 40 * 86400.0;
    int fired = 0;
    auto timer = ZEQTimer::scheduled(fortyDays, false, ZEQQueue::main(), [&] { ++fired; });
    clock->advance(fortyDays - 1);
    ZEQQueue::runMainUntil([] { return false; }, 0.02);
    EXPECT_EQ(fired, 0);
    clock->advance(1);
    ZEQ_WAIT_UNTIL(fired == 1);
}

TEST(ZEQRealClock, DelayLongerThanOneWaitIsWaitedForInParts)
{
    // A clock whose longest single wait is 50 ms stands for one whose waits Qt's range limits.
    auto clock = std::make_shared<ZEQRealClock>(0.05);
    std::atomic<bool> fired{false};
    const auto started = std::chrono::steady_clock::now();
    std::atomic<double> firedAfter{0};
    // With at most 0.05 s for a wait, 0.3 s takes at least six of them; firing after the first
    // would show up as about 0.05.
    clock->schedule(0.3, [&] {
        // Stored before the flag, so that whoever sees fired as true also sees the time.
        firedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        fired = true;
    });
    ZEQ_WAIT_UNTIL_TIMEOUT(fired.load(), 10);
    EXPECT_GE(firedAfter.load(), 0.3);
}

TEST(ZEQRealClock, HugeAndEndlessDelaysNeverFireEarly)
{
    auto clock = std::make_shared<ZEQRealClock>();
    std::atomic<int> early{0};
    std::atomic<bool> marker{false};
    // The largest values do not fit an integer count of milliseconds, so a plain conversion could
    // turn them into a short or negative delay.
    for (double delay : {1e12, 1e300, std::numeric_limits<double>::infinity(), 40 * 86400.0})
        clock->schedule(delay, [&] { ++early; });
    // A short timer scheduled last proves that the clock still works with the huge delays pending.
    clock->schedule(0.05, [&] { marker = true; });
    ZEQ_WAIT_UNTIL_TIMEOUT(marker.load(), 10);
    ZEQQueue::runMainUntil([] { return false; }, 0.1);
    EXPECT_EQ(early.load(), 0);
}
