/*
 * Fills the navigation's table of animators with factories, keyed by the transition's name, and
 * installs the function that reads a deck screen for the deck transitions. That function turns the
 * screen into a plain struct, so that `ZEQDeckTransitionScreen` need not know the deck screen's
 * class.
 */
#include "ZEQScreenTransitions.h"

#include "ZEQCreditsToDeckCollectionTransition.h"
#include "ZEQDeckCollectionToDeckTransition.h"
#include "ZEQDeckCollectionToIntroMovieTransition.h"
#include "ZEQDeckToDeckCollectionTransition.h"
#include "ZEQDeckTransitionScreen.h"
#include "ZEQDeckViewController.h"
#include "ZEQIntroMovieToDeckCollectionTransition.h"
#include "ZEQNavigationController.h"
#include "ZEQParentalGateTransition.h"

namespace {

// The factory makes a new animator at each call and ignores the direction it is handed, since the
// opposite way is registered as a type of its own.
template <typename Animator>
void install(const char* name)
{
    ZEQNavigationController::registerAnimator(name, [](bool) { return std::make_shared<Animator>(); });
}

std::optional<ZEQDeckTransitionScreen> readDeckScreen(ui::ViewController& screen)
{
    auto* deckScreen = dynamic_cast<ZEQDeckViewController*>(&screen);
    if (!deckScreen)
        return std::nullopt;
    // Called for its effect, not its result: the view has to be loaded before the subviews below
    // are read.
    deckScreen->view();
    // Only the deck is shared; the views are borrowed pointers, so the result is for use while the
    // screen is alive.
    return ZEQDeckTransitionScreen{deckScreen->deck(),
                                   deckScreen->descriptionBackgroundContainer().get(),
                                   deckScreen->descriptionBackgroundView().get(),
                                   deckScreen->blurredBackgroundView().get(),
                                   deckScreen->purchasedDeck(),
                                   deckScreen->dissmissImmediately()};
}

} // namespace

void ZEQScreenTransitions::registerAnimators()
{
    ZEQDeckTransitionScreen::setReader(readDeckScreen);
    install<ZEQDeckCollectionToDeckTransition>("ZEQDeckCollectionToDeckTransition");
    install<ZEQDeckToDeckCollectionTransition>("ZEQDeckToDeckCollectionTransition");
    install<ZEQDeckCollectionToIntroMovieTransition>("ZEQDeckCollectionToIntroMovieTransition");
    install<ZEQIntroMovieToDeckCollectionTransition>("ZEQIntroMovieToDeckCollectionTransition");
    install<ZEQDeckCollectionToCreditsTransition>("ZEQDeckCollectionToCreditsTransition");
    install<ZEQCreditsToDeckCollectionTransition>("ZEQCreditsToDeckCollectionTransition");
    // The gate has one animator type for both ways, so its factory passes the direction on.
    ZEQNavigationController::registerAnimator("ZEQParentalGateTransition",
                                              [](bool forward) { return ZEQParentalGateTransition::initWithForwardDirection(forward); });
}
