#pragma once

// The live windows of the process, their order on screen, the key window and the layout pass
// over them. Not for use outside src/ui.

#include <vector>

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

// Lays out every visible window now.
void layoutWindows();

} // namespace ui::detail
