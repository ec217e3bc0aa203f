#pragma once

#include "UIViewController.h"

#include <memory>
#include <string>

class ZEQDeck;
namespace ui {
class TextView;
}

// The description panel of the deck screen: the deck's description in its text colour and
// description font, with a note for a deck that plays in order.
class ZEQDeckDescriptionViewController : public ui::ViewController {
public:
    static constexpr const char* kDefaultFontName = "AvenirNext-Medium";
    static constexpr double kDefaultFontSize = 17;

    static constexpr const char* kStoryboardIdentifier = "ZEQDeckDescriptionViewController";
    static std::shared_ptr<ZEQDeckDescriptionViewController> make();

    const std::shared_ptr<ZEQDeck>& deck() const { return m_deck; }
    void setDeck(std::shared_ptr<ZEQDeck> deck) { m_deck = std::move(deck); }
    // Shows the deck's description afresh; runs each time the view will appear.
    void updateVisualContent();
    ui::TextView& deckDescription();

    void loadView() override;
    void viewWillAppear(bool animated) override { updateVisualContent(); }
    bool prefersStatusBarHidden() const override { return true; }

private:
    std::shared_ptr<ZEQDeck> m_deck;
    std::shared_ptr<ui::TextView> m_deckDescription;
};
