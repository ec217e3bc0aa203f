#pragma once

#include "UIViewControllerTransitioning.h"

#include <memory>

// Shelf -> intro movie: the movie grows out of the left card of the shelf's shortcut overlay,
// turning a quarter as it comes, while the card turns with it and fades. Main thread only.
class ZEQDeckCollectionToIntroMovieTransition : public ui::AnimatedTransitioning {
public:
    static constexpr double kAnimationSeconds = 0.7;
    // The card's tilt on the overlay, and the turn that makes up the rest of the quarter.
    static constexpr double kCardTiltRadians = 0.07579632679489645;
    static constexpr double kMovieTurnRadians = 1.495;

    double transitionDuration(ui::ContextTransitioning* context) override { return kAnimationSeconds; }
    void animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context) override;
};
