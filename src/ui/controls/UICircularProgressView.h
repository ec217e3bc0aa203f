#pragma once

#include "UIView.h"

#include <memory>

namespace ui {

class DisplayLink;

// A ring that fills with progress from 0 to 1, starting at the top; or, while indeterminate, a
// part of the ring that keeps turning.
class CircularProgressView : public View {
public:
    explicit CircularProgressView(const Rect& frame = {});
    ~CircularProgressView() override;

    double progress() const { return m_progress; }
    // The progress is kept within 0...1. Animated, the ring fills over a quarter second.
    void setProgress(double progress, bool animated = false);
    ZEQColor trackTintColor() const { return m_trackTint; }
    void setTrackTintColor(ZEQColor color);
    ZEQColor progressTintColor() const { return m_progressTint; }
    void setProgressTintColor(ZEQColor color);
    // The ring's width as a part of the radius (0...1).
    double thicknessRatio() const { return m_thicknessRatio; }
    void setThicknessRatio(double ratio);
    bool isClockwise() const { return m_clockwise; }
    void setClockwise(bool clockwise);
    bool isIndeterminate() const { return m_indeterminate; }
    void setIndeterminate(bool indeterminate);

    // What the ring shows now (the progress on its way while animating).
    double displayedProgress() const { return m_displayed; }
    void draw(GraphicsContext& context, const Rect& rect) override;

private:
    void stopFilling();

    double m_progress = 0;
    double m_displayed = 0;
    ZEQColor m_trackTint = ZEQColor::fromWhite(1, 0.3);
    ZEQColor m_progressTint = ZEQColor::white();
    double m_thicknessRatio = 0.3;
    bool m_clockwise = true;
    bool m_indeterminate = false;
    std::shared_ptr<DisplayLink> m_link;
};

} // namespace ui
