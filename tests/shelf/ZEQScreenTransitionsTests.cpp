// The shelf's table of transitions: which animator the navigation gets for a push or pop between
// two screens, by the screens' types.

#include "ZEQCreditsToDeckCollectionTransition.h"
#include "ZEQCreditsViewController.h"
#include "ZEQDeckCollectionToCreditsTransition.h"
#include "ZEQDeckCollectionToIntroMovieTransition.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQDeckManager.h"
#include "ZEQDeckToDeckCollectionTransition.h"
#include "ZEQDeckViewController.h"
#include "ZEQIntroMovieToDeckCollectionTransition.h"
#include "ZEQLegalsViewController.h"
#include "ZEQMovieViewController.h"
#include "ZEQNavigationController.h"
#include "ZEQParentalGateTransition.h"
#include "ZEQParentalGateViewController.h"
#include "ZEQScreenTransitions.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <typeinfo>

// Each row below names an operation and two screens and is put straight to a ZEQScreenTransitions
// object. No screen is pushed or popped, so the choice is checked without running an animation.
TEST(ZEQNavigationController, ChoosesTheTransitionByTheScreensClasses)
{
    // Declared first, so it is destroyed last, after the controllers that are built while it is in
    // place.
    ZEQTest::TemporaryContainer container;
    ZEQDeckManager::setSharedManager(ZEQDeckManager::init());
    // Forgetting comes before shared(), so a gate left by an earlier test can't be the one the
    // rows compare with. otherGate has the same class but is another object, and its row expects
    // no animator: for the gate, the class alone must not decide.
    ZEQParentalGateViewController::forgetShared();
    auto gate = ZEQParentalGateViewController::shared();
    auto otherGate = std::make_shared<ZEQParentalGateViewController>();
    auto shelf = ZEQDeckCollectionViewController::make();
    auto deck = ZEQDeckViewController::make();
    auto credits = std::make_shared<ZEQCreditsViewController>();
    auto legals = std::make_shared<ZEQLegalsViewController>();
    auto movie = ZEQMovieViewController::make();
    auto other = std::make_shared<ui::ViewController>();
    using Op = ui::NavigationOperation;
    // The screens are plain pointers, kept alive by the shared pointers above. forward is looked
    // at only where the animator is a ZEQParentalGateTransition.
    struct Case {
        const char* name;
        Op operation;
        ui::ViewController* from;
        ui::ViewController* to;
        const std::type_info* transition; // none: the platform's own
        bool forward;
    };
    // The operation matters as much as the pair: shelf to deck has an animator as a push and none
    // as a pop.
    const Case cases[] = {
        {"shelf to deck", Op::Push, shelf.get(), deck.get(), &typeid(ZEQDeckCollectionToDeckTransition), true},
        {"shelf to credits", Op::Push, shelf.get(), credits.get(), &typeid(ZEQDeckCollectionToCreditsTransition), true},
        {"shelf to legals", Op::Push, shelf.get(), legals.get(), &typeid(ZEQDeckCollectionToCreditsTransition), true},
        {"shelf to intro movie", Op::Push, shelf.get(), movie.get(), &typeid(ZEQDeckCollectionToIntroMovieTransition), true},
        {"credits to gate", Op::Push, credits.get(), gate.get(), &typeid(ZEQParentalGateTransition), true},
        {"to a gate not the shared one gets none", Op::Push, credits.get(), otherGate.get(), nullptr, true},
        {"deck to movie gets none", Op::Push, deck.get(), movie.get(), nullptr, true},
        {"other to deck gets none", Op::Push, other.get(), deck.get(), nullptr, true},
        {"deck back to shelf", Op::Pop, deck.get(), shelf.get(), &typeid(ZEQDeckToDeckCollectionTransition), true},
        {"credits back to shelf", Op::Pop, credits.get(), shelf.get(), &typeid(ZEQCreditsToDeckCollectionTransition), true},
        {"legals back to shelf", Op::Pop, legals.get(), shelf.get(), &typeid(ZEQCreditsToDeckCollectionTransition), true},
        {"movie back to shelf", Op::Pop, movie.get(), shelf.get(), &typeid(ZEQIntroMovieToDeckCollectionTransition), true},
        {"gate back to credits", Op::Pop, gate.get(), credits.get(), &typeid(ZEQParentalGateTransition), false},
        {"other pair", Op::Pop, other.get(), deck.get(), nullptr, true},
        {"shelf to deck as a pop gets none", Op::Pop, shelf.get(), deck.get(), nullptr, true},
        {"neither push nor pop", Op::None, shelf.get(), deck.get(), nullptr, true},
    };
    ZEQScreenTransitions table;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto animator = table.animatorForOperation(c.operation, *c.from, *c.to);
        // A row without a type ends here, since the checks below dereference the animator.
        if (!c.transition) {
            EXPECT_EQ(animator, nullptr);
            continue;
        }
        ASSERT_TRUE(animator);
        // typeid on a reference to a polymorphic object gives its real class, and the comparison
        // is exact: a class derived from the expected one would fail.
        const ui::AnimatedTransitioning& made = *animator;
        EXPECT_EQ(typeid(made), *c.transition);
        // One class serves both ways through the gate, so the type check can't tell them apart;
        // animateForward() does, true towards the gate and false back to the credits.
        if (auto* gateTransition = dynamic_cast<ZEQParentalGateTransition*>(animator.get())) {
            EXPECT_EQ(gateTransition->animateForward(), c.forward);
        }
    }

    // Installed, the table is what the navigation asks.
    {
        ZEQNavigationController::ScopedTransitionSource previous(ZEQNavigationController::transitionSource());
        ZEQScreenTransitions::install();
        ASSERT_TRUE(std::dynamic_pointer_cast<ZEQScreenTransitions>(ZEQNavigationController::transitionSource()));
    }
    // Both are reached through static functions, so a later test in the same run would find them;
    // they are cleared while the container still exists.
    ZEQParentalGateViewController::forgetShared();
    ZEQDeckManager::setSharedManager(nullptr);
}
