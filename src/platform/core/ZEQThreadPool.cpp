#include "ZEQThreadPool.h"

#include "ZEQThreadPriority.h"

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <sched.h>
#include <thread>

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
    // By default the C library gives each new thread a heap of its own, up to eight for every
    // core of the machine. The pool's workers come and go by the dozen, and what one worker reads
    // is freed on another thread: dozens of heaps then grow, shrink and fault their pages in again
    // (loading the decks cost half as much again as the same reading on one thread). As many heaps
    // as cores the process may run on serve the workers, which run no more at once.
    mallopt(M_ARENA_MAX, std::max(1, cores));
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
    // Every queued job beyond the idle workers needs a worker of its own.
    if (static_cast<int>(m_jobs.size()) > m_idle && m_workers < m_maxWorkers)
        spawnLocked();
    else
        m_condition.notify_one();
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
        lock.unlock();
        job();
        job = nullptr; // release captures outside the lock
        lock.lock();
    }
}
