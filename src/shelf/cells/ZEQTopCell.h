#pragma once

#include "UICollectionViewCell.h"
#include "UIImageView.h"

#include <memory>

// The new-decks button strip at the top of the shelf: one image over the whole cell.
class ZEQTopCell : public ui::CollectionViewCell {
public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 51;

    ZEQTopCell();
    ui::ImageView& deckButtonImageView() const { return *m_deckButtonImageView; }

private:
    std::shared_ptr<ui::ImageView> m_deckButtonImageView;
};
