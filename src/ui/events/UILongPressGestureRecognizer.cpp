/*
 * Recognises a press that is held long enough without moving far. The first touch starts a timer
 * on the main queue, and the timer, not a touch, asks for Began. Before that, moving too far,
 * releasing or cancelling makes the gesture fail; afterwards, moves and the release report Changed
 * and Ended. The timer is cancelled on reset and on destruction as well.
 */
#include "UILongPressGestureRecognizer.h"

#include "UIWeakCall.h"
#include "ZEQQueue.h"

#include <cmath>

namespace ui {

LongPressGestureRecognizer::~LongPressGestureRecognizer()
{
    cancelTimer();
}

void LongPressGestureRecognizer::touchesBegan(const std::vector<Touch>&)
{
    if (numberOfTouches() != m_touchesRequired) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    cancelTimer();
    // The timer gets only a weak reference, so a pending press does not keep the recognizer alive.
    m_timer = ZEQQueue::main().after(m_minimumPressDuration, weakCall(weak_from_this(), [](GestureRecognizer& recognizer) {
                                         auto& self = static_cast<LongPressGestureRecognizer&>(recognizer);
                                         self.m_timer.reset();
                                         // Another recognizer may have made this one fail while
                                         // the timer ran.
                                         if (self.state() == GestureRecognizerState::Possible && self.numberOfTouches() > 0)
                                             self.setState(GestureRecognizerState::Began);
                                     }));
}

void LongPressGestureRecognizer::touchesMoved(const std::vector<Touch>& touches)
{
    if (state() == GestureRecognizerState::Possible) {
        Point start = startLocationInWindow();
        Point now = touches.front().locationInWindow;
        // Measures the straight distance from the start, not the path travelled: with a limit of
        // 10, an offset of (6, 8) is exactly 10 and still allowed.
        if (std::hypot(now.x - start.x, now.y - start.y) > m_allowableMovement) {
            cancelTimer();
            setState(GestureRecognizerState::Failed);
        }
        return;
    }
    setState(GestureRecognizerState::Changed);
}

void LongPressGestureRecognizer::touchesEnded(const std::vector<Touch>&)
{
    cancelTimer();
    setState(state() == GestureRecognizerState::Possible ? GestureRecognizerState::Failed : GestureRecognizerState::Ended);
}

void LongPressGestureRecognizer::touchesCancelled(const std::vector<Touch>&)
{
    cancelTimer();
    setState(state() == GestureRecognizerState::Possible ? GestureRecognizerState::Failed : GestureRecognizerState::Cancelled);
}

void LongPressGestureRecognizer::reset()
{
    cancelTimer();
}

void LongPressGestureRecognizer::cancelTimer()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

} // namespace ui
