/*
 * Runs a bar of up to three buttons, from building its views to answering taps. A named interface
 * file supplies the views and calls setOutlets, which keeps weak references and hooks a dispatcher
 * to each button present. A configure call then fills the action lists and colours. After that a
 * tap takes two paths: touchInside and touchUp handle colour and sound, while the dispatcher runs
 * the stored actions. The newest photo is prepared on the photo queue and applied on the main one.
 */
#include "ZEQThreeButtons.h"

#include "ALAssetsLibrary+ALQLastAsset.h"
#include "ThreeButtonsView.h"
#include "UIImage+ZEQAdditions.h"
#include "UIScreen.h"
#include "ZEQFileIO.h"
#include "ZEQImageDecoding.h"
#include "ZEQImageNamed.h"
#include "ZEQLog.h"
#include "UIWeakCall.h"
#include "ZEQQueue.h"
#include "ZEQInterfaceSounds.h"

#include "ZEQMediaAuthorization.h"

#include <algorithm>

namespace {

constexpr ZEQColor kGreenSide{0.40625, 0.7734375, 0.046875, 1};
constexpr ZEQColor kGreenMiddle{0.27734375, 0.73046875, 0.125, 1};
constexpr ZEQColor kBlueSide{0.0234375, 0.53515625, 0.828125, 1};
constexpr ZEQColor kBlueMiddle{0, 0.4140625, 0.8984375, 1};
constexpr ZEQColor kTrashcan{0.8671875, 0.18359375, 0.18359375, 1};
constexpr double kHighlightFactor = 0.8;
// The size of the newest photo's thumbnail on the right button.
constexpr ZEQSize kPhotoThumbnailSize{75, 75};

// Built on first use, so a registration made during static initialisation finds the map ready.
// There is no lock around it.
std::map<std::string, ZEQThreeButtons::InterfaceFile>& interfaceFiles()
{
    static std::map<std::string, ZEQThreeButtons::InterfaceFile> files{{ZEQThreeButtons::kInterfaceFileName, &ThreeButtonsView}};
    return files;
}

// Only an explicit restriction or denial counts as refused; with any other status the photo lookup
// goes ahead.
bool photoAccessRefused()
{
    auto status = ZEQMediaAuthorization::authorizationStatus(ZEQMediaType::Photos);
    return status == ZEQAuthorizationStatusRestricted || status == ZEQAuthorizationStatusDenied;
}

} // namespace

ui::Font ZEQThreeButtonsMiddleTitleFont()
{
    return ui::Font("AvenirNext-BoldItalic", 23);
}

ui::Font ZEQThreeButtonsMiddleTitleSmallFont()
{
    return ui::Font("AvenirNext-Bold", 21);
}

ZEQThreeButtons::ZEQThreeButtons(Key, const ui::Rect& frame)
    : ui::View(frame)
{
}

// A name already present is replaced, the built-in one included. Bars that are already loaded keep
// their views.
void ZEQThreeButtons::registerInterfaceFile(const std::string& name, InterfaceFile file)
{
    interfaceFiles()[name] = std::move(file);
}

// Runs after construction, not in the constructor: only then does nibToLoad reach a subclass's
// override, and only then does a shared pointer own the bar, which the weak references taken while
// connecting buttons depend on.
void ZEQThreeButtons::loadInterfaceFile()
{
    auto it = interfaceFiles().find(nibToLoad());
    // An unknown name or an empty function leaves the bar without buttons. The outlets then lock
    // to null, which is why the methods below test them before use.
    if (it == interfaceFiles().end() || !it->second) {
        ZEQ_LOG_ERROR_NO_LINE("no interface file named \"" + nibToLoad() + "\"");
        return;
    }
    auto views = it->second(*this);
    // Only the last top-level view goes into the bar; any other lives on only if something else
    // owns it.
    if (!views.empty())
        addSubview(views.back());
}

void ZEQThreeButtons::setOutlets(const std::shared_ptr<ui::Button>& left, const std::shared_ptr<ui::Button>& middle,
                                 const std::shared_ptr<ui::Button>& right, const std::shared_ptr<ui::ImageView>& deviderRight)
{
    // The outlets are weak: the view tree owns the buttons, and an outlet turns null once its view
    // is destroyed.
    m_leftButton = left;
    m_middleButton = middle;
    m_rightButton = right;
    m_buttonDeviderRight = deviderRight;
    // Connect a button once only: a second call with the same button would add another dispatcher
    // and run its actions twice per tap.
    connectButton(left, m_leftActions);
    connectButton(middle, m_middleActions);
    connectButton(right, m_rightActions);
}

void ZEQThreeButtons::connectButton(const std::shared_ptr<ui::Button>& button, std::vector<TargetAction>& actions)
{
    if (!button)
        return;
    // One dispatcher per button runs the targets' actions, so that the actions of one target can
    // be taken off again.
    std::weak_ptr<ui::View> weakSelf = weak_from_this();
    // A plain pointer to a member of this bar. It is valid only while the bar lives, so the
    // dispatcher locks the weak reference before it touches the list.
    auto* list = &actions;
    button->addTarget(
        [weakSelf, list](ui::Control& sender) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // An action may reconfigure the bar and so change the list in mid-loop; iterating over
            // a copy keeps the iterators valid. The locked pointer keeps the bar alive until the
            // last action returns.
            auto copy = *list;
            for (const auto& entry : copy)
                if (entry.action)
                    entry.action(static_cast<ui::Button&>(sender));
        },
        ui::ControlEventTouchUpInside);
}

// Actions are appended, so those of earlier calls stay and run as well;
// configureMiddleButtonTarget is the one that removes a target's old entries. The colours are
// settled first, then painted, then darkened for the pressed state, and each step reads the result
// of the one before.
void ZEQThreeButtons::configureThreeButtonsWithTarget(const void* target, ZEQThreeButtonsColorScheme colorScheme, Action leftButtonAction,
                                                      Action middleButtonAction, const std::string& middleButtonText,
                                                      Action rightButtonAction, ZEQThreeButtonsRightButtonIcon rightButtonIcon)
{
    m_leftActions.push_back({target, std::move(leftButtonAction)});
    m_middleActions.push_back({target, std::move(middleButtonAction)});

    // A scheme value other than green or blue leaves both empty, and the buttons then get no
    // background colour.
    std::optional<ZEQColor> side;
    std::optional<ZEQColor> middle;
    if (colorScheme == ZEQThreeButtonsColorSchemeGreen) {
        side = kGreenSide;
        middle = kGreenMiddle;
    } else if (colorScheme == ZEQThreeButtonsColorSchemeBlue) {
        side = kBlueSide;
        middle = kBlueMiddle;
    }
    // Set before the icon is looked at, because the icon may override the right button's colour.
    setColorLeftNormal(side);
    setColorRightNormal(side);
    setColorMiddleNormal(middle);

    auto right = rightButton();
    if (rightButtonAction) {
        m_rightActions.push_back({target, std::move(rightButtonAction)});
        switch (rightButtonIcon) {
        case ZEQThreeButtonsRightButtonIconCamera:
            if (right)
                right->setImage(ZEQImageNamed("DescriptionButtonCamera"));
            break;
        case ZEQThreeButtonsRightButtonIconTrashcan:
            setColorRightNormal(kTrashcan);
            if (right)
                right->setImage(ZEQImageNamed("DescriptionButtonTrashcan"));
            break;
        case ZEQThreeButtonsRightButtonIconLastPhoto:
            // Green whatever the scheme, so a blue bar gets a green right button here. No image is
            // set; updateRightButtonWithLastPhotorollImage supplies it.
            setColorRightNormal(kGreenSide);
            break;
        }
        m_rightButtonIcon = rightButtonIcon;
    } else {
        hideRightButton();
    }

    if (auto left = leftButton())
        left->setBackgroundColor(colorLeftNormal());
    if (auto button = middleButton()) {
        button->setBackgroundColor(colorMiddleNormal());
        button->setTitleColor(ZEQColor::fromWhite(0.5), ui::ControlStateDisabled);
    }
    if (right)
        right->setBackgroundColor(colorRightNormal());

    // An empty colour stays empty. This must follow the icon switch so that the pressed trash can
    // colour derives from red and not from the scheme.
    auto darker = [](std::optional<ZEQColor> color) {
        return color ? std::optional<ZEQColor>(darkenColor(*color, kHighlightFactor)) : std::nullopt;
    };
    setColorLeftHighlighted(darker(colorLeftNormal()));
    setColorMiddleHighlighted(darker(colorMiddleNormal()));
    setColorRightHighlighted(darker(colorRightNormal()));

    // Forgets a press in progress, so the next press sounds again and a release still to come
    // stays silent.
    m_buttonDown = false;
    setMiddleButtonText(middleButtonText);
}

// The empty right action is what hides the right button; the icon passed along is then ignored.
void ZEQThreeButtons::configureTwoButtonsWithTarget(const void* target, ZEQThreeButtonsColorScheme colorScheme, Action leftButtonAction,
                                                    Action middleButtonAction, const std::string& middleButtonText)
{
    configureThreeButtonsWithTarget(target, colorScheme, std::move(leftButtonAction), std::move(middleButtonAction), middleButtonText, {},
                                    ZEQThreeButtonsRightButtonIconCamera);
}

void ZEQThreeButtons::hideRightButton()
{
    if (auto right = rightButton())
        right->setHidden(true);
    if (auto divider = buttonDeviderRight())
        divider->setHidden(true);
    // Must come after the hidden flags are set, since fitMiddleButton reads the right button's
    // flag to choose its edge.
    fitMiddleButton();
}

void ZEQThreeButtons::showRightButton()
{
    if (auto right = rightButton())
        right->setHidden(false);
    if (auto divider = buttonDeviderRight())
        divider->setHidden(false);
    fitMiddleButton();
}

// Without its right button the bar would show a gap where that button and its divider were; the
// middle button reaches over their place then and gives it back when they show again.
void ZEQThreeButtons::fitMiddleButton()
{
    auto middle = middleButton();
    auto right = rightButton();
    if (!middle || !right)
        return;
    // With the right button at 256 to 320, its divider at 255 and the middle button starting at
    // 64, a hidden right button gives an end of 320 and a width of 256; a visible one gives 255
    // and 191.
    double end = right->frame().maxX();
    if (!right->isHidden()) {
        auto divider = buttonDeviderRight();
        end = divider ? divider->frame().minX() : right->frame().minX();
    }
    ui::Rect frame = middle->frame();
    // In a bar too narrow for its side buttons the difference is negative, for example 35 - 64 =
    // -29, and the width becomes 0.
    frame.size.width = std::max(end - frame.minX(), 0.0);
    middle->setFrame(frame);
}

void ZEQThreeButtons::updateRightButtonWithLastPhotorollImage()
{
    if (photoAccessRefused()) {
        hideRightButton();
        return;
    }
    // Finding the newest photo reads the whole album folder, and a camera's photo takes seconds
    // to decode at full size: both happen on the photo queue (in the background), which decodes
    // the photo no larger than the button needs and hands the main queue only the button's small
    // picture.
    const double scale = ui::Screen::main().scale();
    // The size is in points and the decoder gets pixels: at a scale of 2, 75 by 75 becomes 150 by
    // 150.
    const ZEQSize thumbnailPixels{kPhotoThumbnailSize.width * scale, kPhotoThumbnailSize.height * scale};
    // Weak, so that a slow photo read does not keep a dismissed bar alive.
    std::weak_ptr<ZEQThreeButtons> weakSelf = ui::weakFrom(this);
    m_photoQueue.async([weakSelf, thumbnailPixels, scale] {
        auto asset = ALAssetsLibrary::lastAsset();
        // The lookup has three outcomes: an error hides the button further down, an empty album
        // ends here with the button unchanged, and a found asset goes on to be read.
        if (asset && !asset.value())
            return;
        // Stays empty when the file cannot be read or decoded; the button then remains visible and
        // receives this empty image.
        ZEQImage thumbnail;
        if (asset) {
            auto data = ZEQFileIO::readFile(asset.value()->path);
            auto photo = data ? ZEQImageDecoding::decodeToFill(data.value(), thumbnailPixels, scale) : ZEQResult<ZEQImage>(data.error());
            if (photo)
                thumbnail = UIImage::croppedAndScaledImageForSize(photo.value(), kPhotoThumbnailSize);
        }
        ZEQQueue::main().async(ui::weakCall(weakSelf, [thumbnail, unreadable = !asset](ZEQThreeButtons& self) {
            if (unreadable) {
                self.hideRightButton();
                return;
            }
            // Looked up on delivery, because the button may have gone while the photo was being
            // read.
            if (auto right = self.rightButton())
                right->setImage(thumbnail);
        }));
    });
}

// A disabled button wears its pressed colour. Both colours come from the configure call, so that
// has to run first.
void ZEQThreeButtons::setEnabledForMiddleButton(bool enabled)
{
    auto button = middleButton();
    if (!button)
        return;
    button->setEnabled(enabled);
    button->setBackgroundColor(enabled ? colorMiddleNormal() : colorMiddleHighlighted());
}

void ZEQThreeButtons::setupMiddleButtonToCameraIcon()
{
    if (auto button = middleButton()) {
        button->setImage(ZEQImageNamed("CameraButtonIcon"));
        button->setTitle(std::string());
    }
}

void ZEQThreeButtons::removeMiddleButtonIcon()
{
    if (auto button = middleButton())
        button->setImage(ZEQImage());
}

void ZEQThreeButtons::setMiddleButtonText(const std::string& text)
{
    if (auto button = middleButton()) {
        // Clears the line a previous setMiddleButtonTextWithStrikethrough may have left on the
        // label.
        button->titleLabel().setStrikethrough(false);
        button->setTitle(text);
    }
}

void ZEQThreeButtons::setMiddleButtonTextFont(const ui::Font& font)
{
    if (auto button = middleButton())
        button->titleLabel().setFont(font);
}

void ZEQThreeButtons::setMiddleButtonTextWithStrikethrough(const std::string& text)
{
    if (auto button = middleButton()) {
        button->setTitle(text);
        button->titleLabel().setStrikethrough(true);
    }
}

void ZEQThreeButtons::configureMiddleButtonTarget(const void* target, Action action, const std::string& text)
{
    // Targets are compared by address, so other targets' actions stay. The title's strikethrough
    // is not touched either.
    std::erase_if(m_middleActions, [target](const TargetAction& entry) { return entry.target == target; });
    m_middleActions.push_back({target, std::move(action)});
    if (auto button = middleButton())
        button->setTitle(text);
}

std::optional<ZEQColor> ZEQThreeButtons::normalColorFor(const ui::Button& button) const
{
    if (&button == leftButton().get())
        return colorLeftNormal();
    if (&button == middleButton().get())
        return colorMiddleNormal();
    // Any button that is neither left nor middle is taken for the right one.
    return colorRightNormal();
}

std::optional<ZEQColor> ZEQThreeButtons::highlightedColorFor(const ui::Button& button) const
{
    if (&button == leftButton().get())
        return colorLeftHighlighted();
    if (&button == middleButton().get())
        return colorMiddleHighlighted();
    return colorRightHighlighted();
}

// Drag events repeat while the pointer moves over the button, so the flag limits the sound to the
// first event. All three buttons share that one flag.
void ZEQThreeButtons::touchInside(ui::Button& button)
{
    if (!m_buttonDown)
        ZEQInterfaceSounds::playSoundForKey("ButtonDown");
    m_buttonDown = true;
    button.setBackgroundColor(highlightedColorFor(button));
}

void ZEQThreeButtons::touchUp(ui::Button& button)
{
    if (m_buttonDown)
        ZEQInterfaceSounds::playSoundForKey("ButtonUp");
    m_buttonDown = false;
    button.setBackgroundColor(normalColorFor(button));
}

ZEQColor ZEQThreeButtons::darkenColor(const ZEQColor& color, double factor)
{
    // Hue and saturation stay when red, green and blue scale together: only the brightness (the
    // largest component) changes, and it stays within 0...1.
    const double brightness = std::max({color.red, color.green, color.blue});
    // Black has nothing to darken, and the ratio below would divide by zero.
    if (brightness <= 0)
        return color;
    const double darker = std::clamp(brightness * factor, 0.0, 1.0);
    // For the blue middle colour and a factor of 0.8, brightness 0.8984375 becomes 0.71875, the
    // ratio is 0.8 and green falls from 0.4140625 to 0.33125. A factor that would push the
    // brightness past 1 is cut to 1 first, so the hue survives.
    const double ratio = darker / brightness;
    return {color.red * ratio, color.green * ratio, color.blue * ratio, color.alpha};
}
