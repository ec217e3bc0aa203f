#pragma once

#include "ZEQValue.h"

#include <atomic>
#include <functional>
#include <memory>

// A cancellation flag shared between whoever scheduled work and the work itself.
class ZEQCancellable {
public:
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    std::atomic<bool> m_cancelled{false};
};
using ZEQCancelToken = std::shared_ptr<ZEQCancellable>;

// Every timer and delayed call of the system reads time from the shared clock, so that tests can
// replace it with virtual time. `schedule` calls `fire` once after the delay on a thread of the
// clock's choosing; `fire` must be short (it posts the real work to a queue).
class ZEQClock {
public:
    virtual ~ZEQClock() = default;

    virtual double monotonicSeconds() const = 0;
    virtual ZEQDate currentDate() const = 0;
    virtual void schedule(double delaySeconds, std::function<void()> fire) = 0;

    static ZEQClock& shared();
    static std::shared_ptr<ZEQClock> sharedPointer();
    // Replaces the shared clock; nullptr puts the real clock back.
    static void setShared(std::shared_ptr<ZEQClock> clock);
};

// Wall-clock time, with a timer thread that keeps deadlines on the steady clock. A delay of any
// length is kept: one longer than the longest single wait (by default about 24 days, the range of
// Qt's timers) is waited for in parts, and an infinite one never fires.
class ZEQRealClock final : public ZEQClock {
public:
    static constexpr double kDefaultMaximumWaitSeconds = 2'147'483.0;
    explicit ZEQRealClock(double maximumWaitSeconds = kDefaultMaximumWaitSeconds);
    ~ZEQRealClock() override;

    double monotonicSeconds() const override;
    ZEQDate currentDate() const override;
    void schedule(double delaySeconds, std::function<void()> fire) override;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

// Time that moves only when a test advances it. Due callbacks fire on the advancing thread, in
// order of their deadlines (ties in order of scheduling), with `monotonicSeconds` set to each
// deadline as it fires.
class ZEQVirtualClock final : public ZEQClock {
public:
    explicit ZEQVirtualClock(ZEQDate start = ZEQDate{1'800'000'000.0});
    ~ZEQVirtualClock() override;

    double monotonicSeconds() const override;
    ZEQDate currentDate() const override;
    void schedule(double delaySeconds, std::function<void()> fire) override;

    void advance(double seconds);
    void setCurrentDate(ZEQDate date);
    std::size_t pendingCount() const;
    // Seconds until the next deadline, or a negative value when nothing is scheduled.
    double secondsUntilNextDeadline() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Installs a virtual clock for the lifetime of the object (tests).
class ZEQScopedVirtualClock {
public:
    ZEQScopedVirtualClock();
    ~ZEQScopedVirtualClock();
    ZEQVirtualClock& clock() { return *m_clock; }
    ZEQVirtualClock* operator->() { return m_clock.get(); }

private:
    std::shared_ptr<ZEQVirtualClock> m_clock;
    std::shared_ptr<ZEQClock> m_previous;
};
