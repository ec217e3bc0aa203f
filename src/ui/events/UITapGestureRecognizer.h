#pragma once

#include "UIGestureRecognizer.h"

namespace ui {

// A discrete gesture: a press and release that stays within a small distance, with the given
// number of taps (a double click is two) and fingers (see numberOfTouchesForModifiers).
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    // How far the pointer may move between press and release, in points.
    static constexpr double kAllowableMovement = 10;

    int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int taps) { m_tapsRequired = taps; }
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = touches; }

protected:
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

private:
    int m_tapsRequired = 1;
    int m_touchesRequired = 1;
};

} // namespace ui
