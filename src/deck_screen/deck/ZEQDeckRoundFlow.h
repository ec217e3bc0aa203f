#pragma once

// Playing a round from the deck screen: the camera and microphone questions, the game screen, the
// results in the content area and the recorded movie on the paper, its save to the album and its
// full-screen playback. The deck screen makes one when its view loads and passes its round actions
// on to it. Main thread only.

#include "ZEQDeckTypes.h"

#include <functional>
#include <memory>
#include <string>

class ZEQDeck;
class ZEQDeckBarStack;
class ZEQFullScreenMovieViewController;
class ZEQGameResults;
class ZEQGameViewController;
class ZEQPaperSlot;
class ZEQRecordedMovie;
class ZEQRecordedMovieViewController;
class ZEQResultCollectionViewController;
class ZEQTimer;
namespace ui {
class AlertView;
class AlertViewDelegate;
class ImageView;
class NavigationController;
class View;
class ViewController;
}

class ZEQDeckRoundFlow : public std::enable_shared_from_this<ZEQDeckRoundFlow> {
    struct Key {};

public:
    static constexpr double kPaperMaxPositionRecording = 146;
    static constexpr double kBackPanelSlideSeconds = 0.5;
    static constexpr double kPaperOutDelaySeconds = 2.0;
    static constexpr double kSavedBarSeconds = 1.0;

    // What a round needs of the deck screen.
    struct Parts {
        std::shared_ptr<ZEQDeck> deck;
        std::shared_ptr<ZEQDeckBarStack> bars;
        std::shared_ptr<ZEQPaperSlot> paperSlot;
        std::shared_ptr<ZEQRecordedMovieViewController> moviePaper;
        std::shared_ptr<ZEQResultCollectionViewController> results;
        // The back image panel, which slides away for the round, and the blurred shelf the game
        // screen shows behind its cards.
        std::shared_ptr<ui::View> backPanel;
        std::shared_ptr<ui::ImageView> blurredBackground;
        // The slot region the movie paper sits in.
        std::shared_ptr<ui::View> slotView;
        // Answers the camera and microphone alert.
        std::weak_ptr<ui::AlertViewDelegate> alertDelegate;
        // The content area shows this view.
        std::function<void(const std::shared_ptr<ui::View>&)> showContent;
        // Presents the game screen over the deck screen.
        std::function<void(std::shared_ptr<ui::ViewController>)> present;
        // The navigation the full-screen movie is pushed on.
        std::function<ui::NavigationController*()> navigation;
    };

    static std::shared_ptr<ZEQDeckRoundFlow> make(Parts parts);
    ZEQDeckRoundFlow(Key, Parts parts);
    ~ZEQDeckRoundFlow();

    // --- Starting ---
    void playAction();
    void autoPlayAction();
    void accessAlertAnswered(ui::AlertView& alert, long buttonIndex);
    // The camera and microphone alert was dismissed without an answer.
    void accessAlertCancelled();

    // --- Coming back ---
    // The return handling of appearing with `presented` as what was presented; false when the round
    // was cancelled: the deck screen then leaves at once.
    bool returnFromRound(const std::shared_ptr<ui::ViewController>& presented);
    void revealRoundResults(const std::shared_ptr<ui::ViewController>& presented);
    // Deletes the last round's movie, once no save is still copying it; empty without a movie.
    std::function<void()> movieCleanUp();

    // --- The results and the movie paper ---
    void displayingResultsDidFinish();
    void paperOutTimerFired();
    void presentMovieOnPaper();
    void saveRecordedMovieButton();
    void closeRecordedMovieSharing();
    void playbackRecordedMovieFullscreen();

    // --- State ---
    // The game screen of the round under way; let go of once the round is back.
    const std::shared_ptr<ZEQGameViewController>& gameViewController() const { return m_gameViewController; }
    void setGameViewController(std::shared_ptr<ZEQGameViewController> game) { m_gameViewController = std::move(game); }
    // The results of the last round that ended with results; their movie is the last round's.
    const std::shared_ptr<ZEQGameResults>& gameResults() const { return m_gameResults; }
    void setGameResults(std::shared_ptr<ZEQGameResults> results);
    // The movie of the last round, until the next round starts or the screen is left.
    const std::shared_ptr<ZEQRecordedMovie>& lastMovie() const { return m_lastMovie; }
    bool autoGamePlay() const { return m_autoGamePlay; }
    void setAutoGamePlay(bool autoGamePlay) { m_autoGamePlay = autoGamePlay; }
    bool supressCameraOrMicrophoneAccessAlertView() const { return m_supressCameraOrMicrophoneAccessAlertView; }
    const std::shared_ptr<ui::AlertView>& cameraOrMicrophoneAccessAlertView() const { return m_cameraOrMicrophoneAccessAlertView; }
    bool hasPaperOutTimer() const { return m_paperOutTimer != nullptr; }
    const std::shared_ptr<ZEQFullScreenMovieViewController>& fullscreenMovieViewController() const
    {
        return m_fullscreenMovieViewController;
    }

private:
    void letGoOfLastMovie();
    // False when the question about the camera and microphone stops the round here.
    bool mayStartAfterAccessCheck();
    void showAccessAlert(const std::string& title, const std::string& message);
    void startRound();
    void autoSaveRecordedMovie();
    void showMovieOfRound(const std::shared_ptr<ZEQGameResults>& results);
    void movieSaved();
    void cancelPaperOutTimer();

    Parts m_parts;
    std::shared_ptr<ZEQGameViewController> m_gameViewController;
    std::shared_ptr<ZEQGameResults> m_gameResults;
    std::shared_ptr<ZEQRecordedMovie> m_lastMovie;
    // Counts the rounds started, so that what a round's return animates does not act on the next.
    unsigned m_roundsStarted = 0;
    std::shared_ptr<ZEQFullScreenMovieViewController> m_fullscreenMovieViewController;
    std::shared_ptr<ui::AlertView> m_cameraOrMicrophoneAccessAlertView;
    std::shared_ptr<ZEQTimer> m_paperOutTimer;
    bool m_autoGamePlay = false;
    bool m_supressCameraOrMicrophoneAccessAlertView = false;
    bool m_startingRound = false;
};
