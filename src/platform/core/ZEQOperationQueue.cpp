/*
 * Limits how many operations are handed to a target queue at once. Added operations wait in
 * pending until pumpLocked finds a free slot and posts them; run executes each one, frees its slot
 * and pumps again. The mutex in Impl guards the list, the counters and the settings, while
 * operation bodies run without it. Posted jobs hold Impl, so they can finish after the queue
 * object is destroyed.
 */
#include "ZEQOperationQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace {
// Set by run for the length of one operation, separately for each thread.
thread_local ZEQOperationQueue* t_currentOperationQueue = nullptr;
}

struct ZEQOperationQueue::Impl : std::enable_shared_from_this<ZEQOperationQueue::Impl> {
    ZEQQueue target;
    // Cleared by the queue's destructor, so operations that start later see no current queue
    // instead of a dangling pointer.
    ZEQOperationQueue* owner = nullptr;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::string name;
    int maxConcurrent = kDefaultMaxConcurrentOperationCount;
    // Counts operations handed to the target, including those that haven't begun yet.
    int running = 0;
    bool suspended = false;
    std::deque<std::shared_ptr<ZEQOperation>> pending;

    explicit Impl(ZEQQueue t)
        : target(std::move(t))
    {
    }

    // The caller must hold the mutex. It is still held while posting, and run locks it too, so the
    // target must not run the job inside async.
    void pumpLocked()
    {
        // A negative limit means no limit, and zero starts nothing. With a limit of 2 and three
        // pending operations, two are posted and the third waits until run lowers the count.
        while (!suspended && !pending.empty() && (maxConcurrent < 0 || running < maxConcurrent)) {
            auto operation = std::move(pending.front());
            pending.pop_front();
            ++running;
            target.async([self = shared_from_this(), operation] { self->run(operation); });
        }
    }

    void run(const std::shared_ptr<ZEQOperation>& operation)
    {
        // Saved and restored so that an operation run inside another on the same thread leaves the
        // outer one's queue in place.
        ZEQOperationQueue* previous = t_currentOperationQueue;
        {
            std::lock_guard lock(mutex);
            t_currentOperationQueue = owner;
        }
        if (!operation->isCancelled()) {
            operation->m_executing.store(true);
            operation->m_body(*operation);
            operation->m_executing.store(false);
        }
        // Releases what the body captured before the operation reports itself finished.
        operation->m_body = nullptr;
        operation->m_finished.store(true);
        t_currentOperationQueue = previous;
        // The slot is freed and refilled under one lock, so a waiter can't see the queue as idle
        // while a startable operation is still pending.
        std::lock_guard lock(mutex);
        --running;
        pumpLocked();
        changed.notify_all();
    }
};

ZEQOperationQueue::ZEQOperationQueue(std::string name, int maxConcurrentOperationCount)
    : ZEQOperationQueue(ZEQQueue::global(), std::move(name))
{
    m_impl->maxConcurrent = maxConcurrentOperationCount;
}

ZEQOperationQueue::ZEQOperationQueue(ZEQQueue target, std::string name)
    : m_impl(std::make_shared<Impl>(std::move(target)))
{
    m_impl->owner = this;
    m_impl->name = std::move(name);
}

ZEQOperationQueue::~ZEQOperationQueue()
{
    std::lock_guard lock(m_impl->mutex);
    // Operations still queued finish without running; those running keep the impl alive.
    for (auto& operation : m_impl->pending) {
        operation->cancel();
        operation->m_finished.store(true);
    }
    m_impl->pending.clear();
    m_impl->owner = nullptr;
}

ZEQOperationQueue& ZEQOperationQueue::mainQueue()
{
    static auto* queue = new ZEQOperationQueue(ZEQQueue::main(), "NSOperationQueue Main Queue");
    queue->m_impl->maxConcurrent = 1;
    return *queue;
}

ZEQOperationQueue* ZEQOperationQueue::currentQueue()
{
    // On the main thread, code outside any operation gets the main queue; other threads get
    // nullptr.
    if (!t_currentOperationQueue && ZEQQueue::isMainThread())
        return &mainQueue();
    return t_currentOperationQueue;
}

std::shared_ptr<ZEQOperation> ZEQOperationQueue::addOperation(std::function<void()> body)
{
    return addOperationWithCancellation([body = std::move(body)](const ZEQOperation&) { body(); });
}

std::shared_ptr<ZEQOperation> ZEQOperationQueue::addOperationWithCancellation(std::function<void(const ZEQOperation&)> body)
{
    auto operation = std::make_shared<ZEQOperation>();
    operation->m_body = std::move(body);
    std::lock_guard lock(m_impl->mutex);
    m_impl->pending.push_back(operation);
    m_impl->pumpLocked();
    return operation;
}

void ZEQOperationQueue::cancelAllOperations()
{
    std::lock_guard lock(m_impl->mutex);
    // Cancelled operations stay in the list and still pass through run, which finishes them
    // without calling the body.
    for (auto& operation : m_impl->pending)
        operation->cancel();
}

bool ZEQOperationQueue::waitUntilAllOperationsAreFinished(double timeoutSeconds)
{
    std::unique_lock lock(m_impl->mutex);
    // An operation that waits here on its own queue counts as running, so with a negative time-out
    // it would block for ever.
    auto idle = [this] { return m_impl->pending.empty() && m_impl->running == 0; };
    if (timeoutSeconds < 0) {
        m_impl->changed.wait(lock, idle);
        return true;
    }
    return m_impl->changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), idle);
}

const std::string& ZEQOperationQueue::name() const
{
    return m_impl->name;
}

void ZEQOperationQueue::setName(std::string name)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->name = std::move(name);
}

int ZEQOperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->maxConcurrent;
}

void ZEQOperationQueue::setMaxConcurrentOperationCount(int count)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->maxConcurrent = count;
    // Raising the limit starts waiting operations now. Lowering it from 4 to 2 with four running
    // stops none; the next starts once only one is left.
    m_impl->pumpLocked();
}

std::size_t ZEQOperationQueue::operationCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->pending.size() + static_cast<std::size_t>(m_impl->running);
}

void ZEQOperationQueue::setSuspended(bool suspended)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->suspended = suspended;
    // Does nothing when suspending. On resuming, it starts what piled up; running operations
    // aren't affected by either.
    m_impl->pumpLocked();
}

bool ZEQOperationQueue::isSuspended() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->suspended;
}
