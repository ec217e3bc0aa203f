#include "ZEQThreadPool.h"

#include "ZEQThreadPriority.h"

#include <algorithm>
#include <chrono>
#include <sched.h>
#include <thread>

namespace {

// How long queued jobs may stand still before the watcher adds a worker: long enough that busy
// workers taking short jobs one after the other are left alone, short enough that a job waiting
// behind blocked workers barely notices.
constexpr auto kStandStill = std::chrono::milliseconds(2);

} // namespace

ZEQThreadPool& ZEQThreadPool::shared()
{
    // Deliberately never destroyed: workers are detached and may outlive static destruction.
    static auto* pool = new ZEQThreadPool();
    return *pool;
}

ZEQThreadPool::ZEQThreadPool()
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
    if (m_workers < m_initialWorkers) {
        spawnLocked();
        return;
    }
    if (!m_watcherStarted) {
        m_watcherStarted = true;
        std::thread([this] { watchLoop(); }).detach();
    }
    m_watcherCondition.notify_one();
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
        lock.unlock();
        std::this_thread::sleep_for(kStandStill);
        lock.lock();
        // No worker took a job meanwhile: they are all blocked, on each other or on something
        // else; one more lets the queued work go on.
        if (m_jobsTaken == taken && jobsWaitForWorkersLocked())
            spawnLocked();
    }
}

void ZEQThreadPool::spawnLocked()
{
    ++m_workers;
    std::thread([this] { workerLoop(); }).detach();
}

void ZEQThreadPool::workerLoop()
{
    using namespace std::chrono_literals;
    ZEQThreadPriority::runAsBackgroundWork();
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (m_jobs.empty()) {
            ++m_idle;
            bool woke = m_condition.wait_for(lock, 20s, [this] { return !m_jobs.empty(); });
            --m_idle;
            if (!woke && m_workers > m_initialWorkers) {
                --m_workers;
                return;
            }
        }
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        ++m_jobsTaken;
        lock.unlock();
        job();
        job = nullptr; // release captures outside the lock
        lock.lock();
    }
}
