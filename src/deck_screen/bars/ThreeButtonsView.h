#pragma once

#include <memory>
#include <vector>

namespace ui {
class View;
}
class ZEQThreeButtons;

// The interface file "ThreeButtonsView": the bar's three buttons and the divider before the right
// one, filling the owner's bounds, with the owner's outlets and press handlers connected. Answers
// the file's one top-level view.
std::vector<std::shared_ptr<ui::View>> ThreeButtonsView(ZEQThreeButtons& owner);
