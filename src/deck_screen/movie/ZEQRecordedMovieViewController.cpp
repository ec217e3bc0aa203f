/*
 * Plays a game's recorded movie in a loop on a paper sheet, zooms it to full screen on a tap and
 * saves it to the album. playRecordedMovieWithGameResults builds the player and its layer, and the
 * layer's view is what travels: it sits in the movie area, moves to a floating view in zoomIn and
 * returns through setPlayerLayer in zoomOut. takePlayerLayer and putBackPlayerLayer let a caller
 * borrow it in between. adoptViewToMovie fits the sheet to the movie and needs the layer in place.
 */
#include "ZEQRecordedMovieViewController.h"

#include "UIApplication.h"
#include "UIImageView.h"
#include "UITapGestureRecognizer.h"
#include "UITransaction.h"
#include "UIWeakCall.h"
#include "ZEQGameResults.h"
#include "ZEQLocalization.h"
#include "ZEQMovieReader.h"
#include "ZEQQueue.h"

#include <numbers>

namespace {

// The sheet as laid out: a white sheet, the movie area near its top and the strip that is torn off
// at its bottom.
constexpr ui::Rect kSheetFrame{0, 0, 250, 215};
// The height must stay kMovieAreaBaseHeight, since adoptViewToMovie measures the sheet's growth
// from that constant.
constexpr ui::Rect kMovieAreaFrame{10, 10, 230, ZEQRecordedMovieViewController::kMovieAreaBaseHeight};
constexpr double kBottomStripHeight = 40;

} // namespace

std::shared_ptr<ZEQRecordedMovieViewController> ZEQRecordedMovieViewController::make()
{
    auto sheet = std::make_shared<ZEQRecordedMovieViewController>(Key{});
    sheet->initWithCoder();
    return sheet;
}

ZEQRecordedMovieViewController::ZEQRecordedMovieViewController(Key) {}

ZEQRecordedMovieViewController::~ZEQRecordedMovieViewController()
{
    // A token is null if initWithCoder never ran.
    for (auto* token : {&m_playerItemObserver, &m_applicationDidBecomeActiveObserver})
        if (*token)
            (*token)->remove();
}

// Registering needs a shared pointer to this sheet, which does not exist yet inside the
// constructor, so make calls this once the sheet has an owner.
void ZEQRecordedMovieViewController::initWithCoder()
{
    auto self = ui::sharedFrom(this);
    auto& center = ZEQNotificationCenter::defaultCenter();
    m_playerItemObserver = center.addObserver(self, &ZEQRecordedMovieViewController::playerItemDidReachEnd,
                                              ZEQMoviePlayerItemDidPlayToEndTimeNotification, nullptr);
    m_applicationDidBecomeActiveObserver = center.addObserver(self, &ZEQRecordedMovieViewController::applicationDidBecomeActive,
                                                              ui::Application::DidBecomeActiveNotification, nullptr);
}

void ZEQRecordedMovieViewController::viewDidLoad()
{
    auto& sheet = view();
    sheet.setFrame(kSheetFrame);
    sheet.setBackgroundColor(ZEQColor::fromRGBA255(250, 248, 240));
    m_movieImageView = std::make_shared<ui::ImageView>(kMovieAreaFrame);
    m_movieImageView->setBackgroundColor(ZEQColor::black());
    m_movieImageView->setClipsToBounds(true);
    // The movie area takes up the whole change when the sheet's height changes.
    m_movieImageView->setAutoresizingMask(ui::FlexibleHeight);
    sheet.addSubview(m_movieImageView);
    auto strip = std::make_shared<ui::View>(
        ui::Rect{0, kSheetFrame.height() - kBottomStripHeight, kSheetFrame.width(), kBottomStripHeight});
    strip->setBackgroundColor(ZEQColor::fromRGBA255(242, 238, 226));
    // Keeps the strip at the lower edge with its height unchanged: it starts at 215 - 40 = 175,
    // and on a sheet grown by 20 it starts at 195.
    strip->setAutoresizingMask(ui::FlexibleTopMargin);
    sheet.addSubview(strip);
    setPaperBottomView(strip);
}

ui::ImageView& ZEQRecordedMovieViewController::movieImageView()
{
    // Called for its effect: asking for the view loads it, and viewDidLoad creates the image view
    // returned below.
    view();
    return *m_movieImageView;
}

std::shared_ptr<ZEQMoviePlayerItem> ZEQRecordedMovieViewController::playerItemWithMovieURL(const std::string& url)
{
    return ZEQMoviePlayerItem::playerItemWithURL(url, kMovieRepeatCount);
}

// Accepts null, which just removes the old layer, and also the layer already held, which is fitted
// and added to the movie area again. zoomOut relies on the latter to bring the layer home. Actions
// are disabled so that the layer jumps to its new frame without an implicit animation.
void ZEQRecordedMovieViewController::setPlayerLayer(std::shared_ptr<ZEQPlayerLayer> playerLayer)
{
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    if (m_playerLayer && m_playerLayer != playerLayer)
        m_playerLayer->view()->removeFromSuperview();
    m_playerLayer = std::move(playerLayer);
    if (m_playerLayer) {
        m_playerLayer->view()->setFrame(movieImageView().bounds());
        m_playerLayer->view()->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        movieImageView().addSubview(m_playerLayer->view());
    }
    ui::Transaction::commit();
}

std::shared_ptr<ZEQRecordedMovie> ZEQRecordedMovieViewController::recordedMovie() const
{
    return m_gameResults ? m_gameResults->recordedMovie() : nullptr;
}

std::optional<std::string> ZEQRecordedMovieViewController::recordedMovieURL() const
{
    return m_gameResults ? m_gameResults->recordedMovieURL() : std::nullopt;
}

void ZEQRecordedMovieViewController::playRecordedMovieWithGameResults(std::shared_ptr<ZEQGameResults> gameResults)
{
    m_gameResults = std::move(gameResults);
    // Without a recorded movie the URL is an empty string, and a player and layer are still made.
    auto player = std::make_shared<ZEQMoviePlayer>(playerItemWithMovieURL(recordedMovieURL().value_or("")));
    auto layer = ZEQPlayerLayer::playerLayerWithPlayer(player);
    setPlayerLayer(layer);
    layer->view()->setBackgroundColor(ZEQColor::black());
    // The player does nothing by itself at the end; playerItemDidReachEnd rewinds it.
    player->setActionAtItemEnd(ZEQMoviePlayer::ActionAtItemEndNone);
    // The sheet can be given one game after another. A second recognizer would handle each tap
    // twice, zooming in and straight out again.
    if (!m_tapAttached) {
        m_tapAttached = true;
        view().addGestureRecognizer(
            std::make_shared<ui::TapGestureRecognizer>(ui::weakCall(this, &ZEQRecordedMovieViewController::handleTapOnMoviewView)));
    }
    player->play();
}

// Fits the sheet's height to the movie's proportions and returns how much taller it is than laid
// out. The result is negative for a movie flatter than the base area, and 0 also when there is no
// usable size or no layer.
double ZEQRecordedMovieViewController::adoptViewToMovie()
{
    ZEQPixelSize natural;
    if (auto player = this->player();
        player && player->currentItem() && player->currentItem()->status() == ZEQMoviePlayerItem::StatusReadyToPlay) {
        natural = player->currentItem()->presentationSize();
    } else if (auto movie = recordedMovie()) {
        // The item may still be reading the movie: the size is asked of the file itself.
        auto reader = ZEQMovieReader::open(movie->path());
        if (reader)
            natural = reader.value()->videoSize();
    }
    // A missing or broken movie has no size: the sheet stays as it is.
    if (natural.width <= 0 || natural.height <= 0 || !m_playerLayer)
        return 0;
    const double a = movieImageView().bounds().width();
    // Scales the height by the ratio of widths: in an area 230 wide, a movie of 460 by 320 becomes
    // 320 * 230 / 460 = 160 high.
    const double movieHeight = natural.height * a / natural.width;
    // Each round grows the sheet from its laid-out height, never from the last round's; the
    // movie area grows with it.
    if (!m_baseHeight)
        m_baseHeight = view().frame().height();
    const double grown = movieHeight - kMovieAreaBaseHeight;
    ui::Rect frame = view().frame();
    frame.size.height = *m_baseHeight + grown;
    view().setFrame(frame);
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    m_playerLayer->setVideoGravity(ui::VideoGravity::ResizeAspect);
    // The transform is reset before the frame is set, because a frame is not meaningful on a view
    // with another transform.
    m_playerLayer->view()->setTransform(ui::AffineTransform());
    m_playerLayer->view()->setFrame({0, 0, a, movieHeight});
    ui::Transaction::commit();
    return grown;
}

void ZEQRecordedMovieViewController::restartMoviePlayback()
{
    auto player = this->player();
    if (!player)
        return;
    // Held weakly so that a pending seek does not keep a replaced player alive. Playing waits for
    // the seek to finish.
    std::weak_ptr<ZEQMoviePlayer> weakPlayer = player;
    player->seekToTime(0, [weakPlayer](bool) {
        if (auto player = weakPlayer.lock())
            player->play();
    });
}

void ZEQRecordedMovieViewController::stopMoviePlayback()
{
    if (auto player = this->player())
        player->pause();
}

void ZEQRecordedMovieViewController::setMoviePlayerVolume(float volume)
{
    if (auto player = this->player())
        player->setVolume(volume);
}

void ZEQRecordedMovieViewController::playerItemDidReachEnd(const ZEQNotification& notification)
{
    // The observer was registered without a sender, so the end of another player's item can arrive
    // here too; only the current item restarts the movie.
    auto player = this->player();
    if (!player || !player->currentItem() || notification.object.get() != player->currentItem().get())
        return;
    restartMoviePlayback();
}

void ZEQRecordedMovieViewController::applicationDidBecomeActive(const ZEQNotification&)
{
    if (auto player = this->player())
        player->play();
}

void ZEQRecordedMovieViewController::saveRecordedMovieButton(SaveCompletion completion)
{
    saveMovie(std::move(completion));
}

// Once the results are dropped, recordedMovie gives null and saveMovie returns early until another
// game is played.
void ZEQRecordedMovieViewController::unloadRecordedMovie()
{
    stopMoviePlayback();
    if (auto layer = takePlayerLayer(); layer && layer->player())
        layer->player()->replaceCurrentItemWithPlayerItem(nullptr);
    m_gameResults.reset();
}

void ZEQRecordedMovieViewController::shareRecordedMovie()
{
    saveMovie();
}

// Without a movie this returns at once and the completion is not called. Otherwise
// m_lastSaveSucceeded stays empty until the save has finished.
void ZEQRecordedMovieViewController::saveMovie(SaveCompletion completion)
{
    auto movie = recordedMovie();
    if (!movie)
        return;
    m_lastSaveSucceeded.reset();
    // The sheet's player has read (or is reading) the movie: one that it could not open (damaged
    // or gone) is not copied into the album as if it were a movie.
    auto player = this->player();
    auto item = player ? player->currentItem() : nullptr;
    // An item playing some other file says nothing about this movie. It is dropped, and the check
    // below then raises no objection.
    if (item && item->url() != movie->path())
        item = nullptr;
    std::weak_ptr<ZEQRecordedMovieViewController> sheet = ui::sharedFrom(this);
    // The results are captured on their own, so the game that was saved is marked as shared even
    // if the sheet has moved on to another one. Both references are weak; the completion runs even
    // when the sheet is gone.
    std::weak_ptr<ZEQGameResults> gameResults = m_gameResults;
    auto finished = [sheet, gameResults, completion = std::move(completion)](std::optional<ZEQError> error) {
        auto results = gameResults.lock();
        if (!error && results)
            results->setWasShared(true);
        if (auto self = sheet.lock())
            self->m_lastSaveSucceeded = !error;
        if (completion)
            completion(error);
    };
    movie->saveToAlbum(std::move(finished), [item, path = movie->path()](ZEQRecordedMovie::SaveAnswer answer) {
        answerWhenPlayable(item, path, std::move(answer));
    });
}

// Answers with an error if the item has failed and with nullopt if there is no objection, which
// includes a null item. While the status is unknown it waits for the item's report and then runs
// again.
void ZEQRecordedMovieViewController::answerWhenPlayable(const std::shared_ptr<ZEQMoviePlayerItem>& item, const std::string& path,
                                                        ZEQRecordedMovie::SaveAnswer answer)
{
    if (item && item->status() == ZEQMoviePlayerItem::StatusUnknown) {
        // The item reports once, even after the sheet has let go of it: it is held until then.
        auto observer = std::make_shared<int>(0);
        *observer = item->addStatusObserver([item, observer, path, answer = std::move(answer)](ZEQMoviePlayerItem::Status) {
            // Removing the observer also ends the cycle in which the item holds a callback that
            // holds the item.
            item->removeStatusObserver(*observer);
            answerWhenPlayable(item, path, answer);
        });
        return;
    }
    if (item && item->status() == ZEQMoviePlayerItem::StatusFailed) {
        ZEQError unplayable = ZEQError::make(kErrorDomain, ErrorCodeUnplayableMovie,
                                             ZEQLocalizedString("MovieUnplayableMessage", "The movie could not be played."),
                                             ZEQDictionary{{"path", ZEQValue(path)}});
        if (item->error())
            unplayable = unplayable.withUnderlyingError(*item->error());
        // As the album answers: on the main queue, after the caller has gone on.
        ZEQQueue::main().async([answer, unplayable] { answer(unplayable); });
        return;
    }
    answer(std::nullopt);
}

// Hands the layer to the caller and leaves the sheet without one, so zoomIn and adoptViewToMovie
// do nothing until putBackPlayerLayer.
std::shared_ptr<ZEQPlayerLayer> ZEQRecordedMovieViewController::takePlayerLayer()
{
    auto layer = std::move(m_playerLayer);
    m_playerLayer.reset();
    if (layer)
        layer->view()->removeFromSuperview();
    return layer;
}

void ZEQRecordedMovieViewController::putBackPlayerLayer(std::shared_ptr<ZEQPlayerLayer> playerLayer)
{
    setPlayerLayer(std::move(playerLayer));
}

// The view that the full-screen movie is laid over: the parent controller's, else the superview,
// else the sheet itself. zoomIn and zoomOut both measure in its coordinates.
ui::View& ZEQRecordedMovieViewController::hostView()
{
    if (auto* parent = parentViewController())
        return parent->view();
    return view().superview() ? *view().superview() : view();
}

// Serves both the sheet and the darkened backdrop of the full-screen movie. With sharing
// interaction off, a tap goes to the parent controller if it is a delegate, and nothing zooms.
void ZEQRecordedMovieViewController::handleTapOnMoviewView(ui::GestureRecognizer& recognizer)
{
    if (recognizer.state() != ui::GestureRecognizerState::Ended)
        return;
    if (!m_enableSharingInteraction) {
        if (auto* delegate = dynamic_cast<ZEQRecordedMovieViewControllerDelegate*>(parentViewController()))
            delegate->presentMovieOnPaper();
        return;
    }
    if (m_isPresentingFullScreen)
        zoomOut();
    else
        zoomIn();
}

void ZEQRecordedMovieViewController::zoomIn()
{
    if (!m_playerLayer)
        return;
    ui::View& host = hostView();
    const ui::Rect screen = host.bounds();
    // In the host's coordinates, so the floating view starts exactly over the movie on the paper.
    const ui::Rect movieFrame = movieImageView().convertRect(movieImageView().bounds(), &host);

    auto layer = m_playerLayer;
    layer->view()->removeFromSuperview();
    auto movieView = std::make_shared<ui::ImageView>(movieFrame);
    movieView->setClipsToBounds(true);
    layer->view()->setFrame(movieView->bounds());
    movieView->addSubview(layer->view());
    auto darken = std::make_shared<ui::View>(screen);
    darken->setBackgroundColor(ZEQColor::black());
    darken->setAlpha(0);
    host.addSubview(darken);
    host.addSubview(movieView);
    m_darkenView = darken;
    m_fullscreenMovieView = movieView;
    // Set before the animation, so a tap during it leads to zoomOut and not to a second floating
    // view.
    m_isPresentingFullScreen = true;

    // The landscape movie turns a quarter to fill the portrait screen as far as it fits.
    double scale = screen.width() / movieView->bounds().height();
    if (screen.height() < movieView->bounds().width() * scale)
        scale = screen.height() / movieView->bounds().width();
    const auto turned = ui::AffineTransform::makeScale(scale, scale).concat(ui::AffineTransform::makeRotation(std::numbers::pi / 2));
    const ui::Point middle{screen.width() / 2, screen.height() / 2};
    std::weak_ptr<ZEQRecordedMovieViewController> weak = ui::weakFrom(this);
    ui::View::animate(
        kZoomInSeconds,
        [darken, movieView, turned, middle] {
            darken->setAlpha(1);
            movieView->setTransform(turned);
            movieView->setCenter(middle);
        },
        [weak, darken, movieView, turned, middle](bool) {
            darken->setAlpha(1);
            movieView->setTransform(turned);
            movieView->setCenter(middle);
            // The backdrop covers the host, so it needs its own recognizer for the tap that zooms
            // out.
            darken->addGestureRecognizer(
                std::make_shared<ui::TapGestureRecognizer>(ui::weakCall(weak, &ZEQRecordedMovieViewController::handleTapOnMoviewView)));
        });
}

void ZEQRecordedMovieViewController::zoomOut()
{
    auto darken = m_darkenView;
    auto movieView = m_fullscreenMovieView;
    if (!darken || !movieView)
        return;
    // Measured anew, so the movie lands where the paper is now, even if that has moved since
    // zoomIn.
    const ui::Rect movieFrame = movieImageView().convertRect(movieImageView().bounds(), &hostView());
    std::weak_ptr<ZEQRecordedMovieViewController> weak = ui::weakFrom(this);
    ui::View::animate(
        kZoomOutSeconds,
        [darken, movieView, movieFrame] {
            darken->setAlpha(0);
            movieView->setTransform(ui::AffineTransform());
            movieView->setFrame(movieFrame);
        },
        [weak, darken, movieView](bool) {
            auto self = weak.lock();
            // The layer goes back to the paper before the floating view is removed. If it was
            // taken away in the meantime, there is nothing to put back.
            if (self && self->m_playerLayer)
                self->setPlayerLayer(self->m_playerLayer);
            darken->removeFromSuperview();
            movieView->removeFromSuperview();
            // The two views are removed even when the sheet is gone; only the sheet's own state
            // needs it alive.
            if (!self)
                return;
            self->m_darkenView.reset();
            self->m_fullscreenMovieView.reset();
            // Cleared only at the end, so a tap while the movie shrinks does not start a new
            // zoomIn.
            self->m_isPresentingFullScreen = false;
        });
}
