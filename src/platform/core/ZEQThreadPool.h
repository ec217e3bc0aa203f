#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

// The elastic worker pool beneath the global queue and every serial queue. A job that no idle
// worker can take starts a new worker at once while the pool has fewer than its initial count (the
// cores the process may run on). Beyond that, a watcher starts one more worker whenever jobs have
// waited a short while without any worker taking one (the workers are blocked), up to a cap; busy
// workers that keep taking jobs get no company, so a burst of short jobs runs on about as many
// threads as cores instead of dozens. Workers beyond the initial count leave after a while without
// work. The pool lives as long as the process.
class ZEQThreadPool {
public:
    static ZEQThreadPool& shared();

    void submit(std::function<void()> job);
    void configure(int initialWorkers, int maxWorkers);
    int workerCount() const;

private:
    ZEQThreadPool();
    void spawnLocked();
    void workerLoop();
    void watchLoop();
    bool jobsWaitForWorkersLocked() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::condition_variable m_watcherCondition;
    std::deque<std::function<void()>> m_jobs;
    bool m_watcherStarted = false;
    std::uint64_t m_jobsTaken = 0;
    int m_workers = 0;
    int m_idle = 0;
    int m_initialWorkers = 2;
    int m_maxWorkers = 64;
};
