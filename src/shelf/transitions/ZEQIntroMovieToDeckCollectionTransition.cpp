/*
 * Plays the intro movie's exit: the shelf is laid under the movie's view, which then shrinks and
 * flies off, and the end goes through a Run that cleans up before it reports. If either screen is
 * not of the expected type, a plain fade takes over.
 */
#include "ZEQIntroMovieToDeckCollectionTransition.h"

#include "UIButton.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQMovieViewController.h"
#include "ZEQMoviePlayer.h"
#include "ZEQTransitionSupport.h"

using ZEQTransitionSupport::Run;

void ZEQIntroMovieToDeckCollectionTransition::animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context)
{
    auto movie = std::dynamic_pointer_cast<ZEQMovieViewController>(context->fromViewController());
    auto shelf = std::dynamic_pointer_cast<ZEQDeckCollectionViewController>(context->toViewController());
    if (!movie || !shelf) {
        ZEQTransitionSupport::plainFade(context);
        return;
    }
    auto run = Run::start(context);
    ui::View& container = context->containerView();
    std::shared_ptr<ui::View> movieView = movie->viewPointer();
    if (shelf->overlayView() && shelf->overlayView()->leftShortcutButton())
        shelf->overlayView()->leftShortcutButton()->setHidden(false);
    container.insertSubviewBelow(shelf->viewPointer(), movieView.get());

    // Read before the animation changes them, since the clean-up puts these values back.
    const ui::Point restCenter = movieView->center();
    const ui::AffineTransform restTransform = movieView->transform();
    std::weak_ptr<ZEQMovieViewController> weakMovie = movie;
    // The view is held strongly and the controller weakly, so the view is removed and reset even
    // if its controller has gone.
    run->onFinish([weakMovie, movieView, restCenter, restTransform] {
        if (auto strong = weakMovie.lock())
            if (auto player = strong->playerLayer() ? strong->playerLayer()->player() : nullptr)
                player->pause();
        movieView->removeFromSuperview();
        // The screen leaves the way it came, should it be shown again.
        ui::View::performWithoutAnimation([&] {
            movieView->setTransform(restTransform);
            movieView->setCenter(restCenter);
            movieView->setAlpha(1);
        });
    });
    ui::View::animate(
        kAnimationSeconds, kDelaySeconds, ui::AnimationOptionsNone,
        [&] {
            movieView->setTransform(movieView->transform().scaled(0.8, 0.8));
            // For an unscaled view 320 high, the centre goes to -160; at scale 0.8 half the height
            // is 128, so the bottom edge ends at -32, above the screen.
            movieView->setCenter({120, -0.5 * movieView->bounds().height()});
            movieView->setAlpha(0.9);
        },
        [run](bool) { run->complete(); });
}
