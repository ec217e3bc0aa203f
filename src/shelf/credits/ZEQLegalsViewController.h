#pragma once

#include "UISwitch.h"
#include "ZEQCreditsViewController.h"

#include <memory>
#include "ZEQUserDefaultsKeys.h"

// The legal card: the links to the terms and to the children's privacy policy (behind the
// parental gate) and, behind a press of two fingers held for 5 seconds on its Da Rud label, the
// switch of the Da Rud mode. While Da Rud is on, the card shows its settings panel. The legal
// scene has no version and no staging label, so no press here switches staging.
class ZEQLegalsViewController : public ZEQCreditsViewController {
public:
    static constexpr const char* kStoryboardIdentifier = "ZEQLegalsViewController";
    static constexpr const char* kOnAirBuildYourOwnFullscreenKey = ZEQUserDefaultsKey::OnAirBuildYourOwnFullscreen;
    static constexpr const char* kTermsURLKey = "ZEQTermsURL";
    static constexpr const char* kPrivacyPolicyURLKey = "ZEQPrivacyPolicyURL";
    // How long the switch waits for a running catalogue update, how long at most for the decks'
    // removal to be reported, and how long after the decks are gone the process ends.
    static constexpr double kUpdateWaitSeconds = 10;
    static constexpr double kDeckRemovalDeadlineSeconds = 10;
    static constexpr double kExitDelaySeconds = 1;

    double startAngle() const override { return -7; }
    ui::Label* onAirLabel() const { return m_onAirLabel.get(); }
    ui::View* onAirSettingsView() const { return m_onAirSettingsView.get(); }
    ui::Switch* fullScreenSwitch() const { return m_fullScreenSwitch.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void updateVisualContent();
    void termsButtonPressed(ui::Control& sender);
    void privacyButtonPressed(ui::Control& sender);
    void fullScreenSwitchTouched(ui::Control& sender);
    // The Da Rud switch (every hidden press of this screen comes here).
    void handleLongPressGesture(ui::GestureRecognizer& recognizer) override;

protected:
    void buildScene(ui::View& card) override;

private:
    void switchOnAir(bool on);
    static void removeDecksAndExit();

    std::shared_ptr<ui::Label> m_onAirLabel;
    std::shared_ptr<ui::View> m_onAirSettingsView;
    std::shared_ptr<ui::Switch> m_fullScreenSwitch;
};
