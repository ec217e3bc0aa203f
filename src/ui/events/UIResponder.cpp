/*
 * Passes unhandled touches and keys along the nextResponder chain and tracks the single first
 * responder. Each default handler calls the next responder's virtual method, so an override stops
 * the event unless it passes it on. At the end of the chain touches are dropped and a key answers
 * false.
 */
#include "UIResponder.h"

#include "UIView.h"
#include "UIWindow.h"

namespace ui {

namespace {
// Not owned: forgetResponder has to clear it before the object goes away.
Responder* g_firstResponder = nullptr;
}

Point Touch::locationInView(const View* target) const
{
    if (!window)
        return locationInWindow;
    return target ? target->convertPointFrom(locationInWindow, static_cast<const View*>(window)) : locationInWindow;
}

Point Touch::previousLocationInView(const View* target) const
{
    if (!window)
        return previousLocationInWindow;
    return target ? target->convertPointFrom(previousLocationInWindow, static_cast<const View*>(window)) : previousLocationInWindow;
}

void Responder::touchesBegan(const std::vector<Touch>& touches)
{
    if (auto next = nextResponder())
        next->touchesBegan(touches);
}

void Responder::touchesMoved(const std::vector<Touch>& touches)
{
    if (auto next = nextResponder())
        next->touchesMoved(touches);
}

void Responder::touchesEnded(const std::vector<Touch>& touches)
{
    if (auto next = nextResponder())
        next->touchesEnded(touches);
}

void Responder::touchesCancelled(const std::vector<Touch>& touches)
{
    if (auto next = nextResponder())
        next->touchesCancelled(touches);
}

bool Responder::keyPressed(const KeyEvent& event)
{
    auto next = nextResponder();
    return next ? next->keyPressed(event) : false;
}

bool Responder::becomeFirstResponder()
{
    if (g_firstResponder == this)
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // An override may refuse to resign, and then the current first responder stays.
    if (g_firstResponder && !g_firstResponder->resignFirstResponder())
        return false;
    g_firstResponder = this;
    return true;
}

bool Responder::resignFirstResponder()
{
    if (g_firstResponder == this)
        g_firstResponder = nullptr;
    // Also true for a responder that was not first, which has nothing to give up.
    return true;
}

bool Responder::isFirstResponder() const
{
    return g_firstResponder == this;
}

namespace detail {

Responder* firstResponder()
{
    return g_firstResponder;
}

void forgetResponder(const Responder* responder)
{
    // Compares addresses only and calls nothing on the responder, so it can be used during
    // destruction.
    if (g_firstResponder == responder)
        g_firstResponder = nullptr;
}

} // namespace detail

} // namespace ui
