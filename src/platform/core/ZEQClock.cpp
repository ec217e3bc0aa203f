/*
 * Supplies the time and one-shot timers through a replaceable shared clock. The real clock keeps
 * its callbacks in a map ordered by deadline, and one detached thread sleeps until the first is
 * due and fires it. The virtual clock stands still until advance moves it, firing what falls due
 * on the caller's thread. Both release their mutex around a callback, so a callback may schedule
 * further timers. The shared slot has a mutex of its own and falls back to the real clock when it
 * is empty.
 */
#include "ZEQClock.h"

#include "ZEQShutdown.h"
#include "ZEQThreadPriority.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Never destroyed: late timer callbacks may still ask for the shared clock while the process ends.
std::mutex& sharedClockMutex()
{
    static auto* mutex = new std::mutex();
    return *mutex;
}

// Starts out null; touch it only with sharedClockMutex held.
std::shared_ptr<ZEQClock>& sharedClockSlot()
{
    static auto* clock = new std::shared_ptr<ZEQClock>();
    return *clock;
}

std::shared_ptr<ZEQClock> realClock()
{
    // Never destroyed: its timer thread may still be waiting when the process ends.
    static auto* clock = new std::shared_ptr<ZEQClock>(std::make_shared<ZEQRealClock>());
    return *clock;
}

} // namespace

// The reference does not keep the clock alive. Code that may still use it after a setShared should
// hold sharedPointer() instead.
ZEQClock& ZEQClock::shared()
{
    return *sharedPointer();
}

std::shared_ptr<ZEQClock> ZEQClock::sharedPointer()
{
    std::lock_guard lock(sharedClockMutex());
    auto& slot = sharedClockSlot();
    if (!slot)
        slot = realClock();
    return slot;
}

void ZEQClock::setShared(std::shared_ptr<ZEQClock> clock)
{
    std::lock_guard lock(sharedClockMutex());
    // Null puts the real clock back.
    sharedClockSlot() = clock ? std::move(clock) : realClock();
}

// MARK: - Real clock

struct ZEQRealClock::Impl {
    using TimePoint = std::chrono::steady_clock::time_point;
    // Guards the deadlines and both flags. maximumWaitSeconds is set in the clock's constructor,
    // before any timer exists, and is read without the lock.
    std::mutex mutex;
    std::condition_variable condition;
    // A multimap, because two timers may share a deadline; those fire in the order they were
    // added.
    std::multimap<TimePoint, std::function<void()>> deadlines;
    bool stopping = false;
    bool started = false;
    double maximumWaitSeconds = 0;

    // The timer thread's loop. It looks at everything afresh after each wake-up, so spurious
    // wake-ups do no harm.
    void run()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (deadlines.empty()) {
                condition.wait(lock);
                continue;
            }
            auto first = deadlines.begin();
            if (std::chrono::steady_clock::now() < first->first) {
                // Also ends early when schedule notifies, since the new timer may be due before
                // this one.
                condition.wait_until(lock, first->first);
                continue;
            }
            // A sealed process fires no more timers: what they would start has nothing left to run
            // on. Their callbacks are kept, not destroyed, because what they hold may be going away
            // on the main thread at the same moment.
            if (ZEQShutdown::isSealed()) {
                condition.wait(lock);
                continue;
            }
            // The callback is moved out and its entry erased before unlocking, as the map may
            // change while the callback runs.
            auto fire = std::move(first->second);
            deadlines.erase(first);
            lock.unlock();
            fire();
            lock.lock();
        }
    }

    // A delay longer than the longest single wait is waited for in parts: the deadline of each
    // part stays far inside the range of the steady clock's time points, and the part that ends
    // schedules what is left of the delay. A delay that never ends is never scheduled.
    static void schedule(const std::shared_ptr<Impl>& impl, double delaySeconds, std::function<void()> fire)
    {
        using namespace std::chrono;
        if (std::isinf(delaySeconds) && delaySeconds > 0)
            return;
        // A negative or NaN delay fails the comparison and counts as zero.
        double wait = delaySeconds > 0 ? delaySeconds : 0;
        if (wait > impl->maximumWaitSeconds) {
            // With a longest wait of 100, a delay of 250 is waited for as 100, 100 and 50. Each
            // part computes the rest from this fixed end, so a part that fires late does not push
            // the end back.
            const double end = duration<double>(steady_clock::now().time_since_epoch()).count() + wait;
            // The callback is stored inside Impl, so a strong pointer here would form a cycle and
            // keep it alive.
            std::weak_ptr<Impl> weakImpl = impl;
            auto rest = [weakImpl, end, fire = std::move(fire)]() mutable {
                if (auto strong = weakImpl.lock())
                    schedule(strong, end - duration<double>(steady_clock::now().time_since_epoch()).count(), std::move(fire));
            };
            wait = impl->maximumWaitSeconds;
            fire = std::move(rest);
        }
        auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(wait));
        std::lock_guard lock(impl->mutex);
        impl->deadlines.emplace(deadline, std::move(fire));
        // The thread starts with the first timer, so a clock used only to read the time has none.
        // It shares ownership of Impl, which therefore outlives the clock object until run
        // returns.
        if (!impl->started) {
            impl->started = true;
            std::thread([impl] {
                ZEQThreadPriority::runAsTimedWork();
                impl->run();
            }).detach();
        }
        impl->condition.notify_all();
    }
};

ZEQRealClock::ZEQRealClock(double maximumWaitSeconds)
    : m_impl(std::make_shared<Impl>())
{
    // Zero, a negative number or NaN selects the default.
    m_impl->maximumWaitSeconds = maximumWaitSeconds > 0 ? maximumWaitSeconds : kDefaultMaximumWaitSeconds;
}

// Signals the thread without joining it: a callback already running finishes on its own, and
// timers still waiting do not fire.
ZEQRealClock::~ZEQRealClock()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->stopping = true;
    m_impl->condition.notify_all();
}

double ZEQRealClock::monotonicSeconds() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ZEQDate ZEQRealClock::currentDate() const
{
    using namespace std::chrono;
    return {duration<double>(system_clock::now().time_since_epoch()).count()};
}

void ZEQRealClock::schedule(double delaySeconds, std::function<void()> fire)
{
    Impl::schedule(m_impl, delaySeconds, std::move(fire));
}

// MARK: - Virtual clock

struct ZEQVirtualClock::Impl {
    mutable std::mutex mutex;
    double now = 0;
    double dateOffset = 0; // currentDate = now + dateOffset
    std::uint64_t sequence = 0;
    // The key pairs the deadline with a running number, so timers due at the same moment fire in
    // the order they were scheduled.
    std::map<std::pair<double, std::uint64_t>, std::function<void()>> deadlines;
};

ZEQVirtualClock::ZEQVirtualClock(ZEQDate start)
    : m_impl(std::make_unique<Impl>())
{
    // Virtual time begins at 0, so the offset alone makes up the starting date.
    m_impl->dateOffset = start.secondsSince1970;
}

ZEQVirtualClock::~ZEQVirtualClock() = default;

double ZEQVirtualClock::monotonicSeconds() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->now;
}

ZEQDate ZEQVirtualClock::currentDate() const
{
    std::lock_guard lock(m_impl->mutex);
    return {m_impl->now + m_impl->dateOffset};
}

// Fires nothing itself: even a timer with no delay waits for the next advance, for which
// advance(0) is enough.
void ZEQVirtualClock::schedule(double delaySeconds, std::function<void()> fire)
{
    std::lock_guard lock(m_impl->mutex);
    double deadline = m_impl->now + (delaySeconds > 0 ? delaySeconds : 0);
    m_impl->deadlines.emplace(std::make_pair(deadline, m_impl->sequence++), std::move(fire));
}

// Steps from deadline to deadline, so a callback sees the time it was due and not the final time.
// Timers it adds also fire if they fall within the target: in advance(10) from 0, a timer at 3
// that schedules another 4 seconds on sees that one fire at 7, and the clock ends at 10.
void ZEQVirtualClock::advance(double seconds)
{
    double target;
    {
        std::lock_guard lock(m_impl->mutex);
        target = m_impl->now + (seconds > 0 ? seconds : 0);
    }
    for (;;) {
        std::function<void()> fire;
        {
            std::lock_guard lock(m_impl->mutex);
            auto first = m_impl->deadlines.begin();
            if (first == m_impl->deadlines.end() || first->first.first > target) {
                m_impl->now = target;
                return;
            }
            m_impl->now = std::max(m_impl->now, first->first.first);
            fire = std::move(first->second);
            m_impl->deadlines.erase(first);
        }
        fire();
    }
}

void ZEQVirtualClock::setCurrentDate(ZEQDate date)
{
    std::lock_guard lock(m_impl->mutex);
    // Only the offset changes, so monotonic time and the waiting timers are unaffected.
    m_impl->dateOffset = date.secondsSince1970 - m_impl->now;
}

std::size_t ZEQVirtualClock::pendingCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->deadlines.size();
}

double ZEQVirtualClock::secondsUntilNextDeadline() const
{
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->deadlines.empty())
        return -1;
    return m_impl->deadlines.begin()->first.first - m_impl->now;
}

ZEQScopedVirtualClock::ZEQScopedVirtualClock()
    : m_clock(std::make_shared<ZEQVirtualClock>())
    , m_previous(ZEQClock::sharedPointer())
{
    // The previous clock has been remembered by now, so the destructor can restore it. Nested
    // scopes must end in reverse order.
    ZEQClock::setShared(m_clock);
}

ZEQScopedVirtualClock::~ZEQScopedVirtualClock()
{
    ZEQClock::setShared(m_previous);
}
