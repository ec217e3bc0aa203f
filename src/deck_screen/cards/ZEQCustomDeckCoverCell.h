#pragma once

#include "UICollectionViewCell.h"
#include "ZEQNotificationCenter.h"

#include <memory>

class ZEQDeck;
namespace ui {
class ImageView;
class Label;
}

// The first cell of a custom deck's grid: the deck's cover thumbnail once the user took a cover
// photo, the camera icon before, and the title "Deck Cover".
class ZEQCustomDeckCoverCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kNoCoverImageName = "CameraIcon";

    ZEQCustomDeckCoverCell();

    const std::shared_ptr<ZEQDeck>& deck() const { return m_deck; }
    void setDeck(std::shared_ptr<ZEQDeck> deck);
    void updateCustomCoverImage();

    ui::ImageView& customCoverImageView() const { return *m_customCoverImageView; }
    ui::Label& customCoverTitleLabel() const { return *m_customCoverTitleLabel; }

private:
    std::shared_ptr<ZEQDeck> m_deck;
    std::shared_ptr<ui::ImageView> m_customCoverImageView;
    std::shared_ptr<ui::Label> m_customCoverTitleLabel;
    ZEQObserverToken m_coverObserver;
};
