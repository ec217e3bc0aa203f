/*
 * Fills the cell with one image view, whose autoresizing mask keeps it covering the cell on
 * resize.
 */
#include "ZEQTopCell.h"

ZEQTopCell::ZEQTopCell()
    : ui::CollectionViewCell(ui::Rect{0, 0, kWidth, kHeight})
    , m_deckButtonImageView(std::make_shared<ui::ImageView>(ui::Rect{0, 0, kWidth, kHeight}))
{
    m_deckButtonImageView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    contentView().addSubview(m_deckButtonImageView);
}
