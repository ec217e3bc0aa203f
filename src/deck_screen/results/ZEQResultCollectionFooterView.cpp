/*
 * Fills one label with the round's guessed line. New results change nothing on screen until
 * updateFooterHidden runs, so the results controller sets them first and calls it straight after.
 */
#include "ZEQResultCollectionFooterView.h"

#include "UILabel.h"
#include "ZEQDeck.h"
#include "ZEQGameResults.h"

ZEQResultCollectionFooterView::ZEQResultCollectionFooterView()
    : m_resultLabel(std::make_shared<ui::Label>())
{
    m_resultLabel->setTextAlignment(ui::TextAlignment::Center);
    m_resultLabel->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_resultLabel->setAdjustsFontSizeToFitWidth(true);
    m_resultLabel->setMinimumScaleFactor(0.5);
    addSubview(m_resultLabel);
}

void ZEQResultCollectionFooterView::updateFooterHidden(bool hidden)
{
    m_resultLabel->setFrame(bounds());
    m_resultLabel->setText(m_gameResults ? m_gameResults->cardsGuessedWithExclamation(true) : std::string());
    const auto& deck = m_gameResults ? m_gameResults->deck() : nullptr;
    // A deck without a text colour leaves the label in the colour it already had.
    if (auto color = deck ? deck->textColor() : std::nullopt)
        m_resultLabel->setTextColor(*color);
    m_resultLabel->setHidden(hidden);
}
