/*
 * Takes a deck from the press of play through a round and back to its results and recorded movie.
 * playAction lets go of the last movie and settles camera and microphone access; startRound then
 * builds the game screen and slides the back panel away before presenting it. On the way back
 * returnFromRound has to come before revealRoundResults: the first puts the results in place, the
 * second drops the game screen they are read from. The movie, kept in m_lastMovie, then comes out
 * on the paper to be saved, played fullscreen or closed. Delayed steps hold the flow weakly and do
 * nothing once it is gone.
 */
#include "ZEQDeckRoundFlow.h"

#include "NSThread+Helpers.h"
#include "UIAlertView+UIQButtonContext.h"
#include "UIImageView.h"
#include "UIStoryboard.h"
#include "UIView+UIQRemoveAllSubviews.h"
#include "UIWeakCall.h"
#include "ZEQAppDelegate.h"
#include "ZEQCamViewController.h"
#include "ZEQDeck.h"
#include "ZEQDeckBarStack.h"
#include "ZEQFullScreenMovieViewController.h"
#include "ZEQGameResults.h"
#include "ZEQGameViewController.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQLocalization.h"
#include "ZEQLog.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQNavigationController.h"
#include "ZEQOnAirHelper.h"
#include "ZEQPaperSlot.h"
#include "ZEQProcessMemory.h"
#include "ZEQQueue.h"
#include "ZEQRecordedMovie.h"
#include "ZEQRecordedMovieViewController.h"
#include "ZEQResultCollectionViewController.h"
#include "ZEQShellScreens.h"
#include "ZEQTimer.h"
#include "ZEQUserDefaults.h"
#include "ZEQUserDefaultsKeys.h"

namespace {

// The two kinds of buttons of the camera/microphone alert; only their addresses matter.
int ZEQAccessAlertContextSettings;
int ZEQAccessAlertContextPlay;

// A message used as a format with one argument, the game's name; the text stays as it is
// otherwise (no other directive of the text is read).
std::string alertTextWithDisplayName(const std::string& format)
{
    std::string text = format;
    // Only the first occurrence of the first placeholder found is replaced: "%1$@ can't playback"
    // becomes the game's name followed by " can't playback", and a "%@" later in the same text
    // would stay. A text with neither placeholder comes back unchanged.
    for (const char* placeholder : {"%1$@", "%@"}) {
        auto at = text.find(placeholder);
        if (at != std::string::npos) {
            text.replace(at, std::string(placeholder).size(), ZEQAppDisplayName());
            break;
        }
    }
    return text;
}

} // namespace

// The flow has to be owned by a shared_ptr, because its callbacks are built on weak_from_this(),
// which is empty for an object that is not shared.
std::shared_ptr<ZEQDeckRoundFlow> ZEQDeckRoundFlow::make(Parts parts)
{
    return std::make_shared<ZEQDeckRoundFlow>(Key{}, std::move(parts));
}

ZEQDeckRoundFlow::ZEQDeckRoundFlow(Key, Parts parts)
    : m_parts(std::move(parts))
{
}

ZEQDeckRoundFlow::~ZEQDeckRoundFlow()
{
    if (m_paperOutTimer)
        m_paperOutTimer->invalidate();
}

// Keeps m_lastMovie in step with the results; null results leave no movie. A movie replaced here
// is not removed from disk, as that is the work of letGoOfLastMovie before a new round.
void ZEQDeckRoundFlow::setGameResults(std::shared_ptr<ZEQGameResults> results)
{
    m_gameResults = std::move(results);
    m_lastMovie = m_gameResults ? m_gameResults->recordedMovie() : nullptr;
}

void ZEQDeckRoundFlow::cancelPaperOutTimer()
{
    if (m_paperOutTimer) {
        m_paperOutTimer->invalidate();
        // The pointer is cleared as well as the timer stopped, since displayingResultsDidFinish
        // takes a set pointer to mean that the paper is already on its way.
        m_paperOutTimer.reset();
    }
}

// --- Play ---

void ZEQDeckRoundFlow::playAction()
{
    // Set from startRound until the back panel has slid away, so a second press during the slide
    // does not make a second game screen.
    if (m_startingRound)
        return;
    // This happens before the access check, so the last movie is gone even if the check ends in an
    // alert that the user cancels. When playAction runs again after an answer there is no movie
    // left, and the clean-up is skipped.
    letGoOfLastMovie();
    if (mayStartAfterAccessCheck())
        startRound();
}

// A movie that would slide out of the last round no longer does; the paper lets go of the movie,
// and its file goes once no save is still copying it.
void ZEQDeckRoundFlow::letGoOfLastMovie()
{
    cancelPaperOutTimer();
    if (auto& movie = m_parts.moviePaper) {
        movie->stopMoviePlayback();
        movie->unloadRecordedMovie();
        // An empty sheet does not stay peeking out of the slot.
        auto& slot = *m_parts.paperSlot;
        if (slot.isMoviePaperCurrent() && slot.currentPaperPosition() != ZEQPaperPositionClosed)
            slot.movePaperToPosition(ZEQPaperPositionClosed, false, 0, ui::CurveEaseOut);
    }
    // The clean-up function takes its own reference to the movie, so it has to be made before
    // m_lastMovie is reset below.
    if (auto cleanUp = movieCleanUp())
        cleanUp();
    m_lastMovie.reset();
}

// True means the round may start now, with or without recording access. False means that an alert
// or a system request is open, and its answer may lead back to playAction. The order of the cases
// matters: restricted comes before denied, and denied before not determined, so with video denied
// and audio not yet asked for, the microphone is not requested.
bool ZEQDeckRoundFlow::mayStartAfterAccessCheck()
{
    const auto video = ZEQMediaAuthorization::authorizationStatus(ZEQMediaType::Video);
    const auto audio = ZEQMediaAuthorization::authorizationStatus(ZEQMediaType::Audio);
    if (video == ZEQAuthorizationStatusRestricted || audio == ZEQAuthorizationStatusRestricted) {
        if (m_supressCameraOrMicrophoneAccessAlertView)
            return true;
        showAccessAlert(ZEQLocalizedString("CameraOrMicrophoneAccessRestrictedTitle", "The access to camera or microphone is restricted."),
                        ZEQLocalizedString("CameraOrMicrophoneAccessRestrictedMessage",
                                           "You'll have to ask the person in charge of this device to give Brovix! access to the camera "
                                           "and microphone in order to playback and save the video of your game!"));
        return false;
    }
    if (video == ZEQAuthorizationStatusDenied || audio == ZEQAuthorizationStatusDenied) {
        // This flag is kept by the camera controller and not by the flow, so an alert recorded
        // there also keeps this one from showing. The round then starts at once.
        if (ZEQCamViewController::alreadyShowedCameraPermissionsAlertAfterDenial()) {
            m_supressCameraOrMicrophoneAccessAlertView = true;
            return true;
        }
        if (m_supressCameraOrMicrophoneAccessAlertView)
            return true;
        showAccessAlert(ZEQLocalizedString("CameraOrMicrophoneAccessDeniedTitle", "Gameplay video recording is disabled."),
                        ZEQLocalizedString("CameraOrMicrophoneAccessDeniedMessage",
                                           "%1$@ can't playback your gameplay video without access to you camera and microphone. You "
                                           "can turn them back on in your Settings > Privacy"));
        ZEQCamViewController::setAlreadyShowedCameraPermissionsAlertAfterDenial(true);
        return false;
    }
    if (video == ZEQAuthorizationStatusNotDetermined || audio == ZEQAuthorizationStatusNotDetermined) {
        // One type is asked for at a time, video first. With both undetermined, the first pass
        // asks for video; if that is granted, playAction runs again and asks for audio, and the
        // pass after that starts the round.
        const auto type = video == ZEQAuthorizationStatusNotDetermined ? ZEQMediaType::Video : ZEQMediaType::Audio;
        // Set before the request so that a refusal is not followed at once by our own alert: the
        // next pass finds the status denied, sees this flag and starts the round.
        m_supressCameraOrMicrophoneAccessAlertView = true;
        // Whatever the answer, the statuses are read afresh.
        auto again = ui::weakCall(weak_from_this(), &ZEQDeckRoundFlow::playAction);
        // The answer is sent to the main queue, as playAction touches views, whichever thread the
        // answer comes on.
        ZEQMediaAuthorization::requestAccessForMediaType(type, [again](bool) { ZEQQueue::main().async(again); });
        return false;
    }
    return true;
}

// Shows the alert and marks it as shown. Without that mark the "Play" button would lead through
// playAction to the same alert again instead of to the round.
void ZEQDeckRoundFlow::showAccessAlert(const std::string& title, const std::string& message)
{
    auto alert = ui::AlertView::make(title, alertTextWithDisplayName(message), m_parts.alertDelegate, std::nullopt);
    // A desktop has no settings location to send the user to: the alert offers "Cancel" and "Play".
    alert->setCancelButtonIndex(alert->addButtonWithTitle(ZEQLocalizedString("CameraOrMicrophoneAccessCancelButton", "Cancel")));
    // Only "Play" carries a context of this file; accessAlertAnswered tells the buttons apart by
    // that address and not by their index or title.
    UIAlertView::addButtonWithTitle(*alert, ZEQLocalizedString("CameraOrMicrophoneAccessPlayButton", "Play"), &ZEQAccessAlertContextPlay);
    m_cameraOrMicrophoneAccessAlertView = alert;
    alert->show();
    m_supressCameraOrMicrophoneAccessAlertView = true;
}

void ZEQDeckRoundFlow::startRound()
{
    auto game = std::dynamic_pointer_cast<ZEQGameViewController>(
        ui::Storyboard(ZEQMainStoryboardName).instantiateViewControllerWithIdentifier(ZEQGameViewController::kStoryboardIdentifier));
    if (!game) {
        ZEQLog(ZEQ_FUNCTION_NAME + ": no game screen registered");
        return;
    }
    m_gameViewController = game;
    // Marks any results still being revealed as out of date; revealRoundResults compares this
    // count when its slide ends.
    ++m_roundsStarted;
    game->setDeck(m_parts.deck);
    game->configureCardViewOptions();
    game->setBlurryBackgroundImage(m_parts.blurredBackground->image());
    game->setAutoGamePlay(m_autoGamePlay);
    ZEQInterfaceSounds::playSoundForKey("InstructionalCard");
    // Set only once the game screen exists: the early return above must leave it false, or no
    // later press of play would get through.
    m_startingRound = true;
    auto panel = m_parts.backPanel;
    // The panel moves right by the full width of the background, so with 320 points it ends 320
    // points to the right. revealRoundResults brings it back with the identity transform.
    const double width = m_parts.blurredBackground->bounds().width();
    ui::View::animate(
        kBackPanelSlideSeconds, 0, ui::CurveEaseIn, [panel, width] { panel->setTransform(ui::AffineTransform::makeTranslation(width, 0)); },
        ui::weakCall(weak_from_this(), [game](ZEQDeckRoundFlow& self, bool) {
            // Cleared before presenting, and even when there is no present function, so that play
            // works again afterwards.
            self.m_startingRound = false;
            if (self.m_parts.present)
                self.m_parts.present(game);
        }));
}

void ZEQDeckRoundFlow::accessAlertAnswered(ui::AlertView& alert, long buttonIndex)
{
    void* context = UIAlertView::buttonContextAtIndex(alert, buttonIndex);
    // Cleared before playAction, which may show a new alert and store it in the same member;
    // clearing it afterwards would drop the new one.
    m_cameraOrMicrophoneAccessAlertView.reset();
    if (context == &ZEQAccessAlertContextPlay)
        playAction();
    else if (context == &ZEQAccessAlertContextSettings)
        ZEQLog(ZEQ_FUNCTION_NAME + ": there is no settings location to open");
}

void ZEQDeckRoundFlow::accessAlertCancelled()
{
    m_cameraOrMicrophoneAccessAlertView.reset();
}

void ZEQDeckRoundFlow::autoPlayAction()
{
    // A deck without any image is not played automatically; the call then changes nothing.
    if (!m_parts.deck || !m_parts.deck->hasAnyImage())
        return;
    // Kept in a member because the round may start much later, after an access request or alert;
    // startRound hands it to the game screen.
    m_autoGamePlay = true;
    playAction();
}

// --- Coming back from a round ---

bool ZEQDeckRoundFlow::returnFromRound(const std::shared_ptr<ui::ViewController>& presented)
{
    // A screen other than the round's own is none of this flow's business: the answer is true and
    // nothing changes.
    if (!m_gameViewController || presented != m_gameViewController)
        return true;
    // A cancelled round is the one case that answers false. Its game screen is dropped here, so a
    // later revealRoundResults for it returns at once.
    if (m_gameViewController->gameCanceled()) {
        m_parts.backPanel->setHidden(true);
        m_gameViewController.reset();
        return false;
    }
    auto results = m_gameViewController->gameResults();
    if (!results)
        return true;
    auto& resultsScreen = *m_parts.results;
    resultsScreen.resetScoreBoard();
    // Sets m_lastMovie to this round's movie, which the automatic save, the paper and the
    // fullscreen player all rely on later.
    setGameResults(results);
    resultsScreen.setGameResults(results);
    m_parts.showContent(resultsScreen.viewPointer());
    resultsScreen.collectionView().reloadData();
    m_parts.bars->playButtonsView()->setMiddleButtonText(ZEQDeckBarStack::playAgainTitle());
    m_parts.bars->playButtonsView()->hideRightButton();
    UIView::removeAllSubviews(*m_parts.slotView);
    // showMovieOfRound does nothing unless the movie paper is the current one, so it has to be put
    // in the slot here, before the reveal.
    m_parts.paperSlot->setCurrentPaper(m_parts.moviePaper);
    m_parts.paperSlot->movePaperToPosition(ZEQPaperPositionClosed, false, 0, ui::CurveEaseOut);
    return true;
}

void ZEQDeckRoundFlow::revealRoundResults(const std::shared_ptr<ui::ViewController>& presented)
{
    if (!m_gameViewController || presented != m_gameViewController)
        return;
    // The round is over: what it left (the results and their movie) is all that is kept of it.
    auto results = m_gameViewController->gameResults();
    // The results were taken just above because they are reached through this screen; the
    // completion below keeps them alive by its own capture.
    m_gameViewController.reset();
    const unsigned round = m_roundsStarted;
    auto panel = m_parts.backPanel;
    ui::View::animate(
        kBackPanelSlideSeconds, 0, ui::CurveEaseOut, [panel] { panel->setTransform(ui::AffineTransform()); },
        ui::weakCall(weak_from_this(), [results, round](ZEQDeckRoundFlow& self, bool) {
            // Play can be pressed while the panel slides back. If round 1 is being revealed and
            // round 2 starts, the count is 2 against the captured 1, and the old movie and results
            // are not started over the new round.
            if (self.m_roundsStarted != round)
                return;
            self.showMovieOfRound(results);
            self.m_parts.results->startPresentingResults();
        }));
    // Does not wait for the slide: the save works from m_lastMovie, which returnFromRound has
    // already set.
    autoSaveRecordedMovie();
}

void ZEQDeckRoundFlow::showMovieOfRound(const std::shared_ptr<ZEQGameResults>& results)
{
    auto& slot = *m_parts.paperSlot;
    if (!results || !results->recordedMovieURL() || !slot.isMoviePaperCurrent())
        return;
    auto& movie = *m_parts.moviePaper;
    movie.playRecordedMovieWithGameResults(results);
    // How far the paper comes out depends on the movie's shape, so the view is fitted first and
    // both limits are set before the paper is moved. presentMovieOnPaper later moves it to this
    // maximum.
    const double offset = movie.adoptViewToMovie() + kPaperMaxPositionRecording;
    slot.setPaperMaxPositionRecording(offset);
    slot.setPaperMaxPosition(offset);
    movie.setMoviePlayerVolume(0.2f);
    slot.movePaperToPosition(ZEQPaperPositionClosed, false, 0, ui::CurveEaseOut);
}

// With "AutoSaveToPhotoRoll" set, or in Da Rud mode, every movie goes to the album at once; this
// does not count as a share, and a failure is only logged.
void ZEQDeckRoundFlow::autoSaveRecordedMovie()
{
    if (!m_lastMovie)
        return;
    if (!ZEQUserDefaults::standardUserDefaults().boolForKey(ZEQUserDefaultsKey::AutoSaveToPhotoRoll) && !ZEQOnAirHelper::isOnAirVersion())
        return;
    m_lastMovie->saveToAlbum();
}

std::function<void()> ZEQDeckRoundFlow::movieCleanUp()
{
    if (!m_lastMovie)
        return {};
    // The function shares ownership of the movie, so it still works after m_lastMovie is reset.
    // Without a movie an empty function is returned, which callers must test before calling.
    return [movie = m_lastMovie] { movie->remove(); };
}

// --- The results and the paper ---

void ZEQDeckRoundFlow::displayingResultsDidFinish()
{
    // The round is over and shown: what its camera, its encoder and the round before it used has
    // been let go of, and goes back to the system while nothing moves on the screen.
    ZEQQueue::global().async([] { ZEQProcessMemory::releaseFreeMemory(); });
    // The movie is the last round's: a round that ended in the background left none, while the
    // results screen may present the round before it again.
    if (!m_lastMovie || m_paperOutTimer)
        return;
    // Fires once, on the main queue. Further calls while it is pending are turned away above, so
    // the paper is not sent out twice.
    m_paperOutTimer = ZEQTimer::scheduled(kPaperOutDelaySeconds, false, ZEQQueue::main(),
                                          ui::weakCall(weak_from_this(), &ZEQDeckRoundFlow::paperOutTimerFired));
}

void ZEQDeckRoundFlow::paperOutTimerFired()
{
    // A fired timer is let go of too, or the check in displayingResultsDidFinish would hold back
    // the paper the next time the results are presented.
    cancelPaperOutTimer();
    presentMovieOnPaper();
}

void ZEQDeckRoundFlow::presentMovieOnPaper()
{
    m_parts.paperSlot->movePaperToPosition(ZEQPaperPositionMax, true, 0.3, ui::CurveEaseOut);
    // The share bar is pushed only if it is not in front already: closing the sharing pops a
    // single bar, so a second push would leave one behind.
    if (!m_parts.bars->isFront(m_parts.bars->shareMovieButtonsView()))
        m_parts.bars->push(m_parts.bars->shareMovieButtonsView());
}

void ZEQDeckRoundFlow::saveRecordedMovieButton()
{
    if (!m_parts.moviePaper || !m_parts.moviePaper->recordedMovie())
        return;
    std::weak_ptr<ZEQDeckRoundFlow> weak = weak_from_this();
    // The share bar stays until the album has the movie (at once when it has it already); only
    // then the saved bar and its sound.
    m_parts.bars->shareMovieButtonsView()->setEnabledForMiddleButton(false);
    m_parts.moviePaper->saveRecordedMovieButton([weak](std::optional<ZEQError> error) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_parts.bars->shareMovieButtonsView()->setEnabledForMiddleButton(true);
        if (error) {
            // After a failure the share bar and the paper stay as they are, so the user can try
            // again.
            UIAlertView::showAlertViewWithTitle(ZEQLocalizedString("MovieSaveFailedTitle", "The video could not be saved."),
                                                error->localizedDescription, ZEQLocalizedString("OKButtonTitle", "OK"));
            return;
        }
        self->movieSaved();
    });
}

// The saved bar shows a moment with its sound; then the paper goes.
void ZEQDeckRoundFlow::movieSaved()
{
    std::weak_ptr<ZEQDeckRoundFlow> weak = weak_from_this();
    // The saved bar takes the place of the share bar instead of going on top of it, so the single
    // pop below is enough to bring back the bar underneath.
    m_parts.bars->exchangeWith(m_parts.bars->sharedMovieButtonsView(), [weak](bool) {
        if (!weak.lock())
            return;
        ZEQInterfaceSounds::playSoundForKey("IAPComplete");
        NSThread::runInMainAfterDelay(kSavedBarSeconds, ui::weakCall(weak, [](ZEQDeckRoundFlow& self) {
                                          self.m_parts.bars->pop();
                                          self.m_parts.paperSlot->tugOffPaperWithCompletion();
                                      }));
    });
}

void ZEQDeckRoundFlow::closeRecordedMovieSharing()
{
    std::weak_ptr<ZEQPaperSlot> slot = m_parts.paperSlot;
    // Unlike after a save, the paper comes back to peek out of the slot once it has been pulled
    // off, so the movie can still be reached.
    m_parts.paperSlot->tugOffPaperWithCompletion(ui::weakCall(slot, [](ZEQPaperSlot& paper, bool) { paper.showPaperWithPeeking(); }));
    m_parts.bars->pop();
}

void ZEQDeckRoundFlow::playbackRecordedMovieFullscreen()
{
    if (!m_lastMovie)
        return;
    // A missing navigation function, a null result and a controller of another class all end here,
    // before a player is made.
    auto* navigation = dynamic_cast<ZEQNavigationController*>(m_parts.navigation ? m_parts.navigation() : nullptr);
    if (!navigation)
        return;
    auto player = std::dynamic_pointer_cast<ZEQFullScreenMovieViewController>(
        ui::Storyboard(ZEQMainStoryboardName)
            .instantiateViewControllerWithIdentifier(ZEQFullScreenMovieViewController::kStoryboardIdentifier));
    if (!player)
        return;
    m_fullscreenMovieViewController = player;
    player->setLoopPlayback(true);
    std::weak_ptr<ZEQDeckRoundFlow> weak = weak_from_this();
    std::weak_ptr<ZEQFullScreenMovieViewController> weakPlayer = player;
    // Playback starts only when the push has finished. The player is held weakly here and kept
    // alive by the member set above.
    navigation->pushViewController(player, true, [weak, weakPlayer] {
        auto player = weakPlayer.lock();
        if (!player)
            return;
        // The player holds this handler and the flow holds the player, so a strong reference to
        // the flow would keep both alive.
        player->playWithCompletionHandler(ui::weakCall(weak, [](ZEQDeckRoundFlow& self, int) {
            auto& shown = self.m_fullscreenMovieViewController;
            if (auto* navigation = dynamic_cast<ZEQNavigationController*>(shown ? shown->navigationController() : nullptr))
                navigation->popViewControllerAnimated(true);
            // Released only after the pop, since the navigation controller is reached through the
            // player.
            self.m_fullscreenMovieViewController.reset();
        }));
    });
}
