#pragma once

#include "ZEQTransitionSource.h"

// The table of the custom transitions between the shelf and the screens it opens (a deck, the
// intro movie, the credits and legal screens) and of the parental gate's, chosen by the types of
// the two screens. The navigation asks it for each push and pop once `install` has put it in
// place. The pair between the deck screen and the game screen is not in it: the game screen comes
// and goes without animation. Main thread only.
class ZEQScreenTransitions : public ZEQTransitionSource {
public:
    // Makes this table the navigation's transition source.
    static void install();

    std::shared_ptr<ui::AnimatedTransitioning> animatorForOperation(ui::NavigationOperation operation, ui::ViewController& from,
                                                                    ui::ViewController& to) override;
};
