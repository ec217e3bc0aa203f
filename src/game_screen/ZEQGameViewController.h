#pragma once

#include "UIGeometry.h"
#include "UIViewController.h"
#include "ZEFlipDetector.h"
#include "ZEQClock.h"
#include "ZEQGameState.h"
#include "ZEQGameStateHandler.h"
#include "ZEQImage.h"
#include "ZEQNotificationCenter.h"
#include "ZEQPutAwayGesture.h"
#include "ZEQQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZEQCard;
class ZEQDeck;
class ZEQGameFilterPipeline;
class ZEQGameResults;
class ZEQGameVideoCamera;
class ZEQMovieWriter;
class ZEQRecordFilterPipeline;
class ZEQTimer;
class ZEQVideoOverlayViewController;
class ZEQVideoSlotTarget;

namespace ui {
class CircularProgressView;
class GestureRecognizer;
class ImageView;
class Label;
class PanGestureRecognizer;
class TapGestureRecognizer;
class VideoView;
}

// The screen of one round. The deck screen makes it (from the main storyboard under
// "ZEQGameViewController"), hands it the deck and a few options and presents it without
// animation; the screen slides itself in over the deck screen's blurred picture, shows the start
// screen over the mirrored, blurred camera picture until the device is held to the forehead,
// counts 3-2-1, shows cards for 60 seconds while the round is recorded with the card drawn into
// the movie, and leaves with its results. It drives the round's states and hears the tilt
// detector. Landscape only. Main thread only.
//
// A round ends in one of three ways, each cleaning up once: time up (or the three-finger tap, or
// the end of the demonstration) keeps the results and the movie; the swipe away drops both; the
// application going to the background drops both.
class ZEQGameViewController : public ui::ViewController, public ZEQGameStateHandler, public ZEFlipDetectorDelegate {
public:
    static constexpr const char* kIdentifier = "ZEQGameViewController";
    static constexpr double kStartImageSwapSeconds = 2.0;
    static constexpr double kCountDownDelaySeconds = 0.4;
    static constexpr double kCountDownSeconds = 3.99;
    static constexpr double kRoundSeconds = 60.0;
    static constexpr double kDismissDelaySeconds = 4.0;
    static constexpr double kCardDropSeconds = 0.3;
    static constexpr double kImageRetrySeconds = 0.1;

    // Registers the screen with the main storyboard and the recording's overlay storyboard.
    static void registerScreens(const std::string& mainStoryboard = "Main_iPhone");

    // The storyboard's creation: asks for camera and microphone access and makes the recording's
    // objects that the access allows (the camera with video; the writer and the overlay with both).
    ZEQGameViewController();
    ~ZEQGameViewController() override;

    // --- What the deck screen sets, in this order, before presenting ---
    void setDeck(std::shared_ptr<ZEQDeck> deck) { m_deck = std::move(deck); }
    const std::shared_ptr<ZEQDeck>& deck() const { return m_deck; }
    // With terms on: a deck with its own card font gets the term drawn into the card face, other
    // decks show it on the white banner. With terms off neither.
    void configureCardViewOptions();
    void setBlurryBackgroundImage(ZEQImage image) { m_blurryBackgroundImage = std::move(image); }
    void setAutoGamePlay(bool autoGamePlay) { m_autoGamePlay = autoGamePlay; }

    // --- What the deck screen reads after the screen went away ---
    bool gameCanceled() const { return m_gameCanceled; }
    const std::shared_ptr<ZEQGameResults>& gameResults() const { return m_gameResults; }
    // Tests: the results of a round that this screen stands for.
    void setGameResults(std::shared_ptr<ZEQGameResults> results) { m_gameResults = std::move(results); }
    // Deletes the recorded movie's file, if there is one.
    void cleanUpRecordedMovie();

    // --- The screen's life ---
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskLandscapeRight; }
    ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override
    {
        return ui::InterfaceOrientation::LandscapeRight;
    }
    bool isKindOfClass(const std::string& className) const override
    {
        return className == kIdentifier || ui::ViewController::isKindOfClass(className);
    }

    // --- The round's states ---
    void startCountDownForGameState(const std::shared_ptr<const ZEQGameState>& state) override;
    void countDownFinishedForGameState(const std::shared_ptr<const ZEQGameState>& state) override;
    void finishGameForGameState(const std::shared_ptr<const ZEQGameState>& state) override;
    void endGameEarlyForGameState(const std::shared_ptr<const ZEQGameState>&) override {}
    void nextWordForGameState(const std::shared_ptr<const ZEQGameState>& state) override;
    void correctWordForGameState(const std::shared_ptr<const ZEQGameState>& state) override;
    void passWordForGameState(const std::shared_ptr<const ZEQGameState>& state) override;
    // The tilt detector's change: face down, face up and forehead go to the current state.
    void flipDetector(ZEFlipDetector& detector, ZEFlipState from, ZEFlipState to) override;
    const ZEQGameState::Pointer& gameState() const { return m_gameState; }
    const std::shared_ptr<ZEFlipDetector>& flipDetector() const { return m_flipDetector; }

    // --- Timers and steps ---
    void scheduledGameTimerWithTimeInterval(double intervalSeconds, void (ZEQGameViewController::*selector)());
    void stopGameTimer();
    bool hasGameTimer() const { return m_gameTimer != nullptr; }
    void swapStartImagesTimerFired();
    void gameStartCountDownTimerFired();
    void gameTimeCountDownTimerFired();
    void dismissTimerFired();
    void setGameClockTransparency(double alpha);
    // Offered for a round that reveals the term a while after the card: nothing starts it; the
    // round only invalidates it (after a decision, when a card is drawn and at the clean-up).
    void startRevealTermTimer();
    void relvealTermTimerFired();
    // The vibration of a guessed card: a log line on a desktop.
    void vibrate();
    // 2 forehead, 1 face down, 3 face up (as the tilt detector reports them), 99 the end.
    void autoPlayState(int state);
    // The three-finger tap (a click with Control and Shift, or the Escape key).
    void threeFingerTap(ui::GestureRecognizer& recognizer);
    // The keys of the virtual motion device: Down face down, Up face up, Space forehead; Escape
    // is the three-finger tap.
    bool handleKey(int key);

    // --- Cards and the end of a round ---
    void preloadNextCard();
    void prepareNextCard();
    void handleGameCardsPan(ui::GestureRecognizer& recognizer);
    void handleGameDidEnterBackground(const ZEQNotification& note);
    void gameCleanUp();
    void transitionToDeckViewWithDuration(double duration, unsigned options, ZEQPutAwayGesture::Direction direction);
    bool isCleanedUp() const { return m_cleanedUp; }

    // --- What tests look at ---
    bool isShowingTerms() const { return m_isShowingTerms; }
    bool isShowingTermOnWhiteBanner() const { return m_isShowingTermOnWhiteBanner; }
    bool isShowingTermBackedIntoImage() const { return m_isShowingTermBackedIntoImage; }
    const std::shared_ptr<ZEQCard>& currentCard() const { return m_currentCard; }
    const std::shared_ptr<ZEQCard>& nextCard() const { return m_nextCard; }
    bool isPreloadingImage() const { return m_isPreloadingImage; }
    bool isDrawingCard() const { return m_isDrawingCard; }
    bool cardsAreWide() const { return m_cardsAreWide; }
    const std::shared_ptr<ZEQGameVideoCamera>& camera() const { return m_camera; }
    const std::shared_ptr<ZEQMovieWriter>& recorder() const { return m_recorder; }
    const std::shared_ptr<ZEQRecordFilterPipeline>& recordFilterPipeline() const { return m_recordFilterPipeline; }
    const std::shared_ptr<ZEQGameFilterPipeline>& gameFilterPipeline() const { return m_gameFilterPipeline; }
    const std::shared_ptr<ZEQVideoOverlayViewController>& videoOverlayViewController() const { return m_videoOverlayViewController; }
    ui::View& gameContainerView() { return *m_gameContainerView; }
    ui::ImageView& blurryBackgroundImageView() { return *m_blurryBackgroundImageView; }
    ui::VideoView& cameraView() { return *m_cameraView; }
    ui::View& gameCardsView() { return *m_gameCardsView; }
    ui::View& currentCardView() { return *m_currentCardView; }
    ui::ImageView& currentCardImageView() { return *m_currentCardImageView; }
    ui::View& nextCardView() { return *m_nextCardView; }
    ui::ImageView& nextCardImageView() { return *m_nextCardImageView; }
    ui::Label& termLabel() { return *m_termLabel; }
    ui::View& currentTermBorderView() { return *m_currentTermBorderView; }
    ui::View& gameStartView() { return *m_gameStartView; }
    ui::ImageView& gameStartImageView(int number);
    ui::Label& countDownLabel() { return *m_countDownLabel; }
    ui::View& gameStateView() { return *m_gameStateView; }
    ui::ImageView& gameStateImageView() { return *m_gameStateImageView; }
    ui::CircularProgressView& circularProgressView() { return *m_circularProgressView; }
    ui::Label& gameTimeLabel() { return *m_gameTimeLabel; }
    const std::shared_ptr<ui::PanGestureRecognizer>& gameCardsPanRecognizer() const { return m_gameCardsPanRecognizer; }
    bool hasThreeFingerTap() const { return m_threeFingerTapRecognizer != nullptr; }
    // The seconds from now until the running countdown or clock runs out.
    double secondsUntilCountDownDate() const;

private:
    void makeRecordingObjects();
    void layoutCardsArea();
    void loadCardsFinished();
    void refreshOverlay();
    void showGuessedState(int state);
    // A card guessed or passed: its look on the screen and in the movie, its sound, its result.
    void decideCard(int state, const std::shared_ptr<const ZEQGameState>& gameState);
    void finishRecording(std::function<void(std::optional<std::string> moviePath)> completion);
    void removeMovieFileLater();
    void setCaptureWanted(bool wanted);
    void setBubbleImages();

    std::weak_ptr<ZEQGameViewController> weakSelf();

    // The round.
    std::shared_ptr<ZEQDeck> m_deck;
    ZEQGameState::Pointer m_gameState;
    std::shared_ptr<ZEFlipDetector> m_flipDetector;
    std::shared_ptr<ZEQTimer> m_gameTimer;
    std::shared_ptr<ZEQTimer> m_dismissTimer;
    std::shared_ptr<ZEQTimer> m_revealTermTimer;
    double m_countDownDate = 0;  // on the monotonic clock
    std::shared_ptr<ZEQGameResults> m_gameResults;
    bool m_gameCanceled = false;
    bool m_autoGamePlay = false;
    bool m_isShowingTerms = false;
    bool m_isShowingTermOnWhiteBanner = false;
    bool m_isShowingTermBackedIntoImage = false;
    bool m_hasCardBackgrounds = false;
    bool m_cardsAreWide = false;
    bool m_widescreenOverlay = false;
    std::shared_ptr<ZEQCard> m_currentCard;
    std::shared_ptr<ZEQCard> m_nextCard;
    ZEQImage m_nextCardImage;
    ZEQImage m_nextCardImageOriginal;
    std::string m_nextCardTerm;
    bool m_isPreloadingImage = false;
    // A card is being drawn: waiting for its image or dropping in.
    bool m_isDrawingCard = false;
    // A draw was asked for while another one waited or dropped (the first card decided while it
    // dropped in, and the device back at the forehead): it runs when that card has dropped in.
    bool m_drawAskedDuringDrop = false;
    ZEQPutAwayGesture::Axis m_lockedPutAwayDirection = ZEQPutAwayGesture::AxisNone;
    ZEQImage m_blurryBackgroundImage;
    bool m_cleanedUp = false;
    bool m_observingBackground = false;
    ZEQObserverToken m_backgroundObserver;
    std::vector<ZEQCancelToken> m_demoSteps;
    ZEQCancelToken m_clockFlashReset;

    // The recording, as far as access allows.
    std::shared_ptr<ZEQGameVideoCamera> m_camera;
    std::shared_ptr<ZEQMovieWriter> m_recorder;
    std::shared_ptr<ZEQGameFilterPipeline> m_gameFilterPipeline;
    std::shared_ptr<ZEQRecordFilterPipeline> m_recordFilterPipeline;
    std::shared_ptr<ZEQVideoOverlayViewController> m_videoOverlayViewController;
    std::shared_ptr<ZEQVideoSlotTarget> m_previewTarget;
    // Capture is started and stopped one after the other on this queue, and always to what was
    // wanted last, so that a quick dismissal never leaves the camera on.
    ZEQQueue m_captureQueue{"ZEQGameViewController.CaptureQueue"};
    std::shared_ptr<std::atomic<bool>> m_captureWanted = std::make_shared<std::atomic<bool>>(false);

    // The views.
    std::shared_ptr<ui::View> m_gameContainerView;
    std::shared_ptr<ui::ImageView> m_blurryBackgroundImageView;
    std::shared_ptr<ui::VideoView> m_cameraView;
    std::shared_ptr<ui::View> m_gameCardsView;
    std::shared_ptr<ui::View> m_currentCardView;
    std::shared_ptr<ui::View> m_currentCardBorderView;
    std::shared_ptr<ui::ImageView> m_currentCardImageView;
    std::shared_ptr<ui::View> m_nextCardView;
    std::shared_ptr<ui::View> m_nextCardBorderView;
    std::shared_ptr<ui::ImageView> m_nextCardImageView;
    std::shared_ptr<ui::Label> m_termLabel;
    std::shared_ptr<ui::View> m_currentTermBorderView;
    std::shared_ptr<ui::ImageView> m_currentTermBubbleView;
    std::shared_ptr<ui::Label> m_nextCardTermLabel;
    std::shared_ptr<ui::View> m_nextCardTermBorderView;
    std::shared_ptr<ui::ImageView> m_nextTermBubbleView;
    std::shared_ptr<ui::View> m_gameStartView;
    std::shared_ptr<ui::ImageView> m_gameStartImageViews[3];
    std::shared_ptr<ui::Label> m_countDownLabel;
    std::shared_ptr<ui::View> m_gameStateView;
    std::shared_ptr<ui::ImageView> m_gameStateImageView;
    std::shared_ptr<ui::CircularProgressView> m_circularProgressView;
    std::shared_ptr<ui::Label> m_gameTimeLabel;
    std::shared_ptr<ui::PanGestureRecognizer> m_gameCardsPanRecognizer;
    std::shared_ptr<ui::TapGestureRecognizer> m_threeFingerTapRecognizer;
};
