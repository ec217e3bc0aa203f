#pragma once

#include "ZEQDeckCollectionToIntroMovieTransition.h"

// Intro movie -> shelf: the movie shrinks and flies up and to the left, off the top of the
// screen, uncovering the shelf; its player is paused at the end. Main thread only.
class ZEQIntroMovieToDeckCollectionTransition : public ZEQDeckCollectionToIntroMovieTransition {
public:
    static constexpr double kAnimationSeconds = 0.6;
    static constexpr double kDelaySeconds = 0.1;

    double transitionDuration(ui::ContextTransitioning* context) override { return kAnimationSeconds; }
    void animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context) override;
};
