#pragma once

// Hooks between the screen's input and the gesture recognizers and scroll views; not for use
// outside src/ui.

#include "UIGeometry.h"

namespace ui {
class Window;
struct Touch;
}

namespace ui::detail {

// Shows the touch to the gesture recognizers of the view it began in and of that view's
// ancestors, before the view itself gets it. Answers whether the view should still get it (false
// once a recognizer has taken the touches from the view).
bool routeTouchToGestureRecognizers(const Touch& touch);

// A turn of the mouse wheel over a point of the window (window coordinates): the innermost scroll
// view under the point that can move that way scrolls by the distance in points. Answers whether
// one did.
bool routeScrollWheel(Window& window, Point location, double dx, double dy);

} // namespace ui::detail
