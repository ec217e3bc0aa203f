/*
 * Animates the way back from the credits to the shelf: the flying card travels to the shelf's
 * credits button while the big card and the blurred backdrop fade out over the shelf. The real
 * button is hidden meanwhile, so that the card is not seen twice, and the run's finish handler
 * shows it again and takes the credits view away. If a view the flight needs is missing, a plain
 * fade replaces it.
 */
#include "ZEQCreditsToDeckCollectionTransition.h"

#include "UIButton.h"
#include "UIImageView.h"
#include "ZEQCreditsViewController.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQTransitionSupport.h"

using ZEQTransitionSupport::Run;

void ZEQCreditsToDeckCollectionTransition::animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context)
{
    auto credits = std::dynamic_pointer_cast<ZEQCreditsViewController>(context->fromViewController());
    auto shelf = std::dynamic_pointer_cast<ZEQDeckCollectionViewController>(context->toViewController());
    std::shared_ptr<ui::Button> button = shelf ? shelf->creditsButton() : nullptr;
    if (!shelf || !credits || !button || !credits->flyingCardView() || !credits->creditsCardView() || !credits->blurredBackgroundView()) {
        ZEQTransitionSupport::plainFade(context);
        return;
    }
    auto run = Run::start(context);
    ui::View& container = context->containerView();
    std::shared_ptr<ui::View> creditsView = credits->viewPointer();
    std::shared_ptr<ui::View> bigCard = credits->creditsCardView()->shared_from_this();
    std::shared_ptr<ui::View> flyingCard = credits->flyingCardView()->shared_from_this();
    std::shared_ptr<ui::View> backdrop = credits->blurredBackgroundView()->shared_from_this();
    std::shared_ptr<ui::View> smallCard = credits->smallCardView() ? credits->smallCardView()->shared_from_this() : nullptr;

    button->setHidden(true);
    backdrop->setAlpha(1);
    // Index 0 puts the shelf at the back of the container, so it appears as the backdrop fades.
    container.insertSubview(shelf->viewPointer(), 0);
    // A centre is expressed in the superview's coordinates, so it is converted to the container's
    // before it becomes the card's target.
    const ui::Point p = button->superview() ? button->superview()->convertPoint(button->center(), &container) : button->center();
    bigCard->setAlpha(1);
    if (smallCard)
        smallCard->setAlpha(1);

    const ui::AffineTransform onStrip = cardOnStripTransform(*button, *bigCard, credits->startAngle());
    std::weak_ptr<ui::Button> weakButton = button;
    run->onFinish([weakButton, creditsView] {
        if (auto strong = weakButton.lock())
            strong->setHidden(false);
        creditsView->removeFromSuperview();
    });
    ZEQTransitionSupport::playSound("CreditsClose");
    // The animation block borrows the locals by reference, so it has to run within this call; the
    // completion comes later and holds the run itself.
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
