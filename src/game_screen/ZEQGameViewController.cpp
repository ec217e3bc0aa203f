// The life of the game screen: its making, its views and the parts of the round they carry, and
// its coming and going.

#include "ZEQGameViewController.h"

#include "UIAnimation.h"
#include "UIApplication.h"
#include "UIImageView.h"
#include "UIPanGestureRecognizer.h"
#include "UIStoryboard.h"
#include "UIWeakCall.h"
#include "ZEQAudioSession.h"
#include "ZEQDeck.h"
#include "ZEQGameResults.h"
#include "ZEQIdleTimer.h"
#include "ZEQOnAirHelper.h"
#include "ZEQTimer.h"
#include "ZEQUserDefaults.h"
#include "ZEQUserDefaultsKeys.h"
#include "ZEQVideoOverlayViewController.h"
#include "ZEQVirtualMotionDevice.h"

#include <iterator>

namespace {

// The user default counts only in the on-air version; elsewhere the answer is false whatever is
// stored.
bool onAirFullscreenGame()
{
    return ZEQOnAirHelper::isOnAirVersion()
           && ZEQUserDefaults::standardUserDefaults().boolForKey(ZEQUserDefaultsKey::OnAirBuildYourOwnFullscreen);
}

} // namespace

void ZEQGameViewController::registerScreens(const std::string& mainStoryboard)
{
    ui::Storyboard::registerViewController(mainStoryboard, kStoryboardIdentifier, [] { return std::make_shared<ZEQGameViewController>(); });
    ZEQVideoOverlayViewController::registerScreens();
}

// The setting is read once, so the cards and the results of a round agree even if it changes
// meanwhile.
ZEQGameViewController::ZEQGameViewController()
    : m_isShowingTerms(ZEQUserDefaults::standardUserDefaults().boolForKey(ZEQUserDefaultsKey::ShouldDisplayTermsInGamePlay))
{
}

// Covers a screen destroyed without gameCleanUp(). The clocks and the dealer call back through a
// plain this pointer, so they must be stopped before the members go.
ZEQGameViewController::~ZEQGameViewController()
{
    if (m_dismissTimer)
        m_dismissTimer->invalidate();
    stopRoundParts();
}

// Needs the deck to be set already, and must run before viewDidLoad(), which hands the options to
// the dealer. A missing deck counts as one without a card font, so its terms go on the banner.
void ZEQGameViewController::configureCardViewOptions()
{
    const bool bakedIntoImage = m_isShowingTerms && m_deck && m_deck->cardCopyFont().has_value();
    m_termOptions.bakedIntoImage = bakedIntoImage;
    m_termOptions.onWhiteBanner = m_isShowingTerms && !bakedIntoImage;
}

void ZEQGameViewController::loadView()
{
    // The controller owns the view that holds this key handler; a strong pointer here would keep
    // both alive for good. Once the controller is gone, keys are reported as not handled.
    std::weak_ptr<ZEQGameViewController> weak = ui::weakFrom(this);
    setView(m_views.makeRootView([weak](int key) {
        auto self = weak.lock();
        return self && self->handleKey(key);
    }));
}

// Builds the parts of the round on the loaded views, then starts loading the cards. There is no
// game state until loadCardsFinished(), which is why the callbacks here check for one.
void ZEQGameViewController::viewDidLoad()
{
    m_views.showStartScreen(std::dynamic_pointer_cast<ZEQVirtualMotionDevice>(ZEQMotionSource::defaultSource()) != nullptr);
    const bool squareCards = m_deck && m_deck->cardAspectRatio() == 1;
    m_recording.connect(*m_views.cameraView, squareCards || onAirFullscreenGame());

    m_clocks = ZEQGameClocks::make(m_views,
                                   {
                                       .countDownMayStart = [this] { return countDownMayStart(); },
                                       .countDownNumberShown = [this](unsigned long number) { m_recording.showCountDownNumber(number); },
                                       .countDownFinished =
                                           [this] {
                                               // The first card is asked for while the state is
                                               // still CountdownRunning. Should it land at once,
                                               // the event sent by cardInPlace() is ignored, and
                                               // the line below still moves the round on to
                                               // DisplayingWord.
                                               prepareNextCard();
                                               if (m_gameState)
                                                   m_gameState = m_gameState->handleCountdownFinishedForGameView(*this);
                                           },
                                       .roundTimeUp =
                                           [this] {
                                               // The callback stores a result and cleans up before
                                               // the new state is assigned. A finish event that
                                               // comes later meets GameFinished, which ignores it.
                                               if (m_gameState)
                                                   m_gameState = m_gameState->handleGameFinishedForGameView(*this);
                                           },
                                   });
    m_clocks->startSwappingStartImages();
    m_dealer = ZEQCardDealer::make(
        m_deck, m_views, m_termOptions,
        {
            .cardDrawn = [this](const std::string& term, const ZEQImage& picture) { m_recording.showCard(term, picture); },
            .cardInPlace = [this](bool anotherDrawAsked) { cardInPlace(anotherDrawAsked); },
        });

    const bool hasCardBackgrounds = m_deck && m_deck->hasCardBackgrounds();
    const bool custom = m_deck && m_deck->deckType() == ZEQDeckTypeCustom;
    // A full-screen on-air game widens this condition only for custom decks, while the recording
    // above is connected that way for every deck.
    m_views.layoutCardsArea(squareCards || hasCardBackgrounds || (onAirFullscreenGame() && custom), hasCardBackgrounds);

    if (m_deck) {
        m_deck->loadCardsWithCompletionHandler(
            ui::weakCall(this, [](ZEQGameViewController& self, auto&&...) { self.loadCardsFinished(); }));
    } else {
        // Without a deck the same step is queued rather than called, so that it runs after
        // viewDidLoad() has returned.
        ZEQQueue::main().async(ui::weakCall(this, &ZEQGameViewController::loadCardsFinished));
    }

    m_lockedPutAwayDirection = ZEQPutAwayGesture::AxisNone;
    m_gameCardsPanRecognizer = std::make_shared<ui::PanGestureRecognizer>(ui::weakCall(this, &ZEQGameViewController::handleGameCardsPan));
    // Exactly one finger drags the cards, which keeps the three-finger tap apart from the swipe.
    m_gameCardsPanRecognizer->setMinimumNumberOfTouches(1);
    m_gameCardsPanRecognizer->setMaximumNumberOfTouches(1);
    m_views.gameContainerView->addGestureRecognizer(m_gameCardsPanRecognizer);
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
    // State and delegate are set before the detector starts, so that the first position it reports
    // already finds a state to answer it.
    m_gameState = ZEQGameState::initialState();
    m_flipDetector = ZEFlipDetector::create(ZEQMotionSource::defaultSource());
    m_flipDetector->setDelegate(ui::sharedFrom(this));
    m_flipDetector->start();
    observeBackground();
}

// The observer is registered with weak pointers only, so waiting for the notification does not
// keep the screen alive.
void ZEQGameViewController::observeBackground()
{
    std::weak_ptr<ZEQGameViewController> weak = ui::weakFrom(this);
    m_backgroundObserver = ZEQNotificationCenter::defaultCenter().addObserverForName(
        ui::Application::DidEnterBackgroundNotification, nullptr, weak,
        ui::weakCall(weak, &ZEQGameViewController::handleGameDidEnterBackground));
}

void ZEQGameViewController::viewWillAppear(bool)
{
    m_recording.setCaptureWanted(true);
    m_views.showBlurryBackground(m_blurryBackgroundImage);
    m_clocks->prepareRoundClock();
    // Without touches during a round the device would count as idle; gameCleanUp() allows the idle
    // timer again.
    ZEQIdleTimer::setIdleTimerDisabled(true);
}

void ZEQGameViewController::viewDidAppear(bool)
{
    // The blurred deck picture covers the game at first and fades out over half a second, the
    // reverse of transitionToDeckViewWithDuration().
    auto background = m_views.blurryBackgroundImageView;
    ui::View::animate(
        0.5, 0, ui::CurveEaseOut, [background] { background->setAlpha(0); }, ui::weakCall(this, [](ZEQGameViewController& self, bool) {
            // Back under the game, where the swipe away shows it again.
            self.m_views.blurryBackgroundImageView->setHidden(true);
            self.view().sendSubviewToBack(self.m_views.blurryBackgroundImageView.get());
        }));
    // Recording needs the microphone along with playback; dismissTimerFired() switches back to
    // solo ambient once the movie is finished.
    ZEQAudioSession::sharedInstance().setCategory(ZEQAudioSessionCategoryPlayAndRecord);
    // The keys are handled by the root view, which has to be first responder to receive them.
    view().becomeFirstResponder();
    if (m_autoGamePlay)
        playAutomatically();
}

void ZEQGameViewController::playAutomatically()
{
    using Step = AutoPlayStep;
    // The delays all count from the same moment, not from one another. Forehead at 2.0 starts the
    // countdown, which must be over by 10.0 for the first tilt to count. If every card lands in
    // time, the tilts at 10, 12 and 16 guess three cards, the one at 14 passes one, and the end at
    // 18 finds a fifth still on show, stored as time up.
    static const std::pair<Step, double> script[] = {
        {Step::Forehead, 2.0}, {Step::FaceDown, 10.0}, {Step::Forehead, 10.5}, {Step::FaceDown, 12.0}, {Step::Forehead, 12.5},
        {Step::FaceUp, 14.0},  {Step::Forehead, 14.5}, {Step::FaceDown, 16.0}, {Step::Forehead, 16.5}, {Step::GameOver, 18.0}};
    for (auto [step, delay] : script) {
        // The tokens are kept so that stopRoundParts() can cancel the steps still to come when the
        // round ends early.
        m_demoSteps.push_back(
            ZEQQueue::main().after(delay, ui::weakCall(this, [step = step](ZEQGameViewController& self) { self.autoPlayState(step); })));
    }
}

// Capture is wanted from viewWillAppear() until here, so the camera picture lasts through the
// closing animation.
void ZEQGameViewController::viewDidDisappear(bool)
{
    m_recording.setCaptureWanted(false);
}
