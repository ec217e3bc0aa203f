#pragma once

#include "UIActivityIndicatorView.h"
#include "UICollectionViewCell.h"
#include "UILabel.h"

#include <memory>

// The status line between the owned and the obtainable decks: a text and a spinner, which the
// shelf sets. The spinner hides itself while it is stopped.
class ZEQStatusCell : public ui::CollectionViewCell {
public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 51;

    ZEQStatusCell();
    ui::Label& statusLabel() const { return *m_statusLabel; }
    ui::ActivityIndicatorView& statusActivityIndicator() const { return *m_statusActivityIndicator; }

private:
    std::shared_ptr<ui::Label> m_statusLabel;
    std::shared_ptr<ui::ActivityIndicatorView> m_statusActivityIndicator;
};
