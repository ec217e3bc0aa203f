#pragma once

#include "UIGeometry.h"
#include "UIResponder.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class GestureRecognizer;
class View;
namespace detail {
struct GestureRecognizerList;
}

// The mouse is the one finger of this platform. A gesture that needs more fingers is made by
// holding modifier keys while pressing the mouse button:
//   - no modifier: one finger;
//   - Control: two fingers;
//   - Control and Shift: three fingers.
// Other modifiers do not change the count.
int numberOfTouchesForModifiers(unsigned modifiers);

enum class GestureRecognizerState {
    Possible,  // nothing recognised yet (the state between gestures)
    Began,     // a continuous gesture started
    Changed,   // a continuous gesture moved on
    Ended,     // a continuous gesture ended, or a discrete one was recognised
    Cancelled, // a continuous gesture was called off
    Failed,    // the touches were not this gesture
};

// What the owner of a recognizer may decide about it. Every operation is optional.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { return true; }
    // Whether the two may recognise at the same time; asked of both recognizers' delegates, and
    // one YES is enough.
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& recognizer,
                                                                                     GestureRecognizer& other)
    {
        return false;
    }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) { return true; }
};

// Recognises one kind of gesture in the touches that begin in its view or in the view's
// descendants. Recognizers see each touch before the view under it does; when one recognises its
// gesture it keeps the rest of the touches from that view (unless `cancelsTouchesInView` is off)
// and makes the other recognizers of the touch fail, except those allowed to recognise
// simultaneously with it. A control wins over a tap recognizer of one of its ancestors.
//
// Held by std::shared_ptr: the view owns its recognizers; a recognizer points back at its view
// without owning it. Main thread only.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // Actions run at every change of a continuous gesture and once for a discrete one.
    void addTarget(Action action);
    void removeAllTargets();

    GestureRecognizerState state() const { return m_state; }
    View* view() const { return m_view; }
    bool isEnabled() const { return m_enabled; }
    // Switching a recognizer off cancels the gesture it is recognising.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }

    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
    // The delegate is held weakly.
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { m_delegate = std::move(delegate); }

    // This recognizer recognises only once the other one has failed (held weakly).
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);
    bool requiresToFail(const GestureRecognizer& other) const;

    // Where the touch is now, in the view's coordinates (the window's for none).
    Point locationInView(const View* view) const;
    // How many fingers the current touch stands for (see numberOfTouchesForModifiers).
    int numberOfTouches() const { return m_touchActive ? m_fingerCount : 0; }

protected:
    // The touches, as recognizers see them; subclasses change the state from here.
    virtual void touchesBegan(const std::vector<Touch>& touches) {}
    virtual void touchesMoved(const std::vector<Touch>& touches) {}
    virtual void touchesEnded(const std::vector<Touch>& touches) {}
    virtual void touchesCancelled(const std::vector<Touch>& touches) {}
    // Called when the recognizer goes back to Possible, ready for the next touch.
    virtual void reset() {}
    // A subclass may refuse to begin for reasons of its own (before the delegate is asked).
    virtual bool canBeginRecognizing() { return true; }

    // Asks for a new state. Recognising (Began, or Ended straight from Possible) is decided by
    // the rules above and may turn into Failed or wait for a recognizer this one requires to fail.
    void setState(GestureRecognizerState state);
    // The touch's location when it began, in window coordinates.
    Point startLocationInWindow() const { return m_startLocation; }
    const Touch& currentTouch() const { return m_touch; }

private:
    friend class GestureArena;
    friend class View;
    friend struct detail::GestureRecognizerList;

    void callActions();

    View* m_view = nullptr;
    std::vector<Action> m_actions;
    std::weak_ptr<GestureRecognizerDelegate> m_delegate;
    std::vector<std::weak_ptr<GestureRecognizer>> m_requiredToFail;
    GestureRecognizerState m_state = GestureRecognizerState::Possible;
    // A recognition that waits for a recognizer that this one requires to fail.
    bool m_pendingRecognition = false;
    GestureRecognizerState m_pendingState = GestureRecognizerState::Possible;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    bool m_touchActive = false;
    int m_fingerCount = 0;
    Touch m_touch;
    Point m_startLocation;
};

} // namespace ui
