/*
 * Runs submitted functions on the main thread, on the shared worker pool or on a thread belonging
 * to one queue, and tells callers which queue they are on. Copies of a queue share one Impl, whose
 * async() routes a job by kind: into the main job list drained from Qt's event loop, straight to
 * the pool, or into the queue's own list, which one runner at a time empties. Background jobs are
 * counted from submission until their captures are gone, and the Impls are linked in a list so
 * that quitting can find the busy ones. Sealing the process makes async() drop whatever arrives
 * later.
 */
#include "ZEQQueue.h"

#include "ZEQBackgroundJobs.h"
#include "ZEQShutdown.h"
#include "ZEQThreadPool.h"
#include "ZEQThreadPriority.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Captured during static initialisation, so isMainThread() gives an answer even before a Qt
// application object exists.
const std::thread::id g_processMainThread = std::this_thread::get_id();

// Marks, per thread, the queue whose job is running here. isCurrent() only compares the address,
// and null means no background queue's job is running on this thread.
thread_local const ZEQQueue::Impl* t_currentQueue = nullptr;

// Sets the mark for one scope and puts the earlier value back. Pool workers serve many queues in
// turn, so a mark left behind would make sync() run a job inline on the wrong thread.
class CurrentQueueScope {
public:
    explicit CurrentQueueScope(const ZEQQueue::Impl* queue)
        : m_previous(t_currentQueue)
    {
        t_currentQueue = queue;
    }
    ~CurrentQueueScope() { t_currentQueue = m_previous; }

private:
    const ZEQQueue::Impl* m_previous;
};

// Static initialisation runs on the process's main thread, where the Qt application lives too.
std::thread::id mainThreadId()
{
    return g_processMainThread;
}

// The main queue's job list. Jobs are posted into Qt's event loop as one wake-up at a time.
struct MainJobs {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> jobs;
    // True from the moment a wake-up is requested until drainMain() starts, so a burst of posts
    // puts one event into Qt's loop instead of one per job.
    std::atomic<bool> wakePending{false};
};

MainJobs& mainJobs()
{
    // Allocated once and never freed, so that threads still running during static destruction can
    // lock the mutex.
    static auto* jobs = new MainJobs();
    return *jobs;
}

// Every background queue alive, so that the orderly quit can ask which of them still have jobs.
// Each queue counts its own jobs; this list changes only when a queue is made or goes away.
struct BackgroundQueues {
    std::mutex mutex;
    ZEQQueue::Impl* first = nullptr;
};

BackgroundQueues& backgroundQueues()
{
    static auto* queues = new BackgroundQueues();
    return *queues;
}

} // namespace

struct ZEQQueue::Impl : std::enable_shared_from_this<ZEQQueue::Impl> {
    enum class Kind { Main, Global, Serial };
    Kind kind;
    std::string label;

    // Background queues only: the jobs queued or running. A job counts until it has run and its
    // captures are released.
    std::atomic<int> pendingJobs{0};
    // Links of the list headed by BackgroundQueues::first; guarded by that list's mutex, not by
    // this queue's own.
    Impl* previousQueue = nullptr;
    Impl* nextQueue = nullptr;

    // Serial queues only.
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    // True while a batch for this queue is submitted or running. At most one batch exists at a
    // time, which is what makes the jobs run one after the other.
    bool scheduled = false;
    bool ownThread = false;
    bool threadRunning = false;
    std::condition_variable wake;

    Impl(Kind k, std::string l)
        : kind(k)
        , label(std::move(l))
    {
        if (kind == Kind::Main)
            return;
        auto& queues = backgroundQueues();
        std::lock_guard lock(queues.mutex);
        nextQueue = queues.first;
        if (nextQueue)
            nextQueue->previousQueue = this;
        queues.first = this;
    }

    // Unlinking happens under the list lock before any member is destroyed, so busyQueues(), which
    // holds the same lock, never reads a half-destroyed queue.
    ~Impl()
    {
        if (kind == Kind::Main)
            return;
        auto& queues = backgroundQueues();
        std::lock_guard lock(queues.mutex);
        if (previousQueue)
            previousQueue->nextQueue = nextQueue;
        else
            queues.first = nextQueue;
        if (nextQueue)
            nextQueue->previousQueue = previousQueue;
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void async(std::function<void()> job);
    // Runs one job of this background queue and releases its captures before it stops counting.
    void runJob(std::function<void()>& job);
    void runSerialBatch();
    void runOwnThread();
};

namespace {

void wakeMainLoop()
{
    auto& main = mainJobs();
    // Notified even when a wake-up is already pending, because runMainUntil() may be sleeping on
    // this condition rather than in Qt's event loop.
    main.posted.notify_all();
    if (main.wakePending.exchange(true))
        return;
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { ZEQQueue::drainMain(); }, Qt::QueuedConnection);
}

} // namespace

void ZEQQueue::Impl::async(std::function<void()> job)
{
    // Once the process is sealed nothing may run any more: the objects jobs use are going away.
    if (ZEQShutdown::isSealed())
        return;
    switch (kind) {
    case Kind::Main: {
        auto& main = mainJobs();
        {
            std::lock_guard lock(main.mutex);
            main.jobs.push_back(std::move(job));
        }
        wakeMainLoop();
        return;
    }
    case Kind::Global:
        // Counted before the job is handed over. Counting afterwards would let a fast worker
        // finish first and leave a moment in which queued work looks idle.
        pendingJobs.fetch_add(1);
        // The captured shared pointer keeps the Impl alive until the job has run, even if every
        // ZEQQueue copy is gone by then.
        ZEQThreadPool::shared().submit([self = shared_from_this(), job = std::move(job)]() mutable {
            CurrentQueueScope scope(self.get());
            self->runJob(job);
        });
        return;
    case Kind::Serial: {
        pendingJobs.fetch_add(1);
        if (ownThread) {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
            if (threadRunning) {
                wake.notify_one();
            } else {
                // Set under the lock before the thread starts, so a second caller sees it and does
                // not start another thread, which would break the serial order.
                threadRunning = true;
                std::thread([self = shared_from_this()] { self->runOwnThread(); }).detach();
            }
            return;
        }
        bool schedule = false;
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
            if (!scheduled) {
                scheduled = true;
                schedule = true;
            }
        }
        if (schedule)
            ZEQThreadPool::shared().submit([self = shared_from_this()] { self->runSerialBatch(); });
        return;
    }
    }
}

void ZEQQueue::Impl::runJob(std::function<void()>& job)
{
    {
        // Moved into the inner block so that the captures are destroyed at its end, before the
        // count drops. Their destructors may still use objects that quitting would otherwise
        // consider free to go.
        auto run = std::move(job);
        run();
    }
    pendingJobs.fetch_sub(1);
}

// With 20 jobs queued, the first turn runs 16 and submits another batch; the second runs 4, finds
// the list empty and clears the flag. With exactly 16, the check after the loop clears it and no
// empty turn follows.
void ZEQQueue::Impl::runSerialBatch()
{
    // A strand runs a few jobs per pool turn, then yields its worker so that other strands and
    // the global queue keep moving.
    constexpr int kJobsPerTurn = 16;
    CurrentQueueScope scope(this);
    for (int i = 0; i < kJobsPerTurn; ++i) {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex);
            if (jobs.empty()) {
                // Cleared under the same lock that saw the list empty. A job pushed afterwards
                // finds the flag down and submits a new batch, so none is stranded.
                scheduled = false;
                return;
            }
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        runJob(job);
    }
    {
        std::lock_guard lock(mutex);
        if (jobs.empty()) {
            scheduled = false;
            return;
        }
    }
    ZEQThreadPool::shared().submit([self = shared_from_this()] { self->runSerialBatch(); });
}

void ZEQQueue::Impl::runOwnThread()
{
    using namespace std::chrono_literals;
    ZEQThreadPriority::runAsBackgroundWork();
    CurrentQueueScope scope(this);
    std::unique_lock lock(mutex);
    for (;;) {
        // After five seconds without a job the thread ends. The predicate is evaluated with the
        // lock held, and threadRunning is cleared before it is released, so the next async() knows
        // it must start a new thread.
        if (jobs.empty() && !wake.wait_for(lock, 5s, [this] { return !jobs.empty(); })) {
            threadRunning = false;
            return;
        }
        auto job = std::move(jobs.front());
        jobs.pop_front();
        // Released while the job runs, since the job may call async() on this same queue.
        lock.unlock();
        runJob(job);
        lock.lock();
    }
}

ZEQQueue::ZEQQueue(std::shared_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

ZEQQueue::ZEQQueue(std::string label)
    : m_impl(std::make_shared<Impl>(Impl::Kind::Serial, std::move(label)))
{
}

ZEQQueue ZEQQueue::withOwnThread(std::string label)
{
    auto impl = std::make_shared<Impl>(Impl::Kind::Serial, std::move(label));
    // Set before the Impl is shared with anyone, which is why async() can read it without the
    // lock.
    impl->ownThread = true;
    return ZEQQueue(std::move(impl));
}

ZEQQueue ZEQQueue::main()
{
    static auto* impl = new std::shared_ptr<Impl>(std::make_shared<Impl>(Impl::Kind::Main, "com.apple.main-thread"));
    return ZEQQueue(*impl);
}

ZEQQueue ZEQQueue::global()
{
    static auto* impl = new std::shared_ptr<Impl>(std::make_shared<Impl>(Impl::Kind::Global, "global.default"));
    return ZEQQueue(*impl);
}

void ZEQQueue::async(std::function<void()> job) const
{
    m_impl->async(std::move(job));
}

void ZEQQueue::sync(const std::function<void()>& job) const
{
    // After the seal no queue runs jobs any more; the caller's own thread is the only one left.
    if (isCurrent() || (m_impl->kind == Impl::Kind::Main && isMainThread()) || ZEQShutdown::isSealed()) {
        job();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    // Capturing by reference is sound because the caller stays blocked in this function until the
    // job has signalled.
    m_impl->async([&job, &done] {
        job();
        done.set_value();
    });
    finished.wait();
}

ZEQCancelToken ZEQQueue::after(double seconds, std::function<void()> job) const
{
    auto token = std::make_shared<ZEQCancellable>();
    ZEQClock::shared().schedule(seconds, [impl = m_impl, token, job = std::move(job)]() mutable {
        // Checked here to spare the queue a cancelled job, and again when the job's turn comes,
        // because the token may be cancelled while it waits behind others.
        if (token->isCancelled())
            return;
        impl->async([token, job = std::move(job)] {
            if (!token->isCancelled())
                job();
        });
    });
    return token;
}

const std::string& ZEQQueue::label() const
{
    return m_impl->label;
}

bool ZEQQueue::isMain() const
{
    return m_impl->kind == Impl::Kind::Main;
}

bool ZEQQueue::isCurrent() const
{
    if (m_impl->kind == Impl::Kind::Main)
        return isMainThread();
    return t_currentQueue == m_impl.get();
}

bool ZEQQueue::isMainThread()
{
    return std::this_thread::get_id() == mainThreadId();
}

void ZEQQueue::drainMain()
{
    auto& main = mainJobs();
    // Cleared before the list is read. If it were cleared after the list was found empty, a job
    // posted in between would skip its wake-up and lie there until the next post.
    main.wakePending.store(false);
    // Run what is queued now plus what those jobs post, but yield to Qt's own events now and then.
    constexpr int kJobsPerDrain = 256;
    for (int i = 0; i < kJobsPerDrain; ++i) {
        std::function<void()> job;
        {
            std::lock_guard lock(main.mutex);
            if (main.jobs.empty())
                return;
            job = std::move(main.jobs.front());
            main.jobs.pop_front();
        }
        job();
    }
    // Reached only after a full round: with 300 jobs waiting, 256 run now and a new event brings
    // the other 44 after Qt has had its turn.
    wakeMainLoop();
}

bool ZEQQueue::runMainUntil(const std::function<bool()>& condition, double timeoutSeconds)
{
    using namespace std::chrono;
    auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(timeoutSeconds));
    auto& main = mainJobs();
    for (;;) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        drainMain();
        // Tested before the deadline, so even a time-out of zero gets one pass over events and
        // jobs and one look at the condition.
        if (condition())
            return true;
        if (steady_clock::now() >= deadline)
            return false;
        std::unique_lock lock(main.mutex);
        // A posted job ends the wait early. Qt events and conditions changed by other threads do
        // not signal it, so the short limit is what gets them noticed.
        main.posted.wait_for(lock, milliseconds(2), [&main] { return !main.jobs.empty(); });
    }
}

std::vector<std::pair<std::string, int>> ZEQBackgroundJobs::busyQueues()
{
    std::map<std::string, int> byLabel;
    {
        auto& queues = backgroundQueues();
        std::lock_guard lock(queues.mutex);
        for (const ZEQQueue::Impl* queue = queues.first; queue; queue = queue->nextQueue) {
            // Queues with the same label are added together: two called "x" with 2 and 3 jobs are
            // reported once, with 5.
            if (int jobs = queue->pendingJobs.load(); jobs > 0)
                byLabel[queue->label] += jobs;
        }
    }
    return {byLabel.begin(), byLabel.end()};
}

bool ZEQBackgroundJobs::hasPendingMainJobs()
{
    auto& main = mainJobs();
    std::lock_guard lock(main.mutex);
    // Counts only waiting jobs; one that drainMain() has already taken out and is running is not
    // seen here.
    return !main.jobs.empty();
}

void ZEQQueue::configureGlobalPool(int initialWorkers, int maxWorkers)
{
    // The pool raises low values: at least one worker initially, and a maximum no lower than that,
    // so (8, 4) becomes 8 and 8. Serial queues without their own thread share these workers.
    ZEQThreadPool::shared().configure(initialWorkers, maxWorkers);
}

int ZEQQueue::globalPoolWorkerCount()
{
    return ZEQThreadPool::shared().workerCount();
}
