#pragma once

#include "UIGestureRecognizer.h"

#include <climits>
#include <deque>

namespace ui {

// A continuous gesture: a press that moves. It begins once the pointer has moved
// `kHysteresis` points from where it went down, changes with every move and ends with the
// release. The translation is measured from where the pointer went down, so that what follows it
// stays under it.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    static constexpr double kHysteresis = 10;

    int minimumNumberOfTouches() const { return m_minimumTouches; }
    void setMinimumNumberOfTouches(int touches) { m_minimumTouches = touches; }
    int maximumNumberOfTouches() const { return m_maximumTouches; }
    void setMaximumNumberOfTouches(int touches) { m_maximumTouches = touches; }

    // The movement since the gesture's start (or the last `setTranslation`) in the view's
    // coordinate space (the window's for none).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second in the view's coordinate space, over the last moments of the movement.
    Point velocityInView(const View* view) const;

protected:
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    void reset() override;

private:
    struct Sample {
        Point location; // window coordinates
        double time;
    };
    void addSample(Point location);
    Point vectorInView(Point windowVector, const View* view) const;

    int m_minimumTouches = 1;
    int m_maximumTouches = INT_MAX;
    Point m_base;   // window point that translation is measured from
    Point m_offset; // translation set by `setTranslation`, in window coordinates
    std::deque<Sample> m_samples;
};

} // namespace ui
