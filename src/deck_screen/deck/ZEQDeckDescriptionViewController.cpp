/*
 * Shows a deck's description in a read-only text view that loadView builds and updateVisualContent
 * fills each time the view is about to appear.
 */
#include "ZEQDeckDescriptionViewController.h"

#include "UITextView.h"
#include "ZEQDeck.h"
#include "ZEQLocalization.h"

std::shared_ptr<ZEQDeckDescriptionViewController> ZEQDeckDescriptionViewController::make()
{
    return std::make_shared<ZEQDeckDescriptionViewController>();
}

void ZEQDeckDescriptionViewController::loadView()
{
    ui::ViewController::loadView();
    auto& root = view();
    m_deckDescription = std::make_shared<ui::TextView>(ui::Rect{10, 10, root.bounds().width() - 20, root.bounds().height() - 20});
    m_deckDescription->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_deckDescription->setBackgroundColor(std::nullopt);
    m_deckDescription->setEditable(false);
    m_deckDescription->setSelectable(false);
    m_deckDescription->setFont(ui::Font(kDefaultFontName, kDefaultFontSize));
    root.addSubview(m_deckDescription);
}

ui::TextView& ZEQDeckDescriptionViewController::deckDescription()
{
    // Asking for the view makes it load if it hasn't yet, and loadView creates m_deckDescription;
    // without this call the dereference below could hit a null pointer.
    view();
    return *m_deckDescription;
}

void ZEQDeckDescriptionViewController::updateVisualContent()
{
    auto& text = deckDescription();
    text.setSelectable(true);
    // No deck, or a deck without a description, gives an empty text, so an old description never
    // stays on screen.
    std::string description = m_deck ? m_deck->localizedDescription().value_or(std::string()) : std::string();
    if (m_deck && m_deck->playInOrder())
        description += " " + ZEQLocalizedString("BuildYourOwnDeckPlayInOrderNote", "PLAYS IN ORDER!");
    text.setText(description);
    // A deck without its own colour leaves the current one in place; the font below works the same
    // way.
    if (m_deck && m_deck->textColor())
        text.setTextColor(*m_deck->textColor());
    if (auto font = m_deck ? m_deck->descriptionCopyFont() : std::nullopt)
        text.setFont(ui::Font(font->name, font->pointSize));
    text.setSelectable(false);
}
