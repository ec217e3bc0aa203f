/*
 * Runs the closing flight on the views that the inherited cardsOf collects, falling back to a
 * plain fade when it returns nothing. The starting state is set first, then the animation runs,
 * and its completion calls complete on the shared Run. The onFinish handler, registered before the
 * animation starts, shows the button again and takes the credits view out.
 */
#include "ZEQCreditsToDeckCollectionTransition.h"

#include "UIButton.h"
#include "UIImageView.h"
#include "ZEQCreditsViewController.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQTransitionSupport.h"

using ZEQTransitionSupport::Run;

void ZEQCreditsToDeckCollectionTransition::animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context)
{
    auto credits = std::dynamic_pointer_cast<ZEQCreditsViewController>(context->fromViewController());
    auto shelf = std::dynamic_pointer_cast<ZEQDeckCollectionViewController>(context->toViewController());
    auto cards = cardsOf(shelf, credits);
    if (!cards) {
        ZEQTransitionSupport::plainFade(context);
        return;
    }
    auto run = Run::start(context);
    ui::View& container = context->containerView();
    std::shared_ptr<ui::View> creditsView = credits->viewPointer();
    auto [button, bigCard, flyingCard, backdrop, smallCard] = *cards;

    button->setHidden(true);
    backdrop->setAlpha(1);
    // Index 0 puts the shelf beneath the credits view, so the fading backdrop uncovers it.
    container.insertSubview(shelf->viewPointer(), 0);
    const ui::Point p = ZEQTransitionSupport::centerIn(*button, container);
    bigCard->setAlpha(1);
    // The opening flight leaves the small card at alpha 0, so it is made visible again before the
    // big card fades out.
    if (smallCard)
        smallCard->setAlpha(1);

    const ui::AffineTransform onStrip = cardOnStripTransform(*button, *bigCard, credits->startAngle());
    std::weak_ptr<ui::Button> weakButton = button;
    run->onFinish([weakButton, creditsView] {
        if (auto strong = weakButton.lock())
            strong->setHidden(false);
        creditsView->removeFromSuperview();
    });
    ZEQInterfaceSounds::playSoundForKey("CreditsClose");
    ui::View::animate(
        kAnimationSeconds,
        [&] {
            flyingCard->setCenter(p);
            flyingCard->setTransform(onStrip);
            backdrop->setAlpha(0);
            if (smallCard)
                smallCard->setAlpha(1);
            bigCard->setAlpha(0);
        },
        [run](bool) { run->complete(); });
}
