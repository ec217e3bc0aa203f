/*
 * Draws an on/off switch from a track and a round thumb, and flips it when a tracked touch is
 * released on or near it. The look is derived from the state in place, which runs directly or
 * inside an animation.
 */
#include "UISwitch.h"

namespace ui {

// Takes just the origin of the frame; the size is fixed.
Switch::Switch(const Rect& frame)
    : Control({frame.origin, {kWidth, kHeight}})
    , m_track(std::make_shared<View>(Rect{0, 0, kWidth, kHeight}))
    , m_thumb(std::make_shared<View>(Rect{0, 0, kHeight - 4, kHeight - 4}))
{
    m_track->setUserInteractionEnabled(false);
    m_track->layer().setCornerRadius(kHeight / 2);
    m_track->layer().setBorderWidth(1.5);
    m_thumb->setUserInteractionEnabled(false);
    m_thumb->setBackgroundColor(ZEQColor::white());
    m_thumb->layer().setCornerRadius((kHeight - 4) / 2);
    m_thumb->layer().setShadowOpacity(0.25);
    m_thumb->layer().setShadowOffset({0, 2});
    m_thumb->layer().setShadowRadius(2);
    addSubview(m_track);
    addSubview(m_thumb);
    place();
}

void Switch::setOn(bool on, bool animated)
{
    if (on == m_on)
        return;
    // Set first, because place reads it for both the colours and the thumb position.
    m_on = on;
    if (animated)
        View::animate(0.25, [this] { place(); });
    else
        place();
}

void Switch::setOnTintColor(ZEQColor color)
{
    m_onTint = color;
    place();
}

void Switch::touchesEnded(const std::vector<Touch>& touches)
{
    bool tracking = isTracking();
    Control::touchesEnded(touches);
    // The bounds are widened by the touch slop on each side, so a release slightly outside still
    // counts.
    if (!tracking || touches.empty() || !bounds().insetBy(-touchSlop(), -touchSlop()).contains(touches.front().locationInView(this)))
        return;
    setOn(!m_on, true);
    sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::place()
{
    m_track->setBackgroundColor(m_on ? m_onTint : ZEQColor::white());
    m_track->layer().setBorderColor(m_on ? m_onTint : ZEQColor::fromWhite(0.85));
    double inset = 2;
    double diameter = kHeight - 2 * inset;
    // The thumb is 27 across, so its centre moves between 2 + 13.5 = 15.5 when off and 51 - 2 -
    // 13.5 = 35.5 when on.
    m_thumb->setCenter({m_on ? kWidth - inset - diameter / 2 : inset + diameter / 2, kHeight / 2});
}

} // namespace ui
