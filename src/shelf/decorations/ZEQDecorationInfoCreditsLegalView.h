#pragma once

#include "UIButton.h"
#include "ZEQDecorationView.h"

#include <memory>

// Posted when a card of the shelf's foot asks for its screen; the object is the tapped card
// button (a ui::Button), which the credits transition starts from.
inline constexpr const char* ZEQDeckShouldShowCreditsNotification = "ZEQDeckShouldShowCreditsNotification";
inline constexpr const char* ZEQDeckShouldShowLegalsNotification = "ZEQDeckShouldShowLegalsNotification";

// The credits and legal cards at the foot of the shelf, tilted and sticking out of both sides.
class ZEQDecorationInfoCreditsLegalView : public ZEQDecorationView {
public:
    static constexpr double kCardTiltRadians = 0.12217304763960307; // 7 degrees

    using ZEQDecorationView::ZEQDecorationView;
    std::string imageNameForDecoration() const override { return "ObtainableBackground"; }
    std::shared_ptr<ui::View> additionalView() override;

    std::shared_ptr<ui::Button> creditsButton() const { return m_creditsButton.lock(); }
    std::shared_ptr<ui::Button> legalButton() const { return m_legalButton.lock(); }
    void creditsButtonPressed();
    void legalButtonPressed();

private:
    std::weak_ptr<ui::Button> m_creditsButton;
    std::weak_ptr<ui::Button> m_legalButton;
};
