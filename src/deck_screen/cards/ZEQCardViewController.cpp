/*
 * Builds the paper with its photo and term field, fills both from a card and turns the end of
 * typing into a save. The term is set at once, while the image comes from the caller or from the
 * card's own load. The return key and stopEditingCardTerm merely end editing;
 * textFieldDidEndEditing then hands the text to the card and, when that is answered, asks the
 * delegate to close the paper. abandonCardTermEditing blocks this last step with a flag.
 */
#include "ZEQCardViewController.h"

#include "UIImageView.h"
#include "UITextInput.h"
#include "UIWeakCall.h"
#include "ZEQCard.h"
#include "ZEQQueue.h"

#include <algorithm>

namespace {
// The first `count` characters of a UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so just the others are counted and a
        // cut never splits one. For "äb" and a count of 1, the loop counts byte 0, skips byte 1
        // and cuts at byte 2.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (characters == count)
                return text.substr(0, i);
            ++characters;
        }
    }
    return text;
}
} // namespace

std::shared_ptr<ZEQCardViewController> ZEQCardViewController::make()
{
    return std::make_shared<ZEQCardViewController>();
}

void ZEQCardViewController::loadView()
{
    ZEQPrinterPaperViewController::loadView();
    auto& root = view();
    root.setFrame({0, 0, 250, 321});
    root.setBackgroundColor(ZEQColor::fromWhite(0.98));
    m_cardImageView = std::make_shared<ui::ImageView>(ui::Rect{15, 15, 220, 220});
    m_cardImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    m_cardImageView->setClipsToBounds(true);
    m_cardTermTextField = std::make_shared<ui::TextField>(ui::Rect{15, 245, 220, 36});
    m_cardTermTextField->setTextAlignment(ui::TextAlignment::Center);
    m_cardTermTextField->setDelegate(ui::sharedFrom(this));
    auto bottom = std::make_shared<ui::View>(ui::Rect{0, 291, 250, 30});
    root.addSubview(m_cardImageView);
    root.addSubview(m_cardTermTextField);
    root.addSubview(bottom);
    setPaperBottomView(bottom);
}

ui::ImageView& ZEQCardViewController::cardImageView()
{
    // loadView creates the image view, so the view is asked for before the pointer is
    // dereferenced.
    view();
    return *m_cardImageView;
}

ui::TextField& ZEQCardViewController::cardTermTextField()
{
    view();
    return *m_cardTermTextField;
}

void ZEQCardViewController::configureWithCard(std::shared_ptr<ZEQCard> card)
{
    m_card = std::move(card);
    cardTermTextField().setText(m_card ? m_card->localizedTerm() : std::string());
}

void ZEQCardViewController::configureWithCard(std::shared_ptr<ZEQCard> card, ZEQImage image, ErrorCompletion completion)
{
    configureWithCard(std::move(card));
    // Queued even when the image is already at hand, so that the caller gets its completion after
    // this method has returned on either path.
    auto finish = [completion](std::optional<ZEQError> error) {
        if (completion)
            ZEQQueue::main().async([completion, error] { completion(error); });
    };
    if (!image.isNull() || !m_card) {
        cardImageView().setImage(image);
        finish(std::nullopt);
        return;
    }
    std::weak_ptr<ZEQCardViewController> weak = ui::weakFrom(this);
    std::weak_ptr<ZEQCard> shown = m_card;
    m_card->loadImageWithCompletionHandler([weak, shown, finish](ZEQImage loaded, std::optional<ZEQError> error) {
        auto self = weak.lock();
        // By the time the load ends the paper may be gone or show another card. The late image is
        // then dropped, but the completion still runs.
        if (self && self->m_card == shown.lock())
            self->cardImageView().setImage(loaded);
        finish(error);
    });
}

void ZEQCardViewController::editCardTerm()
{
    cardTermTextField().becomeFirstResponder();
}

bool ZEQCardViewController::stopEditingCardTerm()
{
    auto& field = cardTermTextField();
    if (!field.isFirstResponder())
        return false;
    field.resignFirstResponder();
    return true;
}

void ZEQCardViewController::abandonCardTermEditing()
{
    auto& field = cardTermTextField();
    if (!field.isFirstResponder())
        return;
    // Has to be set before the resign, because textFieldDidEndEditing reads it to skip the save,
    // and cleared after it, or later edits would not be saved either.
    m_abandoningTermEditing = true;
    field.forceResignFirstResponder();
    m_abandoningTermEditing = false;
}

void ZEQCardViewController::textFieldDidEndEditing(ui::TextField& textField)
{
    auto card = m_card;
    if (!card || m_abandoningTermEditing)
        return;
    // The callback keeps the card alive until the update is answered, but holds the delegate
    // weakly, so a screen that has gone by then is not called.
    std::weak_ptr<ZEQCardViewControllerDelegate> delegate = m_delegate;
    card->updateWithLocalizedTerm(textField.text(), [delegate, card](std::optional<ZEQError>) {
        if (auto parent = delegate.lock())
            parent->closeCardSharing(card);
    });
}

bool ZEQCardViewController::textFieldShouldReturn(ui::TextField& textField)
{
    ui::endEditing(view(), false);
    return false;
}

bool ZEQCardViewController::textFieldShouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range,
                                                                   const std::string& replacement)
{
    if (replacement == "\n") {
        ui::endEditing(view(), false);
        return false;
    }
    const bool hasLineBreak = replacement.find_first_of("\r\n") != std::string::npos;
    const std::string& current = textField.text();
    const std::size_t length = ui::characterCount(current);
    // The range is capped at the text's length, since the unsigned subtraction would otherwise
    // wrap round to a huge number.
    const std::size_t kept = length - std::min(range.length, length);
    if (!hasLineBreak && kept + ui::characterCount(replacement) <= kMaximumTermLength)
        return true;
    // Only what fits of the insertion is taken: the letters already there are never cut.
    std::string cleaned = replacement;
    cleaned.erase(std::remove_if(cleaned.begin(), cleaned.end(), [](char c) { return c == '\n' || c == '\r'; }), cleaned.end());
    // With 38 characters of which 3 are selected, kept is 35 and room is 5, so a paste of 8
    // characters is cut to its first 5. A term already over the limit leaves no room.
    const std::size_t room = kept >= kMaximumTermLength ? 0 : kMaximumTermLength - kept;
    const std::string inserted = firstCharacters(cleaned, room);
    // With nothing to insert and nothing selected the text and cursor stay as they are. With a
    // selection the code goes on, and the selected characters are removed.
    if (inserted.empty() && range.length == 0)
        return false;
    textField.setText(ui::replacingCharacters(current, range, inserted));
    // The cursor goes behind the inserted characters. The change has been made by hand here, so
    // false keeps the field from applying the replacement as well.
    textField.setSelectedRange({range.location + ui::characterCount(inserted), 0});
    return false;
}
