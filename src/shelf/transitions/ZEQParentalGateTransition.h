#pragma once

#include "UIGeometry.h"
#include "UIViewControllerTransitioning.h"
#include "ZEQNotificationCenter.h"
#include "ZEQQueue.h"

#include <memory>

class ZEQParentalGateViewController;

namespace ui {
class ViewController;
}

// The parental gate's push (forward) and pop (backward), over or back to any screen. Forward, the
// gate fades in over a blurred picture of the screen it covers, its panel springing in as the
// keyboard rises; backward, it fades out as the keyboard falls. The navigation is told at once
// that the transition is complete; the animation waits for the keyboard's notice (or the next
// turn of the main queue when none comes, as when the keyboard is already up) and then one more
// turn. The animator keeps itself alive for 5 seconds. Main thread only.
class ZEQParentalGateTransition : public ui::AnimatedTransitioning, public std::enable_shared_from_this<ZEQParentalGateTransition> {
public:
    static constexpr double kReportedSeconds = 0.25;
    static constexpr double kFadeSeconds = 0.25;
    static constexpr double kSpringSeconds = 0.5;
    static constexpr double kSpringDamping = 0.5;
    static constexpr double kSpringVelocity = 1.0;
    static constexpr double kCardSoundDelaySeconds = 0.165;
    static constexpr double kKeepAliveSeconds = 5.0;

    explicit ZEQParentalGateTransition(bool animateForward);
    static std::shared_ptr<ZEQParentalGateTransition> initWithForwardDirection(bool animateForward);

    double transitionDuration(ui::ContextTransitioning* context) override { return kReportedSeconds; }
    void animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context) override;
    void animationEnded(bool transitionCompleted) override {}

    bool animateForward() const { return m_animateForward; }
    const std::shared_ptr<ui::ViewController>& fromViewController() const { return m_fromViewController; }
    const std::shared_ptr<ui::ContextTransitioning>& context() const { return m_context; }

    // The keyboard notices lead here.
    void startAnimation(const ZEQNotification& notification);

    // The panel's and the banner's poses, by the screen's height and whether the window has a
    // top safe-area inset.
    struct Poses {
        ui::AffineTransform contentStart;
        ui::AffineTransform contentSprung;
        ui::AffineTransform bannerSprung;
    };
    static Poses posesFor(double screenHeight, bool hasTopSafeAreaInset);
    // A desktop window keeps no area at its top clear of the interface.
    static bool windowHasTopSafeAreaInset() { return false; }

private:
    void start();
    void animateOnNextTurn();

    bool m_animateForward = true;
    // The gate this transition moves (the process's shared one when it began).
    std::weak_ptr<ZEQParentalGateViewController> m_gate;
    std::shared_ptr<ui::ViewController> m_fromViewController;
    std::shared_ptr<ui::ContextTransitioning> m_context;
    ZEQObserverToken m_keyboardObserver;
    bool m_started = false;
    ZEQCancelToken m_keepAlive;
};
