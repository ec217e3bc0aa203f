#pragma once

// Turns the screen widget's Qt input into the view layer's: mouse buttons into touches of the
// window under the pointer, the wheel into scrolling, keys into key presses for the first
// responder's window. Not for use outside src/ui.

#include "UIGeometry.h"

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace ui {
class Window;
enum class TouchPhase;
}

namespace ui::detail {

class ScreenInput {
public:
    // `scenePoint` is the event's position in screen points.
    void mouse(TouchPhase phase, const QMouseEvent& event, Point scenePoint, int tapCount);
    void wheel(const QWheelEvent& event, Point scenePoint);
    // Answers whether a window took the key.
    bool key(const QKeyEvent& event);

private:
    Window* m_touchWindow = nullptr;
    int m_tapCount = 1;
};

} // namespace ui::detail
