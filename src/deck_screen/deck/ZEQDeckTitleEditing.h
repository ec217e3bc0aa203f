#pragma once

// The title field of a custom deck's screen: what may be typed into it and the deck's new title
// once the typing ends. The deck screen makes one when its view loads and passes the field's
// delegate calls on to it. Main thread only.

#include "UITextField.h"

#include <memory>
#include <string>

class ZEQCardCollectionViewController;
class ZEQDeck;

class ZEQDeckTitleEditing : public std::enable_shared_from_this<ZEQDeckTitleEditing> {
    struct Key {};

public:
    static constexpr std::size_t kMaximumTitleLength = 40;

    // `cards`: the grid whose cover cell shows the new title.
    static std::shared_ptr<ZEQDeckTitleEditing> make(std::shared_ptr<ZEQDeck> deck, std::shared_ptr<ZEQCardCollectionViewController> cards);
    ZEQDeckTitleEditing(Key, std::shared_ptr<ZEQDeck> deck, std::shared_ptr<ZEQCardCollectionViewController> cards);

    // At most 40 characters; a line feed alone ends the editing, a pasted text loses its line breaks.
    bool textFieldShouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range, const std::string& replacement);
    bool textFieldShouldReturn(ui::TextField& textField);
    void textFieldDidEndEditing(ui::TextField& textField);

private:
    std::shared_ptr<ZEQDeck> m_deck;
    std::shared_ptr<ZEQCardCollectionViewController> m_cards;
};
