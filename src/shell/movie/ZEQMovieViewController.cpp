/*
 * Plays one movie across a portrait screen and calls a completion when it ends, fails or is tapped
 * away. The movie's address must be set before the view loads, because viewDidLoad builds the
 * player from it; playWithCompletionHandler then stores the completion and starts playback. Every
 * way out meets in callPlayCompletion, which empties the stored handler, so the first one wins and
 * the rest do nothing. Application and audio route notifications pause or resume the player, and
 * the audio category changes while the screen is up.
 */
#include "ZEQMovieViewController.h"

#include "UIApplication.h"
#include "UIScreen.h"
#include "UITapGestureRecognizer.h"
#include "UITransaction.h"
#include "UIWeakCall.h"
#include "ZEQAudioSession.h"
#include "ZEQQueue.h"
#include "ZEQUserDefaults.h"

#include <numbers>
#include "ZEQUserDefaultsKeys.h"

namespace {
constexpr const char* kDidAutoShowIntroViewKey = ZEQUserDefaultsKey::DidAutoShowIntroView;
} // namespace

std::shared_ptr<ZEQMovieViewController> ZEQMovieViewController::make()
{
    auto screen = std::make_shared<ZEQMovieViewController>(Key{});
    // The observers are registered with a shared pointer to the screen, so this has to follow
    // make_shared.
    screen->initWithCoder();
    return screen;
}

ZEQMovieViewController::ZEQMovieViewController(Key) {}

ZEQMovieViewController::~ZEQMovieViewController()
{
    // A token is empty if its registration never ran, hence the test before removal.
    for (auto* token : {&m_playerObserver, &m_inactiveObserver, &m_activeObserver, &m_audioRouteObserver})
        if (*token)
            (*token)->remove();
}

void ZEQMovieViewController::initWithCoder()
{
    auto self = ui::sharedFrom(this);
    auto& center = ZEQNotificationCenter::defaultCenter();
    // The null object accepts this notification from any sender, so the handler has to pick out
    // its own movie.
    m_playerObserver = center.addObserver(self, &ZEQMovieViewController::playerItemDidReachEnd,
                                          ZEQMoviePlayerItemDidPlayToEndTimeNotification, nullptr);
    m_inactiveObserver = center.addObserver(self, &ZEQMovieViewController::applicationWillResignActive,
                                            ui::Application::WillResignActiveNotification, nullptr);
    m_activeObserver = center.addObserver(self, &ZEQMovieViewController::applicationDidBecomeActive,
                                          ui::Application::DidBecomeActiveNotification, nullptr);
    m_audioRouteObserver = center.addObserver(self, &ZEQMovieViewController::audioRouteDidChange, ZEQAudioSessionRouteChangeNotification,
                                              nullptr);
}

void ZEQMovieViewController::viewDidLoad()
{
    std::weak_ptr<ZEQMovieViewController> weak = ui::weakFrom(this);
    view().setBackgroundColor(ZEQColor::black());
    view().addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(ui::weakCall(weak, &ZEQMovieViewController::tapGesture)));
    setPlayerLayer(ZEQPlayerLayer::make());
    // Without an address no player is made, and playWithCompletionHandler then completes on the
    // next turn.
    if (!m_movieURL.empty()) {
        auto player = std::make_shared<ZEQMoviePlayer>(ZEQMoviePlayerItem::playerItemWithURL(m_movieURL));
        // The player takes no action of its own at the end; playerItemDidReachEnd chooses between
        // looping and completing.
        player->setActionAtItemEnd(ZEQMoviePlayer::ActionAtItemEndNone);
        m_playerLayer->setPlayer(player);
        // A movie that cannot be read ends the screen as a missing one does, rather than leaving
        // it black until a tap.
        player->currentItem()->addStatusObserver(ui::weakCall(weak, [](ZEQMovieViewController& self, ZEQMoviePlayerItem::Status status) {
            // If the failure comes before a completion has been stored, the queued call may find
            // no handler and does nothing; playWithCompletionHandler checks the status again for
            // that case.
            if (status == ZEQMoviePlayerItem::StatusFailed)
                self.completeOnNextTurn();
        }));
    }
}

void ZEQMovieViewController::completeOnNextTurn()
{
    // Queued so that a caller of playWithCompletionHandler does not get its completion before that
    // call returns. The weak call lets the screen go away in the meantime.
    ZEQQueue::main().async(ui::weakCall(this, &ZEQMovieViewController::callPlayCompletion));
}

void ZEQMovieViewController::setPlayerLayer(std::shared_ptr<ZEQPlayerLayer> playerLayer)
{
    if (playerLayer == m_playerLayer)
        return;
    ui::Transaction::begin();
    // Layer changes animate by default; without this the movie would visibly move and turn into
    // place.
    ui::Transaction::setDisableActions(true);
    if (m_playerLayer)
        m_playerLayer->view()->removeFromSuperview();
    m_playerLayer = std::move(playerLayer);
    if (m_playerLayer) {
        // The landscape movie lies across the portrait view: its width along the view's height,
        // turned a quarter clockwise about its bottom-left corner, which sits at the view's
        // top-left. It is sized in the screen's points, and the scale undoes the scaling that the
        // main window actually gives its canvas (the canvas's width over the screen's, measured
        // rather than assumed, so that the movie covers the view on every device).
        const ui::Rect bounds = view().bounds();
        const double scale = ui::Screen::main().canvasBounds().width() / ui::Screen::main().bounds().width();
        auto& layer = m_playerLayer->layer();
        layer.setAnchorPoint({0, 1});
        m_playerLayer->setVideoGravity(ui::VideoGravity::ResizeAspectFill);
        // Width and height are swapped for the quarter turn and divided by the scale that the
        // transform multiplies back. A 320 by 568 view with scale 0.5 gives a layer of 1136 by
        // 640, which is drawn as 568 by 320 before it is turned.
        layer.setBounds({0, 0, bounds.height() / scale, bounds.width() / scale});
        layer.setPosition({0, 0});
        // With that 568 by 320 movie, the top-right corner lies at (568, -320) from the anchor and
        // the turn takes it to (320, 568), the view's bottom-right corner. The scale is the same
        // on both axes, so its order with the rotation does not matter.
        layer.setAffineTransform(
            ui::AffineTransform::makeScale(scale, scale).concat(ui::AffineTransform::makeRotation(std::numbers::pi / 2)));
        view().addSubview(m_playerLayer->view());
    }
    ui::Transaction::commit();
}

void ZEQMovieViewController::playWithCompletionHandler(PlayCompletion completion)
{
    m_playCompletionHandler = std::move(completion);
    auto player = this->player();
    // An item that has already failed would never reach its end, so it completes at once on the
    // next turn. One that fails later is caught by the status observer.
    if (player && player->currentItem()->status() != ZEQMoviePlayerItem::StatusFailed) {
        player->play();
        return;
    }
    completeOnNextTurn();
}

void ZEQMovieViewController::callPlayCompletion()
{
    if (!m_playCompletionHandler)
        return;
    // The member is emptied before the call, so a completion that starts another play with a new
    // handler keeps that handler.
    auto completion = std::move(m_playCompletionHandler);
    m_playCompletionHandler = nullptr;
    completion(0);
}

void ZEQMovieViewController::playerItemDidReachEnd(const ZEQNotification& notification)
{
    // Only the end of this screen's own movie counts: other players (the movie paper's) end too.
    auto player = this->player();
    if (!player || !player->currentItem() || notification.object.get() != player->currentItem().get())
        return;
    // A looping movie does not complete at its end; a tap or a failure still ends it.
    if (!m_loopPlayback) {
        callPlayCompletion();
        return;
    }
    // Held weakly, so a seek still under way does not keep the player alive after the screen has
    // gone.
    std::weak_ptr<ZEQMoviePlayer> weakPlayer = player;
    player->seekToTime(0, [weakPlayer](bool) {
        if (auto player = weakPlayer.lock())
            player->play();
    });
}

void ZEQMovieViewController::tapGesture(ui::GestureRecognizer& recognizer)
{
    // Other recognizer states are ignored, so only a finished tap ends the movie.
    if (recognizer.state() == ui::GestureRecognizerState::Ended)
        callPlayCompletion();
}

void ZEQMovieViewController::applicationWillResignActive(const ZEQNotification&)
{
    if (auto player = this->player())
        player->pause();
}

void ZEQMovieViewController::applicationDidBecomeActive(const ZEQNotification&)
{
    if (auto player = this->player())
        player->play();
}

void ZEQMovieViewController::audioRouteDidChange(const ZEQNotification&)
{
    // A change of route, such as headphones being unplugged, can pause playback; asking to play
    // again keeps the movie going.
    if (auto player = this->player())
        player->play();
}

void ZEQMovieViewController::viewDidAppear(bool)
{
    const bool introShown = ZEQUserDefaults::standardUserDefaults().boolForKey(kDidAutoShowIntroViewKey);
    // On iOS the playback category sounds even with the silent switch on, while solo ambient obeys
    // the switch. Until the stored flag is set, the movie therefore respects the switch.
    ZEQAudioSession::sharedInstance().setCategory(introShown ? ZEQAudioSessionCategoryPlayback : ZEQAudioSessionCategorySoloAmbient);
}

void ZEQMovieViewController::viewWillDisappear(bool)
{
    // Puts the category back whichever one was chosen on appearing, so the playback category does
    // not outlast this screen.
    ZEQAudioSession::sharedInstance().setCategory(ZEQAudioSessionCategorySoloAmbient);
}
