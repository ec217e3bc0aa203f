#pragma once

// Shows alerts and action sheets in a window of their own above every other. Not for use outside
// src/ui.

#include <functional>
#include <string>
#include <vector>

namespace ui::detail {

struct AlertPanel {
    const void* owner = nullptr;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    long cancelIndex = -1;
    long destructiveIndex = -1;
    bool sheet = false;
    std::function<void(long buttonIndex)> onTap;
};

void showAlertPanel(AlertPanel panel);
void hideAlertPanel(const void* owner);

} // namespace ui::detail
