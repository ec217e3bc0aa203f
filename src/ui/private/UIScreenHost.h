#pragma once

// The Qt side of the screen: one widget that shows every visible window, scaled from points to
// its pixels, and turns mouse and key events into touches and key presses. Not for use outside
// src/ui.

#include <vector>

class QWidget;

namespace ui {
class Window;
}

namespace ui::detail {

void registerWindow(Window* window);
void unregisterWindow(Window* window);
// Live windows in the order they were made.
std::vector<Window*> allWindows();
// Visible windows from back to front.
std::vector<Window*> visibleWindows();
Window* keyWindow();
void setKeyWindow(Window* window);

// The widget, made on first use (when a window is first shown).
QWidget* screenWidget(bool create = true);
void screenWindowsChanged();
void screenOrientationChanged();
// Lays out every visible window now.
void layoutWindows();

} // namespace ui::detail
