/*
 * Keeps a content view stretched to the cell and resets selection and highlight through the
 * virtual setters, so subclass overrides run too.
 */
#include "UICollectionViewCell.h"

namespace ui {

CollectionViewCell::CollectionViewCell(const Rect& frame)
    : CollectionReusableView(frame)
    , m_contentView(std::make_shared<View>(Rect{0, 0, frame.size.width, frame.size.height}))
{
    m_contentView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(m_contentView);
}

void CollectionViewCell::prepareForReuse()
{
    setSelected(false);
    setHighlighted(false);
}

} // namespace ui
