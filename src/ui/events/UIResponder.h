#pragma once

#include "UIGeometry.h"

#include <string>
#include <vector>

namespace ui {

class View;
class Window;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// Modifier keys held while clicking: a gesture that needs several fingers on the phone is a click
// with a modifier here.
enum KeyModifier : unsigned { ModifierNone = 0, ModifierShift = 1, ModifierControl = 2, ModifierAlt = 4, ModifierMeta = 8 };

// One finger on the screen: the mouse pointer while its button is down.
struct Touch {
    TouchPhase phase = TouchPhase::Began;
    Point locationInWindow;
    Point previousLocationInWindow;
    int tapCount = 1;
    double timestamp = 0;
    unsigned modifiers = ModifierNone;
    Window* window = nullptr;
    View* view = nullptr; // the view the touch began in

    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
};

// The keys the screens and text editing tell apart. Copy, Cut, Paste and SelectAll stand for the
// desktop's shortcuts for them (Ctrl+C and so on).
enum class Key { Other, Up, Down, Left, Right, Space, Return, Escape, Tab, Backspace, Delete, Home, End, Copy, Cut, Paste, SelectAll };

struct KeyEvent {
    Key key = Key::Other;
    std::string text; // the typed text (UTF-8), empty for keys that type nothing
    unsigned modifiers = ModifierNone;
};

// An object in the chain that events travel along when the first receiver does not handle them:
// a view, then its screen (when it is a screen's root view), then its superview.
class Responder {
public:
    virtual ~Responder() = default;
    virtual Responder* nextResponder() const { return nullptr; }

    // Unhandled touches go to the next responder.
    virtual void touchesBegan(const std::vector<Touch>& touches);
    virtual void touchesMoved(const std::vector<Touch>& touches);
    virtual void touchesEnded(const std::vector<Touch>& touches);
    virtual void touchesCancelled(const std::vector<Touch>& touches);
    // Answers whether the key was handled; unhandled keys go to the next responder.
    virtual bool keyPressed(const KeyEvent& event);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
};

} // namespace ui
