/*
 * Picks the animator for a push or pop by looking at the types of the two screens. The shelf's
 * pairs are tried first, then the parental gate, which is recognised as the shared object and may
 * come from or return to any screen. A new animator is made for each transition, so state kept in
 * one does not leak into the next. A null answer means that this table has no animation for the
 * pair.
 */
#include "ZEQScreenTransitions.h"

#include "ZEQCreditsToDeckCollectionTransition.h"
#include "ZEQCreditsViewController.h"
#include "ZEQDeckCollectionToCreditsTransition.h"
#include "ZEQDeckCollectionToDeckTransition.h"
#include "ZEQDeckCollectionToIntroMovieTransition.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQDeckToDeckCollectionTransition.h"
#include "ZEQDeckViewController.h"
#include "ZEQIntroMovieToDeckCollectionTransition.h"
#include "ZEQMovieViewController.h"
#include "ZEQNavigationController.h"
#include "ZEQParentalGateTransition.h"
#include "ZEQParentalGateViewController.h"

namespace {

// The cast also accepts classes derived from Screen, so one entry covers a whole family of
// screens.
template <class Screen>
bool isScreen(const ui::ViewController& screen)
{
    return dynamic_cast<const Screen*>(&screen) != nullptr;
}

// The shelf and the screen it opens, `opened` of one of the types given.
template <class... Opened>
bool isShelfAnd(const ui::ViewController& shelf, const ui::ViewController& opened)
{
    // The fold is true as soon as `opened` matches one of the listed types.
    return isScreen<ZEQDeckCollectionViewController>(shelf) && (isScreen<Opened>(opened) || ...);
}

} // namespace

void ZEQScreenTransitions::install()
{
    ZEQNavigationController::setTransitionSource(std::make_shared<ZEQScreenTransitions>());
}

std::shared_ptr<ui::AnimatedTransitioning> ZEQScreenTransitions::animatorForOperation(ui::NavigationOperation operation,
                                                                                      ui::ViewController& from, ui::ViewController& to)
{
    // The legal screen is a kind of credits screen: both come and go as the credits do.
    if (operation == ui::NavigationOperation::Push) {
        if (isShelfAnd<ZEQDeckViewController>(from, to))
            return std::make_shared<ZEQDeckCollectionToDeckTransition>();
        if (isShelfAnd<ZEQCreditsViewController>(from, to))
            return std::make_shared<ZEQDeckCollectionToCreditsTransition>();
        if (isShelfAnd<ZEQMovieViewController>(from, to))
            return std::make_shared<ZEQDeckCollectionToIntroMovieTransition>();
        if (ZEQParentalGateViewController::isSharedGate(to))
            return ZEQParentalGateTransition::initWithForwardDirection(true);
        return nullptr;
    }
    // On a pop the shelf is the screen returned to, so the arguments change places: going from a
    // deck to the shelf, `to` is the shelf and `from` the deck.
    if (operation == ui::NavigationOperation::Pop) {
        if (isShelfAnd<ZEQDeckViewController>(to, from))
            return std::make_shared<ZEQDeckToDeckCollectionTransition>();
        if (isShelfAnd<ZEQCreditsViewController>(to, from))
            return std::make_shared<ZEQCreditsToDeckCollectionTransition>();
        if (isShelfAnd<ZEQMovieViewController>(to, from))
            return std::make_shared<ZEQIntroMovieToDeckCollectionTransition>();
        if (ZEQParentalGateViewController::isSharedGate(from))
            return ZEQParentalGateTransition::initWithForwardDirection(false);
    }
    // Reached by other operations and by pops that match no entry.
    return nullptr;
}
