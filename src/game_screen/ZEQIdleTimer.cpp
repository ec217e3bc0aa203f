/*
 * Keeps one atomic flag, initially off, that any thread may read or set.
 */
#include "ZEQIdleTimer.h"

#include "ZEQLog.h"

#include <atomic>

namespace {
std::atomic<bool> g_disabled{false};
}

namespace ZEQIdleTimer {

bool isIdleTimerDisabled()
{
    return g_disabled.load();
}

void setIdleTimerDisabled(bool disabled)
{
    // The exchange yields the old value, so repeats log nothing.
    if (g_disabled.exchange(disabled) != disabled)
        ZEQLogDebug(disabled ? "Idle timer disabled" : "Idle timer enabled");
}

} // namespace ZEQIdleTimer
