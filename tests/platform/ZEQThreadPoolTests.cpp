#include "ZEQTestSupport.h"
#include "ZEQThreadPool.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <time.h>

namespace {

double threadProcessorSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Keeps the processor busy until this thread has used `seconds` of it.
void useProcessor(double seconds)
{
    const double end = threadProcessorSeconds() + seconds;
    while (threadProcessorSeconds() < end) {
    }
}

} // namespace

// Jobs far longer than the watcher's wait, none taken while the others run: the workers are
// working, not blocked, however busy the machine is (a worker waiting for a core is no blocked
// one), so the pool stays at its initial count. Before, each wait without a new job added a worker.
TEST(ZEQThreadPool, WorkersBusyWithLongJobsGetNoCompany)
{
    auto* pool = new ZEQThreadPool(2, 64); // never destroyed: its workers use it until the process ends
    std::atomic<int> done{0};
    for (int i = 0; i < 16; ++i)
        pool->submit([&done] {
            useProcessor(0.015);
            ++done;
        });
    ZEQ_WAIT_UNTIL_TIMEOUT(done.load() == 16, 120);
    EXPECT_EQ(pool->workerCount(), 2);
}

// Both workers wait for a job that is still queued behind them: the watcher sees them blocked and
// adds the worker that runs it.
TEST(ZEQThreadPool, BlockedWorkersGetCompanySoThatQueuedWorkGoesOn)
{
    auto* pool = new ZEQThreadPool(2, 64); // never destroyed: its workers use it until the process ends
    std::mutex mutex;
    std::condition_variable condition;
    bool released = false;
    std::atomic<int> waited{0};
    for (int i = 0; i < 2; ++i)
        pool->submit([&] {
            std::unique_lock lock(mutex);
            condition.wait(lock, [&] { return released; });
            ++waited;
        });
    pool->submit([&] {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        condition.notify_all();
    });
    ZEQ_WAIT_UNTIL_TIMEOUT(waited.load() == 2, 60);
    EXPECT_EQ(pool->workerCount(), 3);
}
