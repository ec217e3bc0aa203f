/*
 * Moves the virtual clock on in frames of a sixtieth of a second and lets the main queue run in
 * real time between them. The variants differ in how they pass that real time: a short fixed
 * slice, a slice at each timer deadline, or a wait until the queues are idle. The loops that test
 * a condition are bounded both by stepped time and by a real-time limit on the steady clock, and
 * ask the condition once more when they run out.
 */
#include "UIStepping.h"

#include "UITesting.h"
#include "ZEQBackgroundJobs.h"
#include "ZEQClock.h"
#include "ZEQQueue.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace ui::Testing {

namespace {

constexpr double kSteppingFrameSeconds = 1.0 / 60;

bool isEverythingSettled()
{
    return ZEQBackgroundJobs::busyQueues().empty() && !ZEQBackgroundJobs::hasPendingMainJobs();
}

void reportBusyQueues()
{
    std::cerr << "stepSettledUntil: moving the clock on while these queues are busy:";
    for (const auto& [label, jobs] : ZEQBackgroundJobs::busyQueues())
        std::cerr << " " << label << " (" << jobs << ")";
    std::cerr << (ZEQBackgroundJobs::hasPendingMainJobs() ? " and the main queue\n" : "\n");
}

// The reference does not keep the clock alive, since the local shared pointer ends with this call:
// the clock must stay installed while the reference is in use.
ZEQVirtualClock& steppedClock()
{
    auto clock = std::dynamic_pointer_cast<ZEQVirtualClock>(ZEQClock::sharedPointer());
    if (!clock)
        throw std::logic_error("ui::Testing's stepping needs a virtual clock");
    return *clock;
}

} // namespace

bool stepUntil(const std::function<bool()>& condition, double steppedSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is asked before the clock moves, so one that already holds costs no stepped
    // time. Only whole frames are stepped: 0.04 seconds takes three frames and moves the clock by
    // 0.05.
    for (double elapsed = 0; elapsed < steppedSeconds && std::chrono::steady_clock::now() < deadline; elapsed += kSteppingFrameSeconds) {
        if (condition())
            return true;
        advance(kSteppingFrameSeconds);
        // A moment of real time for the other threads to answer what the frame started.
        ZEQQueue::runMainUntil([] { return false; }, 0.002);
    }
    return condition();
}

void step(double steppedSeconds)
{
    stepUntil([] { return false; }, steppedSeconds);
}

void stepToDeadlines(double steppedSeconds, double mainQueueSliceSeconds)
{
    ZEQVirtualClock& clock = steppedClock();
    const double end = clock.monotonicSeconds() + steppedSeconds;
    while (clock.monotonicSeconds() < end - 1e-9) {
        // The stop is the nearest of a full frame, the end and the next deadline; a negative
        // deadline counts as none. With a timer due in 0.005 seconds the clock moves 0.005000001,
        // and the next frame is measured from there. A deadline of 0 still moves the clock by a
        // nanosecond, so the loop gets on.
        double next = std::min(kSteppingFrameSeconds, end - clock.monotonicSeconds());
        const double deadline = clock.secondsUntilNextDeadline();
        if (deadline >= 0 && deadline + 1e-9 < next)
            next = deadline + 1e-9;
        clock.advance(next);
        tick();
        ZEQQueue::runMainUntil([] { return false; }, mainQueueSliceSeconds);
    }
    // Handles what the last slice left on the main queue; with no time to step, this is the one
    // tick made.
    tick();
}

bool stepToDeadlinesUntil(const std::function<bool()>& condition, double steppedSeconds, double mainQueueSliceSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (double elapsed = 0; elapsed < steppedSeconds && std::chrono::steady_clock::now() < deadline; elapsed += kSteppingFrameSeconds) {
        if (condition())
            return true;
        stepToDeadlines(kSteppingFrameSeconds, mainQueueSliceSeconds);
        // Ends early once the condition holds, and the loop then answers before stepping another
        // frame.
        ZEQQueue::runMainUntil(condition, 0.002);
    }
    return condition();
}

bool stepSettledUntil(const std::function<bool()>& condition, double steppedSeconds, double settleLimitSeconds)
{
    // Set once a wait ran out: the busy work is then taken to wait for the clock, and the following
    // frames wait only briefly until everything has settled once more.
    bool waitingForTheClock = false;
    auto settleFrame = [&] {
        if (settle(waitingForTheClock ? 0.05 : settleLimitSeconds)) {
            waitingForTheClock = false;
            return;
        }
        // Reports only on the first wait that runs out, not again for each brief wait after it.
        if (!waitingForTheClock)
            reportBusyQueues();
        waitingForTheClock = true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (double elapsed = 0; elapsed < steppedSeconds && std::chrono::steady_clock::now() < deadline; elapsed += kSteppingFrameSeconds) {
        settleFrame();
        if (condition())
            return true;
        advance(kSteppingFrameSeconds);
    }
    // The last frame's work also gets its chance to finish before the final answer.
    settleFrame();
    return condition();
}

void stepSettled(double steppedSeconds)
{
    stepSettledUntil([] { return false; }, steppedSeconds);
}

bool settle(double realSeconds)
{
    return ZEQQueue::runMainUntil(isEverythingSettled, realSeconds);
}

bool waitUntil(const std::function<bool()>& condition, double realSeconds)
{
    return ZEQQueue::runMainUntil(condition, realSeconds);
}

} // namespace ui::Testing
