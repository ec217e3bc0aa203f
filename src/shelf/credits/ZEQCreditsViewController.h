#pragma once

#include "UIAlertView.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UILongPressGestureRecognizer.h"
#include "UIViewController.h"

#include <functional>
#include <memory>
#include <string>
#include "ZEQUserDefaultsKeys.h"

// The credits card that the shelf pushes when its credits card is tapped: the game's version,
// four links (each behind the parental gate) and, behind a press of two fingers held for 5
// seconds on its staging label, the switch of the staging catalogue. A tap anywhere closes it.
//
// The screens of this family are built in code as the storyboard's scenes: the credits scene
// here, the legal scene in `ZEQLegalsViewController`. A scene fills the outlets it has; the
// set-up uses the ones that are there. Main thread only.
class ZEQCreditsViewController : public ui::ViewController, public ui::AlertViewDelegate {
public:
    static constexpr const char* kStoryboardIdentifier = "ZEQCreditsViewController";
    static constexpr const char* kStagingModeEnabledKey = ZEQUserDefaultsKey::AppStagingModeEnabled;
    static constexpr const char* kCommitHashKey = "PVCommitHash";
    // The addresses of the links, information-property-list settings.
    static constexpr const char* kZelviShowURLKey = "ZEQZelviShowURL";
    static constexpr const char* kQuorvilURLKey = "ZEQQuorvilURL";
    static constexpr const char* kZeptoraURLKey = "ZEQZeptoraURL";
    static constexpr const char* kPervakURLKey = "ZEQPervakURL";
    static constexpr double kHiddenPressSeconds = 5.0;

    ZEQCreditsViewController();
    ~ZEQCreditsViewController() override;

    // Registers the credits and legal screens and the parental gate with the main storyboard.
    static void registerScreens();

    // How the process ends after a hidden switch (status 0): by default at once, without
    // clean-up. Tests replace it; an empty function restores the default.
    static void setProcessExitHandler(std::function<void(int status)> handler);
    static void exitProcess(int status);

    // The card's starting tilt in degrees for the transitions.
    virtual double startAngle() const { return 7; }

    // Outlets (absent where the scene has none).
    ui::View* flyingCardView() const { return m_flyingCardView.get(); }
    ui::View* creditsCardView() const { return m_creditsCardView.get(); }
    ui::ImageView* blurredBackgroundView() const { return m_blurredBackgroundView.get(); }
    ui::ImageView* smallCardView() const { return m_smallCardView.get(); }
    ui::Label* versionLabel() const { return m_versionLabel.get(); }
    ui::Label* stagingLabel() const { return m_stagingLabel.get(); }
    ui::Button* linkButton(const std::string& title) const;

    void loadView() override;
    void viewDidLoad() override;

    void handleTapOnCard();
    void zelviShowButtonPressed(ui::Control& sender);
    void quorvilButtonPressed(ui::Control& sender);
    void zeptoraButtonPressed(ui::Control& sender);
    void pervakButtonPressed(ui::Control& sender);
    // Opens the address in the user's browser; with the gate only after a right answer there.
    void openURLWithString(const std::string& address, bool gate = true);
    // The address under an information-property-list key (empty when unset).
    static std::string addressForKey(const char* key);
    virtual void handleLongPressGesture(ui::GestureRecognizer& recognizer);
    void copyCommitHashAction(ui::Control& sender);

    void alertViewClickedButtonAtIndex(ui::AlertView& alert, long buttonIndex) override;

protected:
    // The scene: the card's contents inside `creditsCardView`.
    virtual void buildScene(ui::View& card);
    std::shared_ptr<ui::Button> addLinkButton(ui::View& card, const std::string& title, ui::Rect frame,
                                              void (ZEQCreditsViewController::*action)(ui::Control&));
    std::shared_ptr<ui::Label> addLabel(ui::View& card, const std::string& text, ui::Rect frame, double fontSize, bool bold);
    // A long press of two fingers held for 5 seconds on the view, calling `handleLongPressGesture`.
    void addHiddenPress(ui::View& view);

    std::shared_ptr<ui::Label> m_versionLabel;
    std::shared_ptr<ui::Label> m_stagingLabel;

private:
    std::shared_ptr<ui::View> m_flyingCardView;
    std::shared_ptr<ui::View> m_creditsCardView;
    std::shared_ptr<ui::ImageView> m_blurredBackgroundView;
    std::shared_ptr<ui::ImageView> m_smallCardView;
    std::vector<std::shared_ptr<ui::Button>> m_linkButtons;
};
