#include "ZEQGameViewController.h"
#include "ZEQAudioSession.h"

#include "UIAnimation.h"
#include "UIApplication.h"
#include "UICircularProgressView.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIPanGestureRecognizer.h"
#include "UIStoryboard.h"
#include "UITapGestureRecognizer.h"
#include "UIVideoView.h"
#include "UIWindow.h"
#include "UIImage+ZEQAdditions.h"
#include "ZEQCardResult.h"
#include "ZEQDeck.h"
#include "ZEQGameFilterPipeline.h"
#include "ZEQGameResults.h"
#include "ZEQGameSounds.h"
#include "ZEQGameVideoCamera.h"
#include "ZEQIdleTimer.h"
#include "ZEQImageNamed.h"
#include "ZEQLog.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQMovieWriter.h"
#include "ZEQOnAirHelper.h"
#include "ZEQRecordFilterPipeline.h"
#include "ZEQTimer.h"
#include "ZEQUserDefaults.h"
#include "ZEQVideoOverlayViewController.h"
#include "ZEQVideoSlotTarget.h"
#include "ZEQVirtualMotionDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include "ZEQUserDefaultsKeys.h"

namespace {

constexpr const char* kShouldDisplayTermsKey = ZEQUserDefaultsKey::ShouldDisplayTermsInGamePlay;
constexpr const char* kOnAirFullscreenKey = ZEQUserDefaultsKey::OnAirBuildYourOwnFullscreen;

const ZEQColor kStartWaitingColor{10.0 / 256, 110.0 / 256, 193.0 / 256, 1};
const ZEQColor kStartForeheadColor{31.0 / 256, 194.0 / 256, 33.0 / 256, 1};

// The screen's own landscape size in points of the screen (long side first).
ui::Size landscapeScreenSize()
{
    ui::Size size = ui::Screen::main().bounds().size;
    return {std::max(size.width, size.height), std::min(size.width, size.height)};
}

bool onAirFullscreen()
{
    return ZEQOnAirHelper::isOnAirVersion() && ZEQUserDefaults::standardUserDefaults().boolForKey(kOnAirFullscreenKey);
}

// A view that hands the keys of the virtual motion device to its screen.
class ZEQGameView : public ui::View {
public:
    using View::View;
    std::function<bool(const ui::KeyEvent&)> onKey;
    bool canBecomeFirstResponder() const override { return true; }
    bool keyPressed(const ui::KeyEvent& event) override
    {
        if (onKey && onKey(event))
            return true;
        return View::keyPressed(event);
    }
};

} // namespace

void ZEQGameViewController::registerScreens(const std::string& mainStoryboard)
{
    ui::Storyboard::registerViewController(mainStoryboard, kIdentifier, [] { return std::make_shared<ZEQGameViewController>(); });
    ZEQVideoOverlayViewController::registerScreens();
}

ZEQGameViewController::ZEQGameViewController()
{
    makeRecordingObjects();
    m_isShowingTerms = ZEQUserDefaults::standardUserDefaults().boolForKey(kShouldDisplayTermsKey);
}

ZEQGameViewController::~ZEQGameViewController()
{
    stopGameTimer();
    if (m_dismissTimer)
        m_dismissTimer->invalidate();
    if (m_revealTermTimer)
        m_revealTermTimer->invalidate();
    for (auto& step : m_demoSteps)
        step->cancel();
    if (m_clockFlashReset)
        m_clockFlashReset->cancel();
    if (m_flipDetector)
        m_flipDetector->stop();
    setCaptureWanted(false);
    if (m_videoOverlayViewController)
        m_videoOverlayViewController->cleanUp();
}

std::weak_ptr<ZEQGameViewController> ZEQGameViewController::weakSelf()
{
    return std::static_pointer_cast<ZEQGameViewController>(shared_from_this());
}

void ZEQGameViewController::makeRecordingObjects()
{
    if (ZEQMediaAuthorization::authorizationStatus(ZEQMediaType::Video) != ZEQAuthorizationStatusAuthorized)
        return;
    m_camera = std::make_shared<ZEQGameVideoCamera>();
    if (ZEQMediaAuthorization::authorizationStatus(ZEQMediaType::Audio) != ZEQAuthorizationStatusAuthorized)
        return;
    m_recorder = std::make_shared<ZEQMovieWriter>(m_camera->videoSize());
    m_camera->setAudioEncodingTarget(m_recorder);
    auto overlay = ui::Storyboard(ZEQVideoOverlayViewController::kStoryboardName).instantiateInitialViewController();
    m_videoOverlayViewController = std::dynamic_pointer_cast<ZEQVideoOverlayViewController>(overlay);
}

void ZEQGameViewController::configureCardViewOptions()
{
    if (m_isShowingTerms) {
        m_isShowingTermBackedIntoImage = m_deck && m_deck->cardCopyFont().has_value();
        m_isShowingTermOnWhiteBanner = !m_isShowingTermBackedIntoImage;
    } else {
        m_isShowingTermBackedIntoImage = false;
        m_isShowingTermOnWhiteBanner = false;
    }
}

ui::ImageView& ZEQGameViewController::gameStartImageView(int number)
{
    return *m_gameStartImageViews[std::clamp(number, 1, 3) - 1];
}

// --- The views ---

void ZEQGameViewController::loadView()
{
    ui::Size screen = landscapeScreenSize();
    auto root = std::make_shared<ZEQGameView>(ui::Rect(0, 0, screen.width, screen.height));
    root->setBackgroundColor(ZEQColor::black());
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    std::weak_ptr<ZEQGameViewController> weak = std::static_pointer_cast<ZEQGameViewController>(shared_from_this());
    root->onKey = [weak](const ui::KeyEvent& event) {
        auto self = weak.lock();
        return self && self->handleKey(static_cast<int>(event.key));
    };
    ui::Rect bounds = root->bounds();
    auto fill = ui::FlexibleWidth | ui::FlexibleHeight;

    m_blurryBackgroundImageView = std::make_shared<ui::ImageView>(bounds);
    m_blurryBackgroundImageView->setContentMode(ui::ContentMode::ScaleToFill);
    root->addSubview(m_blurryBackgroundImageView);

    m_gameContainerView = ui::View::make(bounds);
    m_gameContainerView->setAutoresizingMask(fill);
    m_gameContainerView->setClipsToBounds(true);
    m_gameContainerView->setBackgroundColor(ZEQColor::black());
    root->addSubview(m_gameContainerView);

    m_cameraView = ui::VideoView::make(bounds);
    m_cameraView->setAutoresizingMask(fill);
    m_gameContainerView->addSubview(m_cameraView);

    m_gameCardsView = ui::View::make();
    m_gameCardsView->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin | ui::FlexibleBottomMargin);
    m_gameContainerView->addSubview(m_gameCardsView);

    auto makeCard = [](std::shared_ptr<ui::View>& card, std::shared_ptr<ui::View>& border, std::shared_ptr<ui::ImageView>& image,
                       std::shared_ptr<ui::View>& termBorder, std::shared_ptr<ui::ImageView>& bubble, std::shared_ptr<ui::Label>& label) {
        card = ui::View::make();
        border = ui::View::make();
        border->setBackgroundColor(ZEQColor::white());
        border->layer().setBorderColor(ZEQColor::white());
        border->layer().setBorderWidth(6);
        border->layer().setCornerRadius(12);
        border->setClipsToBounds(true);
        image = std::make_shared<ui::ImageView>();
        image->setContentMode(ui::ContentMode::ScaleAspectFill);
        image->setClipsToBounds(true);
        border->addSubview(image);
        card->addSubview(border);
        termBorder = ui::View::make();
        bubble = std::make_shared<ui::ImageView>();
        bubble->setContentMode(ui::ContentMode::ScaleToFill);
        label = std::make_shared<ui::Label>();
        label->setFont(ui::Font::boldSystemFont(26));
        label->setTextColor(ZEQColor::black());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(0.4);
        termBorder->addSubview(bubble);
        termBorder->addSubview(label);
        card->addSubview(termBorder);
    };
    makeCard(m_currentCardView, m_currentCardBorderView, m_currentCardImageView, m_currentTermBorderView, m_currentTermBubbleView, m_termLabel);
    makeCard(m_nextCardView, m_nextCardBorderView, m_nextCardImageView, m_nextCardTermBorderView, m_nextTermBubbleView, m_nextCardTermLabel);
    m_gameCardsView->addSubview(m_currentCardView);
    m_gameCardsView->addSubview(m_nextCardView);

    m_gameStateView = ui::View::make();
    m_gameStateImageView = std::make_shared<ui::ImageView>();
    m_gameStateImageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_gameStateView->addSubview(m_gameStateImageView);
    m_gameCardsView->addSubview(m_gameStateView);

    m_circularProgressView = std::make_shared<ui::CircularProgressView>(ui::Rect(bounds.width() - 56, 12, 44, 44));
    m_circularProgressView->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleBottomMargin);
    m_gameContainerView->addSubview(m_circularProgressView);

    m_gameTimeLabel = std::make_shared<ui::Label>(ui::Rect(bounds.width() - 80, 60, 70, 20));
    m_gameTimeLabel->setTextAlignment(ui::TextAlignment::Center);
    m_gameContainerView->addSubview(m_gameTimeLabel);

    m_gameStartView = ui::View::make(bounds);
    m_gameStartView->setAutoresizingMask(fill);
    for (int i = 0; i < 3; ++i) {
        m_gameStartImageViews[i] = std::make_shared<ui::ImageView>(bounds);
        m_gameStartImageViews[i]->setAutoresizingMask(fill);
        m_gameStartImageViews[i]->setContentMode(ui::ContentMode::ScaleAspectFit);
        m_gameStartImageViews[i]->setImage(ZEQImageNamed("GameStart" + std::to_string(i + 1)));
        m_gameStartView->addSubview(m_gameStartImageViews[i]);
    }
    m_gameContainerView->addSubview(m_gameStartView);

    m_countDownLabel = std::make_shared<ui::Label>(bounds);
    m_countDownLabel->setAutoresizingMask(fill);
    m_countDownLabel->setFont(ui::Font::boldSystemFont(150));
    m_countDownLabel->setTextColor(ZEQColor::white());
    m_countDownLabel->setTextAlignment(ui::TextAlignment::Center);
    m_gameContainerView->addSubview(m_countDownLabel);

    setView(root);
}

void ZEQGameViewController::setBubbleImages()
{
    // The bubble stretches between its caps (top 22, left 22, bottom 31, right 48).
    ZEQImage bubble = ZEQImageNamed("GameBubble");
    for (auto* view : {m_currentTermBubbleView.get(), m_nextTermBubbleView.get()}) {
        ui::Size size = view->bounds().size;
        if (bubble.isNull() || size.width <= 0 || size.height <= 0) {
            view->setImage(bubble);
            continue;
        }
        view->setImage(UIImage::resizeImageToSize(bubble, size, {22, 22, 31, 48}, {}, std::nullopt));
    }
}

void ZEQGameViewController::layoutCardsArea()
{
    // The cards are laid out in the screen's own points, whatever the window's canvas scale.
    ui::Size screen = landscapeScreenSize();
    double s = screen.height;
    double l = screen.width;
    double topInset = 0;  // no safe-area inset on a desktop window
    bool custom = m_deck && m_deck->deckType() == ZEQDeckTypeCustom;
    m_cardsAreWide = (m_deck && m_deck->cardAspectRatio() == 1) || m_hasCardBackgrounds || (onAirFullscreen() && custom);
    double width = m_cardsAreWide ? l - topInset : s;
    ui::Rect root = view().bounds();
    m_gameCardsView->setBounds({0, 0, width, s});
    m_gameCardsView->setCenter({root.midX() - topInset / 2, root.midY()});
    ui::AffineTransform windowTransform = ui::AffineTransform::identity();
    if (auto* window = ui::Application::shared().keyWindow())
        windowTransform = window->transform();
    m_gameCardsView->setTransform(windowTransform.inverted());

    ui::Rect cardFrame = ui::Rect(0, 0, width, s).insetBy(10, 10);
    double termHeight = 56;
    for (auto [card, border, image, termBorder, bubble, label] :
         {std::tuple{m_currentCardView, m_currentCardBorderView, m_currentCardImageView, m_currentTermBorderView, m_currentTermBubbleView, m_termLabel},
          std::tuple{m_nextCardView, m_nextCardBorderView, m_nextCardImageView, m_nextCardTermBorderView, m_nextTermBubbleView, m_nextCardTermLabel}}) {
        card->setFrame(cardFrame);
        ui::Rect cardBounds(0, 0, cardFrame.width(), cardFrame.height());
        border->setFrame(cardBounds);
        double inset = m_hasCardBackgrounds ? 0 : border->layer().borderWidth();
        image->setFrame(cardBounds.insetBy(inset, inset));
        ui::Rect banner(cardBounds.width() * 0.1, cardBounds.height() - termHeight - 12, cardBounds.width() * 0.8, termHeight);
        termBorder->setFrame(banner);
        bubble->setFrame({0, 0, banner.width(), banner.height()});
        // The bubble's tail takes its lower part; the term sits in its body.
        label->setFrame({16, 2, banner.width() - 32, banner.height() - 26});
    }
    m_gameStateView->setFrame(cardFrame);
    double icon = std::min(cardFrame.width(), cardFrame.height()) * 0.5;
    m_gameStateImageView->setFrame({(cardFrame.width() - icon) / 2, (cardFrame.height() - icon) / 2, icon, icon});
    setBubbleImages();
}

void ZEQGameViewController::viewDidLoad()
{
    // The players see themselves as in a mirror: the preview turned half round the vertical axis.
    ui::Transform3D mirror = ui::Transform3D::identity();
    mirror.m34 = -0.002;
    m_cameraView->layer().setTransform(mirror.rotated(-std::numbers::pi, 0, 1, 0));

    m_gameStateView->setBackgroundColor(std::nullopt);
    m_gameStateView->setHidden(false);
    m_currentCardView->setHidden(true);
    m_nextCardView->setHidden(true);
    m_gameStartView->setBackgroundColor(kStartWaitingColor);
    m_gameStartView->setHidden(false);
    m_gameStartImageViews[0]->setAlpha(1);
    m_gameStartImageViews[1]->setAlpha(0);
    m_gameStartImageViews[2]->setAlpha(0);
    m_gameTimeLabel->setText("01:00");
    m_gameTimeLabel->setHidden(true);
    m_countDownLabel->setHidden(true);

    m_widescreenOverlay = (m_deck && m_deck->cardAspectRatio() == 1) || onAirFullscreen();
    if (m_videoOverlayViewController)
        m_videoOverlayViewController->adjustToVideoSize(m_camera ? m_camera->videoSize() : ZEQPixelSize{}, m_widescreenOverlay);

    m_hasCardBackgrounds = m_deck && m_deck->hasCardBackgrounds();
    scheduledGameTimerWithTimeInterval(kStartImageSwapSeconds, &ZEQGameViewController::swapStartImagesTimerFired);
    layoutCardsArea();
    if (m_hasCardBackgrounds) {
        m_currentCardBorderView->layer().setBorderWidth(0);
        m_nextCardBorderView->layer().setBorderWidth(0);
        layoutCardsArea();
    }

    if (m_camera) {
        m_cameraView->setVideoGravity(ui::VideoGravity::ResizeAspectFill);
        auto slot = std::make_shared<ui::VideoFrameSlot>();
        m_cameraView->setFrameSlot(slot);
        m_previewTarget = std::make_shared<ZEQVideoSlotTarget>(slot);
        m_gameFilterPipeline = std::make_shared<ZEQGameFilterPipeline>(m_camera, m_previewTarget);
        if (m_recorder)
            m_recordFilterPipeline = ZEQRecordFilterPipeline::create(m_camera, m_recorder);
    }

    auto weak = weakSelf();
    if (m_deck) {
        m_deck->loadCardsWithCompletionHandler([weak](std::optional<ZEQCardSet>, std::optional<ZEQError>) {
            if (auto self = weak.lock())
                self->loadCardsFinished();
        });
    } else {
        ZEQQueue::main().async([weak] {
            if (auto self = weak.lock())
                self->loadCardsFinished();
        });
    }

    m_lockedPutAwayDirection = ZEQPutAwayGesture::AxisNone;
    m_gameCardsPanRecognizer = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& recognizer) {
        if (auto self = weak.lock())
            self->handleGameCardsPan(recognizer);
    });
    m_gameCardsPanRecognizer->setMinimumNumberOfTouches(1);
    m_gameCardsPanRecognizer->setMaximumNumberOfTouches(1);
    m_gameContainerView->addGestureRecognizer(m_gameCardsPanRecognizer);
}

void ZEQGameViewController::loadCardsFinished()
{
    // A screen that went away before its cards arrived starts no round.
    if (m_cleanedUp)
        return;
    if (m_deck)
        m_deck->loadShuffledCardsStack();
    m_gameResults = std::make_shared<ZEQGameResults>();
    m_gameResults->setDeck(m_deck);
    m_gameState = ZEQGameState::initialState();
    m_flipDetector = ZEFlipDetector::create(ZEQMotionSource::defaultSource());
    m_flipDetector->setDelegate(std::static_pointer_cast<ZEFlipDetectorDelegate>(weakSelf().lock()));
    m_flipDetector->start();
    auto weak = weakSelf();
    m_backgroundObserver = ZEQNotificationCenter::defaultCenter().addObserverForName(
        ui::Application::DidEnterBackgroundNotification, nullptr, weak, [weak](const ZEQNotification& note) {
            if (auto self = weak.lock())
                self->handleGameDidEnterBackground(note);
        });
    m_observingBackground = true;
}

void ZEQGameViewController::setCaptureWanted(bool wanted)
{
    if (!m_camera)
        return;
    m_captureWanted->store(wanted);
    // Every job brings the camera to what was wanted last, so start and stop never overtake
    // each other.
    m_captureQueue.async([camera = m_camera, flag = m_captureWanted] {
        if (flag->load()) {
            if (!camera->isRunning())
                camera->startCameraCapture();
        } else if (camera->isRunning()) {
            camera->stopCameraCapture();
        }
    });
}

void ZEQGameViewController::viewWillAppear(bool)
{
    setCaptureWanted(true);
    ui::Rect bounds = view().bounds();
    // The desktop's window turns with the screen, so the deck screen's picture is seen as it was,
    // upright and filling the landscape screen (not turned a quarter, as for a device that the
    // player still holds upright). It lies over the game, which stands in its place from the first
    // frame: the hand-over is a cross-fade, with no frame of a game screen half in place.
    m_blurryBackgroundImageView->setImage(m_blurryBackgroundImage);
    m_blurryBackgroundImageView->setTransform(ui::AffineTransform::identity());
    m_blurryBackgroundImageView->setFrame(bounds);
    m_blurryBackgroundImageView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_blurryBackgroundImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    m_blurryBackgroundImageView->setClipsToBounds(true);
    m_blurryBackgroundImageView->setAlpha(1);
    m_blurryBackgroundImageView->setHidden(false);
    view().bringSubviewToFront(m_blurryBackgroundImageView.get());
    m_gameContainerView->setTransform(ui::AffineTransform::identity());
    m_circularProgressView->setClockwise(true);
    m_circularProgressView->setThicknessRatio(1.0);
    m_circularProgressView->setHidden(true);
    setGameClockTransparency(0.5);
    ZEQIdleTimer::setIdleTimerDisabled(true);
}

void ZEQGameViewController::viewDidAppear(bool)
{
    auto weak = weakSelf();
    ui::View::animate(0.5, 0, ui::CurveEaseOut, [this] { m_blurryBackgroundImageView->setAlpha(0); }, [weak](bool) {
        auto self = weak.lock();
        if (!self)
            return;
        // Back under the game, where the swipe away shows it again.
        self->m_blurryBackgroundImageView->setHidden(true);
        self->view().sendSubviewToBack(self->m_blurryBackgroundImageView.get());
    });
    ZEQAudioSession::sharedInstance().setCategory(ZEQAudioSessionCategoryPlayAndRecord);
    view().becomeFirstResponder();
    if (m_autoGamePlay) {
        static const std::pair<int, double> script[] = {{2, 2.0}, {1, 10.0}, {2, 10.5}, {1, 12.0}, {2, 12.5},
                                                        {3, 14.0}, {2, 14.5}, {1, 16.0}, {2, 16.5}, {99, 18.0}};
        for (auto [state, delay] : script) {
            m_demoSteps.push_back(ZEQQueue::main().after(delay, [weak, state = state] {
                if (auto self = weak.lock())
                    self->autoPlayState(state);
            }));
        }
    }
}

void ZEQGameViewController::viewDidDisappear(bool)
{
    setCaptureWanted(false);
}

// --- Timers ---

void ZEQGameViewController::scheduledGameTimerWithTimeInterval(double intervalSeconds, void (ZEQGameViewController::*selector)())
{
    stopGameTimer();
    auto weak = weakSelf();
    m_gameTimer = ZEQTimer::scheduled(intervalSeconds, true, ZEQQueue::main(), [weak, selector] {
        if (auto self = weak.lock())
            ((*self).*selector)();
    });
}

void ZEQGameViewController::stopGameTimer()
{
    if (m_gameTimer)
        m_gameTimer->invalidate();
    m_gameTimer = nullptr;
}

double ZEQGameViewController::secondsUntilCountDownDate() const
{
    // Whole milliseconds: a tick that fires on its second must not read a hair of time left.
    double x = m_countDownDate - ZEQClock::shared().monotonicSeconds();
    return std::round(x * 1000) / 1000;
}

void ZEQGameViewController::setGameClockTransparency(double alpha)
{
    m_circularProgressView->setTrackTintColor(ZEQColor{0, 0, 0, alpha});
    m_circularProgressView->setProgressTintColor(ZEQColor{1, 1, 1, alpha});
}

void ZEQGameViewController::vibrate()
{
    // A desktop has nothing to shake: the vibration is only noted.
    ZEQLog("Vibrate (no vibration on this device)");
}

void ZEQGameViewController::swapStartImagesTimerFired()
{
    ui::ImageView* second = m_gameStartImageViews[1].get();
    ui::View::animate(0.3, 0, ui::CurveEaseIn, [second] { second->setAlpha(second->alpha() == 0 ? 1 : 0); });
}

// --- The round's states ---

void ZEQGameViewController::flipDetector(ZEFlipDetector&, ZEFlipState, ZEFlipState to)
{
    if (!m_gameState)
        return;
    switch (to) {
    case ZEFlipStateFaceDown:
        m_gameState = m_gameState->handleFaceDownForGameView(*this);
        break;
    case ZEFlipStateFaceUp:
        m_gameState = m_gameState->handleFaceUpForGameView(*this);
        break;
    case ZEFlipStateForehead:
        m_gameState = m_gameState->handleForeheadForGameView(*this);
        break;
    case ZEFlipStateNone:
        break;
    }
}

void ZEQGameViewController::autoPlayState(int state)
{
    if (!m_gameState)
        return;
    if (state == 99) {
        m_gameState = m_gameState->handleGameFinishedForGameView(*this);
        return;
    }
    if (m_flipDetector)
        flipDetector(*m_flipDetector, ZEFlipStateNone, static_cast<ZEFlipState>(state));
}

void ZEQGameViewController::threeFingerTap(ui::GestureRecognizer& recognizer)
{
    if (recognizer.state() == ui::GestureRecognizerState::Ended && m_gameState)
        m_gameState = m_gameState->handleGameFinishedForGameView(*this);
}

bool ZEQGameViewController::handleKey(int key)
{
    auto pressed = static_cast<ui::Key>(key);
    if (pressed == ui::Key::Escape) {
        // Like the three-finger tap: only while its recogniser is there.
        if (m_threeFingerTapRecognizer && m_gameState)
            m_gameState = m_gameState->handleGameFinishedForGameView(*this);
        return true;
    }
    std::optional<ZEQVirtualPosition> position;
    if (pressed == ui::Key::Down)
        position = ZEQVirtualPosition::FaceDown;
    else if (pressed == ui::Key::Up)
        position = ZEQVirtualPosition::FaceUp;
    else if (pressed == ui::Key::Space)
        position = ZEQVirtualPosition::Forehead;
    if (!position)
        return false;
    auto device = std::dynamic_pointer_cast<ZEQVirtualMotionDevice>(ZEQMotionSource::defaultSource());
    if (!device)
        device = ZEQVirtualMotionDevice::shared();
    device->setVirtualPosition(*position);
    return true;
}

void ZEQGameViewController::refreshOverlay()
{
    if (!m_recordFilterPipeline || !m_videoOverlayViewController)
        return;
    std::weak_ptr<ZEQVideoOverlayViewController> overlay = m_videoOverlayViewController;
    m_recordFilterPipeline->updateOverlayView([overlay] {
        auto strong = overlay.lock();
        return strong ? strong->snapshotImage() : ZEQImage();
    });
}

void ZEQGameViewController::startCountDownForGameState(const std::shared_ptr<const ZEQGameState>&)
{
    if (m_recorder) {
        auto status = m_recorder->startRecording();
        if (!status.ok())
            ZEQLogf("%s:%d - Error: %s", "-[ZEQGameViewController startCountDownForGameState:]", __LINE__,
                    status.error().description().c_str());
    }
    stopGameTimer();
    ZEQGameSounds::playSoundForKey("GetReady");
    m_gameStartView->setBackgroundColor(kStartForeheadColor);
    m_gameStartImageViews[0]->setAlpha(0);
    m_gameStartImageViews[1]->setAlpha(0);
    m_gameStartImageViews[2]->setAlpha(1);
    auto weak = weakSelf();
    m_demoSteps.push_back(ZEQQueue::main().after(kCountDownDelaySeconds, [weak] {
        auto self = weak.lock();
        // Only a round still counting down on a screen that is still there goes on.
        if (!self || self->m_cleanedUp || !dynamic_cast<const ZEQGameStateCountdownRunning*>(self->m_gameState.get()))
            return;
        self->m_countDownDate = ZEQClock::shared().monotonicSeconds() + kCountDownSeconds;
        self->scheduledGameTimerWithTimeInterval(1.0, &ZEQGameViewController::gameStartCountDownTimerFired);
    }));
    preloadNextCard();
}

void ZEQGameViewController::gameStartCountDownTimerFired()
{
    double x = secondsUntilCountDownDate();
    if (x > 0) {
        auto number = static_cast<unsigned long>(std::min(x, 2.0)) + 1;
        char text[24];
        std::snprintf(text, sizeof text, "%lu", number);
        m_countDownLabel->setText(text);
        m_countDownLabel->setHidden(false);
        m_gameStartImageViews[2]->setAlpha(0);
        ZEQGameSounds::playSoundForKey("SoundCountdown");
        if (m_videoOverlayViewController)
            m_videoOverlayViewController->gameStartCountDownTimerFired(number);
        refreshOverlay();
        return;
    }
    stopGameTimer();
    m_gameTimeLabel->setText("01:00");
    m_gameTimeLabel->setTextColor(ZEQColor::white());
    m_gameTimeLabel->setHidden(true);
    m_countDownLabel->setHidden(true);
    m_gameStartView->setHidden(true);
    prepareNextCard();
    if (m_gameState)
        m_gameState = m_gameState->handleCountdownFinishedForGameView(*this);
}

void ZEQGameViewController::countDownFinishedForGameState(const std::shared_ptr<const ZEQGameState>&)
{
    m_countDownDate = ZEQClock::shared().monotonicSeconds() + kRoundSeconds;
    scheduledGameTimerWithTimeInterval(1.0, &ZEQGameViewController::gameTimeCountDownTimerFired);
    auto weak = weakSelf();
    m_threeFingerTapRecognizer = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& recognizer) {
        if (auto self = weak.lock())
            self->threeFingerTap(recognizer);
    });
    m_threeFingerTapRecognizer->setNumberOfTouchesRequired(3);
    view().addGestureRecognizer(m_threeFingerTapRecognizer);
}

void ZEQGameViewController::gameTimeCountDownTimerFired()
{
    double x = secondsUntilCountDownDate();
    if (x <= 0) {
        stopGameTimer();
        m_circularProgressView->setProgress(0);
        m_circularProgressView->setHidden(true);
        if (m_gameState)
            m_gameState = m_gameState->handleGameFinishedForGameView(*this);
        return;
    }
    int remaining = static_cast<int>(x + 0.5);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", remaining / 60, remaining % 60);
    m_gameTimeLabel->setText(text);
    if (x <= 10) {
        ZEQGameSounds::playSoundForKey("TimeLowLoop");
        setGameClockTransparency(1.0);
        auto weak = weakSelf();
        m_clockFlashReset = ZEQQueue::main().after(0.5, [weak] {
            if (auto self = weak.lock())
                self->setGameClockTransparency(0.5);
        });
    }
    m_circularProgressView->setHidden(false);
    m_circularProgressView->setProgress(x / kRoundSeconds);
}

void ZEQGameViewController::showGuessedState(int state)
{
    auto guessed = static_cast<ZEQGuessedState>(state);
    m_gameStateView->setBackgroundColor(ZEQCardResult::colorForGuessedState(guessed));
    m_gameStateView->setHidden(false);
    m_gameStateImageView->setImage(ZEQCardResult::imageForGuessedState(guessed));
}

void ZEQGameViewController::decideCard(int state, const std::shared_ptr<const ZEQGameState>& gameState)
{
    auto guessed = static_cast<ZEQGuessedState>(state);
    showGuessedState(guessed);
    if (m_videoOverlayViewController) {
        if (guessed == ZEQGuessedStateCorrect)
            m_videoOverlayViewController->correctWordForGameState(gameState);
        else
            m_videoOverlayViewController->passWordForGameState(gameState);
    }
    refreshOverlay();
    if (guessed == ZEQGuessedStateCorrect)
        vibrate();
    ZEQGameSounds::playSoundForKey(guessed == ZEQGuessedStateCorrect ? "SoundCorrect" : "SoundPass");
    if (m_gameResults)
        m_gameResults->storeResult(guessed, m_currentCard);
    if (m_revealTermTimer)
        m_revealTermTimer->invalidate();
}

void ZEQGameViewController::correctWordForGameState(const std::shared_ptr<const ZEQGameState>& state)
{
    decideCard(ZEQGuessedStateCorrect, state);
}

void ZEQGameViewController::passWordForGameState(const std::shared_ptr<const ZEQGameState>& state)
{
    decideCard(ZEQGuessedStatePass, state);
}

void ZEQGameViewController::nextWordForGameState(const std::shared_ptr<const ZEQGameState>&)
{
    prepareNextCard();
}
