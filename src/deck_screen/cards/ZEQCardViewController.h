#pragma once

// The card paper: one card of a custom deck with its photo and its term, which the user may type
// anew; the term is saved whenever editing ends, and then the paper is torn off.

#include "UITextField.h"
#include "ZEQError.h"
#include "ZEQImage.h"
#include "ZEQPrinterPaperViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ZEQCard;
namespace ui {
class ImageView;
}

// What the card paper asks of the deck screen: the paper goes once the term was saved.
class ZEQCardViewControllerDelegate {
public:
    virtual ~ZEQCardViewControllerDelegate() = default;
    virtual void closeCardSharing(const std::shared_ptr<ZEQCard>& card) = 0;
};

class ZEQCardViewController : public ZEQPrinterPaperViewController, public ui::TextFieldDelegate {
public:
    static constexpr std::size_t kMaximumTermLength = 40;
    using ErrorCompletion = std::function<void(std::optional<ZEQError> error)>;

    static constexpr const char* kStoryboardIdentifier = "ZEQCardViewController";
    static std::shared_ptr<ZEQCardViewController> make();

    const std::shared_ptr<ZEQCard>& card() const { return m_card; }
    // Shows the card and its image (the card's own, loaded, when none is given); the completion
    // runs once, later, on the main queue.
    void configureWithCard(std::shared_ptr<ZEQCard> card, ZEQImage image, ErrorCompletion completion);
    void configureWithCard(std::shared_ptr<ZEQCard> card);
    void editCardTerm();
    bool stopEditingCardTerm();
    // Ends the term's editing without saving the term or closing the paper: the card goes away
    // with its paper (the trash can), and the keyboard focus with them.
    void abandonCardTermEditing();

    void setDelegate(std::weak_ptr<ZEQCardViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    ui::ImageView& cardImageView();
    ui::TextField& cardTermTextField();

    void loadView() override;

    void textFieldDidEndEditing(ui::TextField& textField) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;
    // A lone line feed (the return key) ends editing; any other text loses its line breaks, and of
    // a change that would make the term longer than allowed only what fits is inserted.
    bool textFieldShouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range, const std::string& replacement) override;

private:
    std::shared_ptr<ZEQCard> m_card;
    std::shared_ptr<ui::ImageView> m_cardImageView;
    std::shared_ptr<ui::TextField> m_cardTermTextField;
    std::weak_ptr<ZEQCardViewControllerDelegate> m_delegate;
    bool m_abandoningTermEditing = false;
};
