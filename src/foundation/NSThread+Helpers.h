#pragma once

#include <functional>
#include <utility>

// Running callbacks on the main queue or in the background.
namespace NSThread {

// On the main thread the callback runs at once; elsewhere it runs on the main queue while the
// caller waits for it.
void runInMainSync(const std::function<void()>& callback);
void runInMainAsync(std::function<void()> callback);
// Runs the callback on the main queue after the delay, measured by the shared clock.
void runInMainAfterDelay(double seconds, std::function<void()> callback);
// Runs the callback on the global queue.
void runInBackground(std::function<void()> callback);

// Runs the work on the global queue, then hands its answer to the commit on the main queue. The
// background thread waits until the commit has run, so the work's answer is never used after the
// commit returns.
template <class T>
void runInBackground(std::function<T()> work, std::function<void(T)> commit)
{
    runInBackground([work = std::move(work), commit = std::move(commit)] {
        T value = work();
        runInMainSync([&] { commit(std::move(value)); });
    });
}

// Markers of where a function expects to run; they check nothing.
inline void assertMainOnly() {}
inline void assertBackgroundOnly() {}

} // namespace NSThread
