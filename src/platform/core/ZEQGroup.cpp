/*
 * Implements a group counter and a counting semaphore, each with a mutex and condition variable in
 * a shared Impl that copies point to. Work raises the group's count on entry and lowers it on
 * leaving; the leave that finds zero wakes waiters and posts the stored notifications.
 */
#include "ZEQGroup.h"

#include <condition_variable>
#include <mutex>
#include <vector>

struct ZEQGroup::Impl {
    std::mutex mutex;
    std::condition_variable empty;
    long count = 0;
    std::vector<std::pair<ZEQQueue, std::function<void()>>> notifications;
};

ZEQGroup::ZEQGroup()
    : m_impl(std::make_shared<Impl>())
{
}

void ZEQGroup::enter() const
{
    std::lock_guard lock(m_impl->mutex);
    ++m_impl->count;
}

void ZEQGroup::leave() const
{
    std::vector<std::pair<ZEQQueue, std::function<void()>>> due;
    {
        std::lock_guard lock(m_impl->mutex);
        // A leave without a matching enter keeps the count at zero instead of making it negative.
        if (m_impl->count > 0)
            --m_impl->count;
        if (m_impl->count != 0)
            return;
        // Swapping empties the list under the lock, so a notification is posted once. Posting
        // waits until the lock is released, so async never runs with the group's mutex held.
        due.swap(m_impl->notifications);
        m_impl->empty.notify_all();
    }
    for (auto& [queue, job] : due)
        queue.async(std::move(job));
}

void ZEQGroup::async(const ZEQQueue& queue, std::function<void()> job) const
{
    // Entering before queueing means that a notify or wait made right after this call already
    // counts the job.
    enter();
    queue.async([group = *this, job = std::move(job)] {
        job();
        group.leave();
    });
}

void ZEQGroup::notify(const ZEQQueue& queue, std::function<void()> job) const
{
    {
        std::lock_guard lock(m_impl->mutex);
        if (m_impl->count != 0) {
            m_impl->notifications.emplace_back(queue, std::move(job));
            return;
        }
    }
    queue.async(std::move(job));
}

bool ZEQGroup::wait(double timeoutSeconds) const
{
    std::unique_lock lock(m_impl->mutex);
    auto isEmpty = [this] { return m_impl->count == 0; };
    if (timeoutSeconds < 0) {
        m_impl->empty.wait(lock, isEmpty);
        return true;
    }
    return m_impl->empty.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), isEmpty);
}

struct ZEQSemaphore::Impl {
    std::mutex mutex;
    std::condition_variable signalled;
    long value = 0;
};

ZEQSemaphore::ZEQSemaphore(long value)
    : m_impl(std::make_shared<Impl>())
{
    m_impl->value = value;
}

void ZEQSemaphore::signal() const
{
    std::lock_guard lock(m_impl->mutex);
    ++m_impl->value;
    m_impl->signalled.notify_one();
}

bool ZEQSemaphore::wait(double timeoutSeconds) const
{
    std::unique_lock lock(m_impl->mutex);
    auto available = [this] { return m_impl->value > 0; };
    // With a value of 2, two waits pass at once and a third blocks until signal. A time-out leaves
    // the value unchanged.
    if (timeoutSeconds < 0)
        m_impl->signalled.wait(lock, available);
    else if (!m_impl->signalled.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), available))
        return false;
    --m_impl->value;
    return true;
}
