/*
 * Keeps one presenter for the whole process behind a mutex and passes alert requests to it, or
 * answers a request itself when none is installed.
 */
#include "ZEQRecordingAlert.h"

#include "ZEQLog.h"
#include "ZEQQueue.h"

#include <mutex>

namespace {

std::mutex& presenterMutex()
{
    static std::mutex mutex;
    return mutex;
}

ZEQAlertPresenter& currentPresenter()
{
    static ZEQAlertPresenter presenter;
    return presenter;
}

} // namespace

namespace ZEQRecordingAlerts {

void setPresenter(ZEQAlertPresenter presenter)
{
    std::lock_guard lock(presenterMutex());
    currentPresenter() = std::move(presenter);
}

void show(const ZEQAlertRequest& request, ZEQAlertAnswer answer)
{
    // Copied out under the lock and called after its release: a presenter that itself calls `show`
    // or `setPresenter` would otherwise block on the mutex its own thread holds.
    ZEQAlertPresenter presenter;
    {
        std::lock_guard lock(presenterMutex());
        presenter = currentPresenter();
    }
    if (presenter) {
        presenter(request, std::move(answer));
        return;
    }
    ZEQLog("Alert without a screen to show it, taken as \"" + request.cancelButtonTitle + "\": " + request.title);
    if (answer)
        ZEQQueue::main().async([answer] { answer(0); });
}

} // namespace ZEQRecordingAlerts
