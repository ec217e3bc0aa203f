#pragma once

// The picker of every deck on the device by title, pushed in on-air mode when a custom deck asks
// for a new cover. "OK" gives the custom deck the chosen deck's cover, cover thumbnail, back and
// text colour by copying the files into the custom deck's own; "Cancel" leaves it as it was.

#include "UIPickerView.h"
#include "UIViewController.h"
#include "ZEQError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZEQDeck;
namespace ui {
class Button;
}

class ZEQDeckSelectorViewController : public ui::ViewController, public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    static constexpr const char* kStoryboardIdentifier = "ZEQDeckSelectorViewController";

    static std::shared_ptr<ZEQDeckSelectorViewController> make();
    // Registers the screen with the main storyboard's factory. Safe to call more than once.
    static void registerScreens();

    const std::shared_ptr<ZEQDeck>& deck() const { return m_deck; }
    void setDeck(std::shared_ptr<ZEQDeck> deck) { m_deck = std::move(deck); }
    const std::vector<std::shared_ptr<ZEQDeck>>& decks() const { return m_decks; }
    const std::optional<std::vector<std::string>>& deckTitles() const { return m_deckTitles; }
    ui::PickerView& deckPickerView() { return *m_deckPickerView; }
    ui::Button& okButtonView() { return *m_okButton; }
    ui::Button& cancelButtonView() { return *m_cancelButton; }

    void loadView() override;
    // Takes the deck manager's owned decks, then its obtainable ones, each in its shelf order.
    void viewDidLoad() override;

    // Copies the artwork and look of the deck at the picker's row into the custom deck, then pops
    // the screen once the deck has dropped its cached artwork. Does nothing without a deck to copy
    // from or when either deck's folder is not a deck folder of the decks folder. A deck without
    // its cover on the device (one only listed) is refused with an alert, and the picker stays.
    void okButton();
    void cancelButton();

    // Replaces the target file with a copy of the source file. The copy is written beside the
    // target under a temporary name and renamed over it only when it is whole, so a failure
    // keeps the target's own file; so does a missing source. Failures are logged, not reported.
    static void copyFromURL(const std::string& sourceURL, const std::string& targetURL);

    long numberOfComponentsInPickerView(ui::PickerView& pickerView) override;
    long pickerViewNumberOfRowsInComponent(ui::PickerView& pickerView, long component) override;
    std::string pickerViewTitleForRow(ui::PickerView& pickerView, long row, long component) override;

private:
    std::shared_ptr<ZEQDeck> m_deck;
    std::vector<std::shared_ptr<ZEQDeck>> m_decks;
    std::optional<std::vector<std::string>> m_deckTitles;
    std::shared_ptr<ui::PickerView> m_deckPickerView;
    std::shared_ptr<ui::Button> m_okButton;
    std::shared_ptr<ui::Button> m_cancelButton;
};
