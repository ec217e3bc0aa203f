#include "ZEQScreenTransitions.h"

#include "ZEQCreditsToDeckCollectionTransition.h"
#include "ZEQDeckCollectionToDeckTransition.h"
#include "ZEQDeckCollectionToIntroMovieTransition.h"
#include "ZEQDeckToDeckCollectionTransition.h"
#include "ZEQIntroMovieToDeckCollectionTransition.h"
#include "ZEQNavigationController.h"
#include "ZEQParentalGateTransition.h"

namespace {

template <typename Animator>
void install(const char* name)
{
    ZEQNavigationController::registerAnimator(name, [](bool) { return std::make_shared<Animator>(); });
}

} // namespace

void ZEQScreenTransitions::registerAnimators()
{
    install<ZEQDeckCollectionToDeckTransition>("ZEQDeckCollectionToDeckTransition");
    install<ZEQDeckToDeckCollectionTransition>("ZEQDeckToDeckCollectionTransition");
    install<ZEQDeckCollectionToIntroMovieTransition>("ZEQDeckCollectionToIntroMovieTransition");
    install<ZEQIntroMovieToDeckCollectionTransition>("ZEQIntroMovieToDeckCollectionTransition");
    install<ZEQDeckCollectionToCreditsTransition>("ZEQDeckCollectionToCreditsTransition");
    install<ZEQCreditsToDeckCollectionTransition>("ZEQCreditsToDeckCollectionTransition");
    ZEQNavigationController::registerAnimator("ZEQParentalGateTransition",
                                              [](bool forward) { return ZEQParentalGateTransition::initWithForwardDirection(forward); });
}
