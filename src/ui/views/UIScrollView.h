#pragma once

#include "UIView.h"

#include <memory>

namespace ui {

class PanGestureRecognizer;
class ScrollView;

// What a scroll view tells its delegate. Every operation is optional.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // After every change of the content offset.
    virtual void scrollViewDidScroll(ScrollView& scrollView) {}
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
    // The finger (mouse button) came up; `willDecelerate` when the content moves on by itself
    // (gliding out, or springing back from beyond an edge).
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) {}
    // An animated `setContentOffset` or `scrollRectToVisible` arrived.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {}
};

// A view whose bounds origin (the content offset) moves over content larger than itself: by mouse
// drags (its pan recognizer), by the mouse wheel and by code. A drag past an edge follows the
// pointer with growing resistance (the rubber band) when bouncing is on, and springs back when
// released; a drag released with speed glides out and slows down.
//
// The offset may rest anywhere from (-inset.left, -inset.top) to the end of the content plus the
// bottom and right insets.
class ScrollView : public View {
public:
    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;

    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    void setContentOffset(Point offset, bool animated);
    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    EdgeInsets contentInset() const { return m_contentInset; }
    // Changes the resting range. The offset stays where it is, unless the content rests and a
    // smaller inset leaves it outside the range: then it moves back in (sliding with the view
    // animation block the change is made in).
    void setContentInset(EdgeInsets insets);

    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool bounce) { m_alwaysBounceVertical = bounce; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool bounce) { m_alwaysBounceHorizontal = bounce; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);
    // The share of the speed kept per millisecond while gliding out.
    double decelerationRate() const { return m_decelerationRate; }
    void setDecelerationRate(double rate) { m_decelerationRate = rate; }
    static constexpr double kDecelerationRateNormal = 0.998;
    static constexpr double kDecelerationRateFast = 0.99;

    // A finger (the mouse button) is down on the scroll view or its content.
    bool isTracking() const { return m_tracking; }
    // The content follows a drag.
    bool isDragging() const { return m_dragging; }
    // The content moves on by itself after a drag.
    bool isDecelerating() const { return m_decelerating; }

    PanGestureRecognizer& panGestureRecognizer() const { return *m_pan; }
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizerPointer() const { return m_pan; }

    std::shared_ptr<ScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    // The delegate is held weakly.
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // Scrolls just far enough that the rectangle (content coordinates) is visible.
    void scrollRectToVisible(const Rect& rect, bool animated);

    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    // Whether the content may be dragged along each axis.
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    // One turn of the mouse wheel: scrolls by the distance within the resting range, without
    // bouncing. Answers whether the offset moved.
    bool scrollByWheel(double dx, double dy);

    // The offset a drag shows for a raw offset that lies `overshoot` points beyond an edge of a
    // view `dimension` points long: the rubber band.
    static double rubberBandOffset(double overshoot, double dimension);
    static double inverseRubberBandOffset(double offset, double dimension);

private:
    class Pan;
    struct Motion;
    friend class Pan;

    void handlePan();
    void trackingBegan();
    void trackingEnded();
    bool panMayBegin() const;
    Point clampedOffset(Point offset) const;
    bool isOutsideRestingRange() const;
    void startDeceleration(Point velocity);
    void startScrollAnimation(Point target);
    void stopMotion();
    void stepMotion();
    void scrollViewDidScroll();

    Size m_contentSize;
    EdgeInsets m_contentInset;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_scrollEnabled = true;
    double m_decelerationRate = kDecelerationRateNormal;
    bool m_tracking = false;
    bool m_dragging = false;
    bool m_decelerating = false;
    Point m_dragStartRawOffset;
    std::shared_ptr<PanGestureRecognizer> m_pan;
    std::weak_ptr<ScrollViewDelegate> m_delegate;
    std::unique_ptr<Motion> m_motion;
};

} // namespace ui
