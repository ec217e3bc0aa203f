/*
 * Draws a track ring with a progress arc over it. setProgress() stores the target in m_progress,
 * while draw() uses m_displayed, which either jumps to the target or is moved there by a display
 * link. Indeterminate mode shows a fixed quarter arc instead and turns the whole layer, leaving
 * the stored progress untouched.
 */
#include "UICircularProgressView.h"

#include "UIDisplayLink.h"
#include "UIGraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr const char* kTurnKey = "indeterminate";
constexpr double kFillSeconds = 0.25;
}

CircularProgressView::CircularProgressView(const Rect& frame)
    : View(frame)
{
    setNeedsDisplay();
}

CircularProgressView::~CircularProgressView()
{
    // Ends a fill still under way, so the link does not go on ticking for a view that is gone.
    stopFilling();
}

void CircularProgressView::stopFilling()
{
    if (m_link)
        m_link->invalidate();
    m_link = nullptr;
}

void CircularProgressView::setProgress(double progress, bool animated)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    // An earlier fill must end first, or two links would both write m_displayed.
    stopFilling();
    if (!animated) {
        m_displayed = m_progress;
        setNeedsDisplay();
        return;
    }
    // Starting from what is shown, not from the old target, lets a new value arrive in mid-fill
    // without a jump.
    double from = m_displayed;
    double start = mediaTime();
    // The view owns the link, so a strong pointer in the callback would form a cycle and keep both
    // alive. The view must itself be held by a shared_ptr, or the first tick finds nothing and
    // ends the link.
    std::weak_ptr<View> weak = weak_from_this();
    m_link = DisplayLink::make([weak, from, start](DisplayLink& link) {
        auto self = std::static_pointer_cast<CircularProgressView>(weak.lock());
        if (!self) {
            link.invalidate();
            return;
        }
        // The clamp covers a tick stamped before the start as well as one past the end.
        double t = std::clamp((link.timestamp() - start) / kFillSeconds, 0.0, 1.0);
        // Going from 0.2 to 0.6, an eased value of 0.5 shows 0.4.
        self->m_displayed = from + (self->m_progress - from) * MediaTimingFunction::easeInEaseOut().evaluate(t);
        self->setNeedsDisplay();
        if (t >= 1)
            self->stopFilling();
    });
    m_link->start();
}

void CircularProgressView::setTrackTintColor(ZEQColor color)
{
    m_trackTint = color;
    setNeedsDisplay();
}

void CircularProgressView::setProgressTintColor(ZEQColor color)
{
    m_progressTint = color;
    setNeedsDisplay();
}

void CircularProgressView::setThicknessRatio(double ratio)
{
    m_thicknessRatio = std::clamp(ratio, 0.0, 1.0);
    setNeedsDisplay();
}

void CircularProgressView::setClockwise(bool clockwise)
{
    m_clockwise = clockwise;
    setNeedsDisplay();
}

void CircularProgressView::setIndeterminate(bool indeterminate)
{
    // Setting the same mode again returns here, so a running turn is not restarted.
    if (indeterminate == m_indeterminate)
        return;
    m_indeterminate = indeterminate;
    if (indeterminate) {
        BasicAnimation turn("transform.rotation.z");
        turn.fromValue = 0.0;
        turn.toValue = 2 * M_PI;
        turn.duration = 1.0;
        turn.repeatCount = 1e9;
        layer().addAnimation(turn, kTurnKey);
    } else {
        layer().removeAnimationForKey(kTurnKey);
    }
    // The arc changes between the fixed quarter and the real progress, so the ring has to be drawn
    // again.
    setNeedsDisplay();
}

void CircularProgressView::draw(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    double radius = std::min(b.width(), b.height()) / 2;
    // Keeps a thin ring visible even at a ratio of 0.
    double thickness = std::max(radius * m_thicknessRatio, 0.5);
    // A stroke is centred on its path. With a radius of 20 and a ratio of 0.3 the thickness is 6
    // and the path lies at 17, so the ring covers 14 to 20.
    double middle = radius - thickness / 2;
    Point center = b.center();
    context.strokePath(BezierPath::arc(center, middle, 0, 2 * M_PI, true), m_trackTint, thickness);
    double amount = m_indeterminate ? 0.25 : m_displayed;
    if (amount <= 0)
        return;
    double start = -M_PI / 2;
    double sweep = 2 * M_PI * amount;
    // From the top, an amount of 0.25 ends at angle 0 on the right when clockwise, and at -π on
    // the left otherwise.
    double end = m_clockwise ? start + sweep : start - sweep;
    context.strokePath(BezierPath::arc(center, middle, start, end, m_clockwise), m_progressTint, thickness);
}

} // namespace ui
