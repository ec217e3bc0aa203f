#pragma once

// The Qt side of the screen: one widget that shows every visible window, scaled from points to
// its pixels; its mouse and key events go through the event translation (UIEventTranslation.h).
// Not for use outside src/ui.

#include "UIWindowRegistry.h"

class QWidget;

namespace ui::detail {

// The widget, made on first use (when a window is first shown).
QWidget* screenWidget(bool create = true);
void screenWindowsChanged();
void screenOrientationChanged();
// The black window over the screen's widget while the widget turns (made at its first turn).
QWidget* screenTurnCover();

} // namespace ui::detail
