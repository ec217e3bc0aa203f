/*
 * Converts Qt mouse, wheel and key events into touches, scrolls and key events for the windows. A
 * touch picks its window at Began, and m_touchWindow holds it until Ended, so a drag that leaves
 * the window still reports to it. The wheel looks up the window under the pointer for each event,
 * while keys ignore position.
 */
#include "private/UIEventTranslation.h"

#include "UIWindow.h"
#include "private/UIEventRouting.h"
#include "private/UIInternal.h"
#include "private/UIWindowRegistry.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

namespace ui::detail {

namespace {

Key keyFor(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Up:
        return Key::Up;
    case Qt::Key_Down:
        return Key::Down;
    case Qt::Key_Left:
        return Key::Left;
    case Qt::Key_Right:
        return Key::Right;
    case Qt::Key_Space:
        return Key::Space;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Key::Return;
    case Qt::Key_Escape:
        return Key::Escape;
    case Qt::Key_Tab:
        return Key::Tab;
    case Qt::Key_Backspace:
        return Key::Backspace;
    // The event's text travels beside this value, so a typed letter is still known to the
    // receiver.
    default:
        return Key::Other;
    }
}

unsigned modifiersFor(Qt::KeyboardModifiers m)
{
    unsigned result = ModifierNone;
    if (m & Qt::ShiftModifier)
        result |= ModifierShift;
    if (m & Qt::ControlModifier)
        result |= ModifierControl;
    if (m & Qt::AltModifier)
        result |= ModifierAlt;
    if (m & Qt::MetaModifier)
        result |= ModifierMeta;
    return result;
}

// The topmost visible window that takes touches at a screen point.
Window* windowAt(Point point)
{
    auto windows = visibleWindows();
    // Goes from the end of the list because later windows lie on top. A window that takes no
    // touches is passed over, and the one beneath it gets its chance.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Window* window = *it;
        if (window->isUserInteractionEnabled() && window->frame().contains(point))
            return window;
    }
    return nullptr;
}

} // namespace

void ScreenInput::mouse(TouchPhase phase, const QMouseEvent& event, Point point, int tapCount)
{
    // A move has no button of its own in Qt, so the held buttons are checked as well. Ended passes
    // whatever the buttons are, so that a touch is not left open.
    if (event.button() != Qt::LeftButton && !(event.buttons() & Qt::LeftButton) && phase != TouchPhase::Ended)
        return;
    if (phase == TouchPhase::Began) {
        m_touchWindow = windowAt(point);
        // The count is fixed at Began: if a touch begins with 2, its moves and its end report 2
        // whatever the caller passes.
        m_tapCount = tapCount;
    } else {
        tapCount = m_tapCount;
    }
    if (!m_touchWindow)
        return;
    // The window may have been destroyed since Began, so the stored pointer is only compared with
    // the existing windows until it is found among them.
    auto windows = allWindows();
    if (std::find(windows.begin(), windows.end(), m_touchWindow) == windows.end()) {
        m_touchWindow = nullptr;
        return;
    }
    Window* window = m_touchWindow;
    if (phase == TouchPhase::Ended)
        m_touchWindow = nullptr;
    // Qt gives the time in milliseconds and the touch takes seconds: 2500 becomes 2.5.
    window->sendTouch(phase, window->convertPointFrom(point, nullptr), modifiersFor(event.modifiers()), tapCount,
                      static_cast<double>(event.timestamp()) / 1000.0);
}

void ScreenInput::wheel(const QWheelEvent& event, Point point)
{
    // One notch of the wheel (120 eighths of a degree) scrolls 40 points; touchpads report
    // pixels, taken here as points.
    QPointF delta = event.pixelDelta().isNull() ? QPointF(event.angleDelta()) * (40.0 / 120.0) : QPointF(event.pixelDelta());
    // The signs are turned round: a notch towards the user is -120, which becomes -40 and is sent
    // as a scroll of +40.
    if (Window* window = windowAt(point))
        routeScrollWheel(*window, window->convertPointFrom(point, nullptr), -delta.x(), -delta.y());
}

bool ScreenInput::key(const QKeyEvent& event)
{
    KeyEvent key{keyFor(event.key()), event.text().toStdString(), modifiersFor(event.modifiers())};
    // Keys go to the window of the first responder (an alert, a text field), else to the key
    // window.
    Window* window = keyWindow();
    if (auto first = dynamic_cast<View*>(firstResponder()); first && first->window() && !first->window()->isHidden())
        window = first->window();
    return window && window->sendKey(key);
}

} // namespace ui::detail
