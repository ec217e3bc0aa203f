#pragma once

#include "UIGestureRecognizer.h"
#include "ZEQClock.h"

namespace ui {

// A continuous gesture: a press held for `minimumPressDuration` seconds (by the shared clock)
// without moving more than `allowableMovement` points, with the given number of fingers (see
// numberOfTouchesForModifiers). It begins when the time is up, changes as the pointer moves and
// ends with the release.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~LongPressGestureRecognizer() override;

    double minimumPressDuration() const { return m_minimumPressDuration; }
    void setMinimumPressDuration(double seconds) { m_minimumPressDuration = seconds; }
    double allowableMovement() const { return m_allowableMovement; }
    void setAllowableMovement(double points) { m_allowableMovement = points; }
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = touches; }

protected:
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    void reset() override;

private:
    void cancelTimer();

    double m_minimumPressDuration = 0.5;
    double m_allowableMovement = 10;
    int m_touchesRequired = 1;
    ZEQCancelToken m_timer;
};

} // namespace ui
