/*
 * Shows one card as picture, term and retake hint. setCard and notices about the shown card both
 * lead to updateVisibleInformation, which redraws everything: it puts up a placeholder first and
 * swaps in the thumbnail when the load completes.
 */
#include "ZEQCardCell.h"

#include "UIImageView.h"
#include "UILabel.h"
#include "UIWeakCall.h"
#include "ZEQCard.h"
#include "ZEQCardCollectionViewController.h"
#include "ZEQImageNamed.h"

namespace {
// The picture ends at 150, where the 30-point term begins, so together they fill 180 by 180. The
// hint ends at x 172, 8 points from the right edge.
constexpr ui::Rect kPreviewFrame{0, 0, 180, 150};
constexpr ui::Rect kTermFrame{4, 150, 172, 30};
constexpr ui::Rect kHintFrame{140, 8, 32, 32};
} // namespace

ZEQCardCell::ZEQCardCell()
    : m_previewImageView(std::make_shared<ui::ImageView>(kPreviewFrame))
    , m_termLabel(std::make_shared<ui::Label>(kTermFrame))
    , m_capturePhotoImage(std::make_shared<ui::ImageView>(kHintFrame))
{
    m_previewImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    m_previewImageView->setClipsToBounds(true);
    m_capturePhotoImage->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_capturePhotoImage->setImage(ZEQImageNamed(kRetakeHintImageName));
    m_capturePhotoImage->setHidden(true);
    m_termLabel->setTextColor(ZEQColor::white());
    m_termLabel->setAdjustsFontSizeToFitWidth(true);
    m_termLabel->setMinimumScaleFactor(0.5);
    contentView().addSubview(m_previewImageView);
    // Added after the picture so that the hint lies over it.
    contentView().addSubview(m_capturePhotoImage);
    contentView().addSubview(m_termLabel);
}

// Called from setCard because a weak pointer to the cell needs a shared owner, which the
// constructor does not have yet. Both observers are registered together, so testing one is enough.
void ZEQCardCell::observeCardNotices()
{
    if (m_termObserver)
        return;
    std::weak_ptr<ZEQCardCell> weak = ui::weakFrom(this);
    auto notice = ui::weakCall(weak, &ZEQCardCell::cardNotice);
    auto& center = ZEQNotificationCenter::defaultCenter();
    m_termObserver = center.addObserverForName(ZECardLocalizedTermDidChangeNotification, nullptr, weak, notice);
    m_imageObserver = center.addObserverForName(ZECardImageDidChangeNotification, nullptr, weak, notice);
}

void ZEQCardCell::cardNotice(const ZEQNotification& notification)
{
    // The observers hear the notices of all cards, so those about other cards are dropped here by
    // comparing addresses.
    if (m_card && notification.object.get() == static_cast<const void*>(m_card.get()))
        updateVisibleInformation();
}

void ZEQCardCell::setCard(std::shared_ptr<ZEQCard> card)
{
    observeCardNotices();
    m_card = std::move(card);
    updateVisibleInformation();
}

void ZEQCardCell::updateVisibleInformation()
{
    m_termLabel->setText(m_card ? m_card->localizedTerm() : std::string());
    m_previewImageView->setImage(ZEQImageNamed(kLoadingImageName));
    m_capturePhotoImage->setHidden(!m_card || m_card->deckType() != ZEQDeckTypeScavengerHunt);
    if (!m_card)
        return;
    // The thumbnail may arrive after the cell was handed another card; it is dropped then.
    std::weak_ptr<ZEQCard> shown = m_card;
    // The card is captured weakly, so a pending load does not keep it alive through this callback.
    m_card->loadThumbnailImageWithCompletionHandler(ui::weakCall(this, [shown](ZEQCardCell& self, ZEQImage image, std::optional<ZEQError>) {
        auto card = shown.lock();
        if (!card || self.m_card != card)
            return;
        self.m_previewImageView->setImage(image.isNull() ? ZEQImageNamed(kUnknownPhotoImageName) : image);
    }));
}

void ZEQCardCell::captureImage()
{
    // Without a grid or a card nothing happens.
    if (auto grid = cardsViewController(); grid && m_card)
        grid->startCapturingPhotoForCard(m_card);
}
