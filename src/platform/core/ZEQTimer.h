#pragma once

#include "ZEQQueue.h"

#include <functional>
#include <memory>
#include <mutex>

// A one-shot or repeating timer that fires on a queue, timed by the shared clock. A scheduled
// timer keeps itself alive until it is invalidated (or, when it does not repeat, has fired), so
// owners invalidate their timers when they are torn down.
class ZEQTimer : public std::enable_shared_from_this<ZEQTimer> {
public:
    static std::shared_ptr<ZEQTimer> scheduled(double intervalSeconds, bool repeats, ZEQQueue queue, std::function<void()> fire);

    void invalidate();
    bool isValid() const;
    double interval() const { return m_intervalSeconds; }
    // Fires now (on the calling thread) as a scheduled firing would; a one-shot timer is then done.
    void fire();

private:
    struct Key {};

public:
    ZEQTimer(Key, double intervalSeconds, bool repeats, ZEQQueue queue, std::function<void()> fire);

private:
    void arm(double delaySeconds);

    mutable std::mutex m_mutex;
    const double m_intervalSeconds;
    const bool m_repeats;
    ZEQQueue m_queue;
    std::function<void()> m_fire;
    std::shared_ptr<ZEQCancellable> m_token;
    double m_nextDeadline = 0;
    std::atomic<bool> m_valid{true};
};
