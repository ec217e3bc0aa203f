/*
 * Turns touches into control events and keeps the enabled, selected and highlighted flags that
 * make up the state. A touch that begins on an enabled control sets m_tracking; moves, the end and
 * cancelling are ignored without it. Each step updates the flags first and then sends its event to
 * the matching targets.
 */
#include "UIControl.h"

namespace ui {

void Control::addTarget(Action action, unsigned events)
{
    if (action)
        m_targets.push_back({std::move(action), events});
}

void Control::removeAllTargets()
{
    m_targets.clear();
}

void Control::sendActionsForControlEvents(unsigned events)
{
    // An action may drop the last outside reference to this control; this one keeps it alive until
    // the loop ends. It requires the control to be owned by a shared_ptr.
    auto keep = shared_from_this();
    // Actions may add or remove targets, which would upset a loop over the member itself. Such
    // changes count from the next send.
    auto targets = m_targets;
    for (const auto& target : targets)
        if (target.events & events)
            target.action(*this);
}

void Control::setEnabled(bool enabled)
{
    // An unchanged flag returns early, so stateDidChange() runs for real changes only.
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    stateDidChange();
}

void Control::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
}

unsigned Control::state() const
{
    // The flags combine: pressed and selected gives 1 | 4 = 5.
    unsigned state = ControlStateNormal;
    if (m_highlighted)
        state |= ControlStateHighlighted;
    if (!m_enabled)
        state |= ControlStateDisabled;
    if (m_selected)
        state |= ControlStateSelected;
    return state;
}

bool Control::isInside(const Touch& touch) const
{
    Point p = touch.locationInView(this);
    // Negative insets enlarge the bounds. With the default slop of 70, a control 100 wide accepts
    // x from -70 to 170.
    return bounds().insetBy(-touchSlop(), -touchSlop()).contains(p);
}

void Control::touchesBegan(const std::vector<Touch>& touches)
{
    if (!m_enabled || touches.empty())
        return;
    m_tracking = true;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEventTouchDown);
}

void Control::touchesMoved(const std::vector<Touch>& touches)
{
    if (!m_tracking || touches.empty())
        return;
    bool inside = isInside(touches.front());
    setHighlighted(inside);
    sendActionsForControlEvents(inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside);
}

void Control::touchesEnded(const std::vector<Touch>& touches)
{
    if (!m_tracking || touches.empty())
        return;
    // Tracking and highlight are cleared before the event goes out, so actions see the control at
    // rest.
    m_tracking = false;
    bool inside = isInside(touches.front());
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

void Control::touchesCancelled(const std::vector<Touch>& touches)
{
    if (!m_tracking)
        return;
    m_tracking = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

} // namespace ui
