#pragma once

// Turns the screen widget's Qt input into the view layer's: mouse buttons into touches of the
// window under the pointer, the wheel into scrolling, keys into key presses for the first
// responder's window, input method text into the edited text. Not for use outside src/ui.

#include "UIGeometry.h"

#include <QVariant>

#include <functional>

class QInputMethodEvent;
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
    // An input method's composition goes to the text field or text view being edited.
    void inputMethod(const QInputMethodEvent& event);
    // What the input method asks of the edited text (`toWidget` maps screen points to the
    // widget's pixels, for the caret's rectangle).
    QVariant inputMethodQuery(Qt::InputMethodQuery query, const std::function<Point(Point)>& toWidget) const;

private:
    Window* m_touchWindow = nullptr;
    int m_tapCount = 1;
};

} // namespace ui::detail
