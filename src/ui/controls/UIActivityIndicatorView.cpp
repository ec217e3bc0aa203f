/*
 * Draws a fixed ring of fading spokes and makes it seem to spin by turning the layer, so the
 * animation needs no redraw from this code. Starting and stopping add and remove one keyed layer
 * animation, and m_animating makes repeated calls harmless no-ops. Visibility follows from that
 * flag together with m_hidesWhenStopped.
 */
#include "UIActivityIndicatorView.h"

#include "UIGraphicsContext.h"

#include <cmath>

namespace ui {

namespace {
constexpr const char* kSpinKey = "spin";
constexpr int kSpokes = 12;
}

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style)
    : View(style == ActivityIndicatorStyle::WhiteLarge ? Rect{0, 0, 37, 37} : Rect{0, 0, 20, 20})
    , m_color(style == ActivityIndicatorStyle::Gray ? ZEQColor::fromWhite(0.5) : ZEQColor::white())
{
    setUserInteractionEnabled(false);
    // The wheel starts out stopped, and m_hidesWhenStopped is true by default, so it must begin
    // hidden.
    setHidden(true);
    setNeedsDisplay();
}

void ActivityIndicatorView::startAnimating()
{
    if (m_animating)
        return;
    m_animating = true;
    setHidden(false);
    // The wheel turns by one spoke at a time, a full turn a second.
    KeyframeAnimation spin("transform.rotation.z");
    // The bound is inclusive: 13 angles from 0 to a full turn, 30 degrees apart.
    for (int i = 0; i <= kSpokes; ++i)
        spin.values.push_back(2 * M_PI * i / kSpokes);
    spin.calculationMode = CalculationMode::Discrete;
    spin.duration = 1.0;
    spin.repeatCount = 1e9;
    layer().addAnimation(spin, kSpinKey);
}

void ActivityIndicatorView::stopAnimating()
{
    if (!m_animating)
        return;
    m_animating = false;
    layer().removeAnimationForKey(kSpinKey);
    if (m_hidesWhenStopped)
        setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // A running wheel stays visible whatever is passed; passing false shows a stopped one at once.
    setHidden(hides && !m_animating);
}

void ActivityIndicatorView::setColor(ZEQColor color)
{
    m_color = color;
    setNeedsDisplay();
}

void ActivityIndicatorView::draw(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    double radius = std::min(b.width(), b.height()) / 2;
    double width = radius * 0.22;
    for (int i = 0; i < kSpokes; ++i) {
        double angle = 2 * M_PI * i / kSpokes - M_PI / 2;
        BezierPath spoke;
        spoke.moveTo({b.midX() + std::cos(angle) * radius * 0.45, b.midY() + std::sin(angle) * radius * 0.45});
        // The round cap adds half the line width beyond this end. With a radius of 18.5 the width
        // is 4.07 and the line ends at 16.465, so the cap just reaches 18.5.
        spoke.lineTo({b.midX() + std::cos(angle) * (radius - width / 2), b.midY() + std::sin(angle) * (radius - width / 2)});
        // Opacity climbs around the ring from 0.3125 for the first spoke to 1 for the last, which
        // gives the wheel its tail.
        double fade = 0.25 + 0.75 * (i + 1) / kSpokes;
        context.strokePath(spoke, m_color.withAlphaComponent(m_color.alpha * fade), width, LineCap::Round);
    }
}

} // namespace ui
