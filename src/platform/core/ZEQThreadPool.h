#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// The elastic worker pool beneath the global queue and every serial queue. It starts a new
// worker whenever a job is queued and no idle worker can take it, up to a cap; workers beyond the
// initial count leave after a while without work. The pool lives as long as the process.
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

    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<std::function<void()>> m_jobs;
    int m_workers = 0;
    int m_idle = 0;
    int m_initialWorkers = 2;
    int m_maxWorkers = 64;
};
