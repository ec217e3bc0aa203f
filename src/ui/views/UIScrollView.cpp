/*
 * Moves a view's bounds origin over its content and keeps it within, or brings it back to, the
 * resting range given by content size and insets. A pan drives the offset through handlePan(), and
 * its release hands over to a Motion that a display link steps until the content rests; animated
 * scrolling uses the same Motion in another mode. At most one Motion exists, and a new touch, drag
 * or wheel scroll ends it first. Drags, glides, animations and wheel turns all end in
 * setContentOffset(Point), which requests layout and tells the delegate.
 */
#include "UIScrollView.h"

#include "UIAnimation.h"
#include "UIDisplayLink.h"
#include "UIPanGestureRecognizer.h"
#include "UIWeakCall.h"
#include "UIWindow.h"
#include "private/UIEventRouting.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// The rubber band's stiffness: how much of a drag beyond an edge the content follows.
constexpr double kRubberBandCoefficient = 0.55;
// Speeds (points per second) below which the content does not glide out, and stops gliding.
constexpr double kMinimumGlideSpeed = 50;
constexpr double kStopSpeed = 10;
// The spring that brings the content back from beyond an edge: critically damped, settled in
// about half a second.
constexpr double kSpringFrequency = 12;
constexpr double kScrollAnimationSeconds = 0.3;

// Turns the offset a drag asks for into the one shown. Between low and high they are equal;
// beyond, the excess is compressed by the rubber band, or cut off when bouncing is off.
double displayedOffset(double raw, double low, double high, double dimension, bool bounces)
{
    if (raw < low)
        return bounces ? low - ScrollView::rubberBandOffset(low - raw, dimension) : low;
    if (raw > high)
        return bounces ? high + ScrollView::rubberBandOffset(raw - high, dimension) : high;
    return raw;
}

// The inverse of displayedOffset() with bouncing on, so that a drag can start from content already
// shown beyond an edge.
double rawOffset(double displayed, double low, double high, double dimension)
{
    if (displayed < low)
        return low - ScrollView::inverseRubberBandOffset(low - displayed, dimension);
    if (displayed > high)
        return high + ScrollView::inverseRubberBandOffset(displayed - high, dimension);
    return displayed;
}

// One frame of gliding along one axis; answers whether the axis has come to rest.
bool stepAxis(double& position, double& velocity, double low, double high, double dt, double rate, bool bounces)
{
    const double target = std::clamp(position, low, high);
    if (position != target) {
        if (!bounces) {
            position = target;
            velocity = 0;
            return true;
        }
        // The spring pulls towards the nearer edge. At 20 points beyond it and standing still, the
        // acceleration is -144 * 20 = -2880; a step of 1/60 s makes the velocity -48 and moves the
        // content 0.8 points back.
        const double displacement = position - target;
        const double acceleration = -kSpringFrequency * kSpringFrequency * displacement - 2 * kSpringFrequency * velocity;
        velocity += acceleration * dt;
        position += velocity * dt;
        // The product is negative once the step has passed the edge to the other side. Stopping
        // there keeps the spring from carrying the content on into the range.
        const bool crossed = (position - target) * displacement < 0;
        if (crossed || (std::abs(position - target) < 0.5 && std::abs(velocity) < 2 * kStopSpeed)) {
            position = target;
            velocity = 0;
            return true;
        }
        return false;
    }
    // The rate is per millisecond, hence dt * 1000: at 0.998 a 16 ms frame keeps about 97% of the
    // speed, whatever the frame rate.
    velocity *= std::pow(rate, dt * 1000);
    if (std::abs(velocity) < kStopSpeed) {
        velocity = 0;
        return true;
    }
    position += velocity * dt;
    // With bouncing on, the position may leave the range here with its velocity kept; the next
    // step then takes the spring branch above.
    if (!bounces && (position < low || position > high)) {
        position = std::clamp(position, low, high);
        velocity = 0;
        return true;
    }
    return false;
}

} // namespace

// The scroll view's own pan: it reports the finger going down and up, and begins only when the
// content can move.
class ScrollView::Pan final : public PanGestureRecognizer {
public:
    using PanGestureRecognizer::PanGestureRecognizer;

protected:
    ScrollView* scrollView() const { return dynamic_cast<ScrollView*>(view()); }
    void touchesBegan(const std::vector<Touch>& touches) override
    {
        if (auto sv = scrollView())
            sv->trackingBegan();
        PanGestureRecognizer::touchesBegan(touches);
    }
    void touchesEnded(const std::vector<Touch>& touches) override
    {
        // The base goes first: when it reports the end of a drag, handlePan() has cleared
        // m_dragging and may have started a motion before trackingEnded() looks at both.
        PanGestureRecognizer::touchesEnded(touches);
        if (auto sv = scrollView())
            sv->trackingEnded();
    }
    void touchesCancelled(const std::vector<Touch>& touches) override
    {
        PanGestureRecognizer::touchesCancelled(touches);
        if (auto sv = scrollView())
            sv->trackingEnded();
    }
    bool canBeginRecognizing() override
    {
        auto sv = scrollView();
        return sv && sv->panMayBegin();
    }
};

// A movement in progress; m_motion is null when there is none. Glide uses velocity and the time of
// the last step, Animate uses from, to and startTime.
struct ScrollView::Motion {
    enum class Mode { Glide, Animate };
    Mode mode = Mode::Glide;
    Point velocity;
    Point from;
    Point to;
    double startTime = 0;
    double lastTime = 0;
    std::shared_ptr<DisplayLink> link;
};

ScrollView::ScrollView(const Rect& frame)
    : View(frame)
    , m_pan(std::make_shared<Pan>())
{
    setClipsToBounds(true);
    // Captures a plain pointer, since weak_from_this() is still empty during construction; the
    // destructor has to remove the target.
    m_pan->addTarget([this](GestureRecognizer&) { handlePan(); });
    addGestureRecognizer(m_pan);
}

ScrollView::~ScrollView()
{
    // The pan may outlive the view when someone else holds it; its action must not.
    m_pan->removeAllTargets();
    stopMotion();
}

double ScrollView::rubberBandOffset(double overshoot, double dimension)
{
    if (dimension <= 0)
        return 0;
    // Grows ever more slowly and stays below the dimension. In a view 500 points long, an
    // overshoot of 100 gives (1 - 1 / 1.11) * 500, about 49.5 points.
    return (1 - 1 / (overshoot * kRubberBandCoefficient / dimension + 1)) * dimension;
}

double ScrollView::inverseRubberBandOffset(double offset, double dimension)
{
    if (dimension <= 0)
        return 0;
    // The cap keeps 1 - ratio above zero, for an offset as long as the view or longer. An offset
    // of about 49.5 in 500 points leads back to an overshoot of 100.
    double ratio = std::min(offset / dimension, 0.999);
    return dimension / kRubberBandCoefficient * ratio / (1 - ratio);
}

// Takes the offset as given, even outside the resting range; callers that need it inside use
// clampedOffset(). An unchanged offset causes neither layout nor a delegate call. A running glide
// goes on from the new place, because each step reads the current offset.
void ScrollView::setContentOffset(Point offset)
{
    if (offset == contentOffset())
        return;
    setBounds({offset, bounds().size});
    setNeedsLayout();
    scrollViewDidScroll();
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    if (!animated) {
        // An animation left running would put the content back on its own path at the next frame.
        stopMotion();
        setContentOffset(offset);
        return;
    }
    startScrollAnimation(offset);
}

// Changes the range but not the offset. Content left beyond the new end springs back when a touch
// on the view ends, see trackingEnded().
void ScrollView::setContentSize(Size size)
{
    m_contentSize = size;
}

void ScrollView::setContentInset(EdgeInsets insets)
{
    const EdgeInsets old = m_contentInset;
    m_contentInset = insets;
    // Content at rest that a smaller inset leaves outside the resting range moves back into it;
    // inside a view animation block it slides there with the block.
    const bool shrank = insets.top < old.top || insets.left < old.left || insets.bottom < old.bottom || insets.right < old.right;
    // Touches, drags and motions are left alone: drags and glides read the new range at their next
    // step, and trackingEnded() checks it when the finger lifts.
    if (shrank && !m_tracking && !m_dragging && !m_motion && isOutsideRestingRange())
        setContentOffset(clampedOffset(contentOffset()));
}

void ScrollView::setScrollEnabled(bool enabled)
{
    m_scrollEnabled = enabled;
    m_pan->setEnabled(enabled);
}

Point ScrollView::minimumContentOffset() const
{
    return {-m_contentInset.left, -m_contentInset.top};
}

Point ScrollView::maximumContentOffset() const
{
    Size size = bounds().size;
    // The lower bound keeps the maximum from falling below the minimum, which std::clamp requires.
    // Content 300 points tall in a view of 500 with a top inset of 20 gives max(-200, -20) = -20,
    // so it rests only at its top.
    return {std::max(m_contentSize.width + m_contentInset.right - size.width, -m_contentInset.left),
            std::max(m_contentSize.height + m_contentInset.bottom - size.height, -m_contentInset.top)};
}

bool ScrollView::canScrollHorizontally() const
{
    return m_alwaysBounceHorizontal || m_contentSize.width + m_contentInset.left + m_contentInset.right > bounds().width();
}

bool ScrollView::canScrollVertically() const
{
    return m_alwaysBounceVertical || m_contentSize.height + m_contentInset.top + m_contentInset.bottom > bounds().height();
}

Point ScrollView::clampedOffset(Point offset) const
{
    Point low = minimumContentOffset();
    Point high = maximumContentOffset();
    return {std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y)};
}

bool ScrollView::isOutsideRestingRange() const
{
    return clampedOffset(contentOffset()) != contentOffset();
}

bool ScrollView::panMayBegin() const
{
    return m_scrollEnabled && (canScrollHorizontally() || canScrollVertically());
}

void ScrollView::scrollViewDidScroll()
{
    if (auto delegate = m_delegate.lock())
        delegate->scrollViewDidScroll(*this);
}

void ScrollView::trackingBegan()
{
    m_tracking = true;
    // A finger on gliding content stops it where it is.
    if (m_motion) {
        stopMotion();
        m_decelerating = false;
    }
}

void ScrollView::trackingEnded()
{
    m_tracking = false;
    // A touch that stopped content beyond an edge without becoming a drag leaves it there; a glide
    // with no velocity springs it back.
    if (!m_dragging && !m_motion && isOutsideRestingRange())
        startDeceleration({});
}

void ScrollView::handlePan()
{
    const Size size = bounds().size;
    const Point low = minimumContentOffset();
    const Point high = maximumContentOffset();
    switch (m_pan->state()) {
    case GestureRecognizerState::Began: {
        stopMotion();
        m_decelerating = false;
        m_dragging = true;
        Point offset = contentOffset();
        // Kept as a raw offset so that content caught beyond an edge does not jump: shown at -49.5
        // in a 500-point view, it starts at about -100, which displayedOffset() maps back to
        // -49.5.
        m_dragStartRawOffset = {rawOffset(offset.x, low.x, high.x, size.width), rawOffset(offset.y, low.y, high.y, size.height)};
        if (auto delegate = m_delegate.lock())
            delegate->scrollViewWillBeginDragging(*this);
        [[fallthrough]];
    }
    case GestureRecognizerState::Changed: {
        // The translation counts from the start of the drag, so each offset is worked out from the
        // starting one and not from the last. It is subtracted because content following the
        // finger down means a smaller offset. An axis that cannot scroll keeps its offset.
        Point translation = m_pan->translationInView(this);
        Point offset = contentOffset();
        if (canScrollHorizontally())
            offset.x = displayedOffset(m_dragStartRawOffset.x - translation.x, low.x, high.x, size.width, m_bounces);
        if (canScrollVertically())
            offset.y = displayedOffset(m_dragStartRawOffset.y - translation.y, low.y, high.y, size.height, m_bounces);
        setContentOffset(offset);
        break;
    }
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled: {
        Point fingerVelocity = m_pan->velocityInView(this);
        Point velocity{canScrollHorizontally() ? -fingerVelocity.x : 0, canScrollVertically() ? -fingerVelocity.y : 0};
        m_dragging = false;
        // The speed is taken over both axes together: 30 and 40 points per second make 50, just
        // enough to glide. Content beyond an edge moves on at any speed.
        const bool willDecelerate = isOutsideRestingRange() || std::hypot(velocity.x, velocity.y) >= kMinimumGlideSpeed;
        if (auto delegate = m_delegate.lock())
            delegate->scrollViewDidEndDragging(*this, willDecelerate);
        // The delegate may have changed the insets: glide (or spring back) into the range as it
        // is now.
        if (willDecelerate || isOutsideRestingRange()) {
            m_decelerating = true;
            if (auto delegate = m_delegate.lock())
                delegate->scrollViewWillBeginDecelerating(*this);
            startDeceleration(velocity);
        }
        break;
    }
    default:
        break;
    }
}

void ScrollView::startDeceleration(Point velocity)
{
    // Invalidates the old display link before its Motion is replaced.
    stopMotion();
    m_decelerating = true;
    m_motion = std::make_unique<Motion>();
    m_motion->mode = Motion::Mode::Glide;
    m_motion->velocity = velocity;
    m_motion->lastTime = mediaTime();
    // The callback gets a weak pointer to the view, so the link does not have to keep the view
    // alive.
    m_motion->link = DisplayLink::make(
        weakCall(weak_from_this(), [](View& self, DisplayLink&) { static_cast<ScrollView&>(self).stepMotion(); }));
    m_motion->link->start();
}

void ScrollView::startScrollAnimation(Point target)
{
    stopMotion();
    m_decelerating = false;
    m_motion = std::make_unique<Motion>();
    m_motion->mode = Motion::Mode::Animate;
    m_motion->from = contentOffset();
    m_motion->to = target;
    m_motion->startTime = m_motion->lastTime = mediaTime();
    m_motion->link = DisplayLink::make(
        weakCall(weak_from_this(), [](View& self, DisplayLink&) { static_cast<ScrollView&>(self).stepMotion(); }));
    m_motion->link->start();
}

void ScrollView::stopMotion()
{
    if (!m_motion)
        return;
    if (m_motion->link)
        m_motion->link->invalidate();
    m_motion.reset();
}

void ScrollView::stepMotion()
{
    if (!m_motion)
        return;
    const double now = mediaTime();
    // A late frame counts as 0.05 s at most, which keeps the spring's steps small; a clock that
    // has not advanced gives zero, and a glide then skips the frame.
    const double dt = std::clamp(now - m_motion->lastTime, 0.0, 0.05);
    m_motion->lastTime = now;

    if (m_motion->mode == Motion::Mode::Animate) {
        // Progress comes from the time since the start, not from summed steps, so dropped frames
        // do not lengthen the animation.
        const double t = std::min(1.0, (now - m_motion->startTime) / kScrollAnimationSeconds);
        const double eased = MediaTimingFunction::easeInEaseOut().evaluate(t);
        // Copied because setContentOffset() calls the delegate, which may stop this motion and so
        // destroy it.
        const Point from = m_motion->from;
        const Point to = m_motion->to;
        setContentOffset({from.x + (to.x - from.x) * eased, from.y + (to.y - from.y) * eased});
        if (t >= 1) {
            stopMotion();
            if (auto delegate = m_delegate.lock())
                delegate->scrollViewDidEndScrollingAnimation(*this);
        }
        return;
    }

    if (dt <= 0)
        return;
    const Point low = minimumContentOffset();
    const Point high = maximumContentOffset();
    Point offset = contentOffset();
    Point velocity = m_motion->velocity;
    const bool restX = stepAxis(offset.x, velocity.x, low.x, high.x, dt, m_decelerationRate, m_bounces);
    const bool restY = stepAxis(offset.y, velocity.y, low.y, high.y, dt, m_decelerationRate, m_bounces);
    // Stored before the offset is set, as the delegate called from there may end the motion and
    // leave m_motion null.
    m_motion->velocity = velocity;
    setContentOffset(offset);
    if (restX && restY) {
        stopMotion();
        m_decelerating = false;
        if (auto delegate = m_delegate.lock())
            delegate->scrollViewDidEndDecelerating(*this);
    }
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    // A rectangle too large for the view shows its start. With 100 points visible from 0, one from
    // 80 to 140 gives min(80, 40) = 40, while one from 80 to 300 gives min(80, 200) = 80.
    const Rect visible = bounds();
    Point offset = visible.origin;
    if (rect.minX() < visible.minX())
        offset.x = rect.minX();
    else if (rect.maxX() > visible.maxX())
        offset.x = std::min(rect.minX(), rect.maxX() - visible.width());
    if (rect.minY() < visible.minY())
        offset.y = rect.minY();
    else if (rect.maxY() > visible.maxY())
        offset.y = std::min(rect.minY(), rect.maxY() - visible.height());
    setContentOffset(clampedOffset(offset), animated);
}

bool ScrollView::scrollByWheel(double dx, double dy)
{
    // A drag works out its offset from where it started, so its next move would undo a wheel
    // scroll made meanwhile.
    if (!m_scrollEnabled || m_dragging)
        return false;
    Point offset = contentOffset();
    Point target = offset;
    if (canScrollHorizontally())
        target.x += dx;
    if (canScrollVertically())
        target.y += dy;
    target = clampedOffset(target);
    // Answering false at the end of the range lets routeScrollWheel() offer the turn to an
    // enclosing scroll view. With a maximum of 400, a turn of 30 from 390 stops at 400 and the
    // next one is passed on.
    if (target == offset)
        return false;
    stopMotion();
    m_decelerating = false;
    setContentOffset(target);
    return true;
}

bool detail::routeScrollWheel(Window& window, Point location, double dx, double dy)
{
    // Goes from the innermost view under the pointer outwards, until a scroll view moves.
    for (View* view = window.hitTest(location); view; view = view->superview())
        if (auto scrollView = dynamic_cast<ScrollView*>(view); scrollView && scrollView->scrollByWheel(dx, dy))
            return true;
    return false;
}

} // namespace ui
