#pragma once

#include "UICollectionViewCell.h"

#include <memory>

class ZEQGameResults;
namespace ui {
class Label;
}

// The line under the round's results: how many cards were guessed, in the deck's text colour.
class ZEQResultCollectionFooterView : public ui::CollectionReusableView {
public:
    static constexpr const char* kReuseIdentifier = "ZEQResultCollectionFooterView";

    ZEQResultCollectionFooterView();

    const std::shared_ptr<ZEQGameResults>& gameResults() const { return m_gameResults; }
    void setGameResults(std::shared_ptr<ZEQGameResults> results) { m_gameResults = std::move(results); }
    ui::Label& resultLabel() const { return *m_resultLabel; }
    // Fills the label from the results and hides or shows it; the footer itself stays.
    void updateFooterHidden(bool hidden);

private:
    std::shared_ptr<ZEQGameResults> m_gameResults;
    std::shared_ptr<ui::Label> m_resultLabel;
};
