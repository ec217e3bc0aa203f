/*
 * Builds a card screen in code and handles its links, its closing tap and its hidden staging
 * switch. `loadView` makes the backdrop and the card layers and has the virtual `buildScene` fill
 * the card; `viewDidLoad` then sets the label texts and attaches the gestures, for the outlets
 * that exist. A link press looks up its address by key and passes it to `openURLWithString`, which
 * goes through the parental gate by default. The hidden press stores the flipped staging flag
 * before its alert offers to end the process through `exitProcess`.
 */
#include "ZEQCreditsViewController.h"

#include "UINavigationController.h"
#include "UIStoryboard.h"
#include "UITapGestureRecognizer.h"
#include "UIWeakCall.h"
#include "ZEQAppDelegate.h"
#include "ZEQAppEnvironment.h"
#include "ZEQImageNamed.h"
#include "ZEQLegalsViewController.h"
#include "ZEQLocalization.h"
#include "ZEQParentalGateViewController.h"
#include "UIPasteboard.h"
#include "ZEQShellScreens.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQUserDefaults.h"

#include <algorithm>

namespace {

std::function<void(int)>& exitHandler()
{
    // Allocated on first use and never deleted, so the handler stays valid while the process is
    // ending, whatever the order of static destruction.
    static auto* handler = new std::function<void(int)>();
    return *handler;
}

// The card's height on a phone; the scene's rows are spaced for it and drawn closer together on
// a lower card.
constexpr double kPhoneCardHeight = 468;

const ZEQColor kCardColour = ZEQColor::fromRGBA255(250, 238, 208);
const ZEQColor kInkColour = ZEQColor::fromRGBA255(80, 30, 24);
const ZEQColor kLinkColour = ZEQColor::fromRGBA255(150, 34, 30);

} // namespace

ZEQCreditsViewController::ZEQCreditsViewController() = default;
ZEQCreditsViewController::~ZEQCreditsViewController() = default;

void ZEQCreditsViewController::registerScreens()
{
    // The storyboard gets factories rather than instances, so every request for a screen builds a
    // new controller.
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, kStoryboardIdentifier,
                                           [] { return std::make_shared<ZEQCreditsViewController>(); });
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, ZEQLegalsViewController::kStoryboardIdentifier,
                                           [] { return std::make_shared<ZEQLegalsViewController>(); });
    ZEQParentalGateViewController::registerScreen();
}

void ZEQCreditsViewController::setProcessExitHandler(std::function<void(int status)> handler)
{
    exitHandler() = std::move(handler);
}

void ZEQCreditsViewController::exitProcess(int status)
{
    // An empty function counts as no handler, which is how passing one to `setProcessExitHandler`
    // brings back the default ending. A handler that returns, as a test's may, lets the caller
    // carry on.
    if (exitHandler()) {
        exitHandler()(status);
        return;
    }
    ZEQAppDelegate::killApp();
}

// --- The scene ---

void ZEQCreditsViewController::loadView()
{
    const ui::Rect screen = ui::Screen::main().canvasBounds();
    // The root is clear: while the screen comes and goes, the shelf stays in sight under the
    // backdrop fading in and out. The backdrop is dark red until the blurred shelf arrives.
    auto root = std::make_shared<ui::View>(screen);
    root->setBackgroundColor(ZEQColor::clear());
    m_blurredBackgroundView = std::make_shared<ui::ImageView>(root->bounds());
    m_blurredBackgroundView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_blurredBackgroundView->setBackgroundColor(ZEQColor::fromRGBA255(60, 14, 12));
    root->addSubview(m_blurredBackgroundView);

    // The big card, upright in the middle of the screen; on a canvas shorter than a phone's (a
    // tablet's) it takes more of the height.
    const double width = std::min(screen.width() - 40, 400.0);
    // A screen 568 high is not below 468 + 100, so it gives up 100 and the card is 468, the height
    // the rows are spaced for. A screen 480 high gives up only 40, for a card of 440. From 660
    // upwards the card stays at 560.
    const double height = std::min(screen.height() - (screen.height() < kPhoneCardHeight + 100 ? 40 : 100), 560.0);
    m_flyingCardView = std::make_shared<ui::View>(ui::Rect{(screen.width() - width) / 2, (screen.height() - height) / 2, width, height});
    // All four margins flex and the size does not, so the card keeps its size and stays centred
    // when the root is resized.
    m_flyingCardView->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin
                                          | ui::FlexibleBottomMargin);
    // The shadow belongs to the container of both cards, so it moves with the pair whichever of
    // them is showing.
    m_flyingCardView->layer().setShadowOpacity(0.5);
    m_flyingCardView->layer().setShadowRadius(6);
    root->addSubview(m_flyingCardView);

    // The small card the big one grows out of, under it: the big card fades in over it as the
    // pair flies in from the shelf's strip (which then hides it), and fades out over it on the
    // way back.
    m_smallCardView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, width, height});
    // The legal screen shares this method, so the picture is chosen by the object's dynamic type.
    m_smallCardView->setImage(ZEQImageNamed(dynamic_cast<const ZEQLegalsViewController*>(this) ? "LegalsCard" : "CreditsCard"));
    m_flyingCardView->addSubview(m_smallCardView);

    // Same frame as the small card and added after it, so it lies on top and can fade over it
    // without any shift.
    m_creditsCardView = std::make_shared<ui::View>(ui::Rect{0, 0, width, height});
    m_creditsCardView->setBackgroundColor(kCardColour);
    m_creditsCardView->layer().setCornerRadius(10);
    m_creditsCardView->layer().setBorderWidth(3);
    m_creditsCardView->layer().setBorderColor(kLinkColour);
    m_flyingCardView->addSubview(m_creditsCardView);

    // The outlets that `buildScene` sets must exist before `viewDidLoad` runs, because that method
    // fills only those it finds.
    buildScene(*m_creditsCardView);
    setView(root);
}

void ZEQCreditsViewController::buildScene(ui::View& card)
{
    const double w = card.bounds().width();
    // Positions and heights of the rows shrink with a low card but never grow. On a card of 440
    // the factor is about 0.94, so a link row at y = 134 moves to about 126 and its height drops
    // from 32 to about 30. Widths and font sizes are not scaled.
    const double f = std::min(1.0, card.bounds().height() / kPhoneCardHeight);
    auto row = [f](double x, double y, double width, double height) { return ui::Rect{x, y * f, width, height * f}; };
    addLabel(card, ZEQLocalizedString("CreditsTitle", "Brovix"), row(20, 24, w - 40, 40), 30, true);
    addLabel(card, ZEQLocalizedString("CreditsSubtitle", "The party guessing game"), row(20, 64, w - 40, 22), 15, false);
    addLabel(card, ZEQLocalizedString("CreditsBasedOn", "Based on a game from the show"), row(20, 112, w - 40, 20), 13, false);
    addLinkButton(card, ZEQLocalizedString("CreditsZelviShowLink", "The Zelvi Show"), row(40, 134, w - 80, 32),
                  &ZEQCreditsViewController::zelviShowButtonPressed);
    addLabel(card, ZEQLocalizedString("CreditsProducedBy", "Produced by"), row(20, 178, w - 40, 20), 13, false);
    addLinkButton(card, ZEQLocalizedString("CreditsQuorvilLink", "Quorvil"), row(40, 200, w - 80, 32),
                  &ZEQCreditsViewController::quorvilButtonPressed);
    addLabel(card, ZEQLocalizedString("CreditsMadeBy", "Made by"), row(20, 244, w - 40, 20), 13, false);
    addLinkButton(card, ZEQLocalizedString("CreditsZeptoraLink", "Zeptora"), row(40, 266, w - 80, 32),
                  &ZEQCreditsViewController::zeptoraButtonPressed);
    addLabel(card, ZEQLocalizedString("CreditsDevelopedBy", "Developed by"), row(20, 310, w - 40, 20), 13, false);
    addLinkButton(card, ZEQLocalizedString("CreditsPervakLink", "Pervak"), row(40, 332, w - 80, 32),
                  &ZEQCreditsViewController::pervakButtonPressed);

    // The last two labels are placed from the bottom edge and not scaled. On a card of 468 the
    // version starts at 404, below the last link's end at 364; on a card of 440 it starts at 376,
    // with that link ending at about 342.
    const double bottom = card.bounds().height();
    m_versionLabel = addLabel(card, "", {20, bottom - 64, w - 40, 20}, 13, false);
    // A press on the version copies the build's commit to the clipboard.
    auto copy = std::make_shared<ui::Button>(m_versionLabel->frame());
    copy->addTarget(ui::weakCall(this, &ZEQCreditsViewController::copyCommitHashAction), ui::ControlEventTouchUpInside);
    // Added after the version label and with the same frame, so the untitled button lies over the
    // text and receives the press.
    card.addSubview(copy);
    // The label keeps its full frame even when its text is empty, which leaves the hidden press an
    // area to land on while staging is off.
    m_stagingLabel = addLabel(card, "", {20, bottom - 40, w - 40, 24}, 15, true);
    m_stagingLabel->setTextColor(kLinkColour);
}

std::shared_ptr<ui::Label> ZEQCreditsViewController::addLabel(ui::View& card, const std::string& text, ui::Rect frame, double fontSize,
                                                              bool bold)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setFont(bold ? ui::Font::boldSystemFont(fontSize) : ui::Font::systemFont(fontSize));
    label->setTextColor(kInkColour);
    label->setTextAlignment(ui::TextAlignment::Center);
    card.addSubview(label);
    return label;
}

std::shared_ptr<ui::Button> ZEQCreditsViewController::addLinkButton(ui::View& card, const std::string& title, ui::Rect frame,
                                                                    void (ZEQCreditsViewController::*action)(ui::Control&))
{
    auto button = std::make_shared<ui::Button>(frame);
    button->setTitle(title);
    button->setTitleColor(kLinkColour);
    button->titleLabel().setFont(ui::Font::boldSystemFont(17));
    button->layer().setBorderWidth(1);
    button->layer().setBorderColor(kLinkColour);
    button->layer().setCornerRadius(6);
    button->addTarget(ui::weakCall(this, action), ui::ControlEventTouchUpInside);
    card.addSubview(button);
    // Kept in the order of creation for `linkButton`, which searches this list.
    m_linkButtons.push_back(button);
    return button;
}

ui::Button* ZEQCreditsViewController::linkButton(const std::string& title) const
{
    // Compares with the title on display, which is the localized one, and answers the first match.
    // The pointer does not own the button; the controller's list keeps it alive.
    for (const auto& button : m_linkButtons)
        if (button->currentTitle() == title)
            return button.get();
    return nullptr;
}

void ZEQCreditsViewController::addHiddenPress(ui::View& view)
{
    auto press = std::make_shared<ui::LongPressGestureRecognizer>(ui::weakCall(this, &ZEQCreditsViewController::handleLongPressGesture));
    press->setNumberOfTouchesRequired(2);
    press->setMinimumPressDuration(kHiddenPressSeconds);
    // A UIKit label ignores touches by default, so without this the recognizer on the staging
    // label would get none.
    view.setUserInteractionEnabled(true);
    view.addGestureRecognizer(press);
}

void ZEQCreditsViewController::viewDidLoad()
{
    // Attached to the root view rather than the card, so a tap on the backdrop closes the screen
    // too.
    view().addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        ui::weakCall(this, [](ZEQCreditsViewController& screen, ui::GestureRecognizer&) { screen.handleTapOnCard(); })));
    // FIXME: the backdrop follows the device's tilt where the platform reports one; desktops
    // report none.
    if (m_versionLabel) {
        auto& environment = ZEQAppEnvironment::shared();
        // Short version first, then the bundle version in brackets, in the form "1.2 (34)".
        m_versionLabel->setText(environment.shortVersionString() + " (" + environment.bundleVersion() + ")");
    }
    if (m_stagingLabel) {
        addHiddenPress(*m_stagingLabel);
        m_stagingLabel->setText(ZEQUserDefaults::standardUserDefaults().boolForKey(kStagingModeEnabledKey) ? "Staging" : "");
    }
}

void ZEQCreditsViewController::handleTapOnCard()
{
    // Pops only while this screen is on top; otherwise the tap would remove whichever screen had
    // been pushed above it. Outside a navigation controller a tap does nothing.
    if (auto* navigation = navigationController(); navigation && navigation->topViewController() == this)
        navigation->popViewControllerAnimated(true);
}

// --- Links ---

std::string ZEQCreditsViewController::addressForKey(const char* key)
{
    const ZEQValue value = ZEQAppEnvironment::shared().objectForInfoDictionaryKey(key);
    // A missing setting or one that is not a string becomes an empty address, which the link
    // handlers pass on unchecked.
    return value.isString() ? value.asString() : std::string();
}

void ZEQCreditsViewController::zelviShowButtonPressed(ui::Control&)
{
    // All four link handlers leave `gate` at its default of true, so their pages open only by way
    // of the parental gate.
    openURLWithString(addressForKey(kZelviShowURLKey));
}

void ZEQCreditsViewController::quorvilButtonPressed(ui::Control&)
{
    openURLWithString(addressForKey(kQuorvilURLKey));
}

void ZEQCreditsViewController::zeptoraButtonPressed(ui::Control&)
{
    openURLWithString(addressForKey(kZeptoraURLKey));
}

void ZEQCreditsViewController::pervakButtonPressed(ui::Control&)
{
    openURLWithString(addressForKey(kPervakURLKey));
}

void ZEQCreditsViewController::openURLWithString(const std::string& address, bool gate)
{
    if (gate) {
        ZEQParentalGateViewController::openURLBehindGate(address, *this);
        return;
    }
    ZEQParentalGateViewController::openWebPage(address);
}

// --- The hidden staging switch ---

void ZEQCreditsViewController::handleLongPressGesture(ui::GestureRecognizer& recognizer)
{
    // A long press goes on reporting states while the fingers move and lift. Acting on `Began`
    // alone makes one hold flip the switch once.
    if (recognizer.state() != ui::GestureRecognizerState::Began)
        return;
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    const bool staging = !defaults.boolForKey(kStagingModeEnabledKey);
    defaults.setBool(staging, kStagingModeEnabledKey);
    // Written out now because the process may end from the alert without clean-up, which could
    // lose a setting still held in memory.
    defaults.synchronize();
    ZEQInterfaceSounds::playSoundForKey(staging ? "ShortcutsDown" : "ShortcutsUp");
    if (m_stagingLabel)
        m_stagingLabel->setText(staging ? "Staging" : "");
    // The flag is already stored at this point, so Cancel only keeps the app running and does not
    // flip it back. `sharedFrom(this)` needs the controller to be owned by a shared pointer.
    auto alert = ui::AlertView::make("Staging Mode", "App will be closed in order changes to take place.", ui::sharedFrom(this),
                                     std::string("Cancel"), {"Close App"});
    alert->show();
}

void ZEQCreditsViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, long buttonIndex)
{
    // Ends the process for any button except Cancel; here that is "Close App".
    if (buttonIndex != alert.cancelButtonIndex())
        exitProcess(0);
}

// --- The build's commit ---

void ZEQCreditsViewController::copyCommitHashAction(ui::Control&)
{
    ZEQInterfaceSounds::playSoundForKey("ShortcutsUp");
    const ZEQValue commit = ZEQAppEnvironment::shared().objectForInfoDictionaryKey(kCommitHashKey);
    // A build without a commit value leaves the clipboard as it was instead of overwriting it with
    // empty text; the sound has played either way.
    if (commit.isString() && !commit.asString().empty())
        ui::Pasteboard::general().setString(commit.asString());
}
