/*
 * Turns Qt mouse, wheel, key and input method events into the toolkit's touches, scrolls, key
 * events and text edits, and hands each to the window or text input that should have it. A mouse
 * press picks a window by position and that window keeps the sequence until the release, while
 * wheel events look the window up afresh each time. Keys and input method events follow the first
 * responder instead of the pointer. Text positions are converted between Qt's UTF-16 indices and
 * TextInput's character positions, in both directions.
 */
#include "private/UIEventTranslation.h"

#include "UIWindow.h"
#include "private/UIEventRouting.h"
#include "private/UIInternal.h"
#include "private/UIWindowRegistry.h"
#include "private/UITextLayout.h"
#include "UITextInput.h"

#include <QInputMethodEvent>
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
    case Qt::Key_Delete:
        return Key::Delete;
    case Qt::Key_Home:
        return Key::Home;
    case Qt::Key_End:
        return Key::End;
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
    // The list is walked from its end, so where frames overlap the later window wins. A window
    // with interaction switched off is passed over and the point goes to the one beneath it.
    auto windows = visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Window* window = *it;
        if (window->isUserInteractionEnabled() && window->frame().contains(point))
            return window;
    }
    return nullptr;
}

// The desktop's shortcuts for the clipboard commands, else the key itself.
Key commandOrKeyFor(const QKeyEvent& event)
{
    // The shortcuts are tested before the plain key, because keyFor knows no letters and would
    // turn them into Key::Other.
    if (event.matches(QKeySequence::Copy))
        return Key::Copy;
    if (event.matches(QKeySequence::Cut))
        return Key::Cut;
    if (event.matches(QKeySequence::Paste))
        return Key::Paste;
    if (event.matches(QKeySequence::SelectAll))
        return Key::SelectAll;
    return keyFor(event.key());
}

TextInput* editingTextInput()
{
    // Null both when nothing is first responder and when the first responder takes no text;
    // callers must test for it.
    return dynamic_cast<TextInput*>(firstResponder());
}

} // namespace

void ScreenInput::mouse(TouchPhase phase, const QMouseEvent& event, Point point, int tapCount)
{
    // Drops events in which the left button plays no part, such as a right press alone or a move
    // with no button held. Ended passes whatever the buttons say, so a sequence can be closed.
    if (event.button() != Qt::LeftButton && !(event.buttons() & Qt::LeftButton) && phase != TouchPhase::Ended)
        return;
    if (phase == TouchPhase::Began) {
        m_touchWindow = windowAt(point);
        // Only the press brings a tap count that is used; later phases repeat the stored one,
        // whatever the caller passes.
        m_tapCount = tapCount;
    } else {
        tapCount = m_tapCount;
    }
    if (!m_touchWindow)
        return;
    // The window may have been destroyed since the press, so its pointer is looked up among the
    // existing windows before anything is called through it.
    auto windows = allWindows();
    if (std::find(windows.begin(), windows.end(), m_touchWindow) == windows.end()) {
        m_touchWindow = nullptr;
        return;
    }
    Window* window = m_touchWindow;
    // Cleared before the touch is sent, so code that runs during the release finds no sequence
    // still open; the local pointer carries the window through the call.
    if (phase == TouchPhase::Ended)
        m_touchWindow = nullptr;
    // Qt's timestamp is in milliseconds and becomes seconds: 1500 is sent as 1.5.
    window->sendTouch(phase, window->convertPointFrom(point, nullptr), modifiersFor(event.modifiers()), tapCount,
                      static_cast<double>(event.timestamp()) / 1000.0);
}

void ScreenInput::wheel(const QWheelEvent& event, Point point)
{
    // One notch of the wheel (120 eighths of a degree) scrolls 40 points; touchpads report
    // pixels, taken here as points.
    QPointF delta = event.pixelDelta().isNull() ? QPointF(event.angleDelta()) * (40.0 / 120.0) : QPointF(event.pixelDelta());
    // The signs are turned round here: one notch with an angle delta of 120 gives 40 points and is
    // routed as -40.
    if (Window* window = windowAt(point))
        routeScrollWheel(*window, window->convertPointFrom(point, nullptr), -delta.x(), -delta.y());
}

bool ScreenInput::key(const QKeyEvent& event)
{
    KeyEvent key{commandOrKeyFor(event), event.text().toStdString(), modifiersFor(event.modifiers())};
    // Keys go to the window of the first responder (an alert, a text field), else to the key
    // window.
    Window* window = keyWindow();
    // A first responder that is not a view, has no window or sits in a hidden window leaves the
    // key window as the target.
    if (auto first = dynamic_cast<View*>(firstResponder()); first && first->window() && !first->window()->isHidden())
        window = first->window();
    return window && window->sendKey(key);
}

void ScreenInput::inputMethod(const QInputMethodEvent& event)
{
    TextInput* input = editingTextInput();
    if (!input)
        return;
    // Qt counts the replaced stretch in UTF-16 units around the caret; ours are characters.
    const QString text = QString::fromStdString(input->text());
    // Example, with an emoji as one character but two UTF-16 units: in "a", emoji, "b" with the
    // caret at character 2, the UTF-16 caret is 3. A replacement of start -2 and length 2 covers
    // units 1 to 3, which becomes start -1 and length 1 in characters.
    const int caret = utf16Index(text, input->caretPosition());
    // Both ends are kept inside the text, and the end never comes before the start, so a negative
    // length replaces nothing.
    const int start = std::clamp(caret + event.replacementStart(), 0, static_cast<int>(text.size()));
    const int end = std::clamp(start + event.replacementLength(), start, static_cast<int>(text.size()));
    InputMethodEdit edit;
    edit.commitString = event.commitString().toStdString();
    edit.preeditString = event.preeditString().toStdString();
    // Subtracted as signed values, because the start may lie before the caret.
    edit.replacementStart = static_cast<long>(positionOfUtf16Index(text, start)) - static_cast<long>(input->caretPosition());
    edit.replacementLength = positionOfUtf16Index(text, end) - positionOfUtf16Index(text, start);
    const QString preedit = event.preeditString();
    // The caret sits at the end of the preedit text unless a Cursor attribute places it elsewhere.
    edit.preeditCaret = positionOfUtf16Index(preedit, static_cast<int>(preedit.size()));
    for (const QInputMethodEvent::Attribute& attribute : event.attributes())
        if (attribute.type == QInputMethodEvent::Cursor)
            edit.preeditCaret = positionOfUtf16Index(preedit, attribute.start);
    input->handleInputMethod(edit);
}

QVariant ScreenInput::inputMethodQuery(Qt::InputMethodQuery query, const std::function<Point(Point)>& toWidget) const
{
    TextInput* input = editingTextInput();
    auto view = dynamic_cast<View*>(input);
    // Without an editing text input, only ImEnabled gets a definite answer; other queries get an
    // invalid QVariant.
    if (!input || !view)
        return query == Qt::ImEnabled ? QVariant(false) : QVariant();
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle: {
        const Rect caret = view->convertRect(input->caretRect(), nullptr);
        // Both corners are mapped, not just the origin, so a scale in toWidget changes the
        // rectangle's size too.
        const Point topLeft = toWidget(caret.origin);
        const Point bottomRight = toWidget({caret.maxX(), caret.maxY()});
        return QRectF(QPointF(topLeft.x, topLeft.y), QPointF(bottomRight.x, bottomRight.y));
    }
    case Qt::ImSurroundingText:
        return QString::fromStdString(input->text());
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        return utf16Index(QString::fromStdString(input->text()), input->caretPosition());
    case Qt::ImCurrentSelection:
        return QString::fromStdString(substring(input->text(), input->selectedRange()));
    default:
        return {};
    }
}

} // namespace ui::detail
