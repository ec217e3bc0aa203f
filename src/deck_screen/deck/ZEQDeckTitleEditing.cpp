/*
 * Filters what goes into a deck's title field and stores the finished title in the deck. A
 * proposed change is let through, refused, or replaced by text put into the field here; a lone
 * line feed or the return key ends the editing. When editing ends, the field is compared with the
 * deck's title, and a changed one is handed to the deck. Once the deck answers, the grid scrolls
 * to its cover cell if the object still exists.
 */
#include "ZEQDeckTitleEditing.h"

#include "UICollectionView.h"
#include "UITextInput.h"
#include "ZEQCardCollectionViewController.h"
#include "ZEQDeck.h"
#include "ZEQLog.h"

namespace {

// The text without its line breaks.
std::string withoutLineBreaks(const std::string& text)
{
    std::string result;
    for (char c : text) {
        // Nothing takes the place of a break: "a\r\nb" becomes "ab".
        if (c != '\n' && c != '\r')
            result += c;
    }
    return result;
}

} // namespace

std::shared_ptr<ZEQDeckTitleEditing> ZEQDeckTitleEditing::make(std::shared_ptr<ZEQDeck> deck,
                                                               std::shared_ptr<ZEQCardCollectionViewController> cards)
{
    // make_shared needs a public constructor, so the private Key steers callers here;
    // weak_from_this works only on an object held by a shared_ptr.
    return std::make_shared<ZEQDeckTitleEditing>(Key{}, std::move(deck), std::move(cards));
}

ZEQDeckTitleEditing::ZEQDeckTitleEditing(Key, std::shared_ptr<ZEQDeck> deck, std::shared_ptr<ZEQCardCollectionViewController> cards)
    : m_deck(std::move(deck))
    , m_cards(std::move(cards))
{
}

bool ZEQDeckTitleEditing::textFieldShouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range,
                                                                 const std::string& replacement)
{
    if (replacement == "\n") {
        ui::endEditing(textField, false);
        return false;
    }
    if (replacement.find('\n') != std::string::npos || replacement.find('\r') != std::string::npos) {
        // A pasted text goes in without its line breaks, cut to what the title can take.
        const std::string& current = textField.text();
        const std::size_t kept = ui::characterCount(current) - std::min(range.length, ui::characterCount(current));
        // Kept can exceed the limit if the deck came with a long title, and an unsigned
        // subtraction would then wrap round to a huge room.
        const std::size_t room = kept >= kMaximumTitleLength ? 0 : kMaximumTitleLength - kept;
        std::string inserted = ui::substring(withoutLineBreaks(replacement), {0, room});
        textField.setText(ui::replacingCharacters(current, range, inserted));
        textField.setSelectedRange({range.location + ui::characterCount(inserted), 0});
        return false;
    }
    const std::size_t length = ui::characterCount(textField.text());
    // With 40 characters in the field, replacing 3 by 3 gives 40 + 3 - 3 = 40 and passes; adding 1
    // gives 41 and is refused.
    return length + ui::characterCount(replacement) - std::min(range.length, length) <= kMaximumTitleLength;
}

bool ZEQDeckTitleEditing::textFieldShouldReturn(ui::TextField& textField)
{
    ui::endEditing(textField, false);
    return false;
}

void ZEQDeckTitleEditing::textFieldDidEndEditing(ui::TextField& textField)
{
    const std::string title = textField.text();
    const std::string current = m_deck->localizedTitle();
    // A title of spaces alone is no title: the deck keeps its own.
    const bool blank = title.find_first_not_of(" \t") == std::string::npos;
    if (blank || title == current) {
        textField.setText(current);
        return;
    }
    // The deck may answer after this object is gone, so the callback holds it weakly and logs an
    // error before that check.
    m_deck->updateCustomCoverWithTitle(title, [weak = weak_from_this()](std::optional<ZEQError> error) {
        if (error)
            ZEQ_LOG_ERROR(*error);
        auto self = weak.lock();
        if (!self)
            return;
        ui::CollectionView& grid = self->m_cards->collectionView();
        const ui::IndexPath cover = ui::IndexPath::forItem(0, 0);
        if (grid.numberOfSections() > 0 && grid.numberOfItemsInSection(0) > 0 && grid.cellForItemAtIndexPath(cover))
            grid.scrollToItemAtIndexPath(cover, ui::CollectionViewScrollPosition::CenteredVertically, true);
    });
}
