/*
 * Keeps one guard for the whole process and hands it each link-out request; without a guard the
 * verdict is false, delivered asynchronously on the main queue.
 */
#include "ZEQLinkOutGuard.h"

#include "ZEQLog.h"
#include "ZEQQueue.h"

namespace ZEQLinkOutGuard {

namespace {
Guard& installed()
{
    // Never deleted, so it outlives static objects destroyed at exit.
    static auto* guard = new Guard();
    return *guard;
}
} // namespace

void setGuard(Guard guard)
{
    installed() = std::move(guard);
}

bool hasGuard()
{
    return static_cast<bool>(installed());
}

void requestLinkOut(Verdict verdict)
{
    if (!installed()) {
        ZEQLog("No guard of web links is installed; the page is not opened.");
        ZEQQueue::main().async([verdict = std::move(verdict)] {
            if (verdict)
                verdict(false);
        });
        return;
    }
    installed()(std::move(verdict));
}

} // namespace ZEQLinkOutGuard
