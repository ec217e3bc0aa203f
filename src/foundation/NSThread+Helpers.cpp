/*
 * Forwards callbacks to the main or global queue, immediately, after a delay, or while the caller
 * waits.
 */
#include "NSThread+Helpers.h"

#include "ZEQQueue.h"

namespace NSThread {

void runInMainSync(const std::function<void()>& callback)
{
    // Waiting for the main queue while on its own thread would deadlock.
    if (ZEQQueue::isMainThread()) {
        callback();
        return;
    }
    ZEQQueue::main().sync(callback);
}

void runInMainAsync(std::function<void()> callback)
{
    ZEQQueue::main().async(std::move(callback));
}

void runInMainAfterDelay(double seconds, std::function<void()> callback)
{
    ZEQQueue::main().after(seconds, std::move(callback));
}

void runInBackground(std::function<void()> callback)
{
    ZEQQueue::global().async(std::move(callback));
}

} // namespace NSThread
