#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>

#include <sys/types.h>
#include <time.h>

// The elastic worker pool beneath the global queue and every serial queue. A job that no idle
// worker can take starts a new worker at once while the pool has fewer than its initial count (the
// cores the process may run on). Beyond that, a watcher starts one more worker whenever jobs have
// waited a short while without any worker taking one while fewer workers than that count were
// working (using the processor, or ready to use it when a core comes free): the others are blocked,
// on each other or on something else. Workers that keep taking jobs, or keep the processor busy
// with long ones, get no company, so a burst of jobs runs on about as many threads as cores instead
// of dozens. Workers beyond the initial count leave after a while without work, up to a cap.
//
// A thread that cannot be started (the process's thread or memory limits) is no worker: the pool
// counts a worker once its thread exists, and the watcher tries again a while later, so that work
// queued behind blocked workers goes on once a thread can be had.
class ZEQThreadPool {
public:
    // Starts a detached thread that runs the body, or throws (as std::thread does) when no thread
    // can be started.
    using ThreadStarter = std::function<void(std::function<void()> body)>;

    // The process's pool, which lives as long as the process.
    static ZEQThreadPool& shared();

    // A pool of its own (tests), whose threads come from `startThread` (std::thread when empty).
    // Its workers are detached and use it until the process ends: it must never be destroyed.
    ZEQThreadPool(int initialWorkers, int maxWorkers, ThreadStarter startThread = {});

    void submit(std::function<void()> job);
    void configure(int initialWorkers, int maxWorkers);
    int workerCount() const;

private:
    ZEQThreadPool();
    // Answers whether the worker's thread was started.
    bool spawnLocked();
    void startWatcherLocked();
    void workerLoop();
    void watchLoop();
    bool jobsWaitForWorkersLocked() const;

    struct WorkerRecord {
        clockid_t clock = 0; // the worker's processor-time clock
        pid_t thread = 0;    // the worker's thread identifier
        bool busy = false;   // running a job
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::condition_variable m_watcherCondition;
    std::deque<std::function<void()>> m_jobs;
    bool m_watcherStarted = false;
    std::uint64_t m_jobsTaken = 0;
    int m_workers = 0;
    int m_starting = 0; // spawned, not yet waiting for jobs
    std::list<WorkerRecord> m_workerRecords;
    int m_idle = 0;
    int m_initialWorkers = 2;
    int m_maxWorkers = 64;
    ThreadStarter m_startThread;
};
