/*
 * Builds a tile with an 80-point camera icon on translucent white; it holds no card and leaves
 * taps to the grid.
 */
#include "ZEQAddCardCell.h"

#include "UIImageView.h"
#include "ZEQImageNamed.h"

ZEQAddCardCell::ZEQAddCardCell()
    : m_iconImageView(std::make_shared<ui::ImageView>(ui::Rect{50, 50, 80, 80}))
{
    m_iconImageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_iconImageView->setImage(ZEQImageNamed(kImageName));
    contentView().setBackgroundColor(ZEQColor::fromWhite(1.0, 0.15));
    contentView().addSubview(m_iconImageView);
}
