/*
 * Turns delays on the shared clock into callbacks on a queue. Arming hands the clock a closure
 * that owns the timer; after the delay it moves to the queue, which runs the callback and, for a
 * repeating timer, arms the next delay. Each arming has its own cancel token, and the mutex guards
 * token, callback and deadline.
 */
#include "ZEQTimer.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<ZEQTimer> ZEQTimer::scheduled(double intervalSeconds, bool repeats, ZEQQueue queue, std::function<void()> fire)
{
    auto timer = std::make_shared<ZEQTimer>(Key{}, intervalSeconds, repeats, std::move(queue), std::move(fire));
    timer->m_nextDeadline = ZEQClock::shared().monotonicSeconds() + timer->m_intervalSeconds;
    timer->arm(timer->m_intervalSeconds);
    return timer;
}

ZEQTimer::ZEQTimer(Key, double intervalSeconds, bool repeats, ZEQQueue queue, std::function<void()> fire)
    // A repeating timer needs a positive interval; the platform uses 0.1 ms for smaller ones.
    : m_intervalSeconds(repeats ? std::max(intervalSeconds, 0.0001) : std::max(intervalSeconds, 0.0))
    , m_repeats(repeats)
    , m_queue(std::move(queue))
    , m_fire(std::move(fire))
{
}

void ZEQTimer::arm(double delaySeconds)
{
    auto token = std::make_shared<ZEQCancellable>();
    {
        std::lock_guard lock(m_mutex);
        if (m_token)
            m_token->cancel();
        m_token = token;
    }
    ZEQClock::shared().schedule(delaySeconds, [self = shared_from_this(), token] {
        if (token->isCancelled())
            return;
        self->m_queue.async([self, token] {
            // Checked again on the queue, because the timer may be invalidated or armed anew while
            // the job waits there.
            if (token->isCancelled() || !self->isValid())
                return;
            self->fire();
        });
    });
}

void ZEQTimer::fire()
{
    // The callback is copied out and runs without the lock, so it may call invalidate(), which
    // takes the same mutex.
    std::function<void()> callback;
    {
        std::lock_guard lock(m_mutex);
        callback = m_fire;
    }
    if (!isValid())
        return;
    if (callback)
        callback();
    if (!m_repeats) {
        invalidate();
        return;
    }
    if (!isValid())
        return;
    // Keep to the original schedule; skip missed firings instead of bunching them.
    double now = ZEQClock::shared().monotonicSeconds();
    double next;
    {
        std::lock_guard lock(m_mutex);
        m_nextDeadline += m_intervalSeconds;
        // With an interval of 1, a deadline of 11 and now at 13.4, the remainder is 0.4 and the
        // next deadline 14.0.
        if (m_nextDeadline <= now)
            m_nextDeadline = now + m_intervalSeconds - std::fmod(now - m_nextDeadline, m_intervalSeconds);
        next = m_nextDeadline;
    }
    arm(next - now);
}

void ZEQTimer::invalidate()
{
    m_valid.store(false);
    // Declared before the lock, so what the callback captured is destroyed after the mutex is
    // released.
    std::function<void()> released;
    std::lock_guard lock(m_mutex);
    if (m_token)
        m_token->cancel();
    released.swap(m_fire);
}

bool ZEQTimer::isValid() const
{
    return m_valid.load();
}
