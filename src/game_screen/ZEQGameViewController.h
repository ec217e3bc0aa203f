#pragma once

// The game screen's controller: its life cycle and the round's states, handed on to the parts of
// the round (views, card dealer, clocks, recording). Main thread only.

#include "UIGeometry.h"
#include "UIViewController.h"
#include "ZEFlipDetector.h"
#include "ZEQCardDealer.h"
#include "ZEQGameClocks.h"
#include "ZEQGameRecording.h"
#include "ZEQGameScreenViews.h"
#include "ZEQGameState.h"
#include "ZEQGameStateHandler.h"
#include "ZEQImage.h"
#include "ZEQNotificationCenter.h"
#include "ZEQPutAwayGesture.h"
#include "ZEQQueue.h"

#include <memory>
#include <string>
#include <vector>

class ZEQCard;
class ZEQDeck;
class ZEQGameResults;
class ZEQTimer;

namespace ui {
class GestureRecognizer;
class PanGestureRecognizer;
class TapGestureRecognizer;
}

// The screen of one round. The deck screen makes it (from the main storyboard under
// "ZEQGameViewController"), hands it the deck and a few options and presents it without
// animation; the screen slides itself in over the deck screen's blurred picture, shows the start
// screen over the mirrored, blurred camera picture until the device is held to the forehead,
// counts 3-2-1, shows cards for 60 seconds while the round is recorded with the card drawn into
// the movie, and leaves with its results. It drives the round's states and hears the tilt
// detector; the views, the card dealer, the clocks and the recording each hold their own part of
// the round. Landscape only. Main thread only.
//
// A round ends in one of three ways, each cleaning up once: time up (or the three-finger tap, or
// the end of the demonstration) keeps the results and the movie; the swipe away drops both; the
// application going to the background drops both.
class ZEQGameViewController : public ui::ViewController, public ZEQGameStateHandler, public ZEFlipDetectorDelegate {
public:
    static constexpr const char* kStoryboardIdentifier = "ZEQGameViewController";
    static constexpr double kDismissDelaySeconds = 4.0;

    // The steps of the demonstration's script: the positions the tilt detector reports, and the end.
    enum class AutoPlayStep { FaceDown, Forehead, FaceUp, GameOver };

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
    // Deletes the round's recorded movie, if there is one (its owner travels with the results).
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
    // A step of the demonstration's script.
    void autoPlayState(AutoPlayStep step);
    // The three-finger tap (a click with Control and Shift, or the Escape key).
    void threeFingerTap(ui::GestureRecognizer& recognizer);
    // The keys of the virtual motion device: Down face down, Up face up, Space forehead; Escape
    // is the three-finger tap.
    bool handleKey(int key);

    // --- Cards and the end of a round ---
    void preloadNextCard() { m_dealer->preloadNextCard(); }
    void prepareNextCard() { m_dealer->prepareNextCard(); }
    bool isDrawingCard() const { return m_dealer && m_dealer->isDrawingCard(); }
    std::shared_ptr<ZEQCard> currentCard() const { return m_dealer ? m_dealer->currentCard() : nullptr; }
    void handleGameCardsPan(ui::GestureRecognizer& recognizer);
    void handleGameDidEnterBackground(const ZEQNotification& note);
    void gameCleanUp();
    bool isCleanedUp() const { return m_cleanedUp; }

    // --- The parts of the round, for callers and tests that look at them ---
    const ZEQGameScreenViews& views() const { return m_views; }
    ZEQCardDealer& dealer() const { return *m_dealer; }
    ZEQGameClocks& clocks() const { return *m_clocks; }
    const ZEQGameRecording& recording() const { return m_recording; }
    bool hasThreeFingerTap() const { return m_threeFingerTapRecognizer != nullptr; }
    const std::shared_ptr<ZEQGameVideoCamera>& camera() const { return m_recording.camera(); }
    const std::shared_ptr<ZEQMovieWriter>& recorder() const { return m_recording.recorder(); }
    ui::View& gameContainerView() const { return *m_views.gameContainerView; }
    ui::VideoView& cameraView() const { return *m_views.cameraView; }
    ui::View& currentCardView() const { return *m_views.currentCard.view; }
    ui::ImageView& currentCardImageView() const { return *m_views.currentCard.imageView; }
    ui::View& gameStateView() const { return *m_views.gameStateView; }

private:
    void stopRoundParts();
    void loadCardsFinished();
    void observeBackground();
    void playAutomatically();
    void cardInPlace(bool anotherDrawAsked);
    // Whether the last decision stored counted for the card on the screen.
    bool lastResultIsForCardInPlace() const;
    bool countDownMayStart() const;
    // A card guessed or passed: its look on the screen and in the movie, its sound, its result.
    void decideCard(ZEQGuessedState state);
    // The vibration of a guessed card: a desktop has none; a debug line notes it.
    void vibrate();
    void dismissTimerFired();
    void transitionToDeckViewWithDuration(double duration, unsigned options, ZEQPutAwayGesture::Direction direction);

    // The round.
    std::shared_ptr<ZEQDeck> m_deck;
    ZEQGameState::Pointer m_gameState;
    std::shared_ptr<ZEFlipDetector> m_flipDetector;
    std::shared_ptr<ZEQTimer> m_dismissTimer;
    std::shared_ptr<ZEQGameResults> m_gameResults;
    bool m_gameCanceled = false;
    bool m_autoGamePlay = false;
    bool m_isShowingTerms = false;
    ZEQCardDealer::TermOptions m_termOptions;
    ZEQPutAwayGesture::Axis m_lockedPutAwayDirection = ZEQPutAwayGesture::AxisNone;
    ZEQImage m_blurryBackgroundImage;
    bool m_cleanedUp = false;
    ZEQObserverToken m_backgroundObserver;
    std::vector<ZEQCancelToken> m_demoSteps;

    // The parts of the round.
    ZEQGameScreenViews m_views;
    std::shared_ptr<ZEQCardDealer> m_dealer;
    std::shared_ptr<ZEQGameClocks> m_clocks;
    ZEQGameRecording m_recording;
    std::shared_ptr<ui::PanGestureRecognizer> m_gameCardsPanRecognizer;
    std::shared_ptr<ui::TapGestureRecognizer> m_threeFingerTapRecognizer;
};
