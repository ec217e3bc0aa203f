// Playing a round from the deck screen: the camera and microphone questions, the game screen, the
// results in the content area and the recorded movie on the paper.
#include "ZEQDeckViewController.h"

#include "UIAlertView+UIQButtonContext.h"
#include "UIImageView.h"
#include "UIStoryboard.h"
#include "UIView+UIQRemoveAllSubviews.h"
#include "ZEQAppDelegate.h"
#include "ZEQCamViewController.h"
#include "ZEQDeck.h"
#include "ZEQFullScreenMovieViewController.h"
#include "ZEQGameResults.h"
#include "ZEQGameViewController.h"
#include "ZEQLocalization.h"
#include "ZEQLog.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQNavigationController.h"
#include "ZEQOnAirHelper.h"
#include "ZEQPaperSlot.h"
#include "ZEQPhotoLibrary.h"
#include "ZEQProcessMemory.h"
#include "ZEQQueue.h"
#include "ZEQResultCollectionViewController.h"
#include "ZEQShellScreens.h"
#include "ZEQTimer.h"
#include "ZEQUserDefaults.h"

#include "NSThread+Helpers.h"

namespace {

// The two kinds of buttons of the camera/microphone alert; only their addresses matter.
int ZEQAccessAlertContextSettings;
int ZEQAccessAlertContextPlay;

// A message used as a format with one argument, the game's name; the text stays as it is
// otherwise (no other directive of the text is read).
std::string alertTextWithDisplayName(const std::string& format)
{
    std::string text = format;
    for (const char* placeholder : {"%1$@", "%@"}) {
        auto at = text.find(placeholder);
        // One placeholder at most is replaced: "%1$@ can't playback" starts with the game's name
        // afterwards. Stopping at the first match also keeps a "%@" inside the name itself from
        // being replaced.
        if (at != std::string::npos) {
            text.replace(at, std::string(placeholder).size(), ZEQAppDisplayName());
            break;
        }
    }
    return text;
}

} // namespace

// A save to the album has finished: the work that waited for the last one runs now.
void ZEQDeckViewController::saveFinished(MovieSaves& saves)
{
    // With two saves running, the first to end brings the count to 1 and returns; the second
    // brings it to 0 and runs the waiting work.
    if (--saves.inProgress > 0)
        return;
    // The list is moved out before anything runs, so work that adds to it does not change the list
    // being walked through. A moved-from vector has no promised content, hence the clear.
    auto waiting = std::move(saves.waiting);
    saves.waiting.clear();
    for (const auto& work : waiting)
        work();
}

// --- Play ---

void ZEQDeckViewController::playAction()
{
    // Besides the play button's path, this method is entered again from the alert's "Play" and
    // after the answer to an access request, so the steps before the round must bear being
    // repeated. The flag refuses a second start while the panel slides away.
    if (m_startingRound)
        return;
    // A movie that would slide out of the last round no longer does; the paper lets go of the
    // movie, and its file goes once no save is still copying it.
    if (m_paperOutTimer) {
        m_paperOutTimer->invalidate();
        m_paperOutTimer.reset();
    }
    if (m_recordedMovieViewController) {
        m_recordedMovieViewController->stopMoviePlayback();
        m_recordedMovieViewController->unloadRecordedMovie();
        // An empty sheet does not stay peeking out of the slot.
        if (m_paperSlot->isMoviePaperCurrent() && m_paperSlot->currentPaperPosition() != ZEQPaperPositionClosed)
            m_paperSlot->movePaperToPosition(ZEQPaperPositionClosed, false, 0, ui::CurveEaseOut);
    }
    // Before the first round there is no game screen and movieCleanUp returns an empty function,
    // which would throw if called.
    if (auto cleanUp = movieCleanUp())
        cleanUp();

    const auto video = ZEQMediaAuthorization::authorizationStatus(ZEQMediaType::Video);
    const auto audio = ZEQMediaAuthorization::authorizationStatus(ZEQMediaType::Audio);
    const std::string playTitle = ZEQLocalizedString("CameraOrMicrophoneAccessPlayButton", "Play");
    const std::string cancelTitle = ZEQLocalizedString("CameraOrMicrophoneAccessCancelButton", "Cancel");
    auto self = std::static_pointer_cast<ZEQDeckViewController>(shared_from_this());

    auto showAccessAlert = [&](const std::string& title, const std::string& message) {
        auto alert = ui::AlertView::make(title, alertTextWithDisplayName(message), std::weak_ptr<ui::AlertViewDelegate>(self), std::nullopt);
        // A desktop has no settings location to send the user to: the alert offers "Cancel" and "Play".
        alert->setCancelButtonIndex(alert->addButtonWithTitle(cancelTitle));
        // The context marks this button for accessAlertAnswered; "Cancel" gets none, so choosing
        // it starts nothing.
        UIAlertView::addButtonWithTitle(*alert, playTitle, &ZEQAccessAlertContextPlay);
        m_cameraOrMicrophoneAccessAlertView = alert;
        alert->show();
        // Once this is set, restricted or denied access no longer stops playAction: it falls
        // through to startRound, which is how "Play" in the alert gets to a round.
        m_supressCameraOrMicrophoneAccessAlertView = true;
    };

    // The worse answer of the two decides: restricted comes before denied, and denied before not
    // determined. With video denied and audio not yet asked for, the denied branch runs and
    // nothing is requested.
    if (video == ZEQAuthorizationStatusRestricted || audio == ZEQAuthorizationStatusRestricted) {
        if (!m_supressCameraOrMicrophoneAccessAlertView) {
            showAccessAlert(ZEQLocalizedString("CameraOrMicrophoneAccessRestrictedTitle", "The access to camera or microphone is restricted."),
                            ZEQLocalizedString("CameraOrMicrophoneAccessRestrictedMessage",
                                               "You'll have to ask the person in charge of this device to give Brovix! access to the camera "
                                               "and microphone in order to playback and save the video of your game!"));
            return;
        }
    } else if (video == ZEQAuthorizationStatusDenied || audio == ZEQAuthorizationStatusDenied) {
        // The note that the alert was shown is kept by ZEQCamViewController and not by this
        // screen, so a new deck screen finds it too and starts the round without asking.
        if (ZEQCamViewController::alreadyShowedCameraPermissionsAlertAfterDenial()) {
            m_supressCameraOrMicrophoneAccessAlertView = true;
        } else if (!m_supressCameraOrMicrophoneAccessAlertView) {
            showAccessAlert(ZEQLocalizedString("CameraOrMicrophoneAccessDeniedTitle", "Gameplay video recording is disabled."),
                            ZEQLocalizedString("CameraOrMicrophoneAccessDeniedMessage",
                                               "%1$@ can't playback your gameplay video without access to you camera and microphone. You "
                                               "can turn them back on in your Settings > Privacy"));
            ZEQCamViewController::setAlreadyShowedCameraPermissionsAlertAfterDenial(true);
            return;
        }
    } else if (video == ZEQAuthorizationStatusNotDetermined || audio == ZEQAuthorizationStatusNotDetermined) {
        // One kind is asked for at a time, video first. If both are open, the answer for video
        // runs playAction again; if granted, that pass asks for audio, and the one after it starts
        // the round.
        const auto type = video == ZEQAuthorizationStatusNotDetermined ? ZEQMediaType::Video : ZEQMediaType::Audio;
        // Set before asking, so that a refusal just given is not followed by an alert about it:
        // the next pass goes on to the round.
        m_supressCameraOrMicrophoneAccessAlertView = true;
        std::weak_ptr<ZEQDeckViewController> weak = self;
        // Whatever the answer, the statuses are read afresh.
        ZEQMediaAuthorization::requestAccessForMediaType(type, [weak](bool) {
            // Brings the answer to the main queue, where the screen is worked on, whatever thread
            // it arrives on.
            ZEQQueue::main().async([weak] {
                if (auto self = weak.lock())
                    self->playAction();
            });
        });
        return;
    }
    startRound();
}

void ZEQDeckViewController::startRound()
{
    auto game = std::dynamic_pointer_cast<ZEQGameViewController>(
        ui::Storyboard(ZEQMainStoryboardName).instantiateViewControllerWithIdentifier(ZEQGameViewController::kIdentifier));
    if (!game) {
        ZEQLog(ZEQ_FUNCTION_NAME + ": no game screen registered");
        return;
    }
    // The last round's game screen is replaced here, so playAction has to call movieCleanUp before
    // this point: that method takes the game whose movie goes from this member.
    m_gameViewController = game;
    game->setDeck(m_deck);
    game->configureCardViewOptions();
    game->setBlurryBackgroundImage(m_blurredBackgroundView->image());
    game->setAutoGamePlay(m_autoGamePlay);
    playSound("InstructionalCard");
    m_startingRound = true;
    std::weak_ptr<ZEQDeckViewController> weak = weakSelf();
    auto panel = m_descriptionBackgroundContainer;
    const double width = view().bounds().width();
    // The panel moves right by the full width of the view and stays there while the round is
    // played; revealRoundResults brings it back by setting the identity transform. The game is
    // presented only when the slide has ended.
    ui::View::animate(
        kBackPanelSlideSeconds, 0, ui::CurveEaseIn, [panel, width] { panel->setTransform(ui::AffineTransform::makeTranslation(width, 0)); },
        [weak, game](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            self->m_startingRound = false;
            self->presentViewController(game, false);
        });
}

void ZEQDeckViewController::accessAlertAnswered(ui::AlertView& alert, long buttonIndex)
{
    void* context = UIAlertView::buttonContextAtIndex(alert, buttonIndex);
    // Let go of before playAction, which may put a new alert into the same member; a reset after
    // it would drop that one.
    m_cameraOrMicrophoneAccessAlertView.reset();
    if (context == &ZEQAccessAlertContextPlay)
        playAction();
    else if (context == &ZEQAccessAlertContextSettings)
        ZEQLog(ZEQ_FUNCTION_NAME + ": there is no settings location to open");
}

void ZEQDeckViewController::autoPlayAction()
{
    if (!m_deck || !m_deck->hasAnyImage())
        return;
    // Set before playAction because startRound reads it, and that may run only later, after an
    // alert or an access request has been answered.
    m_autoGamePlay = true;
    playAction();
}

// --- Coming back from a round ---

bool ZEQDeckViewController::returnFromRound()
{
    // Gives false in one case: the round was cancelled and this screen is to leave at once, with
    // its panel hidden. A return from a screen other than the game, or from a round without
    // results, changes nothing and gives true.
    if (!m_gameViewController || m_lastPresentedViewController != m_gameViewController)
        return true;
    if (m_gameViewController->gameCanceled()) {
        m_dissmissImmediately = true;
        m_descriptionBackgroundContainer->setHidden(true);
        return false;
    }
    auto results = m_gameViewController->gameResults();
    if (!results)
        return true;
    // The board is cleared before it gets the new results, and the grid is reloaded after, so its
    // cells are built from this round.
    m_resultCollectionViewController->resetScoreBoard();
    m_gameResults = results;
    m_resultCollectionViewController->setGameResults(results);
    replaceContentWith(m_resultCollectionViewController->viewPointer());
    m_resultCollectionViewController->collectionView().reloadData();
    m_playButtonsView->setMiddleButtonText(playAgainTitle());
    m_playButtonsView->hideRightButton();
    UIView::removeAllSubviews(*m_recordedMovieView);
    m_paperSlot->setCurrentPaper(m_recordedMovieViewController);
    // The movie paper is put in place closed and without animation; it comes out later, when the
    // results have been presented and the timer has fired.
    m_paperSlot->movePaperToPosition(ZEQPaperPositionClosed, false, 0, ui::CurveEaseOut);
    return true;
}

void ZEQDeckViewController::revealRoundResults()
{
    if (!m_gameViewController || m_lastPresentedViewController != m_gameViewController)
        return;
    auto game = m_gameViewController;
    std::weak_ptr<ZEQDeckViewController> weak = weakSelf();
    auto panel = m_descriptionBackgroundContainer;
    ui::View::animate(
        kBackPanelSlideSeconds, 0, ui::CurveEaseOut, [panel] { panel->setTransform(ui::AffineTransform()); },
        [weak, game](bool) {
            auto self = weak.lock();
            // Another round may have started during the slide. The results of `game` are then no
            // longer the ones to show, so nothing is presented.
            if (!self || self->m_gameViewController != game)
                return;
            auto results = game->gameResults();
            if (results && results->recordedMovieURL() && self->m_paperSlot->isMoviePaperCurrent()) {
                auto& movie = *self->m_recordedMovieViewController;
                movie.playRecordedMovieWithGameResults(results);
                const double offset = movie.adoptViewToMovie() + kPaperMaxPositionRecording;
                // The limit grows with the height the movie view reports: 50 from adoptViewToMovie
                // puts it 50 beyond the constant. Both limits get the same value, so the later
                // move to ZEQPaperPositionMax ends there.
                self->m_paperSlot->setPaperMaxPositionRecording(offset);
                self->m_paperSlot->setPaperMaxPosition(offset);
                movie.setMoviePlayerVolume(0.2f);
                self->m_paperSlot->movePaperToPosition(ZEQPaperPositionClosed, false, 0, ui::CurveEaseOut);
            }
            self->m_resultCollectionViewController->startPresentingResults();
        });
    // Does not wait for the slide above; the save starts while the panel is still moving.
    autoSaveRecordedMovie();
}

// With "AutoSaveToPhotoRoll" set, or in Da Rud mode, every movie goes to the album at once; this
// does not count as a share, and a failure is only logged.
void ZEQDeckViewController::autoSaveRecordedMovie()
{
    auto results = m_gameViewController ? m_gameViewController->gameResults() : nullptr;
    if (!results || !results->recordedMovieURL())
        return;
    if (!ZEQUserDefaults::standardUserDefaults().boolForKey(kAutoSaveToPhotoRollKey) && !ZEQOnAirHelper::isOnAirVersion())
        return;
    auto saves = m_movieSaves;
    // Counted before the save starts, so that even an answer arriving at once finds its own count
    // to take off. The callback shares ownership of the counter, which therefore outlives the
    // screen, and it takes the count off on failure as well.
    ++saves->inProgress;
    ZEQPhotoLibrary::saveVideoAtPathToSavedPhotosAlbum(*results->recordedMovieURL(), [saves](std::optional<std::string>, std::optional<ZEQError> error) {
        if (error)
            ZEQLogf("Error saving movie : %s", error->description().c_str());
        saveFinished(*saves);
    });
}

std::function<void()> ZEQDeckViewController::movieCleanUp()
{
    auto game = m_gameViewController;
    if (!game)
        return {};
    auto saves = m_movieSaves;
    // The count is read when the returned function is called, not when it is made. It holds the
    // game itself, so the right round's movie goes even after m_gameViewController has moved on to
    // a new round.
    return [game, saves] {
        if (saves->inProgress > 0)
            saves->waiting.push_back([game] { game->cleanUpRecordedMovie(); });
        else
            game->cleanUpRecordedMovie();
    };
}

// --- The results and the paper ---

void ZEQDeckViewController::displayingResultsDidFinish(const ZEQNotification&)
{
    // The round is over and shown: what its camera, its encoder and the round before it used has
    // been let go of, and goes back to the system while nothing moves on the screen.
    ZEQQueue::global().async([] { ZEQProcessMemory::releaseFreeMemory(); });
    // The movie is the last round's, read from its game screen: a round that ended in the
    // background left no results, while the results screen may present the round before it again.
    auto results = m_gameViewController ? m_gameViewController->gameResults() : nullptr;
    // A timer in the member means the paper is already due to come out, so repeated notifications
    // schedule it once.
    if (!results || !results->recordedMovieURL() || m_paperOutTimer)
        return;
    std::weak_ptr<ZEQDeckViewController> weak = weakSelf();
    m_paperOutTimer = ZEQTimer::scheduled(kPaperOutDelaySeconds, false, ZEQQueue::main(), [weak] {
        if (auto self = weak.lock())
            self->paperOutTimerFired();
    });
}

void ZEQDeckViewController::paperOutTimerFired()
{
    // Resetting the member is what lets displayingResultsDidFinish schedule the paper again for a
    // later round.
    if (m_paperOutTimer) {
        m_paperOutTimer->invalidate();
        m_paperOutTimer.reset();
    }
    presentMovieOnPaper();
}

void ZEQDeckViewController::presentMovieOnPaper()
{
    m_paperSlot->movePaperToPosition(ZEQPaperPositionMax, true, 0.3, ui::CurveEaseOut);
    // The share bar is pushed only if it is not already on top; a second copy would need a second
    // pop to go away.
    if (m_threeButtonsStack.empty() || m_threeButtonsStack.back() != m_shareMovieButtonsView)
        pushThreeButtonView(m_shareMovieButtonsView);
}

void ZEQDeckViewController::saveRecordedMovieButton()
{
    if (!m_recordedMovieViewController || !m_recordedMovieViewController->recordedMovieURL())
        return;
    auto saves = m_movieSaves;
    // Counted like the automatic save, so a new round started meanwhile does not remove the movie
    // while it is being copied.
    ++saves->inProgress;
    std::weak_ptr<ZEQDeckViewController> weak = weakSelf();
    // The share bar stays until the album has the movie; only then the saved bar and its sound.
    m_shareMovieButtonsView->setEnabledForMiddleButton(false);
    m_recordedMovieViewController->saveRecordedMovieButton([weak, saves](std::optional<ZEQError> error) {
        // Comes before the check for the screen, because a clean-up waiting for this save has to
        // run even when the screen is gone.
        saveFinished(*saves);
        auto self = weak.lock();
        if (!self)
            return;
        self->m_shareMovieButtonsView->setEnabledForMiddleButton(true);
        if (error) {
            UIAlertView::showAlertViewWithTitle(ZEQLocalizedString("MovieSaveFailedTitle", "The video could not be saved."),
                                                error->localizedDescription, ZEQLocalizedString("OKButtonTitle", "OK"));
            return;
        }
        self->exchangeThreeButtonsViewWith(self->m_sharedMovieButtonsView, [weak](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            self->playSound("IAPComplete");
            NSThread::runInMainAfterDelay(kSavedBarSeconds, [weak] {
                auto self = weak.lock();
                if (!self)
                    return;
                self->popThreeButtonViewWithCompletion();
                // Here the paper goes for good, whereas closeRecordedMovieSharing lets it peek out
                // again afterwards.
                self->m_paperSlot->tugOffPaperWithCompletion();
            });
        });
    });
}

void ZEQDeckViewController::closeRecordedMovieSharing()
{
    std::weak_ptr<ZEQPaperSlot> slot = m_paperSlot;
    // The callback needs only the slot, so it holds that weakly and not the whole screen.
    m_paperSlot->tugOffPaperWithCompletion([slot](bool) {
        if (auto paper = slot.lock())
            paper->showPaperWithPeeking();
    });
    popThreeButtonViewWithCompletion();
}

void ZEQDeckViewController::playbackRecordedMovieFullscreen()
{
    auto results = m_gameViewController ? m_gameViewController->gameResults() : nullptr;
    if (!results || !results->recordedMovieURL())
        return;
    // The push below takes a completion, which needs this kind of navigation controller; under
    // another one the movie does not open.
    auto* navigation = dynamic_cast<ZEQNavigationController*>(navigationController());
    if (!navigation)
        return;
    auto player = ZEQFullScreenMovieViewController::make();
    m_fullscreenMovieViewController = player;
    player->setLoopPlayback(true);
    std::weak_ptr<ZEQDeckViewController> weak = weakSelf();
    std::weak_ptr<ZEQFullScreenMovieViewController> weakPlayer = player;
    // Playback starts only after the push has ended. The player is held weakly here, since
    // m_fullscreenMovieViewController already keeps it.
    navigation->pushViewController(player, true, [weak, weakPlayer] {
        auto player = weakPlayer.lock();
        if (!player)
            return;
        player->playWithCompletionHandler([weak](int) {
            auto self = weak.lock();
            if (!self)
                return;
            // The navigation controller is asked for afresh: a player that has already left the
            // stack may have none, the cast of null gives null, and no other screen is popped by
            // mistake.
            if (auto* navigation = dynamic_cast<ZEQNavigationController*>(self->m_fullscreenMovieViewController
                                                                              ? self->m_fullscreenMovieViewController->navigationController()
                                                                              : nullptr))
                navigation->popViewControllerAnimated(true);
            self->m_fullscreenMovieViewController.reset();
        });
    });
}
