#pragma once

#include "UICollectionViewCell.h"
#include "ZEQNotificationCenter.h"

#include <memory>

class ZEQCard;
class ZEQCardCollectionViewController;
namespace ui {
class ImageView;
class Label;
}

// One card in the card grid: its thumbnail (a frame while it loads, the unknown-photo picture
// when there is none), its term, and for a scavenger-hunt card the hint that a tap retakes it.
// Follows its card's term and photo notices.
class ZEQCardCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kLoadingImageName = "PhotoFrame";
    static constexpr const char* kUnknownPhotoImageName = "PhotoUnkown";
    static constexpr const char* kRetakeHintImageName = "CameraIcon";

    ZEQCardCell();

    const std::shared_ptr<ZEQCard>& card() const { return m_card; }
    // Every assignment refreshes the cell, also of the card it already shows.
    void setCard(std::shared_ptr<ZEQCard> card);
    std::shared_ptr<ZEQCardCollectionViewController> cardsViewController() const { return m_cardsViewController.lock(); }
    void setCardsViewController(const std::shared_ptr<ZEQCardCollectionViewController>& controller) { m_cardsViewController = controller; }
    void updateVisibleInformation();
    // Retakes the card's photo through the grid.
    void captureImage();

    ui::ImageView& previewImageView() const { return *m_previewImageView; }
    ui::Label& termLabel() const { return *m_termLabel; }
    ui::ImageView& capturePhotoImage() const { return *m_capturePhotoImage; }

private:
    void observeCardNotices();
    void cardNotice(const ZEQNotification& notification);

    std::shared_ptr<ZEQCard> m_card;
    std::weak_ptr<ZEQCardCollectionViewController> m_cardsViewController;
    std::shared_ptr<ui::ImageView> m_previewImageView;
    std::shared_ptr<ui::Label> m_termLabel;
    std::shared_ptr<ui::ImageView> m_capturePhotoImage;
    ZEQObserverToken m_termObserver;
    ZEQObserverToken m_imageObserver;
};
