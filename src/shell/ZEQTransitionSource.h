#pragma once

#include "UINavigationController.h"
#include "UIViewControllerTransitioning.h"

#include <memory>

// Where the navigation gets the animation of a push or pop. The navigation knows no screen but
// its own; whoever knows the screens on both sides of a transition (the shelf) implements this and
// installs it with `ZEQNavigationController::setTransitionSource`. Main thread only.
class ZEQTransitionSource {
public:
    virtual ~ZEQTransitionSource() = default;
    // The animator of the push or pop from `from` to `to`; none for the platform's own animation.
    virtual std::shared_ptr<ui::AnimatedTransitioning> animatorForOperation(ui::NavigationOperation operation, ui::ViewController& from,
                                                                            ui::ViewController& to) = 0;
};
