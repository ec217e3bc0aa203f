#pragma once

// Stepped time for the shelf's tests: the shared virtual clock moves a frame at a time, and real
// time passes in between for the work on other threads (deck loading, downloads, decoding).

#include "UITesting.h"
#include "ZEQBackgroundJobs.h"
#include "ZEQQueue.h"

#include <chrono>
#include <functional>
#include <iostream>

namespace ZEQShelfStepping {

// Steps until the condition holds; gives up after the stepped time (or a minute of real time).
// Answers whether it held.
inline bool stepUntil(const std::function<bool()>& condition, double steppedSeconds = 600)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (double elapsed = 0; elapsed < steppedSeconds && std::chrono::steady_clock::now() < deadline; elapsed += 1.0 / 60) {
        if (condition())
            return true;
        ui::Testing::advance(1.0 / 60);
        ZEQQueue::runMainUntil([] { return false; }, 0.002);
    }
    return condition();
}

inline void step(double steppedSeconds)
{
    stepUntil([] { return false; }, steppedSeconds);
}

// Like stepUntil, but after each frame it waits (in real time, up to a generous limit) until the
// background work that frame started has finished, so that work such as decoding keeps pace with
// the stepped clock however busy the machine is. Work that does not finish within the limit may be
// waiting for the stepped clock itself (a delayed retry, a timer on a background queue): the busy
// queues are named on the error stream and the clock moves on, waiting only briefly for the
// following frames until everything has settled once more.
inline bool stepSettledUntil(const std::function<bool()>& condition, double steppedSeconds = 600, double settleLimitSeconds = 30)
{
    auto settled = [] { return ZEQBackgroundJobs::busyQueues().empty() && !ZEQBackgroundJobs::hasPendingMainJobs(); };
    bool waitingForTheClock = false;
    auto settle = [&] {
        if (ZEQQueue::runMainUntil(settled, waitingForTheClock ? 0.05 : settleLimitSeconds)) {
            waitingForTheClock = false;
            return;
        }
        if (!waitingForTheClock) {
            std::cerr << "stepSettledUntil: moving the clock on while these queues are busy:";
            for (const auto& [label, jobs] : ZEQBackgroundJobs::busyQueues())
                std::cerr << " " << label << " (" << jobs << ")";
            std::cerr << (ZEQBackgroundJobs::hasPendingMainJobs() ? " and the main queue\n" : "\n");
        }
        waitingForTheClock = true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (double elapsed = 0; elapsed < steppedSeconds && std::chrono::steady_clock::now() < deadline; elapsed += 1.0 / 60) {
        settle();
        if (condition())
            return true;
        ui::Testing::advance(1.0 / 60);
    }
    settle();
    return condition();
}

inline void stepSettled(double steppedSeconds)
{
    stepSettledUntil([] { return false; }, steppedSeconds);
}

} // namespace ZEQShelfStepping
