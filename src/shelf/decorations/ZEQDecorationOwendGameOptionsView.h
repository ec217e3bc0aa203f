#pragma once

#include "UIButton.h"
#include "ZEQDecorationView.h"

#include <memory>
#include "ZEQUserDefaultsKeys.h"

// The game-options strip under the owned decks: "Show word clues" with a switch button that
// turns the option on and off. The option is the user default "ZEQShouldDisplayTermsInGamePlay",
// which the game screen reads when it sets up a round.
class ZEQDecorationOwendGameOptionsView : public ZEQDecorationView {
public:
    static constexpr const char* kShouldDisplayTermsInGamePlayKey = ZEQUserDefaultsKey::ShouldDisplayTermsInGamePlay;

    using ZEQDecorationView::ZEQDecorationView;
    std::string imageNameForDecoration() const override { return "DeckBackgroundTopMain"; }
    std::shared_ptr<ui::View> additionalView() override;

    const std::shared_ptr<ui::Button>& showTermsOptionButton() const { return m_showTermsOptionButton; }
    // Turns the option over, stores it at once and sounds the switch.
    void showTermsOptionButtonPressed();
    // The button's images for the option's current value.
    void updateVisibleContent();

private:
    std::shared_ptr<ui::Button> m_showTermsOptionButton;
};
