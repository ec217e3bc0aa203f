/*
 * Keeps a window's place on the screen, the scale of its canvas, its root screen and the delivery
 * of touches and keys. Changes of frame, transform and orientation all end in setFrame, which
 * works out bounds and centre from the transform in force. Showing a window numbers it, installs
 * the root view and then runs the appearance calls, so the view is in place when the screen hears
 * of them. A touch is hit-tested once, when it begins, and the view found then receives the rest
 * of the sequence.
 */
#include "UIWindow.h"

#include "UIScreen.h"
#include "UIViewController.h"
#include "private/UIEventRouting.h"
#include "private/UIInternal.h"
#include "private/UIScreenHost.h"

#include <cmath>

namespace ui {

namespace {
std::uint64_t g_showCounter = 0;
}

Window::Window(const Rect& frame)
    : View(frame)
{
    // The qualified call sets only the flag of the base: a window that is not registered yet
    // should run none of the screen updates in Window::setHidden.
    View::setHidden(true);
    detail::registerWindow(this);
}

Window::Window()
    : Window(Screen::main().bounds())
{
}

Window::~Window()
{
    detail::unregisterWindow(this);
}

double Window::canvasScale() const
{
    AffineTransform t = transform();
    // The root of the determinant is the scale whatever the rotation: scale 2 turned by 90 degrees
    // has a * d = 0 and b * c = -4, which still gives 2.
    double scale = std::sqrt(std::abs(t.a * t.d - t.b * t.c));
    // A collapsed transform gives 0, and setFrame divides by this value.
    return scale > 0 ? scale : 1;
}

void Window::setWindowLevel(double level)
{
    m_level = level;
    detail::screenWindowsChanged();
}

void Window::setHidden(bool hidden)
{
    if (hidden == isHidden())
        return;
    // Set before screenWindowsChanged, since windows of one level are sorted by it. The first
    // window shown gets 1.
    if (!hidden)
        m_showOrder = ++g_showCounter;
    View::setHidden(hidden);
    if (!hidden) {
        installRootView();
        detail::screenWidget();
    }
    detail::screenWindowsChanged();
    updateRootAppearance(!hidden);
}

void Window::setTransform(const AffineTransform& transform)
{
    // Read before the transform changes and set again after it, so only the bounds give way: a
    // frame 640 wide has bounds of 640 at scale 1 and 320 at scale 2.
    Rect f = frame();
    View::setTransform(transform);
    setFrame(f);
}

void Window::setFrame(const Rect& frame)
{
    double scale = canvasScale();
    Rect f = frame.standardized();
    setBounds({0, 0, f.width() / scale, f.height() / scale});
    setCenter(f.center());
}

void Window::makeKeyAndVisible()
{
    makeKeyWindow();
    setHidden(false);
}

void Window::makeKeyWindow()
{
    detail::setKeyWindow(this);
}

bool Window::isKeyWindow() const
{
    return detail::keyWindow() == this;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (controller == m_rootViewController)
        return;
    // Moved out first, so the member is already empty while the old screen's appearance calls run.
    auto old = std::move(m_rootViewController);
    bool visible = !isHidden();
    if (old) {
        if (visible)
            old->beginAppearanceTransition(false, false);
        // Asking isViewLoaded first avoids loading a view only to remove it.
        if (old->isViewLoaded() && old->view().superview() == this)
            old->view().removeFromSuperview();
        if (visible)
            old->endAppearanceTransition();
    }
    m_rootViewController = std::move(controller);
    m_rootViewInstalled = false;
    // A hidden window stops here; setHidden installs the view when the window is shown.
    if (!m_rootViewController || !visible)
        return;
    m_rootViewController->beginAppearanceTransition(true, false);
    installRootView();
    m_rootViewController->endAppearanceTransition();
}

void Window::installRootView()
{
    if (!m_rootViewController || m_rootViewInstalled)
        return;
    // Set before the view is asked for, so a call that returns here during loading does not
    // install it twice.
    m_rootViewInstalled = true;
    View& root = m_rootViewController->view();
    root.setFrame(bounds());
    root.setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(m_rootViewController->viewPointer());
}

void Window::updateRootAppearance(bool appearing)
{
    if (!m_rootViewController)
        return;
    // The screens shown in the window: the root, and whatever it presents on top.
    ViewController* shown = m_rootViewController.get();
    while (shown->presentedViewController())
        shown = shown->presentedViewController();
    shown->beginAppearanceTransition(appearing, false);
    shown->endAppearanceTransition();
}

void Window::screenDidChangeOrientation()
{
    setFrame(Screen::main().bounds());
}

void Window::sendTouch(TouchPhase phase, Point location, unsigned modifiers, int tapCount, double timestamp)
{
    Touch touch;
    touch.phase = phase;
    touch.locationInWindow = location;
    touch.previousLocationInWindow = phase == TouchPhase::Began ? location : m_lastTouchLocation;
    touch.modifiers = modifiers;
    touch.tapCount = tapCount;
    touch.timestamp = timestamp;
    touch.window = this;
    m_lastTouchLocation = location;

    if (phase == TouchPhase::Began) {
        View* hit = hitTest(location);
        // Shared ownership keeps the view alive between events, even if it leaves the tree during
        // the touch.
        m_touchView = hit ? hit->shared_from_this() : nullptr;
    }
    auto view = m_touchView;
    if (!view)
        return;
    touch.view = view.get();
    // Gesture recognizers see the touch first and may keep it from the view.
    if (!detail::routeTouchToGestureRecognizers(touch))
        return;
    std::vector<Touch> touches{touch};
    switch (phase) {
    case TouchPhase::Began:
        view->touchesBegan(touches);
        break;
    case TouchPhase::Moved:
        view->touchesMoved(touches);
        break;
    case TouchPhase::Ended:
        // Cleared before the handler runs; the local copy keeps the view alive until it returns.
        m_touchView = nullptr;
        view->touchesEnded(touches);
        break;
    case TouchPhase::Cancelled:
        m_touchView = nullptr;
        view->touchesCancelled(touches);
        break;
    }
}

bool Window::sendKey(const KeyEvent& event)
{
    Responder* first = detail::firstResponder();
    // A null responder, one that is no view and a view of another window all end in false.
    if (auto view = dynamic_cast<View*>(first); view && view->window() == this)
        return view->keyPressed(event);
    return false;
}

} // namespace ui
