/*
 * Gathers what the deck transitions need from a deck screen in one reading. The view pointers in
 * it own nothing, so a reading is good only while the screen keeps those views.
 */
#include "ZEQDeckTransitionScreen.h"

#include "ZEQDeckViewController.h"

std::optional<ZEQDeckTransitionScreen> ZEQDeckTransitionScreen::read(ui::ViewController& screen)
{
    auto* deckScreen = dynamic_cast<ZEQDeckViewController*>(&screen);
    if (!deckScreen)
        return std::nullopt;
    // Called only to load the view before its parts are read.
    deckScreen->view();
    return ZEQDeckTransitionScreen{deckScreen->deck(),
                                   deckScreen->descriptionBackgroundContainer().get(),
                                   deckScreen->descriptionBackgroundView().get(),
                                   deckScreen->blurredBackgroundView().get(),
                                   deckScreen->purchasedDeck(),
                                   deckScreen->dissmissImmediately()};
}
