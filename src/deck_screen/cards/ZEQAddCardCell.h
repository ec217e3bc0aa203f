#pragma once

#include "UICollectionViewCell.h"

#include <memory>

namespace ui {
class ImageView;
}

// The last cell of a custom deck's grid: a tap on it takes a photo for a new card.
class ZEQAddCardCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kImageName = "CameraIcon";
    ZEQAddCardCell();
    ui::ImageView& iconImageView() const { return *m_iconImageView; }

private:
    std::shared_ptr<ui::ImageView> m_iconImageView;
};
