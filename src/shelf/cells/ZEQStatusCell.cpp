/*
 * Lays out a centred status text with a spinner to its left.
 */
#include "ZEQStatusCell.h"

ZEQStatusCell::ZEQStatusCell()
    : ui::CollectionViewCell(ui::Rect{0, 0, kWidth, kHeight})
    , m_statusLabel(std::make_shared<ui::Label>(ui::Rect{40, 0, kWidth - 80, kHeight}))
    , m_statusActivityIndicator(std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::White))
{
    // The label's 40-point side margins keep the text clear of the spinner, centred at x = 24.
    // Long text shrinks to 0.7 of 15 points, which is 10.5.
    m_statusLabel->setTextAlignment(ui::TextAlignment::Center);
    m_statusLabel->setTextColor(ZEQColor::fromRGBA255(250, 238, 208));
    m_statusLabel->setFont(ui::Font::boldSystemFont(15));
    m_statusLabel->setAdjustsFontSizeToFitWidth(true);
    m_statusLabel->setMinimumScaleFactor(0.7);
    contentView().addSubview(m_statusLabel);
    m_statusActivityIndicator->setCenter({24, kHeight / 2});
    m_statusActivityIndicator->setHidesWhenStopped(true);
    contentView().addSubview(m_statusActivityIndicator);
}
