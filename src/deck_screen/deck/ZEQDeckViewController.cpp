#include "ZEQDeckViewController.h"

#include "UIAlertView+UIQButtonContext.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UILongPressGestureRecognizer.h"
#include "UIMotionEffect.h"
#include "UIPanGestureRecognizer.h"
#include "UIProgressView.h"
#include "UIScreen.h"
#include "UISegmentedControl.h"
#include "UIStoryboard.h"
#include "UITapGestureRecognizer.h"
#include "UIView+UIQRemoveAllSubviews.h"
#include "ZEQCamViewController.h"
#include "ZEQCard.h"
#include "ZEQCardCollectionViewController.h"
#include "ZEQDeck.h"
#include "ZEQDeckDescriptionViewController.h"
#include "ZEQDeckManager.h"
#include "ZEQFullScreenMovieViewController.h"
#include "ZEQGameResults.h"
#include "ZEQGameViewController.h"
#include "ZEQImageNamed.h"
#include "ZEQLocalization.h"
#include "ZEQLog.h"
#include "ZEQNavigationController.h"
#include "ZEQOnAirHelper.h"
#include "ZEQPaperSlot.h"
#include "ZEQQueue.h"
#include "ZEQRatingPrompt.h"
#include "ZEQResultCollectionViewController.h"
#include "ZEQShellScreens.h"
#include "ZEQSoundManager.h"
#include "ZEQThreeButtons.h"
#include "ZEQTimer.h"
#include "ZEQUserDefaults.h"

#include "NSError+ZEQAdditions.h"

#include <algorithm>

namespace {

constexpr const char* kSavedText = "         Saved to Camera Roll!";

// The screen's own layout (points of the portrait screen).
constexpr double kBarHeight = 60;
constexpr double kSegmentHeight = 29;

// The deck title over the back panel. Every deck's back has its picture on the left and the room
// for its title on the right, between these shares of its width; a custom deck's title is the
// user's own and is shown there by the title field.
constexpr double kBackTitleLeft = 0.42;
constexpr double kBackTitleRight = 0.93;
constexpr double kTitleHeight = 44;
constexpr double kTitleFontSize = 26;
constexpr double kTitleSmallestFontSize = 14;
// The title field's text area is this much narrower than the field on each side.
constexpr double kTitleTextInset = 4;

// The screen's rows from the top of the canvas: the back image panel, the content area under it
// and the slot the papers come out of; the bar sits at the bottom. The canvas is 320 points wide
// everywhere, but a tablet's 3:4 screen makes it only 427 high: there the panel is lower and the
// slot moves up, so that a paper that has come out still shows its picture above the bar.
struct ZEQDeckScreenRows {
    double panelHeight;
    double contentTop;
    double slotTop;
};

ZEQDeckScreenRows rowsForCanvasHeight(double height)
{
    constexpr double kPhoneShortestHeight = 480;
    constexpr double kPaperShownAboveBar = 160;
    constexpr double kSlotBelowContentTop = 136;
    constexpr double kLeastContentAboveSlot = 50;
    const double panelHeight = height < kPhoneShortestHeight ? 150 : 180;
    const double contentTop = panelHeight + 6;
    const double room = height - kBarHeight - kPaperShownAboveBar - contentTop;
    return {panelHeight, contentTop, contentTop + std::clamp(room, kLeastContentAboveSlot, kSlotBelowContentTop)};
}

} // namespace

std::shared_ptr<ZEQDeckViewController> ZEQDeckViewController::make()
{
    auto screen = std::make_shared<ZEQDeckViewController>();
    screen->registerObservers();
    return screen;
}

void ZEQDeckViewController::registerScreen()
{
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, kIdentifier, [] { return ZEQDeckViewController::make(); });
}

ZEQDeckViewController::ZEQDeckViewController()
{
    m_soundPlayer = [](const std::string& key) { ZEQSoundManager::sharedSoundManager().playSoundForKey(key); };
}

ZEQDeckViewController::~ZEQDeckViewController()
{
    if (m_paperOutTimer)
        m_paperOutTimer->invalidate();
    for (const auto& child : std::vector<std::shared_ptr<ui::ViewController>>(childViewControllers()))
        child->removeFromParentViewController();
}

std::weak_ptr<ZEQDeckViewController> ZEQDeckViewController::weakSelf()
{
    return std::static_pointer_cast<ZEQDeckViewController>(shared_from_this());
}

void ZEQDeckViewController::playSound(const std::string& key)
{
    if (m_soundPlayer)
        m_soundPlayer(key);
}

// The deck notices are heard for any sender and sorted out here; each callback holds the screen
// weakly, so a notice after the screen has gone does nothing.
void ZEQDeckViewController::registerObservers()
{
    auto& center = ZEQNotificationCenter::defaultCenter();
    std::weak_ptr<ZEQDeckViewController> weak = weakSelf();
    auto deckChange = [weak](const ZEQNotification& notification) {
        if (auto self = weak.lock())
            self->deckDidChange(notification);
    };
    m_cardsDidChangeObserver = center.addObserverForName(ZEQDeckCardsDidChangeNotification, nullptr, weak, deckChange);
    m_deckStateDidChangeObserver = center.addObserverForName(ZEQDeckStateDidChangeNotification, nullptr, weak, deckChange);
    m_downloadProgressDidChangeObserver =
        center.addObserverForName(ZEQDeckDownloadProgressDidChangeNotification, nullptr, weak, [weak](const ZEQNotification& notification) {
            if (auto self = weak.lock())
                self->downloadProgressDidChange(notification);
        });
    // A new photo can make a custom deck playable without any deck notice.
    m_cardImageDidChangeObserver =
        center.addObserverForName(ZECardImageDidChangeNotification, nullptr, weak, [weak](const ZEQNotification& notification) {
            if (auto self = weak.lock())
                self->cardImageDidChange(notification);
        });
}

// --- Loading ---

void ZEQDeckViewController::loadView()
{
    const ui::Rect canvas = ui::Screen::main().canvasBounds();
    const double width = canvas.width();
    const double height = canvas.height();
    const ZEQDeckScreenRows rows = rowsForCanvasHeight(height);
    auto root = ui::View::make({0, 0, width, height});
    root->setBackgroundColor(ZEQColor::black());

    m_blurredBackgroundView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, width, height});
    m_blurredBackgroundView->setContentMode(ui::ContentMode::ScaleAspectFill);
    root->addSubview(m_blurredBackgroundView);

    m_backgroundTapView = ui::View::make({0, 0, width, height});
    root->addSubview(m_backgroundTapView);

    m_descriptionBackgroundContainer = ui::View::make({0, 0, width, rows.panelHeight});
    m_descriptionBackgroundContainer->setClipsToBounds(true);
    m_descriptionBackgroundView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, width, rows.panelHeight});
    m_descriptionBackgroundView->setContentMode(ui::ContentMode::ScaleAspectFill);
    m_descriptionBackgroundContainer->addSubview(m_descriptionBackgroundView);
    m_deckTitle = std::make_shared<ui::TextField>(ui::Rect{50, rows.panelHeight / 2 - kTitleHeight / 2, width - 100, kTitleHeight});
    m_deckTitle->setTextAlignment(ui::TextAlignment::Center);
    m_deckTitle->setFont(ui::Font::named("AvenirNext-BoldItalic", kTitleFontSize));
    m_deckTitle->setTextColor(ZEQColor::white());
    m_descriptionBackgroundContainer->addSubview(m_deckTitle);
    root->addSubview(m_descriptionBackgroundContainer);

    // A dark disc with the bar's back arrow, so that the button stands out on any back image.
    m_backgroundBackButton = std::make_shared<ui::Button>(ui::Rect{8, 8, 40, 40});
    m_backgroundBackButton->setImage(ZEQImageNamed("ThreeButtonsBackArrow"));
    m_backgroundBackButton->setBackgroundColor(ZEQColor::fromWhite(0, 0.5));
    m_backgroundBackButton->layer().setCornerRadius(20);
    m_backgroundBackButton->layer().setBorderWidth(1.5);
    m_backgroundBackButton->layer().setBorderColor(ZEQColor::fromWhite(1, 0.8));
    root->addSubview(m_backgroundBackButton);

    m_deckContentView = ui::View::make({10, rows.contentTop, width - 20, height - kBarHeight - rows.contentTop - 6});
    // The deck's texts (its description, the results) are drawn in its text colour, which is
    // meant for a dark ground like the cover's.
    m_deckContentView->setBackgroundColor(ZEQColor::fromWhite(0.15, 0.85));
    m_deckContentView->setClipsToBounds(true);
    const double contentWidth = m_deckContentView->bounds().width();
    m_descriptionCardsSegmentedControl = std::make_shared<ui::SegmentedControl>(
        ui::Rect{10, 8, contentWidth - 20, kSegmentHeight}, std::vector<std::string>{"Description", "Card Collection"});
    m_descriptionCardsSegmentedControl->setSelectedSegmentIndex(0);
    m_deckContentView->addSubview(m_descriptionCardsSegmentedControl);
    const double detailsTop = kSegmentHeight + 16;
    m_deckDetailsContainerView = ui::View::make({0, detailsTop, contentWidth, m_deckContentView->bounds().height() - detailsTop});
    m_deckContentView->addSubview(m_deckDetailsContainerView);
    root->addSubview(m_deckContentView);

    m_recordedMovieView = ui::View::make({(width - 250) / 2, rows.slotTop, 250, 0});
    root->addSubview(m_recordedMovieView);

    m_downloadProgressView = std::make_shared<ui::ProgressView>(ui::Rect{20, height - kBarHeight - 8, width - 40, 4});
    m_downloadProgressView->setHidden(true);
    root->addSubview(m_downloadProgressView);

    m_buttonsView = ui::View::make({0, height - kBarHeight, width, kBarHeight});
    m_buttonsView->setClipsToBounds(true);
    root->addSubview(m_buttonsView);

    m_autoPlayButtonView = std::make_shared<ui::Button>(ui::Rect{width - 50, 6, 44, 44});
    m_autoPlayButtonView->setHidden(true);
    root->addSubview(m_autoPlayButtonView);
    m_deckContentVersionLabel = std::make_shared<ui::Label>(ui::Rect{width - 80, rows.panelHeight - 20, 70, 16});
    m_deckContentVersionLabel->setHidden(true);
    root->addSubview(m_deckContentVersionLabel);

    setView(root);
}

std::shared_ptr<ZEQThreeButtons> ZEQDeckViewController::makeBar()
{
    return ZEQThreeButtons::makeWithFrame(m_buttonsView->bounds());
}

// A bar's action runs only while that bar is in front and no change of bars is under way, so a
// double tap or a tap on a bar that is leaving does nothing.
ZEQThreeButtons::Action ZEQDeckViewController::barAction(const std::shared_ptr<ZEQThreeButtons>& bar, void (ZEQDeckViewController::*method)())
{
    std::weak_ptr<ZEQDeckViewController> weak = weakSelf();
    std::weak_ptr<ZEQThreeButtons> weakBar = bar;
    return [weak, weakBar, method](ui::Button&) {
        auto self = weak.lock();
        auto bar = weakBar.lock();
        if (!self || !bar || !self->isBarInFront(*bar))
            return;
        ((*self).*method)();
    };
}

bool ZEQDeckViewController::isBarInFront(const ZEQThreeButtons& bar) const
{
    if (m_exchangingBars > 0 || !m_buttonsView || m_buttonsView->subviews().empty())
        return false;
    return m_buttonsView->subviews().back().get() == &bar;
}

void ZEQDeckViewController::viewDidLoad()
{
    const ZEQDeckType deckType = m_deck ? m_deck->deckType() : ZEQDeckTypeUnknown;
    const bool obtainable = m_deck && m_deck->deckState() == ZEQDeckStateObtainable;

    // Child screens.
    ui::Storyboard storyboard(ZEQMainStoryboardName);
    m_descriptionViewController =
        std::dynamic_pointer_cast<ZEQDeckDescriptionViewController>(storyboard.instantiateViewControllerWithIdentifier("ZEQDeckDescriptionViewController"));
    m_cardsViewController = std::dynamic_pointer_cast<ZEQCardCollectionViewController>(
        storyboard.instantiateViewControllerWithIdentifier(ZEQCardCollectionViewController::kStoryboardIdentifier));
    m_resultCollectionViewController = std::dynamic_pointer_cast<ZEQResultCollectionViewController>(
        storyboard.instantiateViewControllerWithIdentifier("ZEQResultCollectionViewController"));
    m_recordedMovieViewController = std::dynamic_pointer_cast<ZEQRecordedMovieViewController>(
        storyboard.instantiateViewControllerWithIdentifier("ZEQRecordedMovieViewController"));
    m_cardViewController =
        std::dynamic_pointer_cast<ZEQCardViewController>(storyboard.instantiateViewControllerWithIdentifier("ZEQCardViewController"));
    m_camViewController = ZEQCamViewController::make();
    if (!m_descriptionViewController)
        m_descriptionViewController = ZEQDeckDescriptionViewController::make();
    if (!m_cardsViewController)
        m_cardsViewController = ZEQCardCollectionViewController::make();
    if (!m_resultCollectionViewController)
        m_resultCollectionViewController = ZEQResultCollectionViewController::make();
    if (!m_recordedMovieViewController)
        m_recordedMovieViewController = ZEQRecordedMovieViewController::make();
    if (!m_cardViewController)
        m_cardViewController = ZEQCardViewController::make();
    m_recordedMovieViewController->view().setFrame({0, 0, 250, 215});
    m_cardViewController->view().setFrame({0, 0, 250, 306});
    m_descriptionViewController->setDeck(m_deck);
    m_cardsViewController->setDeck(m_deck);
    auto self = std::static_pointer_cast<ZEQDeckViewController>(shared_from_this());
    m_cardsViewController->setDelegate(std::weak_ptr<ZEQCardCollectionViewControllerDelegate>(self));
    m_cardViewController->setDelegate(std::weak_ptr<ZEQCardViewControllerDelegate>(self));
    addChildViewController(m_descriptionViewController);
    addChildViewController(m_cardsViewController);
    addChildViewController(m_resultCollectionViewController);
    addChildViewController(m_recordedMovieViewController);
    addChildViewController(m_cardViewController);
    addChildViewController(m_camViewController);

    // The bars.
    auto green = ZEQThreeButtonsColorSchemeGreen;
    auto blue = ZEQThreeButtonsColorSchemeBlue;
    m_playButtonsView = makeBar();
    m_downloadButtonsView = makeBar();
    m_downloadButtonsView->configureTwoButtonsWithTarget(this, blue, barAction(m_downloadButtonsView, &ZEQDeckViewController::backAction),
                                                         barAction(m_downloadButtonsView, &ZEQDeckViewController::download),
                                                         ZEQLocalizedString("DeckViewMittleButtonTitleDownload", "Download"));
    m_learnMoreButtonsView = makeBar();
    m_learnMoreButtonsView->configureTwoButtonsWithTarget(this, blue, barAction(m_learnMoreButtonsView, &ZEQDeckViewController::backAction),
                                                          barAction(m_learnMoreButtonsView, &ZEQDeckViewController::learnMore), "");
    m_learnMoreButtonsView->setMiddleButtonTextWithStrikethrough(ZEQLocalizedString("DeckViewMittleButtonTitleLearnMore", "Buy Deck"));
    m_shareMovieButtonsView = makeBar();
    m_shareMovieButtonsView->configureTwoButtonsWithTarget(
        this, green, barAction(m_shareMovieButtonsView, &ZEQDeckViewController::closeRecordedMovieSharing),
        barAction(m_shareMovieButtonsView, &ZEQDeckViewController::saveRecordedMovieButton),
        ZEQLocalizedString("DeckViewMittleButtonTitleSaveAndShare", "Save"));
    m_sharedMovieButtonsView = makeBar();
    m_sharedMovieButtonsView->configureTwoButtonsWithTarget(
        this, green, barAction(m_sharedMovieButtonsView, &ZEQDeckViewController::closeRecordedMovieSharing), {}, kSavedText);
    m_shareDeckButtonsView = makeBar();
    m_shareDeckButtonsView->configureThreeButtonsWithTarget(
        this, green, barAction(m_shareDeckButtonsView, &ZEQDeckViewController::closeCardSharing),
        barAction(m_shareDeckButtonsView, &ZEQDeckViewController::saveDeckButton),
        ZEQLocalizedString("DeckViewMittleButtonTitleShare", "Save"), barAction(m_shareDeckButtonsView, &ZEQDeckViewController::removeCard),
        ZEQThreeButtonsRightButtonIconTrashcan);
    m_sharedDeckButtonsView = makeBar();
    m_sharedDeckButtonsView->configureTwoButtonsWithTarget(this, green, {}, {}, kSavedText);
    for (const auto& saved : {m_sharedMovieButtonsView, m_sharedDeckButtonsView}) {
        saved->setUserInteractionEnabled(false);
        if (auto middle = saved->middleButton())
            middle->titleLabel().setFont(middle->titleLabel().font().withSize(17));
    }
    auto captureBar = [&](std::shared_ptr<ZEQThreeButtons>& bar, void (ZEQDeckViewController::*close)(),
                          void (ZEQDeckViewController::*capture)(), const std::string& title, void (ZEQDeckViewController::*picker)()) {
        bar = makeBar();
        bar->configureThreeButtonsWithTarget(this, green, barAction(bar, close), barAction(bar, capture), title, barAction(bar, picker),
                                             ZEQThreeButtonsRightButtonIconLastPhoto);
        bar->setupMiddleButtonToCameraIcon();
    };
    const std::string captureTitle = ZEQLocalizedString("DeckViewMittleButtonTitleCapture", "Capture");
    captureBar(m_captureNewCardButtonsView, &ZEQDeckViewController::closeCardCapturing, &ZEQDeckViewController::captureNewCardButton,
               captureTitle, &ZEQDeckViewController::showImagePickerForCard);
    captureBar(m_captureCardButtonsView, &ZEQDeckViewController::closeCardCapturing, &ZEQDeckViewController::captureCardButton, "",
               &ZEQDeckViewController::showImagePickerForCard);
    captureBar(m_captureCoverButtonsView, &ZEQDeckViewController::closeCoverCapturing, &ZEQDeckViewController::captureCoverButton,
               captureTitle, &ZEQDeckViewController::showImagePickerForCover);

    // The play bar and the content area by deck type.
    m_deckTitle->setUserInteractionEnabled(false);
    m_deckTitle->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(self));
    const std::string playTitle = ZEQLocalizedString("DeckViewMittleButtonTitlePlay", "Play!");
    if (deckType == ZEQDeckTypeCustom) {
        m_playButtonsView->configureThreeButtonsWithTarget(this, blue, barAction(m_playButtonsView, &ZEQDeckViewController::backAction),
                                                           barAction(m_playButtonsView, &ZEQDeckViewController::playAction), playTitle,
                                                           barAction(m_playButtonsView, &ZEQDeckViewController::captureNewCardAction),
                                                           ZEQThreeButtonsRightButtonIconCamera);
        setupDeckDetailsContainerContent(m_descriptionViewController->viewPointer());
        m_deckTitle->setUserInteractionEnabled(!obtainable);
    } else {
        m_playButtonsView->configureTwoButtonsWithTarget(this, blue, barAction(m_playButtonsView, &ZEQDeckViewController::backAction),
                                                         barAction(m_playButtonsView, &ZEQDeckViewController::playAction), playTitle);
        if (deckType == ZEQDeckTypeScavengerHunt)
            setupDeckDetailsContainerContent(m_descriptionViewController->viewPointer());
    }
    if (deckType == ZEQDeckTypeDefault || obtainable)
        replaceContentWith(m_descriptionViewController->viewPointer());

    // The first bar.
    if (obtainable) {
        installFirstButtonForObtainableDeck();
    } else {
        m_buttonsView->addSubview(m_playButtonsView);
        pushThreeButtonView(m_playButtonsView);
    }
    updatePlayButton();

    // The shelf behind moves with the tilt (a desktop has no tilt: the effects only stand).
    auto vertical = std::make_shared<ui::InterpolatingMotionEffect>("center.y", ui::InterpolatingMotionEffectType::TiltAlongVerticalAxis);
    vertical->setMinimumRelativeValue(20);
    vertical->setMaximumRelativeValue(-20);
    auto horizontal = std::make_shared<ui::InterpolatingMotionEffect>("center.x", ui::InterpolatingMotionEffectType::TiltAlongHorizontalAxis);
    horizontal->setMinimumRelativeValue(20);
    horizontal->setMaximumRelativeValue(-20);
    auto group = std::make_shared<ui::MotionEffectGroup>();
    group->setMotionEffects({vertical, horizontal});
    m_blurredBackgroundView->addMotionEffect(group);

    // The paper slot and its gestures.
    std::weak_ptr<ZEQDeckViewController> weak = self;
    m_paperSlot = ZEQPaperSlot::make(m_recordedMovieView, viewPointer(), m_backgroundBackButton);
    m_paperSlot->playSound = [weak](const std::string& key) {
        if (auto self = weak.lock())
            self->playSound(key);
    };
    m_paperSlot->closeCardSharing = [weak] {
        if (auto self = weak.lock())
            self->closeCardSharing();
    };
    m_paperSlot->pushShareMovieBarIfNeeded = [weak] {
        if (auto self = weak.lock(); self && !self->m_threeButtonsStack.empty()
                                     && self->m_threeButtonsStack.back() != self->m_shareMovieButtonsView)
            self->pushThreeButtonView(self->m_shareMovieButtonsView);
    };
    m_paperSlot->popTopBar = [weak] {
        if (auto self = weak.lock())
            self->popThreeButtonViewWithCompletion();
    };
    m_paperSlot->clearSelectedCard = [weak] {
        if (auto self = weak.lock(); self && self->m_cardsViewController)
            self->m_cardsViewController->setSelectedCard(nullptr);
    };
    m_paperSlot->setMoviePaper(m_recordedMovieViewController);
    auto cardPan = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& recognizer) {
        if (auto self = weak.lock())
            self->m_paperSlot->handlePaperPan(static_cast<ui::PanGestureRecognizer&>(recognizer));
    });
    m_cardViewController->view().addGestureRecognizer(cardPan);

    // The gestures on the background.
    if (ZEQOnAirHelper::isOnAirVersion()) {
        m_onAirWordsLongTapGestureRecognizer = std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& recognizer) {
            if (auto self = weak.lock())
                self->onAirWordsLongTap(recognizer);
        });
        m_onAirWordsLongTapGestureRecognizer->setMinimumPressDuration(kOnAirLongPressSeconds);
        m_onAirWordsLongTapGestureRecognizer->setNumberOfTouchesRequired(2);
        m_backgroundTapView->addGestureRecognizer(m_onAirWordsLongTapGestureRecognizer);
    }
    m_backTapGestureRecognizer = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock())
            self->backTapGesture();
    });
    m_backTapGestureRecognizer->setNumberOfTouchesRequired(1);
    m_backgroundTapView->addGestureRecognizer(m_backTapGestureRecognizer);
    m_backgroundBackButton->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock())
            self->backAction();
    }, ui::ControlEventTouchUpInside);
    m_descriptionCardsSegmentedControl->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock())
            self->segmentSwitch();
    }, ui::ControlEventValueChanged);
    m_autoPlayButtonView->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock())
            self->autoPlayAction();
    }, ui::ControlEventTouchUpInside);

    // The current paper: the card paper of a custom deck, none otherwise.
    if (deckType == ZEQDeckTypeCustom) {
        m_cardViewController->view().setFrame({0, 0, 250, 321});
        m_paperSlot->setPaperMaxPosition(kCardPaperMaxPosition);
        UIView::removeAllSubviews(*m_recordedMovieView);
        m_paperSlot->setCurrentPaper(m_cardViewController);
    } else {
        UIView::removeAllSubviews(*m_recordedMovieView);
    }
    m_paperSlot->movePaperToPosition(ZEQPaperPositionClosed, false, 0, ui::CurveEaseOut);
    m_recordedMovieView->setHidden(true);

    auto& center = ZEQNotificationCenter::defaultCenter();
    m_resultsFinishedObserver = center.addObserverForName("ResultCollectionPresentationFinished", m_resultCollectionViewController.get(), weak,
                                                          [weak](const ZEQNotification& notification) {
                                                              if (auto self = weak.lock())
                                                                  self->displayingResultsDidFinish(notification);
                                                          });
    m_backImageObserver = center.addObserverForName(ZEQDeckCustomBackImageDidChangeNotification, m_deck.get(), weak,
                                                    [weak](const ZEQNotification& notification) {
                                                        if (auto self = weak.lock())
                                                            self->backImageDidChange(notification);
                                                    });
    updateBackImage();
}

// --- Appearing ---

void ZEQDeckViewController::viewWillAppear(bool)
{
    if (m_deck) {
        m_deckTitle->setText(m_deck->localizedTitle());
        fitDeckTitleFont();
        if (auto color = m_deck->textColor())
            m_descriptionCardsSegmentedControl->setTintColor(*color);
    }
    m_autoPlayButtonView->setHidden(true);
    m_deckContentVersionLabel->setHidden(true);
    m_lastPresentedViewController = presentedViewController() ? presentedViewController()->shared_from_this() : nullptr;
    if (!returnFromRound())
        return;
    m_descriptionCardsSegmentedControl->setTitle(ZEQLocalizedString("BYODeckSegmentedControllDeckDescriptionTitle", "Description"), 0);
    m_descriptionCardsSegmentedControl->setTitle(ZEQLocalizedString("BYODeckSegmentedControllDeckCollectionTitle", "Card Collection"), 1);
}

void ZEQDeckViewController::viewDidAppear(bool)
{
    if (m_dissmissImmediately) {
        popToShelf(false);
        return;
    }
    revealRoundResults();
    m_lastPresentedViewController.reset();
    if (m_deck)
        m_openeningDeckState = m_deck->deckState();
}

// --- The deck's notices ---

void ZEQDeckViewController::deckDidChange(const ZEQNotification& notification)
{
    if (!m_deck || notification.object.get() != m_deck.get() || !isViewLoaded())
        return;
    if (notification.name == ZEQDeckStateDidChangeNotification && m_openeningDeckState == ZEQDeckStateObtainable) {
        auto owned = ZEQDeckManager::sharedManager()->ownedDecks();
        bool isOwned = std::find(owned.begin(), owned.end(), m_deck) != owned.end();
        if (m_deck->isUpdating() || isOwned) {
            // The download goes on on the shelf, where the deck's cell shows its progress.
            std::weak_ptr<ZEQDeckViewController> weak = weakSelf();
            ZEQQueue::main().async([weak] {
                if (auto self = weak.lock())
                    self->backAction();
            });
            return;
        }
    }
    updatePlayButton();
    if (m_deck->deckState() == ZEQDeckStateObtainable)
        installFirstButtonForObtainableDeck();
}

void ZEQDeckViewController::cardImageDidChange(const ZEQNotification& notification)
{
    if (!m_deck || !notification.object || !isViewLoaded())
        return;
    auto cards = m_deck->cardSet();
    if (!cards)
        return;
    bool ownCard = std::any_of(cards->begin(), cards->end(), [&](const std::shared_ptr<ZEQCard>& card) {
        return card.get() == notification.object.get();
    });
    if (ownCard)
        updatePlayButton();
}

void ZEQDeckViewController::downloadProgressDidChange(const ZEQNotification& notification)
{
    if (!m_deck || notification.object.get() != m_deck.get() || !isViewLoaded())
        return;
    const double progress = m_deck->downloadProgress();
    m_downloadProgressView->setHidden(progress <= 0 || progress >= 1);
    m_downloadProgressView->setProgress(progress);
    m_downloadButtonsView->setEnabledForMiddleButton(false);
}

// --- The bars ---

void ZEQDeckViewController::installFirstButtonForObtainableDeck()
{
    m_threeButtonsStack.clear();
    const bool downloadable = m_deck && (m_deck->downloadContentsURL() || m_deck->isCustomDeck());
    auto bar = downloadable ? m_downloadButtonsView : m_learnMoreButtonsView;
    // A download that failed while this screen showed its progress gives the button back.
    if (downloadable && !m_deck->isUpdating())
        m_downloadButtonsView->setEnabledForMiddleButton(true);
    m_buttonsView->addSubview(bar);
    pushThreeButtonView(bar);
}

void ZEQDeckViewController::updatePlayButton()
{
    if (!m_playButtonsView || !m_deck)
        return;
    auto& bar = *m_playButtonsView;
    bar.setMiddleButtonTextFont(ZEQThreeButtonsMiddleTitleFont());
    // Photos make a custom or scavenger-hunt deck playable. An installed deck of the other kinds
    // always has cards (installation refuses one without), so its state alone decides.
    const bool photoDeck = m_deck->deckType() == ZEQDeckTypeCustom || m_deck->deckType() == ZEQDeckTypeScavengerHunt;
    const bool playable = m_deck->deckState() == ZEQDeckStatePlayable && (!photoDeck || m_deck->hasAnyImage());
    const std::string playTitle = ZEQLocalizedString("DeckViewMittleButtonTitlePlay", "Play!");
    auto play = barAction(m_playButtonsView, &ZEQDeckViewController::playAction);
    switch (m_deck->deckType()) {
    case ZEQDeckTypeCustom:
        if (!playable) {
            bar.setupMiddleButtonToCameraIcon();
            bar.hideRightButton();
            bar.configureMiddleButtonTarget(this, barAction(m_playButtonsView, &ZEQDeckViewController::captureNewCardAction), "");
        } else {
            bar.removeMiddleButtonIcon();
            // After a round with results the camera button stays away.
            if (!m_gameResults)
                bar.showRightButton();
            bar.configureMiddleButtonTarget(this, play, m_gameResults ? playAgainTitle() : playTitle);
        }
        break;
    case ZEQDeckTypeScavengerHunt:
        if (!playable) {
            char title[256];
            std::snprintf(title, sizeof title, "       %s", ZEQLocalizedString("DeckViewMittleButtonTitleAddCardsToPlay", "Add Cards to Play").c_str());
            bar.configureMiddleButtonTarget(this, barAction(m_playButtonsView, &ZEQDeckViewController::switchToCardCollectionAction), title);
            bar.setMiddleButtonTextFont(ZEQThreeButtonsMiddleTitleSmallFont());
        } else {
            bar.configureMiddleButtonTarget(this, play, m_gameResults ? playAgainTitle() : playTitle);
        }
        break;
    default:
        bar.setEnabledForMiddleButton(playable);
        if (playable && !m_threeButtonsStack.empty() && m_threeButtonsStack.back() == m_downloadButtonsView) {
            m_threeButtonsStack.pop_back();
            m_threeButtonsStack.push_back(m_playButtonsView);
            exchangeThreeButtonsViewWith(m_playButtonsView);
        }
        break;
    }
}

std::string ZEQDeckViewController::playAgainTitle() const
{
    return ZEQLocalizedString("DeckViewMittleButtonTitlePlayAgain", "Play Again!");
}

void ZEQDeckViewController::pushThreeButtonView(std::shared_ptr<ZEQThreeButtons> bar, BarCompletion completion)
{
    if (!bar)
        return;
    if (bar->rightButtonIcon() == ZEQThreeButtonsRightButtonIconLastPhoto)
        bar->updateRightButtonWithLastPhotorollImage();
    m_threeButtonsStack.push_back(bar);
    exchangeThreeButtonsViewWith(std::move(bar), std::move(completion));
}

void ZEQDeckViewController::popThreeButtonViewWithCompletion(BarCompletion completion)
{
    // The bottom bar is the screen's own: it never goes.
    if (m_threeButtonsStack.size() < 2)
        return;
    m_threeButtonsStack.pop_back();
    exchangeThreeButtonsViewWith(m_threeButtonsStack.back(), std::move(completion));
}

void ZEQDeckViewController::exchangeThreeButtonsViewWith(std::shared_ptr<ZEQThreeButtons> bar, BarCompletion completion)
{
    if (!bar || !m_buttonsView)
        return;
    std::shared_ptr<ui::View> old = m_buttonsView->subviews().empty() ? nullptr : m_buttonsView->subviews().back();
    if (old == bar)
        return;
    const ui::Rect area = m_buttonsView->bounds();
    bar->setFrame({0, -area.height(), area.width(), area.height()});
    m_buttonsView->addSubview(bar);
    ++m_exchangingBars;
    std::weak_ptr<ZEQDeckViewController> weak = weakSelf();
    ui::View::animate(
        kBarExchangeSeconds, 0, ui::CurveEaseOut,
        [bar, old, area] {
            bar->setFrame(area);
            if (old)
                old->setFrame({0, area.height(), area.width(), area.height()});
        },
        [weak, bar, old, area, completion = std::move(completion)](bool finished) {
            auto self = weak.lock();
            if (self) {
                --self->m_exchangingBars;
                // A bar that came back to the front meanwhile stays.
                if (old && (self->m_buttonsView->subviews().empty() || self->m_buttonsView->subviews().back() != old))
                    old->removeFromSuperview();
            }
            bar->setFrame(area);
            if (completion)
                completion(finished);
        });
}

// --- Leaving ---

void ZEQDeckViewController::backTapGesture()
{
    backAction();
}

void ZEQDeckViewController::backAction()
{
    if (m_recordedMovieViewController)
        m_recordedMovieViewController->stopMoviePlayback();
    auto owned = ZEQDeckManager::sharedManager()->ownedDecks();
    m_purchasedDeck = m_openeningDeckState == ZEQDeckStateObtainable && std::find(owned.begin(), owned.end(), m_deck) != owned.end();
    if (m_gameResults && m_gameResults->wasShared()) {
        auto& defaults = ZEQUserDefaults::standardUserDefaults();
        const auto shares = defaults.integerForKey(kNumberOfSharesKey) + 1;
        defaults.setInteger(shares, kNumberOfSharesKey);
        defaults.synchronize();
        if (shares >= 2 && !ZEQDidPromptForAppRating())
            ZEQPromptForAppRating();
    }
    // A camera that was never shown is not made only to be taken away.
    if (m_camViewController && m_camViewController->isViewLoaded())
        m_camViewController->view().removeFromSuperview();
    popToShelf(true);
}

void ZEQDeckViewController::popToShelf(bool deleteMovie)
{
    auto deck = m_deck;
    std::function<void()> cleanUp = deleteMovie ? movieCleanUp() : std::function<void()>();
    auto done = [deck, cleanUp] {
        if (deck)
            deck->setDeckOpened(false);
        if (cleanUp)
            cleanUp();
    };
    auto* navigation = navigationController();
    if (auto* ours = dynamic_cast<ZEQNavigationController*>(navigation)) {
        ours->popViewControllerAnimated(true, done);
    } else if (navigation) {
        navigation->popViewControllerAnimated(true);
        done();
    } else {
        done();
    }
}

// --- The description and the cards ---

void ZEQDeckViewController::segmentSwitch()
{
    playSound("ButtonUp");
    toggleSegmentSwitch();
}

void ZEQDeckViewController::toggleSegmentSwitch()
{
    if (m_descriptionCardsSegmentedControl->selectedSegmentIndex() == 0)
        showDescriptionAnimated(true);
    else
        showCardsAnimated(true);
}

void ZEQDeckViewController::switchToCardCollectionAction()
{
    m_descriptionCardsSegmentedControl->setSelectedSegmentIndex(1);
    showCardsAnimated(true);
}

void ZEQDeckViewController::showDescriptionAnimated(bool)
{
    setupDeckDetailsContainerContent(m_descriptionViewController->viewPointer());
}

void ZEQDeckViewController::showCardsAnimated(bool)
{
    setupDeckDetailsContainerContent(m_cardsViewController->viewPointer());
}

void ZEQDeckViewController::setupDeckDetailsContainerContent(const std::shared_ptr<ui::View>& view)
{
    UIView::removeAllSubviews(*m_deckDetailsContainerView);
    view->setFrame(m_deckDetailsContainerView->bounds());
    m_deckDetailsContainerView->addSubview(view);
}

void ZEQDeckViewController::replaceContentWith(const std::shared_ptr<ui::View>& view)
{
    UIView::removeAllSubviews(*m_deckContentView);
    view->setFrame(m_deckContentView->bounds());
    m_deckContentView->addSubview(view);
}

// --- The back image ---

void ZEQDeckViewController::backImageDidChange(const ZEQNotification&)
{
    updateBackImage();
}

void ZEQDeckViewController::updateBackImage()
{
    if (!m_deck)
        return;
    std::weak_ptr<ZEQDeckViewController> weak = weakSelf();
    auto deck = m_deck;
    auto show = [weak](const ZEQImage& image) {
        if (auto self = weak.lock()) {
            self->m_descriptionBackgroundView->setImage(image);
            self->placeDeckTitleOverBackImage();
        }
    };
    deck->loadCustomBackImageWithCompletionHandler([weak, deck, show](ZEQImage image, std::optional<ZEQError>) {
        if (!image.isNull()) {
            show(image);
            return;
        }
        deck->loadBackImageWithCompletionHandler([deck, show](ZEQImage image, std::optional<ZEQError> error) {
            if (!image.isNull()) {
                show(image);
                return;
            }
            if (!deck->isCustomDeck())
                ZEQLogf("%s:%d: Error missing back image for deck '%s': %s", ZEQ_FUNCTION_NAME.c_str(), __LINE__, deck->deckIdentifier().c_str(),
                        error ? error->description().c_str() : "(null)");
        });
    });
}

// A deck's back carries its title in its picture, except a custom deck's: its title is the
// user's, so the title field shows it in the back's title room, where it can be renamed.
void ZEQDeckViewController::placeDeckTitleOverBackImage()
{
    if (!m_deck || m_deck->deckType() != ZEQDeckTypeCustom) {
        m_deckTitle->setHidden(true);
        return;
    }
    const ui::Rect panel = m_descriptionBackgroundContainer->bounds();
    m_deckTitle->setFrame({panel.width() * kBackTitleLeft, panel.height() / 2 - kTitleHeight / 2,
                           panel.width() * (kBackTitleRight - kBackTitleLeft), kTitleHeight});
    m_deckTitle->setHidden(false);
    fitDeckTitleFont();
}

// The title keeps to one line: a long one is set smaller, down to a floor, rather than cut.
void ZEQDeckViewController::fitDeckTitleFont()
{
    const double room = m_deckTitle->bounds().width() - 2 * kTitleTextInset;
    ui::Font font = ui::Font::named("AvenirNext-BoldItalic", kTitleFontSize);
    while (font.pointSize() > kTitleSmallestFontSize && font.sizeOfText(m_deckTitle->text()).width > room)
        font = font.withSize(font.pointSize() - 1);
    m_deckTitle->setFont(font);
}

// --- Downloading and buying ---

void ZEQDeckViewController::download()
{
    std::weak_ptr<ZEQDeckViewController> weak = weakSelf();
    m_alertProceedHandler = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        ZEQDeckManager::sharedManager()->downloadDeck(self->m_deck, [](bool, std::optional<ZEQError> error) {
            if (!error)
                return;
            ZEQLogf("%s:%d - Error downloading deck: %s", ZEQ_FUNCTION_NAME.c_str(), __LINE__, error->description().c_str());
            if (error->code == ZEQDeckErrorCodeLowDiskSpace)
                UIAlertView::lowDiskSpaceWarningAlertView()->show();
        });
        self->m_downloadButtonsView->setEnabledForMiddleButton(false);
    };
    checkForDiskCapacity();
}

void ZEQDeckViewController::checkForDiskCapacity()
{
    if (ZEQDeckManager::sharedManager()->isDiskSpaceLow()) {
        m_lowDiskSpaceAlertView = ui::AlertView::make(
            ZEQLocalizedString("DiskSpaceLowTitle", "Brovix! needs more space!"),
            ZEQLocalizedString("DiskSpaceLowMessage", "The app can\u2019t download more decks until you clear up some space on your device! You "
                                                      "can do this in your Settings app > General > Usage > Manage Storage."),
            std::weak_ptr<ui::AlertViewDelegate>(std::static_pointer_cast<ZEQDeckViewController>(shared_from_this())), std::nullopt,
            {ZEQLocalizedString("OKButtonTitle", "OK")});
        m_lowDiskSpaceAlertView->show();
        return;
    }
    processAlertProceedHandler();
}

void ZEQDeckViewController::processAlertProceedHandler()
{
    auto handler = std::move(m_alertProceedHandler);
    m_alertProceedHandler = nullptr;
    if (handler)
        handler();
}

void ZEQDeckViewController::learnMore()
{
    UIAlertView::showAlertViewWithTitle(ZEQLocalizedString("DeckLearnMoreAlertTitle", "Device seems to be offline"),
                                        ZEQLocalizedString("DeckLearnMoreAlertMessage",
                                                           "Please connect to the Internet to download or purchase more decks."),
                                        ZEQLocalizedString("DeckLearnMoreAlertDismissButton", "OK"));
}

// --- Alerts ---

void ZEQDeckViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, long buttonIndex)
{
    if (&alert == m_lowDiskSpaceAlertView.get()) {
        m_lowDiskSpaceAlertView.reset();
        m_alertProceedHandler = nullptr;
        return;
    }
    if (&alert == m_cameraOrMicrophoneAccessAlertView.get())
        accessAlertAnswered(alert, buttonIndex);
}

void ZEQDeckViewController::alertViewCancel(ui::AlertView& alert)
{
    if (&alert == m_lowDiskSpaceAlertView.get()) {
        m_lowDiskSpaceAlertView.reset();
        m_alertProceedHandler = nullptr;
        return;
    }
    if (&alert == m_cameraOrMicrophoneAccessAlertView.get())
        m_cameraOrMicrophoneAccessAlertView.reset();
}

// --- The Da Rud word list ---

void ZEQDeckViewController::onAirWordsLongTap(ui::GestureRecognizer& recognizer)
{
    if (recognizer.state() != ui::GestureRecognizerState::Ended)
        return;
    playSound("ShortcutsDown");
    recognizer.setEnabled(false);
    std::weak_ptr<ZEQDeckViewController> weak = weakSelf();
    ui::AlertView::showWithTitle("Do you want to modify the custom word list of this deck?", "", std::string("No"), {"Yes"},
                                 [weak](ui::AlertView& alert, long index) {
                                     auto self = weak.lock();
                                     if (!self)
                                         return;
                                     auto recognizer = self->m_onAirWordsLongTapGestureRecognizer;
                                     if (index == alert.cancelButtonIndex()) {
                                         if (recognizer)
                                             recognizer->setEnabled(true);
                                         return;
                                     }
                                     ZEQDeckManager::sharedManager()->updateOnAirDeck(
                                         self->m_deck, [recognizer](std::optional<std::string> message) {
                                             if (recognizer)
                                                 recognizer->setEnabled(true);
                                             if (message)
                                                 ui::AlertView::showWithTitle("An error happened while updating Da Rud resources",
                                                                              "Error: " + *message, std::nullopt, {"OK"}, {});
                                         });
                                 });
}
