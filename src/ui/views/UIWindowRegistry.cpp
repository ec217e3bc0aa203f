/*
 * Holds the plain pointers of the living windows, which enter in their constructor and leave in
 * their destructor, together with the key window, and gathers layout requests into one run on the
 * main queue.
 */
#include "private/UIWindowRegistry.h"

#include "UIWindow.h"
#include "ZEQQueue.h"
#include "private/UIInternal.h"
#include "private/UIScreenHost.h"

#include <algorithm>

namespace ui::detail {

namespace {

// Made once and never destroyed: windows held by other process-wide objects go away during the
// exit of the process, after ordinary statics are gone.
std::vector<Window*>& g_windows = *new std::vector<Window*>();
Window* g_keyWindow = nullptr;
bool g_layoutPending = false;

} // namespace

void registerWindow(Window* window)
{
    g_windows.push_back(window);
}

void unregisterWindow(Window* window)
{
    g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), window), g_windows.end());
    if (g_keyWindow == window)
        g_keyWindow = nullptr;
    screenWindowsChanged();
}

std::vector<Window*> allWindows()
{
    return g_windows;
}

std::vector<Window*> visibleWindows()
{
    std::vector<Window*> visible;
    for (Window* window : g_windows)
        if (!window->isHidden())
            visible.push_back(window);
    // Lowest first: a window of level 0 shown last still comes before one of level 1000 shown
    // first.
    std::stable_sort(visible.begin(), visible.end(), [](const Window* a, const Window* b) {
        return a->windowLevel() != b->windowLevel() ? a->windowLevel() < b->windowLevel() : a->showOrder() < b->showOrder();
    });
    return visible;
}

Window* keyWindow()
{
    return g_keyWindow;
}

void setKeyWindow(Window* window)
{
    g_keyWindow = window;
}

void layoutWindows()
{
    // Cleared before the loop, so a layout asked for while the windows are laid out queues another
    // run.
    g_layoutPending = false;
    for (Window* window : visibleWindows())
        window->layoutIfNeeded();
}

void scheduleLayout()
{
    if (g_layoutPending)
        return;
    g_layoutPending = true;
    ZEQQueue::main().async([] {
        // A direct call of layoutWindows in the meantime has cleared the flag, and the queued task
        // then does nothing.
        if (g_layoutPending)
            layoutWindows();
    });
}

} // namespace ui::detail
