#pragma once

#include "UIImageView.h"
#include "UIViewController.h"
#include "ZEQMovieReader.h"
#include "ZEQTimer.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// A plain full-screen movie screen for a portrait screen: it shows a landscape movie turned by 90
// degrees to fill the screen, without sound, and answers the same questions as the application's
// movie screen so that the navigation treats it as one. A tap, or the movie's end, calls the
// completion once. The frames are decoded on a serial queue of the screen's own and handed to the
// main thread through a small buffer; the main thread never waits for the decoding.
class ZEQPlainMovieViewController : public ui::ViewController {
public:
    using PlayCompletion = std::function<void(int result)>;
    static constexpr double kFrameIntervalSeconds = 1.0 / 30.0;

    ZEQPlainMovieViewController();
    ~ZEQPlainMovieViewController() override;

    const std::string& movieURL() const { return m_movieURL; }
    // Read once, when playing starts.
    void setMovieURL(std::string url) { m_movieURL = std::move(url); }
    // Plays the movie from its start and calls the completion with 0 at its end or at a tap,
    // once, on the main queue. A movie that cannot be read completes on the next turn of the main
    // queue.
    void playWithCompletionHandler(PlayCompletion completion);
    void stop();

    // The view the frames are drawn into (turned by 90 degrees).
    ui::ImageView& movieImageView() const { return *m_movieImageView; }
    // How many frames were shown since playing started.
    int shownFrameCount() const { return m_shownFrames; }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return true; }
    bool isKindOfClass(const std::string& className) const override
    {
        return className == "ZEQMovieViewController" || ui::ViewController::isKindOfClass(className);
    }

private:
    // What the decoding queue and the main thread share: the reader (used only on the queue) and
    // the frames read ahead.
    struct Decoder {
        std::string path;
        ZEQQueue queue{"ZEQPlainMovieViewController.DecodingQueue"};
        std::unique_ptr<ZEQMovieReader> reader;  // the queue's only
        std::mutex mutex;
        std::deque<ZEQMovieReader::VideoFrame> frames;
        bool ended = false;
        bool reading = false;
    };
    static void readAhead(const std::shared_ptr<Decoder>& decoder);
    void tick();
    void finish();

    std::string m_movieURL;
    std::shared_ptr<ui::ImageView> m_movieImageView;
    std::shared_ptr<Decoder> m_decoder;
    std::shared_ptr<ZEQTimer> m_timer;
    double m_startSeconds = 0;
    int m_shownFrames = 0;
    PlayCompletion m_playCompletionHandler;
};
