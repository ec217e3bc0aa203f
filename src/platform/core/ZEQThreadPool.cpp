#include "ZEQThreadPool.h"

#include "ZEQThreadPriority.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// How long queued jobs may stand still before the watcher adds a worker: long enough that busy
// workers taking short jobs one after the other are left alone, short enough that a job waiting
// behind blocked workers barely notices.
constexpr auto kStandStill = std::chrono::milliseconds(2);
// A busy worker that used at least this much of the processor during the wait is working.
constexpr double kWorkingSeconds = 0.0005;
// The busy workers the watcher looks at, at most (more than the pool has ever had).
constexpr std::size_t kMostWatchedWorkers = 128;
// How long the watcher waits after a thread could not be started before it tries again: the
// process's limits do not ease within microseconds.
constexpr auto kRetryAfterFailedStart = std::chrono::milliseconds(50);

void startDetachedThread(std::function<void()> body)
{
    std::thread(std::move(body)).detach();
}

double processorSeconds(clockid_t clock)
{
    timespec now{};
    if (::clock_gettime(clock, &now) != 0)
        return 0; // the thread has ended
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The thread is running or waiting only for a core ("R" in its status), not blocked.
bool isRunnable(pid_t thread)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(thread));
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char text[256];
    const ssize_t length = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (length <= 0)
        return false;
    text[length] = '\0';
    // "tid (name) S ...": the name may hold spaces and parentheses, the state follows the last ')'.
    const char* end = std::strrchr(text, ')');
    return end && end[1] == ' ' && end[2] == 'R';
}

} // namespace

ZEQThreadPool& ZEQThreadPool::shared()
{
    // Deliberately never destroyed: workers are detached and may outlive static destruction.
    static auto* pool = new ZEQThreadPool();
    return *pool;
}

ZEQThreadPool::ZEQThreadPool(int initialWorkers, int maxWorkers, ThreadStarter startThread)
    : m_startThread(startThread ? std::move(startThread) : ThreadStarter(startDetachedThread))
{
    configure(initialWorkers, maxWorkers);
}

ZEQThreadPool::ZEQThreadPool()
    : m_startThread(startDetachedThread)
{
    // The cores this process may run on (a CPU affinity set by `taskset` or a container counts),
    // not every core of the machine.
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        cores = CPU_COUNT(&allowed);
    m_initialWorkers = std::max(2, cores);
}

void ZEQThreadPool::configure(int initialWorkers, int maxWorkers)
{
    std::lock_guard lock(m_mutex);
    m_initialWorkers = std::max(1, initialWorkers);
    m_maxWorkers = std::max(m_initialWorkers, maxWorkers);
}

int ZEQThreadPool::workerCount() const
{
    std::lock_guard lock(m_mutex);
    return m_workers;
}

void ZEQThreadPool::submit(std::function<void()> job)
{
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    if (!jobsWaitForWorkersLocked()) {
        m_condition.notify_one();
        return;
    }
    // Up to the initial count a job that no idle worker can take gets a worker at once. Beyond it,
    // more threads than cores would only take turns on them: each would take a heap of the
    // allocator's, or contend for one, and fault in its pages, which cost loading many decks at once
    // about half as much processor time again as the same reading on one thread. The watcher adds
    // workers when the jobs stand still.
    if (m_workers < m_initialWorkers && spawnLocked())
        return;
    // Past the initial count, or no thread could be started for the job: the watcher sees to it.
    startWatcherLocked();
    m_watcherCondition.notify_one();
}

void ZEQThreadPool::startWatcherLocked()
{
    if (m_watcherStarted)
        return;
    try {
        m_startThread([this] { watchLoop(); });
        m_watcherStarted = true;
    } catch (const std::exception&) {
        // Tried again with the next job submitted.
    }
}

bool ZEQThreadPool::jobsWaitForWorkersLocked() const
{
    return static_cast<int>(m_jobs.size()) > m_idle && m_workers < m_maxWorkers;
}

void ZEQThreadPool::watchLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_watcherCondition.wait(lock, [this] { return jobsWaitForWorkersLocked(); });
        const std::uint64_t taken = m_jobsTaken;
        // The watcher allocates nothing: a thread's first allocation gives it an arena of the
        // allocator's, and the arenas are meant for the workers and the main thread.
        std::array<WorkerRecord, kMostWatchedWorkers> busy;
        std::array<double, kMostWatchedWorkers> before{};
        std::size_t watched = 0;
        int unwatched = 0; // busy workers beyond the array, taken for working ones
        for (const auto& worker : m_workerRecords) {
            if (!worker.busy)
                continue;
            if (watched < busy.size())
                busy[watched++] = worker;
            else
                ++unwatched;
        }
        lock.unlock();
        for (std::size_t i = 0; i < watched; ++i)
            before[i] = processorSeconds(busy[i].clock);
        std::this_thread::sleep_for(kStandStill);
        int working = unwatched;
        for (std::size_t i = 0; i < watched; ++i)
            if (processorSeconds(busy[i].clock) - before[i] >= kWorkingSeconds || isRunnable(busy[i].thread))
                ++working;
        lock.lock();
        // No worker took a job meanwhile, and fewer workers than the initial count were working:
        // the others are blocked, and one more worker lets the queued work go on. Neither busy
        // workers with long jobs nor a worker that has not started yet (the new threads of a
        // burst can take longer than the wait to take their first job) are blocked ones: a worker
        // added for them would only stay on as one more than the cores, sharing a core and an
        // allocator arena with another.
        if (m_jobsTaken == taken && m_starting == 0 && working < m_initialWorkers && jobsWaitForWorkersLocked() && !spawnLocked()) {
            lock.unlock();
            std::this_thread::sleep_for(kRetryAfterFailedStart);
            lock.lock();
        }
    }
}

bool ZEQThreadPool::spawnLocked()
{
    // The worker counts once its thread exists; it waits for this lock before it takes a job.
    try {
        m_startThread([this] { workerLoop(); });
    } catch (const std::exception&) {
        return false;
    }
    ++m_workers;
    ++m_starting;
    return true;
}

void ZEQThreadPool::workerLoop()
{
    using namespace std::chrono_literals;
    ZEQThreadPriority::runAsBackgroundWork();
    WorkerRecord record;
    record.thread = static_cast<pid_t>(::gettid());
    if (::pthread_getcpuclockid(::pthread_self(), &record.clock) != 0)
        record.clock = -1; // cannot be read: the worker counts as working only while runnable
    std::unique_lock lock(m_mutex);
    --m_starting;
    auto self = m_workerRecords.insert(m_workerRecords.end(), record);
    for (;;) {
        while (m_jobs.empty()) {
            ++m_idle;
            bool woke = m_condition.wait_for(lock, 20s, [this] { return !m_jobs.empty(); });
            --m_idle;
            if (!woke && m_workers > m_initialWorkers) {
                --m_workers;
                m_workerRecords.erase(self);
                return;
            }
        }
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        ++m_jobsTaken;
        self->busy = true;
        lock.unlock();
        job();
        job = nullptr; // release captures outside the lock
        lock.lock();
        self->busy = false;
    }
}
