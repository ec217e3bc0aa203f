#pragma once

#include "UIGeometry.h"

#include <memory>

namespace ui {

class View;
class ViewController;

// What an animator of a screen transition is handed: the view the transition happens in and the
// two screens. The animator puts the arriving screen's view into the container and reports the
// end exactly once; later reports are ignored.
class ContextTransitioning {
public:
    virtual ~ContextTransitioning() = default;
    virtual View& containerView() = 0;
    virtual std::shared_ptr<ViewController> fromViewController() = 0;
    virtual std::shared_ptr<ViewController> toViewController() = 0;
    virtual Rect finalFrameForViewController(const ViewController* controller) = 0;
    virtual bool isAnimated() const = 0;
    // didComplete = false undoes the transition: the screens stay as they were.
    virtual void completeTransition(bool didComplete) = 0;
    virtual bool transitionWasCancelled() const = 0;
};

// The animation of one push or pop.
class AnimatedTransitioning {
public:
    virtual ~AnimatedTransitioning() = default;
    virtual double transitionDuration(ContextTransitioning* context) = 0;
    virtual void animateTransition(const std::shared_ptr<ContextTransitioning>& context) = 0;
    virtual void animationEnded(bool transitionCompleted) {}
};

} // namespace ui
