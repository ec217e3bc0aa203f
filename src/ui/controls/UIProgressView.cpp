/*
 * Draws a progress bar from two plain subviews, a track and a fill laid over it. The stored
 * progress is the one source for the fill's width, whether it is set by a layout pass or inside an
 * animation.
 */
#include "UIProgressView.h"

#include <algorithm>

namespace ui {

namespace {
constexpr double kBarFillSeconds = 0.25;
constexpr double kBarHeight = 2;
}

ProgressView::ProgressView(const Rect& frame)
    : View(frame)
    , m_track(View::make())
    , m_fill(View::make())
{
    for (const auto& part : {m_track, m_fill}) {
        part->setUserInteractionEnabled(false);
        part->setClipsToBounds(true);
        addSubview(part);
    }
    m_track->setBackgroundColor(m_trackTint);
    m_fill->setBackgroundColor(m_progressTint);
}

void ProgressView::setProgress(double progress, bool animated)
{
    // Stored before either branch, since fillFrame reads it; 1.4 becomes 1 and -0.2 becomes 0.
    m_progress = std::clamp(progress, 0.0, 1.0);
    if (animated)
        View::animate(
            kBarFillSeconds, 0, AllowUserInteraction | BeginFromCurrentState, [this] { m_fill->setFrame(fillFrame()); }, nullptr);
    else
        setNeedsLayout();
}

void ProgressView::setTrackTintColor(ZEQColor color)
{
    m_trackTint = color;
    m_track->setBackgroundColor(color);
}

void ProgressView::setProgressTintColor(ZEQColor color)
{
    m_progressTint = color;
    m_fill->setBackgroundColor(color);
}

Rect ProgressView::fillFrame() const
{
    const Rect b = bounds();
    // A bar 200 wide at progress 0.25 gets a fill 50 wide.
    return {0, 0, b.width() * m_progress, b.height()};
}

void ProgressView::layoutSubviews()
{
    const Rect b = bounds();
    // Half the height as corner radius makes the ends half circles.
    const double radius = b.height() / 2;
    m_track->setFrame({0, 0, b.width(), b.height()});
    m_track->layer().setCornerRadius(radius);
    m_fill->layer().setCornerRadius(radius);
    m_fill->setFrame(fillFrame());
}

Size ProgressView::sizeThatFits(Size size) const
{
    return {size.width, kBarHeight};
}

} // namespace ui
