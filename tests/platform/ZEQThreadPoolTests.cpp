#include "ZEQTestSupport.h"
#include "ZEQThreadPool.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <time.h>
#include <utility>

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

// Starts threads as the pool does, except on the calls numbered in `refused` (counted from 1),
// which throw as std::thread does when the process may have no more threads. Never destroyed: the
// pool that uses it lives until the process ends.
class RefusingThreadStarter {
public:
    explicit RefusingThreadStarter(std::set<int> refused)
        : m_refused(std::move(refused))
    {
    }
    ZEQThreadPool::ThreadStarter starter()
    {
        return [this](std::function<void()> body) {
            if (m_refused.count(++m_calls))
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread for the test");
            std::thread(std::move(body)).detach();
        };
    }
    int calls() const { return m_calls.load(); }

private:
    const std::set<int> m_refused;
    std::atomic<int> m_calls{0};
};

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

// The only worker waits for a release while a job is queued behind it, and the next three threads
// cannot be started: none of them counts as a worker, the watcher lives on and tries again a while
// later, and the fourth start runs the queued job.
TEST(ZEQThreadPool, AThreadThatCannotStartIsNoWorkerAndTheWatcherTriesAgain)
{
    // Start 1: the first worker; 2: the watcher; 3-5: refused; 6: the worker for the queued job.
    auto* threads = new RefusingThreadStarter({3, 4, 5});
    auto* pool = new ZEQThreadPool(1, 8, threads->starter()); // never destroyed, as above
    // Shared with the blocked job, and released however the test ends.
    struct Gate {
        std::mutex mutex;
        std::condition_variable condition;
        bool released = false;
        std::atomic<bool> waiting{false};
        std::atomic<bool> queuedJobRan{false};
        void release()
        {
            {
                std::lock_guard lock(mutex);
                released = true;
            }
            condition.notify_all();
        }
    };
    auto gate = std::make_shared<Gate>();
    std::shared_ptr<void> releaseAtTheEnd(nullptr, [gate](void*) { gate->release(); });
    pool->submit([gate] {
        gate->waiting = true;
        std::unique_lock lock(gate->mutex);
        gate->condition.wait(lock, [&] { return gate->released; });
    });
    ZEQ_WAIT_UNTIL_TIMEOUT(gate->waiting.load(), 30);
    pool->submit([gate] { gate->queuedJobRan = true; });
    ZEQ_WAIT_UNTIL_TIMEOUT(gate->queuedJobRan.load(), 30);
    EXPECT_EQ(threads->calls(), 6);
    EXPECT_EQ(pool->workerCount(), 2) << "only the workers whose threads exist";
}

// The first worker's thread cannot be started: the job waits for the watcher, which starts one.
TEST(ZEQThreadPool, AJobWhoseWorkerCannotStartRunsOnOneTheWatcherStarts)
{
    // Start 1: refused; 2: the watcher; 3: the worker.
    auto* threads = new RefusingThreadStarter({1});
    auto* pool = new ZEQThreadPool(2, 8, threads->starter()); // never destroyed, as above
    auto ran = std::make_shared<std::atomic<bool>>(false);
    pool->submit([ran] { *ran = true; });
    ZEQ_WAIT_UNTIL_TIMEOUT(ran->load(), 30);
    EXPECT_EQ(threads->calls(), 3);
    EXPECT_EQ(pool->workerCount(), 1);
}
