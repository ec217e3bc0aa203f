#pragma once

#include "ZEQDeckCollectionToCreditsTransition.h"

// Credits or legal screen -> shelf: the card flies back into its button on the shelf's strip
// while the blurred backdrop fades. Main thread only.
class ZEQCreditsToDeckCollectionTransition : public ZEQDeckCollectionToCreditsTransition {
public:
    static constexpr double kAnimationSeconds = 0.4;

    double transitionDuration(ui::ContextTransitioning* context) override { return kAnimationSeconds; }
    void animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context) override;
};
