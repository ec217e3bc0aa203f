/*
 * Shows a deck's cover thumbnail or the camera icon, and refreshes it whenever a cover notice
 * names the deck that the cell holds. setDeck stores the deck and starts listening but leaves the
 * picture alone, so updateCustomCoverImage has to be called for the first one.
 */
#include "ZEQCustomDeckCoverCell.h"

#include "UIImageView.h"
#include "UILabel.h"
#include "UIWeakCall.h"
#include "ZEQDeck.h"
#include "ZEQImageNamed.h"
#include "ZEQLocalization.h"

#include <filesystem>

ZEQCustomDeckCoverCell::ZEQCustomDeckCoverCell()
    : m_customCoverImageView(std::make_shared<ui::ImageView>(ui::Rect{0, 0, 180, 150}))
    , m_customCoverTitleLabel(std::make_shared<ui::Label>(ui::Rect{4, 150, 172, 30}))
{
    m_customCoverImageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_customCoverTitleLabel->setTextColor(ZEQColor::white());
    m_customCoverTitleLabel->setText(ZEQLocalizedString("BYODeckCoverTitle", "Deck Cover"));
    contentView().addSubview(m_customCoverImageView);
    contentView().addSubview(m_customCoverTitleLabel);
}

void ZEQCustomDeckCoverCell::setDeck(std::shared_ptr<ZEQDeck> deck)
{
    m_deck = std::move(deck);
    // One observer serves the cell for life: it compares each notice with the deck held at that
    // moment, so a change of deck needs no new registration.
    if (m_coverObserver)
        return;
    std::weak_ptr<ZEQCustomDeckCoverCell> weak = ui::weakFrom(this);
    m_coverObserver = ZEQNotificationCenter::defaultCenter().addObserverForName(
        ZEQDeckCustomCoverImageDidChangeNotification, nullptr, weak,
        ui::weakCall(weak, [](ZEQCustomDeckCoverCell& self, const ZEQNotification& notification) {
            if (self.m_deck && notification.object.get() == static_cast<const void*>(self.m_deck.get()))
                self.updateCustomCoverImage();
        }));
}

void ZEQCustomDeckCoverCell::updateCustomCoverImage()
{
    const auto base = m_deck ? m_deck->customBaseImageURL() : std::nullopt;
    std::error_code error;
    // With the error code passed in, a failed file lookup gives false instead of throwing, and the
    // icon is shown.
    if (!base || !std::filesystem::exists(*base, error)) {
        m_customCoverImageView->setImage(ZEQImageNamed(kNoCoverImageName));
        return;
    }
    std::weak_ptr<ZEQDeck> shown = m_deck;
    m_deck->loadPreferredCoverThumbnailWithCompletionHandler(
        ui::weakCall(this, [shown](ZEQCustomDeckCoverCell& self, ZEQImage image, std::optional<ZEQError>) {
            // A thumbnail that arrives after the cell was given another deck must not replace that
            // deck's picture.
            if (self.m_deck != shown.lock())
                return;
            self.m_customCoverImageView->setImage(image.isNull() ? ZEQImageNamed(kNoCoverImageName) : image);
        }));
}
