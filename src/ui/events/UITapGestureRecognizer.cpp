/*
 * Checks the finger count at the press, the distance on each move and the tap count at the
 * release; the first check that misses fails the gesture.
 */
#include "UITapGestureRecognizer.h"

#include <cmath>

namespace ui {

namespace {

double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

void TapGestureRecognizer::touchesBegan(const std::vector<Touch>&)
{
    if (numberOfTouches() != m_touchesRequired)
        setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::touchesMoved(const std::vector<Touch>& touches)
{
    // Measured from the start, and exactly 10 points still passes.
    if (distance(touches.front().locationInWindow, startLocationInWindow()) > kAllowableMovement)
        setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::touchesEnded(const std::vector<Touch>& touches)
{
    // More taps than required also end it: a tapCount of 2 satisfies a requirement of 1.
    if (touches.front().tapCount >= m_tapsRequired)
        setState(GestureRecognizerState::Ended);
    else
        setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::touchesCancelled(const std::vector<Touch>&)
{
    setState(GestureRecognizerState::Failed);
}

} // namespace ui
