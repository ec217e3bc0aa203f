/*
 * Flies a card out of its button on the shelf's strip to its place on the credits screen, and
 * supplies the geometry and view lookup that the return flight shares. animateTransition collects
 * the views through cardsOf, records the card's resting centre, moves the card onto the button and
 * animates it back to rest. The blurred picture of the shelf is made in a later main-queue task,
 * so the flight is set up without waiting for it.
 */
#include "ZEQDeckCollectionToCreditsTransition.h"

#include "UIButton.h"
#include "UIImageView.h"
#include "ZEQCreditsViewController.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQQueue.h"
#include "ZEQTransitionSupport.h"

#include <numbers>

using ZEQTransitionSupport::Run;

ui::AffineTransform ZEQDeckCollectionToCreditsTransition::cardOnStripTransform(const ui::Button& button, const ui::View& bigCard,
                                                                               double startAngleDegrees)
{
    ui::AffineTransform transform;
    // Height is set against width because a start angle of 0 turns the card by 90 degrees, so that
    // its width runs vertically; a start angle of 90 gives no turn. A button 60 high and a card
    // 300 wide give a scale of 0.2. Without a ratio the card is only turned.
    if (auto scale = ZEQTransitionSupport::sizeRatio(button.bounds().height(), bigCard.frame().width()))
        transform = ui::AffineTransform::makeScale(*scale, *scale);
    return transform.rotated((90 - startAngleDegrees) * std::numbers::pi / 180);
}

std::optional<ZEQDeckCollectionToCreditsTransition::Cards> ZEQDeckCollectionToCreditsTransition::cardsOf(
    const std::shared_ptr<ZEQDeckCollectionViewController>& shelf, const std::shared_ptr<ZEQCreditsViewController>& credits)
{
    if (!shelf || !credits)
        return std::nullopt;
    // Asking for the view loads it, which has to happen before the card views are tested below.
    credits->view();
    Cards cards;
    cards.button = shelf->creditsButton();
    if (!cards.button || !credits->flyingCardView() || !credits->creditsCardView() || !credits->blurredBackgroundView())
        return std::nullopt;
    cards.bigCard = credits->creditsCardView()->shared_from_this();
    cards.flyingCard = credits->flyingCardView()->shared_from_this();
    cards.backdrop = std::static_pointer_cast<ui::ImageView>(credits->blurredBackgroundView()->shared_from_this());
    if (credits->smallCardView())
        cards.smallCard = std::static_pointer_cast<ui::ImageView>(credits->smallCardView()->shared_from_this());
    return cards;
}

void ZEQDeckCollectionToCreditsTransition::animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context)
{
    auto shelf = std::dynamic_pointer_cast<ZEQDeckCollectionViewController>(context->fromViewController());
    auto credits = std::dynamic_pointer_cast<ZEQCreditsViewController>(context->toViewController());
    auto cards = cardsOf(shelf, credits);
    if (!cards) {
        ZEQTransitionSupport::plainFade(context);
        return;
    }
    auto run = Run::start(context);
    ui::View& container = context->containerView();
    std::shared_ptr<ui::View> shelfView = shelf->viewPointer();
    std::shared_ptr<ui::View> creditsView = credits->viewPointer();
    auto [button, bigCard, flyingCard, backdrop, smallCard] = *cards;

    if (smallCard)
        smallCard->setImage(ZEQTransitionSupport::imageTurnedLeft(smallCard->image()));
    button->setHidden(true);
    const ui::Point p = ZEQTransitionSupport::centerIn(*button, container);
    // The resting centre is read before the card moves onto the button, because arrive brings the
    // card back to it.
    const ui::Point c0 = flyingCard->center();

    container.addSubview(creditsView);
    flyingCard->setCenter(p);
    flyingCard->setTransform(cardOnStripTransform(*button, *bigCard, credits->startAngle()));
    bigCard->setAlpha(0);
    backdrop->setAlpha(0);

    std::weak_ptr<ui::View> weakShelfView = shelfView;
    std::weak_ptr<ui::ImageView> weakBackdrop = backdrop;
    // The weak references let either view go before the task runs; it then does nothing.
    ZEQQueue::main().async([weakShelfView, weakBackdrop] {
        auto view = weakShelfView.lock();
        auto target = weakBackdrop.lock();
        if (!view || !target)
            return;
        ZEQImage blurred = ZEQTransitionSupport::blurredBackdrop(*view, false);
        // The backdrop's dark red only stands in until the picture comes: left under it, it would
        // tint the shelf while the pair fades.
        if (!blurred.isNull())
            target->setBackgroundColor(ZEQColor::clear());
        target->setImage(std::move(blurred));
    });

    auto arrive = [flyingCard, bigCard, backdrop, c0] {
        flyingCard->setCenter(c0);
        flyingCard->setTransform(ui::AffineTransform::identity());
        bigCard->setAlpha(1);
        backdrop->setAlpha(1);
    };
    std::weak_ptr<ui::Button> weakButton = button;
    run->onFinish([weakButton, smallCard, shelfView, creditsView, arrive] {
        if (auto strong = weakButton.lock())
            strong->setHidden(false);
        if (smallCard)
            smallCard->setAlpha(0);
        // The shelf leaves only while it shares a parent with the credits view.
        if (shelfView->superview() == creditsView->superview())
            shelfView->removeFromSuperview();
        // Repeating arrive without animation sets the final state even if the animation was cut
        // short.
        ui::View::performWithoutAnimation(arrive);
    });
    ZEQInterfaceSounds::playSoundForKey("CreditsOpen");
    ui::View::animate(kAnimationSeconds, arrive, [run](bool) { run->complete(); });
}
