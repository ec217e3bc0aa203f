// Every way a round on the game screen ends (time up, the swipe away, the application going to
// the background), with the clean-up that each runs once.

#include "ZEQGameViewController.h"

#include "UIAnimation.h"
#include "UIImageView.h"
#include "UIPanGestureRecognizer.h"
#include "UITapGestureRecognizer.h"
#include "UIWeakCall.h"
#include "ZEQAudioSession.h"
#include "ZEQDeck.h"
#include "ZEQGameResults.h"
#include "ZEQIdleTimer.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQLog.h"
#include "ZEQRecordedMovie.h"
#include "ZEQTimer.h"

void ZEQGameViewController::finishGameForGameState(const std::shared_ptr<const ZEQGameState>& state)
{
    m_views.showGuessedState(ZEQGuessedStateTimeUp);
    m_views.wiggleGameStateIcon();
    m_recording.showGuessedState(ZEQGuessedStateTimeUp);
    if (m_gameResults) {
        // Only a card still on show gets a time-up result. One already guessed or passed had its
        // result stored by decideCard(), and a second entry would count it twice.
        if (state && state->isDisplayingWord())
            m_gameResults->storeResult(ZEQGuessedStateTimeUp, m_dealer->currentCard());
        m_gameResults->setShowedTerms(m_isShowingTerms);
    }
    // Stops tilts and cards for the wait that follows. It also sets m_cleanedUp, after which the
    // swipe and the background handler return early and can no longer drop the results and the
    // movie.
    gameCleanUp();
    m_clocks->showTimeUp();
    ZEQInterfaceSounds::playSoundForKey("SoundFinished");
    // The recording is finished only when this timer fires, 4 seconds later. The timer is kept in
    // a member so that the destructor can invalidate it.
    m_dismissTimer = ZEQTimer::scheduled(kDismissDelaySeconds, false, ZEQQueue::main(),
                                         ui::weakCall(this, &ZEQGameViewController::dismissTimerFired));
}

// The rest waits for the recording's completion: the movie must be in the results before the deck
// screen reads them, and the audio category leaves play-and-record only when recording is done.
// Without a movie the screen still leaves in the same way.
void ZEQGameViewController::dismissTimerFired()
{
    m_recording.finishRecording(ui::weakCall(this, [](ZEQGameViewController& self, std::shared_ptr<ZEQRecordedMovie> movie) {
        if (self.m_gameResults)
            self.m_gameResults->setRecordedMovie(std::move(movie));
        self.m_recording.removeOverlay();
        ZEQAudioSession::sharedInstance().setCategory(ZEQAudioSessionCategorySoloAmbient);
        ZEQInterfaceSounds::playSoundForKey("ScoreCard");
        self.transitionToDeckViewWithDuration(0.5, ui::CurveEaseIn, ZEQPutAwayGesture::DirectionUp);
    }));
}

// After a swipe away or a move to the background the results are null and nothing happens here;
// those paths ask the recording to remove its file instead.
void ZEQGameViewController::cleanUpRecordedMovie()
{
    if (auto movie = m_gameResults ? m_gameResults->recordedMovie() : nullptr)
        movie->remove();
}

// Moves the cards out by one full width or height while the blurred deck picture fades in: in a
// view 400 high, DirectionUp shifts them by (0, -400). The dismissal then needs no animation of
// its own, as the picture already covers the change.
void ZEQGameViewController::transitionToDeckViewWithDuration(double duration, unsigned options, ZEQPutAwayGesture::Direction direction)
{
    ui::Rect bounds = view().bounds();
    auto background = m_views.blurryBackgroundImageView;
    auto container = m_views.gameContainerView;
    // Made transparent before it is unhidden, so that it fades in rather than appearing at once.
    background->setAlpha(0);
    background->setHidden(false);
    ui::Point by;
    switch (direction) {
    case ZEQPutAwayGesture::DirectionUp:
        by = {0, -bounds.height()};
        break;
    case ZEQPutAwayGesture::DirectionDown:
        by = {0, bounds.height()};
        break;
    case ZEQPutAwayGesture::DirectionRight:
        by = {bounds.width(), 0};
        break;
    case ZEQPutAwayGesture::DirectionLeft:
        by = {-bounds.width(), 0};
        break;
    }
    ui::View::animate(
        duration, 0, static_cast<ui::AnimationOptions>(options),
        [background, container, by] {
            background->setAlpha(1);
            container->setTransform(ui::AffineTransform::makeTranslation(by.x, by.y));
        },
        ui::weakCall(this, [](ZEQGameViewController& self, bool) { self.dismissViewControllerAnimated(false); }));
}

// Runs for every change of the drag. The axis lock returned by one step is handed to the next, so
// the direction is carried through the whole drag and forgotten when it ends.
void ZEQGameViewController::handleGameCardsPan(ui::GestureRecognizer& recognizer)
{
    auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer);
    if (!pan || m_cleanedUp)
        return;
    ui::Rect bounds = view().bounds();
    auto move = ZEQPutAwayGesture::step(pan->translationInView(&view()), bounds.width(), bounds.height(), m_lockedPutAwayDirection);
    m_lockedPutAwayDirection = move.lock;
    auto container = m_views.gameContainerView;
    container->setTransform(ui::AffineTransform::makeTranslation(move.offset.x, move.offset.y));
    auto state = recognizer.state();
    if (state != ui::GestureRecognizerState::Ended && state != ui::GestureRecognizerState::Cancelled)
        return;
    m_lockedPutAwayDirection = ZEQPutAwayGesture::AxisNone;
    // A cancelled gesture never puts the game away, however far it went; the cards slide back as
    // they do after a drag that was too weak.
    if (state == ui::GestureRecognizerState::Ended && move.released) {
        m_gameResults = nullptr;
        m_gameCanceled = true;
        m_recording.removeMovieFileLater();
        gameCleanUp();
        ZEQInterfaceSounds::playSoundForKey("DeckSlideIntoBox");
        transitionToDeckViewWithDuration(move.slideDurationSeconds(), ui::CurveLinear, move.direction);
        return;
    }
    ui::View::animate(0.2, [container] { container->setTransform(ui::AffineTransform::identity()); });
}

// Drops the results like the swipe, but leaves m_gameCanceled false: only the swipe sets it.
void ZEQGameViewController::handleGameDidEnterBackground(const ZEQNotification&)
{
    if (m_cleanedUp)
        return;
    m_gameResults = nullptr;
    m_recording.removeMovieFileLater();
    gameCleanUp();
    dismissViewControllerAnimated(true);
}

// The tilts, the clocks, the cards on their way and the demonstration's steps end with the round.
void ZEQGameViewController::stopRoundParts()
{
    // The parts are checked one by one because the destructor also comes here, possibly before
    // viewDidLoad() made the clocks and the dealer or loadCardsFinished() made the detector.
    if (m_flipDetector)
        m_flipDetector->stop();
    if (m_clocks)
        m_clocks->stop();
    if (m_dealer)
        m_dealer->stop();
    for (auto& step : m_demoSteps)
        step->cancel();
}

void ZEQGameViewController::gameCleanUp()
{
    if (m_cleanedUp)
        return;
    // Set before the work below, so that a call arriving during the clean-up returns at once.
    m_cleanedUp = true;
    m_backgroundObserver = {};
    stopRoundParts();
    m_demoSteps.clear();
    // Undoes the setting made in viewWillAppear().
    ZEQIdleTimer::setIdleTimerDisabled(false);
    if (m_threeFingerTapRecognizer)
        view().removeGestureRecognizer(m_threeFingerTapRecognizer.get());
    // The Escape key checks this pointer, so clearing it switches the key off together with the
    // tap.
    m_threeFingerTapRecognizer = nullptr;
    if (m_gameCardsPanRecognizer)
        m_views.gameContainerView->removeGestureRecognizer(m_gameCardsPanRecognizer.get());
    // The handler captures nothing of the screen, so the save may finish after the screen is gone.
    if (m_deck)
        m_deck->saveWithCompletionHandler([](std::optional<ZEQError> error) {
            if (error)
                ZEQLogError("ZEQGameViewController::gameCleanUp", *error);
        });
}
