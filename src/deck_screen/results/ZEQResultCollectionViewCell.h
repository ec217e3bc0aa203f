#pragma once

#include "UICollectionViewCell.h"

#include <memory>

class ZEQCardResult;
namespace ui {
class ImageView;
class Label;
}

// One decided card of the round on the results screen: its picture (tinted and marked with an icon
// unless it was guessed) and its term.
class ZEQResultCollectionViewCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "ZEQResultCollectionViewCell";
    static constexpr const char* kUnknownPhotoImageName = "PhotoUnkown";

    ZEQResultCollectionViewCell();

    const std::shared_ptr<ZEQCardResult>& cardResult() const { return m_cardResult; }
    void setCardResult(std::shared_ptr<ZEQCardResult> cardResult);
    // Shows the result afresh; the picture arrives later and is shown only if the cell still
    // shows the same result by then.
    void updateVisibleInformation();

    ui::ImageView& cardImageView() const { return *m_cardImageView; }
    ui::ImageView& resultStateImageView() const { return *m_resultStateImageView; }
    ui::Label& termLabel() const { return *m_termLabel; }
    ui::View& cardTintColorView() const { return *m_cardTintColorView; }

    void prepareForReuse() override;

private:
    std::shared_ptr<ZEQCardResult> m_cardResult;
    std::shared_ptr<ui::ImageView> m_cardImageView;
    std::shared_ptr<ui::ImageView> m_resultStateImageView;
    std::shared_ptr<ui::Label> m_termLabel;
    std::shared_ptr<ui::View> m_cardTintColorView;
};
