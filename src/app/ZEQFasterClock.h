#pragma once

#include "ZEQClock.h"

#include <functional>
#include <memory>
#include <utility>

// The real clock, run faster: everything the game times by its clock (the rounds, animations,
// timers, the camera's frames and the movies' pictures) happens `rate` times as fast. Dates stay
// those of the wall clock.
class ZEQFasterClock final : public ZEQClock {
public:
    ZEQFasterClock(std::shared_ptr<ZEQClock> real, double rate)
        : m_real(std::move(real))
        , m_rate(rate)
        , m_start(m_real->monotonicSeconds())
    {
    }
    double monotonicSeconds() const override { return m_start + (m_real->monotonicSeconds() - m_start) * m_rate; }
    ZEQDate currentDate() const override { return m_real->currentDate(); }
    void schedule(double delaySeconds, std::function<void()> fire) override { m_real->schedule(delaySeconds / m_rate, std::move(fire)); }

private:
    std::shared_ptr<ZEQClock> m_real;
    double m_rate;
    double m_start;
};
