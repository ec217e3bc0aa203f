/*
 * Plays a movie by the clock: a repeating timer on the main queue takes the newest frame that is
 * due from a shared buffer, while jobs on the decoder's serial queue refill it. A tick that does
 * not end the movie asks for more reading ahead, and the buffer never grows beyond `kFramesAhead`
 * frames. The decoder's mutex guards the frames and the two flags. Stopping drops both timer and
 * decoder, and playing again makes new ones.
 */
#include "ZEQPlainMovieViewController.h"

#include "UITapGestureRecognizer.h"
#include "ZEQClock.h"
#include "ZEQLog.h"

#include <numbers>

namespace {
// Frames read ahead of the one on show.
constexpr std::size_t kFramesAhead = 6;
} // namespace

ZEQPlainMovieViewController::ZEQPlainMovieViewController()
    : m_movieImageView(std::make_shared<ui::ImageView>())
{
}

ZEQPlainMovieViewController::~ZEQPlainMovieViewController()
{
    if (m_timer)
        m_timer->invalidate();
}

void ZEQPlainMovieViewController::viewDidLoad()
{
    auto& root = view();
    root.setBackgroundColor(ZEQColor::black());
    // The landscape movie lies across the portrait screen: its width along the screen's height.
    const ui::Rect bounds = root.bounds();
    // The size is given as it is before the turn: on a 320 x 568 screen the view is 568 x 320, and
    // the quarter turn about the shared centre makes it cover the screen.
    m_movieImageView->setBounds({0, 0, bounds.height(), bounds.width()});
    m_movieImageView->setCenter({bounds.width() / 2, bounds.height() / 2});
    m_movieImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    m_movieImageView->setClipsToBounds(true);
    m_movieImageView->setTransform(ui::AffineTransform::makeRotation(std::numbers::pi / 2));
    root.addSubview(m_movieImageView);

    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    root.addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& recognizer) {
        auto self = std::static_pointer_cast<ZEQPlainMovieViewController>(weak.lock());
        if (self && recognizer.state() == ui::GestureRecognizerState::Ended)
            self->finish();
    }));
}

void ZEQPlainMovieViewController::viewWillDisappear(bool)
{
    stop();
}

void ZEQPlainMovieViewController::playWithCompletionHandler(PlayCompletion completion)
{
    stop();
    m_playCompletionHandler = std::move(completion);
    // Each playing has its own decoder, so a job left over from an earlier one fills a buffer that
    // is no longer read.
    m_decoder = std::make_shared<Decoder>();
    m_decoder->path = m_movieURL;
    m_shownFrames = 0;
    m_startSeconds = ZEQClock::shared().monotonicSeconds();
    readAhead(m_decoder);
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    m_timer = ZEQTimer::scheduled(kFrameIntervalSeconds, true, ZEQQueue::main(), [weak] {
        if (auto self = std::static_pointer_cast<ZEQPlainMovieViewController>(weak.lock()))
            self->tick();
    });
}

void ZEQPlainMovieViewController::stop()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
    m_decoder.reset();
}

void ZEQPlainMovieViewController::readAhead(const std::shared_ptr<Decoder>& decoder)
{
    {
        std::lock_guard<std::mutex> lock(decoder->mutex);
        // One job at a time: `reading` is set here under the lock and cleared by the job, so ticks
        // that come meanwhile queue nothing more.
        if (decoder->reading || decoder->ended || decoder->frames.size() >= kFramesAhead)
            return;
        decoder->reading = true;
    }
    // The job holds the decoder, not the screen: a screen that goes away simply drops it.
    decoder->queue.async([decoder] {
        if (!decoder->reader) {
            auto opened = ZEQMovieReader::open(decoder->path);
            if (opened.ok()) {
                decoder->reader = std::move(opened.value());
            } else {
                ZEQLogError("ZEQPlainMovieViewController::readAhead", opened.error());
            }
        }
        // A movie that could not be opened counts as ended with no frames, which lets the next
        // tick finish the playing.
        bool ended = !decoder->reader;
        while (!ended) {
            {
                // The lock covers the size check and the push but not the decoding between them,
                // so a tick does not wait for a whole frame to be decoded.
                std::lock_guard<std::mutex> lock(decoder->mutex);
                if (decoder->frames.size() >= kFramesAhead)
                    break;
            }
            auto frame = decoder->reader->readNextVideoFrame();
            if (!frame) {
                ended = true;
                break;
            }
            std::lock_guard<std::mutex> lock(decoder->mutex);
            decoder->frames.push_back(std::move(*frame));
        }
        std::lock_guard<std::mutex> lock(decoder->mutex);
        decoder->ended = decoder->ended || ended;
        decoder->reading = false;
    });
}

void ZEQPlainMovieViewController::tick()
{
    auto decoder = m_decoder;
    if (!decoder)
        return;
    const double elapsed = ZEQClock::shared().monotonicSeconds() - m_startSeconds;
    std::optional<ZEQImage> due;
    bool finished = false;
    {
        std::lock_guard<std::mutex> lock(decoder->mutex);
        // Late frames are skipped: with frames at 0, 0.033 and 0.067 s and 0.05 s elapsed, the
        // first two are taken out, the second is shown and the third waits.
        while (!decoder->frames.empty() && decoder->frames.front().time <= elapsed) {
            due = std::move(decoder->frames.front().image);
            decoder->frames.pop_front();
        }
        // The decoder reaches the end ahead of the screen, so the frames still buffered must be
        // used up first.
        finished = decoder->ended && !decoder->reading && decoder->frames.empty();
    }
    if (due) {
        m_movieImageView->setImage(*due);
        ++m_shownFrames;
    }
    if (finished) {
        finish();
        return;
    }
    readAhead(decoder);
}

void ZEQPlainMovieViewController::finish()
{
    stop();
    if (!m_playCompletionHandler)
        return;
    // Moved out before the call: a completion that starts another playing can set a new handler,
    // and a second `finish` finds none to call.
    auto completion = std::move(m_playCompletionHandler);
    m_playCompletionHandler = nullptr;
    completion(0);
}
