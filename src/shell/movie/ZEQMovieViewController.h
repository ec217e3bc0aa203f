#pragma once

// A full-screen movie screen for the portrait window: it shows a landscape movie turned by a
// quarter turn to fill the screen, with its sound. The shelf plays the intro movie with it. A tap
// or the end of its own movie calls the play completion, once; with `loopPlayback` the movie's
// end starts it again instead. It pauses when the application resigns active and plays again
// when it becomes active or the sound's route changes. Main thread only.

#include "UIViewController.h"
#include "ZEQNotificationCenter.h"
#include "ZEQPlayerLayer.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class GestureRecognizer;
}

class ZEQMovieViewController : public ui::ViewController {
protected:
    // Only `make` constructs: it registers the observers.
    struct Key {};

public:
    using PlayCompletion = std::function<void(int result)>;

    // Made as the storyboard makes it (observers registered).
    static constexpr const char* kStoryboardIdentifier = "ZEQMovieViewController";
    static std::shared_ptr<ZEQMovieViewController> make();
    explicit ZEQMovieViewController(Key);
    ~ZEQMovieViewController() override;
    void initWithCoder();

    const std::string& movieURL() const { return m_movieURL; }
    // Read once, when the view loads.
    void setMovieURL(std::string url) { m_movieURL = std::move(url); }
    bool loopPlayback() const { return m_loopPlayback; }
    void setLoopPlayback(bool loop) { m_loopPlayback = loop; }
    const std::shared_ptr<ZEQPlayerLayer>& playerLayer() const { return m_playerLayer; }
    // Places the layer across the view (a quarter turn) in place of the current one.
    void setPlayerLayer(std::shared_ptr<ZEQPlayerLayer> playerLayer);

    // Plays and calls the completion with 0, once, at the movie's end (without looping) or at a
    // tap; without a movie on the next turn of the main queue.
    void playWithCompletionHandler(PlayCompletion completion);
    bool hasPlayCompletionHandler() const { return static_cast<bool>(m_playCompletionHandler); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskPortrait; }

    // The notices it observes.
    void playerItemDidReachEnd(const ZEQNotification& notification);
    void applicationWillResignActive(const ZEQNotification& notification);
    void applicationDidBecomeActive(const ZEQNotification& notification);
    void audioRouteDidChange(const ZEQNotification& notification);
    void tapGesture(ui::GestureRecognizer& recognizer);

private:
    std::shared_ptr<ZEQMoviePlayer> player() const { return m_playerLayer ? m_playerLayer->player() : nullptr; }
    void callPlayCompletion();
    void completeOnNextTurn();

    std::string m_movieURL;
    std::shared_ptr<ZEQPlayerLayer> m_playerLayer;
    bool m_loopPlayback = false;
    PlayCompletion m_playCompletionHandler;
    ZEQObserverToken m_playerObserver;
    ZEQObserverToken m_inactiveObserver;
    ZEQObserverToken m_activeObserver;
    ZEQObserverToken m_audioRouteObserver;
};
