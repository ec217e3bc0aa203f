#pragma once

#include "UIGeometry.h"
#include "UIViewControllerTransitioning.h"

#include <memory>
#include <optional>

class ZEQCreditsViewController;
class ZEQDeckCollectionViewController;

namespace ui {
class Button;
class ImageView;
class View;
}

// Shelf -> credits or legal screen: the big card grows out of the card button tapped on the
// shelf's bottom strip, turning upright, while the shelf blurs behind it. Main thread only.
class ZEQDeckCollectionToCreditsTransition : public ui::AnimatedTransitioning {
public:
    static constexpr double kAnimationSeconds = 0.6;

    double transitionDuration(ui::ContextTransitioning* context) override { return kAnimationSeconds; }
    void animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context) override;

    // The pose of the flying card on the strip: shrunk to the button's height (when both sizes
    // are above zero; else unscaled) and turned by 90 - startAngle degrees (83 for the credits,
    // 97 for the legals).
    static ui::AffineTransform cardOnStripTransform(const ui::Button& button, const ui::View& bigCard, double startAngleDegrees);

protected:
    // What both ways move: the shelf's card button and the card screen's views (the small card
    // may be missing); none when the shelf or the screen lacks one of the others.
    struct Cards {
        std::shared_ptr<ui::Button> button;
        std::shared_ptr<ui::View> bigCard;
        std::shared_ptr<ui::View> flyingCard;
        std::shared_ptr<ui::ImageView> backdrop;
        std::shared_ptr<ui::ImageView> smallCard;
    };
    static std::optional<Cards> cardsOf(const std::shared_ptr<ZEQDeckCollectionViewController>& shelf,
                                        const std::shared_ptr<ZEQCreditsViewController>& credits);
};
