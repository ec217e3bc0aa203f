#pragma once

// The bar at the bottom of the deck screen: a left button (back, as a rule), a wide middle button
// with a title (the main action) and an optional right button with an icon (camera, trash can or
// the newest saved photo). Each press sounds "ButtonDown" once and each release "ButtonUp" once,
// and the pressed button shows a darker colour. Main thread only.

#include "UIButton.h"
#include "UIFont.h"
#include "UIImageView.h"
#include "UIView.h"
#include "ZEQColor.h"
#include "ZEQQueue.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum ZEQThreeButtonsColorScheme : int {
    ZEQThreeButtonsColorSchemeGreen = 0,
    ZEQThreeButtonsColorSchemeBlue = 1,
};

enum ZEQThreeButtonsRightButtonIcon : int {
    ZEQThreeButtonsRightButtonIconCamera = 0,
    ZEQThreeButtonsRightButtonIconTrashcan = 1,
    ZEQThreeButtonsRightButtonIconLastPhoto = 2,
};

// The deck screen's ordinary middle title, and its longer one.
ui::Font ZEQThreeButtonsMiddleTitleFont();
ui::Font ZEQThreeButtonsMiddleTitleSmallFont();

class ZEQThreeButtons : public ui::View {
protected:
    // Only `makeWithFrame` constructs: it loads the interface file.
    struct Key {};

public:
    // An action of a target for a button's "touch up inside"; the target only identifies the
    // actions (to remove them again) and is never called or kept.
    using Action = std::function<void(ui::Button& sender)>;
    // Builds an interface file's views for the bar and connects its outlets; answers the file's
    // top-level views.
    using InterfaceFile = std::function<std::vector<std::shared_ptr<ui::View>>(ZEQThreeButtons& owner)>;

    static constexpr const char* kInterfaceFileName = "ThreeButtonsView";

    // Creation with a frame: the bar, with the interface file of `nibToLoad` loaded into it.
    template <typename Bar = ZEQThreeButtons>
    static std::shared_ptr<Bar> makeWithFrame(const ui::Rect& frame)
    {
        auto bar = std::make_shared<Bar>(Key{}, frame);
        bar->loadInterfaceFile();
        return bar;
    }
    ZEQThreeButtons(Key, const ui::Rect& frame);

    // The interface file the bar loads; a subclass may name another one.
    virtual std::string nibToLoad() const { return kInterfaceFileName; }
    // Interface files by name ("ThreeButtonsView" is built in).
    static void registerInterfaceFile(const std::string& name, InterfaceFile file);

    // Outlets.
    std::shared_ptr<ui::Button> leftButton() const { return m_leftButton.lock(); }
    std::shared_ptr<ui::Button> middleButton() const { return m_middleButton.lock(); }
    std::shared_ptr<ui::Button> rightButton() const { return m_rightButton.lock(); }
    std::shared_ptr<ui::ImageView> buttonDeviderRight() const { return m_buttonDeviderRight.lock(); }
    void setOutlets(const std::shared_ptr<ui::Button>& left, const std::shared_ptr<ui::Button>& middle,
                    const std::shared_ptr<ui::Button>& right, const std::shared_ptr<ui::ImageView>& deviderRight);

    ZEQThreeButtonsRightButtonIcon rightButtonIcon() const { return m_rightButtonIcon; }
    bool isButtonDown() const { return m_buttonDown; }

    // The six colours of the buttons, normal and pressed (the pressed ones follow the scheme).
    std::optional<ZEQColor> colorLeftNormal() const { return m_colorLeftNormal; }
    void setColorLeftNormal(std::optional<ZEQColor> color) { m_colorLeftNormal = color; }
    std::optional<ZEQColor> colorMiddleNormal() const { return m_colorMiddleNormal; }
    void setColorMiddleNormal(std::optional<ZEQColor> color) { m_colorMiddleNormal = color; }
    std::optional<ZEQColor> colorRightNormal() const { return m_colorRightNormal; }
    void setColorRightNormal(std::optional<ZEQColor> color) { m_colorRightNormal = color; }
    std::optional<ZEQColor> colorLeftHighlighted() const { return m_colorLeftHighlighted; }
    void setColorLeftHighlighted(std::optional<ZEQColor> color) { m_colorLeftHighlighted = color; }
    std::optional<ZEQColor> colorMiddleHighlighted() const { return m_colorMiddleHighlighted; }
    void setColorMiddleHighlighted(std::optional<ZEQColor> color) { m_colorMiddleHighlighted = color; }
    std::optional<ZEQColor> colorRightHighlighted() const { return m_colorRightHighlighted; }
    void setColorRightHighlighted(std::optional<ZEQColor> color) { m_colorRightHighlighted = color; }

    // An empty right action hides the right button (and the icon is not kept).
    void configureThreeButtonsWithTarget(const void* target, ZEQThreeButtonsColorScheme colorScheme, Action leftButtonAction,
                                         Action middleButtonAction, const std::string& middleButtonText, Action rightButtonAction,
                                         ZEQThreeButtonsRightButtonIcon rightButtonIcon);
    void configureTwoButtonsWithTarget(const void* target, ZEQThreeButtonsColorScheme colorScheme, Action leftButtonAction,
                                       Action middleButtonAction, const std::string& middleButtonText);
    void hideRightButton();
    void showRightButton();
    // Puts the newest photo of the saved-photos album on the right button; hides the button when
    // access to the photos is refused or the album cannot be read. The photo is found, read and
    // made small on the photo queue, and its small picture arrives on the main queue.
    void updateRightButtonWithLastPhotorollImage();
    // The queue that finds and reads the photo: the global queue, or one a test holds.
    void setPhotoQueue(ZEQQueue queue) { m_photoQueue = std::move(queue); }
    void setEnabledForMiddleButton(bool enabled);
    void setupMiddleButtonToCameraIcon();
    void removeMiddleButtonIcon();
    void setMiddleButtonText(const std::string& text);
    void setMiddleButtonTextFont(const ui::Font& font);
    void setMiddleButtonTextWithStrikethrough(const std::string& text);
    // Replaces the target's actions on the middle button with the new one and sets the title.
    void configureMiddleButtonTarget(const void* target, Action action, const std::string& text);

    // The press and the release of any of the three buttons.
    void touchInside(ui::Button& button);
    void touchUp(ui::Button& button);

    // The same hue, saturation and alpha with the brightness multiplied by the factor.
    static ZEQColor darkenColor(const ZEQColor& color, double factor);

private:
    struct TargetAction {
        const void* target;
        Action action;
    };
    void loadInterfaceFile();
    void fitMiddleButton();
    void connectButton(const std::shared_ptr<ui::Button>& button, std::vector<TargetAction>& actions);
    std::optional<ZEQColor> normalColorFor(const ui::Button& button) const;
    std::optional<ZEQColor> highlightedColorFor(const ui::Button& button) const;

    std::weak_ptr<ui::Button> m_leftButton;
    std::weak_ptr<ui::Button> m_middleButton;
    std::weak_ptr<ui::Button> m_rightButton;
    std::weak_ptr<ui::ImageView> m_buttonDeviderRight;
    std::vector<TargetAction> m_leftActions;
    std::vector<TargetAction> m_middleActions;
    std::vector<TargetAction> m_rightActions;
    ZEQThreeButtonsRightButtonIcon m_rightButtonIcon = ZEQThreeButtonsRightButtonIconCamera;
    ZEQQueue m_photoQueue = ZEQQueue::global();
    bool m_buttonDown = false;

    std::optional<ZEQColor> m_colorLeftNormal;
    std::optional<ZEQColor> m_colorMiddleNormal;
    std::optional<ZEQColor> m_colorRightNormal;
    std::optional<ZEQColor> m_colorLeftHighlighted;
    std::optional<ZEQColor> m_colorMiddleHighlighted;
    std::optional<ZEQColor> m_colorRightHighlighted;
};
