#pragma once

// The movie paper: the round's recorded movie looping on a sheet below the deck screen. One
// player item holds the movie eleven times in a row, and the item's end starts it over, so it
// loops for as long as the sheet exists, and plays again when the application becomes active. A
// tap zooms the movie to full screen and back (or asks the deck screen to bring the paper out);
// the movie can be saved to the photo album. Main thread only.

#include "ZEQError.h"
#include "ZEQNotificationCenter.h"
#include "ZEQPlayerLayer.h"
#include "ZEQPrinterPaperViewController.h"
#include "ZEQRecordedMovie.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ZEQGameResults;
namespace ui {
class GestureRecognizer;
class ImageView;
}

// What the movie paper asks of the deck screen that holds it.
class ZEQRecordedMovieViewControllerDelegate {
public:
    virtual ~ZEQRecordedMovieViewControllerDelegate() = default;
    // Bring the paper out (a tap on the movie while sharing is off).
    virtual void presentMovieOnPaper() = 0;
};

class ZEQRecordedMovieViewController : public ZEQPrinterPaperViewController {
    // Only `make` constructs: it registers the observers and sizes the sheet.
    struct Key {};

public:
    static constexpr int kMovieRepeatCount = 11;
    // The movie area's height as laid out; `adoptViewToMovie` grows the sheet from it.
    static constexpr double kMovieAreaBaseHeight = 129;
    static constexpr double kZoomInSeconds = 0.45;
    static constexpr double kZoomOutSeconds = 0.35;
    // Saving's own error (the album's come from the photo library).
    static constexpr const char* kErrorDomain = "ZEQRecordedMovieErrorDomain";
    enum ErrorCode : int { ErrorCodeUnplayableMovie = 1 };

    // Made as the storyboard makes it (observers registered), with the sheet's base size.
    static constexpr const char* kStoryboardIdentifier = "ZEQRecordedMovieViewController";
    static std::shared_ptr<ZEQRecordedMovieViewController> make();
    explicit ZEQRecordedMovieViewController(Key);
    ~ZEQRecordedMovieViewController() override;
    void initWithCoder();

    // The looped item: the movie at the location repeated kMovieRepeatCount times.
    static std::shared_ptr<ZEQMoviePlayerItem> playerItemWithMovieURL(const std::string& url);

    const std::shared_ptr<ZEQGameResults>& gameResults() const { return m_gameResults; }
    // The movie shown, which the results carry; its file.
    std::shared_ptr<ZEQRecordedMovie> recordedMovie() const;
    std::optional<std::string> recordedMovieURL() const;
    const std::shared_ptr<ZEQPlayerLayer>& playerLayer() const { return m_playerLayer; }
    void setPlayerLayer(std::shared_ptr<ZEQPlayerLayer> playerLayer);
    ui::ImageView& movieImageView();
    bool enableSharingInteraction() const { return m_enableSharingInteraction; }
    void setEnableSharingInteraction(bool enable) { m_enableSharingInteraction = enable; }
    bool isPresentingFullScreen() const { return m_isPresentingFullScreen; }
    const std::shared_ptr<ui::View>& fullscreenMovieView() const { return m_fullscreenMovieView; }
    const std::shared_ptr<ui::View>& darkenView() const { return m_darkenView; }

    // Plays the round's movie (looped) in place of the one before.
    void playRecordedMovieWithGameResults(std::shared_ptr<ZEQGameResults> gameResults);
    // Fits the movie area to the movie's proportions and grows the sheet to match, from its laid
    // out height; answers how much taller the movie area became (0 without a readable movie).
    double adoptViewToMovie();
    void restartMoviePlayback();
    void stopMoviePlayback();
    void setMoviePlayerVolume(float volume);
    // Copies the movie into the photo album through the movie's own save (a movie the album has
    // already is not copied again); on success the results are marked as shared. A movie that the
    // sheet's player could not open is not copied: the save fails with ErrorCodeUnplayableMovie
    // (a save asked for while the player is still reading the movie waits for its verdict). The
    // completion runs on the main queue once the album has answered (not at all without a movie).
    using SaveCompletion = std::function<void(std::optional<ZEQError> error)>;
    void saveRecordedMovieButton(SaveCompletion completion = {});
    // Stops the movie and lets go of it (its file is no longer read).
    void unloadRecordedMovie();
    void shareRecordedMovie();
    std::shared_ptr<ZEQPlayerLayer> takePlayerLayer();
    void putBackPlayerLayer(std::shared_ptr<ZEQPlayerLayer> playerLayer);

    void handleTapOnMoviewView(ui::GestureRecognizer& recognizer);
    void playerItemDidReachEnd(const ZEQNotification& notification);
    void applicationDidBecomeActive(const ZEQNotification& notification);

    void viewDidLoad() override;

    // Whether the last save reported success (tests, status).
    std::optional<bool> lastSaveSucceeded() const { return m_lastSaveSucceeded; }

private:
    std::shared_ptr<ZEQMoviePlayer> player() const { return m_playerLayer ? m_playerLayer->player() : nullptr; }
    ui::View& hostView();
    void zoomIn();
    void zoomOut();
    void saveMovie(SaveCompletion completion = {});
    // Answers whether the player could open the movie, once it knows (none: it may be copied).
    static void answerWhenPlayable(const std::shared_ptr<ZEQMoviePlayerItem>& item, const std::string& path,
                                   ZEQRecordedMovie::SaveAnswer answer);

    std::shared_ptr<ZEQGameResults> m_gameResults;
    std::shared_ptr<ZEQPlayerLayer> m_playerLayer;
    std::shared_ptr<ui::ImageView> m_movieImageView;
    bool m_enableSharingInteraction = false;
    bool m_isPresentingFullScreen = false;
    bool m_tapAttached = false;
    std::shared_ptr<ui::View> m_fullscreenMovieView;
    std::shared_ptr<ui::View> m_darkenView;
    ZEQObserverToken m_playerItemObserver;
    ZEQObserverToken m_applicationDidBecomeActiveObserver;
    std::optional<double> m_baseHeight;
    std::optional<bool> m_lastSaveSucceeded;
};
