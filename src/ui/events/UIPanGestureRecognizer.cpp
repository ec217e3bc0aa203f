/*
 * Follows one press as a pan, keeping its positions in window coordinates. touchesBegan sets the
 * base point and starts a short history of timed samples, which later moves and the release extend
 * through addSample. Translation comes from the base point and an offset, velocity from the oldest
 * and newest samples, and both are converted to a view's space only when asked for.
 */
#include "UIPanGestureRecognizer.h"

#include "UIAnimation.h"
#include "UIWindow.h"

#include <cmath>

namespace ui {

namespace {

constexpr double kVelocityWindowSeconds = 0.1;

} // namespace

Point PanGestureRecognizer::vectorInView(Point windowVector, const View* view) const
{
    const View* window = currentTouch().window;
    if (!view || !window)
        return windowVector;
    // Both ends converted with the view's present geometry, so that a moving bounds origin (a
    // scroll view scrolling under the pointer) does not count as movement.
    Point origin = view->convertPointFrom({0, 0}, window);
    // Subtracting the converted origin cancels the view's position and leaves only scale and
    // rotation, which is all that applies to a distance or a speed.
    Point end = view->convertPointFrom(windowVector, window);
    return {end.x - origin.x, end.y - origin.y};
}

Point PanGestureRecognizer::translationInView(const View* view) const
{
    Point now = currentTouch().locationInWindow;
    return vectorInView({now.x - m_base.x + m_offset.x, now.y - m_base.y + m_offset.y}, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view)
{
    // Keep the wanted translation in window coordinates: convert back by inverting the linear map.
    Point ex = vectorInView({1, 0}, view);
    Point ey = vectorInView({0, 1}, view);
    // ex and ey are the columns of the window-to-view map. With ex (0.5, 0) and ey (0, 0.5), det
    // is 0.25 and a wanted (10, 0) becomes 20 window points. A map too flat to invert leaves the
    // translation unconverted.
    double det = ex.x * ey.y - ey.x * ex.y;
    Point windowTranslation = translation;
    if (std::abs(det) > 1e-12)
        windowTranslation = {(translation.x * ey.y - translation.y * ey.x) / det, (translation.y * ex.x - translation.x * ex.y) / det};
    m_base = currentTouch().locationInWindow;
    m_offset = windowTranslation;
    m_samples.clear();
    // One sample alone gives zero velocity, so speed is measured afresh from here.
    addSample(m_base);
}

Point PanGestureRecognizer::velocityInView(const View* view) const
{
    if (m_samples.size() < 2)
        return {};
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    double dt = last.time - first.time;
    if (dt <= 1e-6)
        return {};
    return vectorInView({(last.location.x - first.location.x) / dt, (last.location.y - first.location.y) / dt}, view);
}

void PanGestureRecognizer::addSample(Point location)
{
    double now = mediaTime();
    m_samples.push_back({location, now});
    // Two samples stay however old they are, so a slow movement still has a speed. With samples at
    // 0, 0.05 and 0.12 seconds, the first is dropped.
    while (m_samples.size() > 2 && now - m_samples.front().time > kVelocityWindowSeconds)
        m_samples.pop_front();
}

void PanGestureRecognizer::touchesBegan(const std::vector<Touch>& touches)
{
    if (numberOfTouches() < m_minimumTouches || numberOfTouches() > m_maximumTouches) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    m_base = touches.front().locationInWindow;
    m_offset = {};
    m_samples.clear();
    addSample(m_base);
}

void PanGestureRecognizer::touchesMoved(const std::vector<Touch>& touches)
{
    Point now = touches.front().locationInWindow;
    addSample(now);
    if (state() == GestureRecognizerState::Possible) {
        // The straight distance from the start counts, not the path travelled: a move of (6, 8) is
        // exactly 10 and begins the gesture. That move reports Began alone; Changed starts with
        // the next.
        Point start = startLocationInWindow();
        if (std::hypot(now.x - start.x, now.y - start.y) >= kHysteresis)
            setState(GestureRecognizerState::Began);
        return;
    }
    setState(GestureRecognizerState::Changed);
}

void PanGestureRecognizer::touchesEnded(const std::vector<Touch>& touches)
{
    // A release without a movement right before it leaves no speed behind.
    if (!m_samples.empty() && mediaTime() - m_samples.back().time > kVelocityWindowSeconds)
        m_samples.clear();
    // After a pause this is the only sample, so velocityInView answers zero.
    addSample(touches.front().locationInWindow);
    setState(state() == GestureRecognizerState::Possible ? GestureRecognizerState::Failed : GestureRecognizerState::Ended);
}

void PanGestureRecognizer::touchesCancelled(const std::vector<Touch>&)
{
    setState(state() == GestureRecognizerState::Possible ? GestureRecognizerState::Failed : GestureRecognizerState::Cancelled);
}

void PanGestureRecognizer::reset()
{
    m_samples.clear();
    m_offset = {};
}

} // namespace ui
