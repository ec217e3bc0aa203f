/*
 * Draws one card result in a collection cell that is reused for others. Setting the result only
 * stores it; updateVisibleInformation then clears the old pictures, fills in term, tint and icon
 * at once, and asks the card for its picture. The answer is matched against the result held by
 * then, so m_cardResult decides which picture may appear.
 */
#include "ZEQResultCollectionViewCell.h"

#include "UIImageView.h"
#include "UILabel.h"
#include "UIWeakCall.h"
#include "ZEQCard.h"
#include "ZEQCardResult.h"
#include "ZEQImageNamed.h"

namespace {
constexpr ui::Rect kCardFrame{10, 5, 64, 48};
// Straddles the picture's top right corner: the picture ends at x 74 and starts at y 5, while the
// icon spans x 54 to 78 and starts at y 3.
constexpr ui::Rect kIconFrame{54, 3, 24, 24};
constexpr ui::Rect kResultTermFrame{86, 5, 200, 48};
} // namespace

ZEQResultCollectionViewCell::ZEQResultCollectionViewCell()
    : m_cardImageView(std::make_shared<ui::ImageView>(kCardFrame))
    , m_resultStateImageView(std::make_shared<ui::ImageView>(kIconFrame))
    , m_termLabel(std::make_shared<ui::Label>(kResultTermFrame))
    , m_cardTintColorView(std::make_shared<ui::View>(kCardFrame))
{
    m_cardImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    m_cardImageView->setClipsToBounds(true);
    m_cardImageView->setBackgroundColor(ZEQColor::fromWhite(0.85));
    m_resultStateImageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_termLabel->setTextColor(ZEQColor::white());
    m_termLabel->setAdjustsFontSizeToFitWidth(true);
    m_termLabel->setMinimumScaleFactor(0.5);
    // Added from back to front: the tint covers the picture, and the icon lies above the tint so
    // that it keeps its own colours.
    contentView().addSubview(m_cardImageView);
    contentView().addSubview(m_cardTintColorView);
    contentView().addSubview(m_resultStateImageView);
    contentView().addSubview(m_termLabel);
}

void ZEQResultCollectionViewCell::setCardResult(std::shared_ptr<ZEQCardResult> cardResult)
{
    m_cardResult = std::move(cardResult);
}

void ZEQResultCollectionViewCell::prepareForReuse()
{
    // Dropping the result also turns away a picture still on its way, since its check compares
    // against this field.
    m_cardResult.reset();
    m_cardImageView->setImage(ZEQImage());
}

void ZEQResultCollectionViewCell::updateVisibleInformation()
{
    m_cardTintColorView->setBackgroundColor(std::nullopt);
    m_resultStateImageView->setHidden(true);
    m_resultStateImageView->setImage(ZEQImage());
    m_cardImageView->setImage(ZEQImage());
    if (!m_cardResult)
        return;
    const auto& card = m_cardResult->card();
    m_termLabel->setText(card ? card->localizedTerm() : std::string());
    const ZEQGuessedState state = m_cardResult->state();
    if (state != ZEQGuessedStateCorrect) {
        m_cardTintColorView->setBackgroundColor(ZEQCardResult::colorForGuessedState(state));
        m_resultStateImageView->setImage(ZEQCardResult::imageForGuessedState(state));
        m_resultStateImageView->setHidden(false);
    }
    if (!card)
        return;
    // The cell may show another result by the time the picture arrives (it was reused).
    std::weak_ptr<ZEQCardResult> shown = m_cardResult;
    // Results are compared by identity, and the weak pointer keeps a pending load from holding on
    // to a result the round has let go.
    auto show = [shown](ZEQResultCollectionViewCell& self, ZEQImage image, std::optional<ZEQError>) {
        auto result = shown.lock();
        if (!result || self.m_cardResult != result)
            return;
        // A load that brings no image shows the placeholder instead of the bare grey background.
        self.m_cardImageView->setImage(image.isNull() ? ZEQImageNamed(kUnknownPhotoImageName) : image);
    };
    card->loadResultImageWithCompletionHandler(ui::weakCall(this, show));
}
