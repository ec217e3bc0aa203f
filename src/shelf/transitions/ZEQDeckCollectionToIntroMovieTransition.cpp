/*
 * Grows the movie's view from the pose of the left shortcut button to its own place, while a copy
 * of the button's picture turns along and fades. The movie's resting centre and transform are
 * saved first, and the same closure restores them in the animation and at the end of the run.
 * Without a button it is a plain fade.
 */
#include "ZEQDeckCollectionToIntroMovieTransition.h"

#include "UIButton.h"
#include "UIImageView.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQTransitionSupport.h"

using ZEQTransitionSupport::Run;

void ZEQDeckCollectionToIntroMovieTransition::animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context)
{
    auto shelf = std::dynamic_pointer_cast<ZEQDeckCollectionViewController>(context->fromViewController());
    std::shared_ptr<ui::Button> button = shelf && shelf->overlayView() ? shelf->overlayView()->leftShortcutButton() : nullptr;
    if (!button) {
        ZEQTransitionSupport::plainFade(context);
        return;
    }
    auto run = Run::start(context);
    ui::View& container = context->containerView();
    std::shared_ptr<ui::View> shelfView = shelf->viewPointer();
    std::shared_ptr<ui::View> movieView = context->toViewController()->viewPointer();

    const ui::Point p = ZEQTransitionSupport::centerIn(*button, container);
    const double h = button->bounds().height();
    const ui::Point finalCenter = movieView->center();
    const ui::AffineTransform finalTransform = movieView->transform();
    const double w = movieView->bounds().width();
    // A zero size leaves the movie's transform as it is.
    std::optional<double> s = ZEQTransitionSupport::sizeRatio(h, w);
    // The button's height is matched to the movie's width, as the movie starts nearly on its side.
    // A ratio of 0.125 gives s = 0.11, and the card grows by 1 / 0.11, about 9.09.
    if (s)
        *s *= 0.88;

    movieView->setCenter({p.x, p.y - 22});
    movieView->setAlpha(0);
    if (s)
        movieView->setTransform(ui::AffineTransform::makeScale(*s, *s).rotated(-kMovieTurnRadians));

    auto card = std::make_shared<ui::ImageView>(button->bounds());
    card->setBackgroundColor(std::nullopt);
    card->setImage(button->backgroundImageForState(ui::ControlStateNormal));
    card->setTransform(ui::AffineTransform::makeRotation(kCardTiltRadians));
    card->setCenter({p.x, p.y - 15});
    container.addSubview(card);
    button->setHidden(true);
    // Added after the card, so the movie appears in front of it.
    container.addSubview(movieView);

    auto arrive = [movieView, finalCenter, finalTransform] {
        movieView->setTransform(finalTransform);
        movieView->setCenter(finalCenter);
        movieView->setAlpha(1);
    };
    // Set before the animation starts, so the movie lands in its resting pose however the run
    // ends.
    run->onFinish([card, shelfView, movieView, arrive] {
        card->removeFromSuperview();
        // The shelf is removed only while it still shares a parent with the movie.
        if (shelfView->superview() == movieView->superview())
            shelfView->removeFromSuperview();
        ui::View::performWithoutAnimation(arrive);
    });
    ui::View::animate(
        kAnimationSeconds,
        [&] {
            arrive();
            // 0.0758 + 1.495 radians make 1.5708, a full quarter turn.
            ui::AffineTransform cardTurn = ui::AffineTransform::makeRotation(kCardTiltRadians).rotated(kMovieTurnRadians);
            if (s)
                cardTurn = cardTurn.scaled(1 / *s, 1 / *s);
            card->setTransform(cardTurn);
            card->setCenter({finalCenter.x - 22, finalCenter.y});
            card->setAlpha(0);
        },
        [run](bool) { run->complete(); });
}
