#pragma once

#include "UIView.h"

#include <memory>

namespace ui {

// A bar that fills from the left with progress from 0 to 1: the track across the whole view and
// the filled part over it, both with round ends.
class ProgressView : public View {
public:
    explicit ProgressView(const Rect& frame = {});

    double progress() const { return m_progress; }
    // Kept within 0...1. Animated, the bar grows or shrinks over a quarter second.
    void setProgress(double progress, bool animated = false);
    ZEQColor trackTintColor() const { return m_trackTint; }
    void setTrackTintColor(ZEQColor color);
    ZEQColor progressTintColor() const { return m_progressTint; }
    void setProgressTintColor(ZEQColor color);

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;

private:
    Rect fillFrame() const;

    double m_progress = 0;
    ZEQColor m_trackTint{0.72, 0.72, 0.74, 1};
    ZEQColor m_progressTint{0.2, 0.45, 0.95, 1};
    std::shared_ptr<View> m_track;
    std::shared_ptr<View> m_fill;
};

} // namespace ui
