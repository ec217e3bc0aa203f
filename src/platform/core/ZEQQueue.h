#pragma once

#include "ZEQClock.h"

#include <functional>
#include <memory>
#include <string>

// A dispatch queue: the main queue (the Qt main thread's event loop), the global queue (an elastic
// pool of workers) or a named serial queue (a strand that runs one job at a time on that pool).
// Copies refer to the same queue.
class ZEQQueue {
public:
    static ZEQQueue main();
    static ZEQQueue global();
    // A new serial queue with the given label.
    explicit ZEQQueue(std::string label);
    // A serial queue that runs on a thread of its own instead of the shared pool. For a service
    // that many pool workers may be blocked waiting on (the image cache): it must make progress
    // even when every pool worker is taken. The thread leaves after a few idle seconds.
    static ZEQQueue withOwnThread(std::string label);

    void async(std::function<void()> job) const;
    // Runs the job and waits for it. On the queue it names (or the main queue from the main
    // thread) the job runs at once instead of deadlocking.
    void sync(const std::function<void()>& job) const;
    // Runs the job on this queue after the delay, measured by the shared clock. Cancelling the
    // token before the job starts keeps it from running.
    ZEQCancelToken after(double seconds, std::function<void()> job) const;

    const std::string& label() const;
    bool isMain() const;
    // Whether the calling thread is running a job of this queue.
    bool isCurrent() const;
    bool operator==(const ZEQQueue& other) const { return m_impl == other.m_impl; }

    static bool isMainThread();

    // Main thread only: runs the main-queue jobs that are waiting now (and what they post while
    // they run, up to a bound) together with Qt's pending events.
    static void drainMain();
    // Main thread only: runs the main queue and Qt's events until the condition holds or the
    // time-out (in real seconds) passes. Answers whether the condition held.
    static bool runMainUntil(const std::function<bool()>& condition, double timeoutSeconds);

    // The global pool: workers started at once and the most it may grow to. The pool grows by one
    // worker whenever a job arrives and every worker is busy, because background jobs may block
    // on main-queue completions.
    static void configureGlobalPool(int initialWorkers, int maxWorkers);
    static int globalPoolWorkerCount();

    struct Impl;

private:
    explicit ZEQQueue(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> m_impl;
};
