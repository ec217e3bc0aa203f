/*
 * Plays a movie item against a clock and hands each picture to the video output when it comes due.
 * An item reads its facts in the background and reports its status on the main queue; the engine
 * answers by making a decoder, and time starts to run once that has prerolled. Play, pause, seeks,
 * status changes and prerolls change the engine's state and then let updateAdvancing start or stop
 * the timers and the sound. While time runs, ticks present pictures and notice the end. Timers and
 * callbacks hold the engine weakly, so a late one does nothing.
 */
#include "ZEQMoviePlayer.h"

#include "ZEQApplicationNotifications.h"
#include "ZEQClock.h"
#include "ZEQMoviePlayerDecoder.h"
#include "ZEQMoviePlayerSound.h"
#include "ZEQMovieReader.h"
#include "ZEQNotificationCenter.h"
#include "ZEQQueue.h"
#include "ZEQTimer.h"

#include <algorithm>
#include <vector>

namespace {
// How often the player looks for a picture that has come due: the display's rate.
constexpr double kTickSeconds = 1.0 / 60.0;
} // namespace

std::shared_ptr<ZEQMoviePlayerItem> ZEQMoviePlayerItem::playerItemWithURL(const std::string& url, int repeatCount)
{
    if (url.empty())
        return nullptr;
    return std::shared_ptr<ZEQMoviePlayerItem>(new ZEQMoviePlayerItem(url, std::max(1, repeatCount)));
}

// Numbers start at 1 and are not reused, which lets the engine use 0 for "no observer".
int ZEQMoviePlayerItem::addStatusObserver(std::function<void(Status)> observer)
{
    int number = m_nextObserver++;
    m_observers[number] = std::move(observer);
    return number;
}

void ZEQMoviePlayerItem::removeStatusObserver(int observer)
{
    m_observers.erase(observer);
}

// Opens the movie only to learn its length, size and whether it has sound; the decoder opens it
// again for playing. The flag stays set, so an item that failed is not read a second time.
void ZEQMoviePlayerItem::load()
{
    if (m_loading)
        return;
    m_loading = true;
    // The background block works on copies and a weak pointer: it touches no member off the main
    // thread, and the item may go away while the movie is being read.
    std::weak_ptr<ZEQMoviePlayerItem> weak = weak_from_this();
    std::string url = m_url;
    ZEQQueue::global().async([weak, url] {
        auto reader = ZEQMovieReader::open(url);
        std::optional<ZEQError> error = reader.optionalError();
        double duration = reader ? reader.value()->duration() : 0;
        ZEQPixelSize size = reader ? reader.value()->videoSize() : ZEQPixelSize{};
        bool hasAudio = reader && reader.value()->hasAudio();
        ZEQQueue::main().async([weak, error, duration, size, hasAudio] {
            auto self = weak.lock();
            if (!self)
                return;
            // The facts are stored before the status changes, because observers read the duration
            // and the sound flag as soon as they hear of it.
            self->m_error = error;
            self->m_movieDuration = duration;
            self->m_presentationSize = size;
            self->m_hasAudio = hasAudio;
            self->setStatus(error ? StatusFailed : StatusReadyToPlay);
        });
    });
}

void ZEQMoviePlayerItem::setStatus(Status status)
{
    m_status = status;
    // An observer may remove itself (or others) while it runs.
    auto observers = m_observers;
    // The copy keeps the loop valid while the map changes, and the look-up in the live map skips
    // an observer removed earlier in the same round. One added during the round first hears of the
    // next change.
    for (const auto& entry : observers)
        if (m_observers.count(entry.first))
            entry.second(status);
}

// The playing machinery, shared with the timers, the decoder's notices and the observers, which
// hold it weakly. Main thread only (the decoder keeps its own lock).
struct ZEQMoviePlayer::Engine : std::enable_shared_from_this<Engine> {
    std::shared_ptr<ZEQMoviePlayerItem> item;
    int statusObserver = 0;
    std::shared_ptr<ZEQMoviePlayerDecoder> decoder;
    std::unique_ptr<ZEQMoviePlayerSound> sound;
    std::shared_ptr<ZEQMovieVideoOutput> output;
    ZEQObserverToken resignObserver;
    std::shared_ptr<ZEQTimer> tickTimer;
    std::shared_ptr<ZEQTimer> endTimer;
    ActionAtItemEnd actionAtItemEnd = ActionAtItemEndPause;
    float volume = 1.0f;
    // `playing` is what was asked for, `advancing` is whether time really runs. The first is true
    // without the second while an item loads or a seek prerolls.
    bool playing = false;
    bool advancing = false;
    bool atEnd = false;
    double position = 0;    // the item time at `anchorClock` (or now, while not advancing)
    double anchorClock = 0; // the shared clock's time of `position`
    std::uint64_t framesPresented = 0;
    std::uint64_t framesSkipped = 0;
    bool soundClockUsed = false;
    std::uint64_t seekGeneration = 0;
    std::function<void(bool)> seekCompletion;

    ~Engine() { tearDownItem(); }

    static double clockNow() { return ZEQClock::shared().monotonicSeconds(); }

    double duration() const { return item ? item->duration() : 0; }

    // While time runs, this is `position` plus the clock time since the anchor: position 10
    // anchored at 100 gives 13 when the clock reads 103. A sound time of 0 or more replaces the
    // sum and moves the anchor, so merely asking for the time can change the engine. The result
    // stops at the duration, which lets tick() recognise the end.
    double now()
    {
        if (!advancing)
            return position;
        double time = position + (clockNow() - anchorClock);
        if (sound) {
            const double heard = sound->playingTime();
            if (heard >= 0) {
                // The sound leads: the shared clock takes over from where it is, should it stop.
                time = heard;
                position = heard;
                anchorClock = clockNow();
                soundClockUsed = true;
            }
        }
        return std::min(time, duration());
    }

    bool canAdvance() const
    {
        // A length of 0 would put the end at the start, so such an item does not run. A decoder
        // that failed also counts as prerolled, hence the separate question.
        return playing && !atEnd && item && item->status() == ZEQMoviePlayerItem::StatusReadyToPlay && duration() > 0 && decoder
               && decoder->isPrerolled() && !decoder->failed();
    }

    // Acts only when the answer of canAdvance() has changed, so it can be called after any change
    // of state.
    void updateAdvancing()
    {
        const bool should = canAdvance();
        if (should == advancing)
            return;
        if (should) {
            // The anchor must be fresh before the timers start, since scheduleEnd() already asks
            // now() for the time left.
            anchorClock = clockNow();
            advancing = true;
            startTimers();
            if (sound)
                sound->start(volume);
        } else {
            // now() has to be read while `advancing` is still true and the sound still plays;
            // after that it would give the old position and lose the time played since the anchor.
            position = now();
            advancing = false;
            stopTimers();
            if (sound)
                sound->stop();
        }
    }

    void startTimers()
    {
        std::weak_ptr<Engine> weak = weak_from_this();
        if (!tickTimer) {
            tickTimer = ZEQTimer::scheduled(kTickSeconds, true, ZEQQueue::main(), [weak] {
                if (auto self = weak.lock())
                    self->tick();
            });
        }
        scheduleEnd();
    }

    // A timer at the end itself, so that the end notice comes on time and not on the next tick.
    void scheduleEnd()
    {
        if (endTimer)
            endTimer->invalidate();
        std::weak_ptr<Engine> weak = weak_from_this();
        // At 9.5 of 12 seconds this fires after 2.5. It calls tick() instead of reachEnd() so that
        // the time is read again, as the sound may be behind the shared clock.
        endTimer = ZEQTimer::scheduled(std::max(0.0, duration() - now()), false, ZEQQueue::main(), [weak] {
            if (auto self = weak.lock())
                self->tick();
        });
    }

    void stopTimers()
    {
        if (tickTimer)
            tickTimer->invalidate();
        if (endTimer)
            endTimer->invalidate();
        tickTimer.reset();
        endTimer.reset();
    }

    void tick()
    {
        // A pause, a seek or a new item clears `advancing`, so a tick that still arrives changes
        // nothing.
        if (!item || !advancing)
            return;
        const double time = now();
        // Presenting comes before the check for the end, so a last picture that is due is shown
        // before the end notice goes out.
        present(time);
        // If the end timer has fired but the sound has not reached the end, another is set for the
        // time that remains.
        if (time >= duration())
            reachEnd();
        else if (!endTimer || !endTimer->isValid())
            scheduleEnd();
    }

    // When several pictures are due, the decoder gives the latest and counts the others as
    // skipped. With none due, the picture on show stays.
    void present(double time)
    {
        if (!decoder)
            return;
        auto picture = decoder->takePictureDueAt(time, &framesSkipped);
        if (!picture)
            return;
        ++framesPresented;
        if (output)
            output->publishImage(picture->image);
    }

    // `atEnd` stops time whatever the action is; the action only decides whether `playing` is
    // cleared. With ActionAtItemEndNone it stays set, so a seek back to an earlier time goes on
    // playing by itself.
    void reachEnd()
    {
        position = duration();
        atEnd = true;
        if (actionAtItemEnd == ActionAtItemEndPause)
            playing = false;
        updateAdvancing();
        // The notice goes out last, when the state has settled, and the copy keeps the item alive
        // should a receiver replace it.
        auto ended = item;
        ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQMoviePlayerItemDidPlayToEndTimeNotification, ended);
    }

    // Answers the waiting seek, if there is one, and forgets it, so that a completion runs once.
    // It is put on the main queue so that it cannot run in the middle of seek() or setItem().
    void finishSeek(bool finished)
    {
        if (!seekCompletion)
            return;
        auto completion = std::move(seekCompletion);
        seekCompletion = nullptr;
        ZEQQueue::main().async([completion, finished] { completion(finished); });
    }

    // A notice may have been queued before a newer seek, so the decoder is asked for its present
    // state; if that is not prerolled yet, the seek goes on waiting. At position 0 with a first
    // picture at 0.04, that picture is presented as if the time were 0.04.
    void prerolled()
    {
        if (decoder && decoder->failed()) {
            if (output)
                output->clearImage();
            finishSeek(false);
        } else if (decoder && decoder->isPrerolled()) {
            // The picture at the player's time (or the first after it, when the movie's first
            // picture comes a little after its start) shows at once, playing or not: a paused
            // player, or one still waiting to play, shows it in place of an empty view.
            if (!advancing)
                present(std::max(position, decoder->nextPictureTime().value_or(position)));
            finishSeek(true);
        }
        updateAdvancing();
    }

    void makeDecoder(double startSeconds)
    {
        std::weak_ptr<Engine> weak = weak_from_this();
        // Without sound in the movie or a device to play it, `sound` stays null, no samples are
        // decoded and the shared clock keeps the time.
        const bool withSound = item->hasAudio() && ZEQMoviePlayerSound::isAvailable();
        decoder = std::make_shared<ZEQMoviePlayerDecoder>(item->url(), item->repeatCount(), item->movieDuration(), startSeconds, withSound,
                                                          ZEQMoviePlayerSound::kSampleRate, ZEQMoviePlayerSound::kChannelCount, [weak] {
                                                              // The decoder calls this on its own thread, while
                                                              // the engine may only be used on the main one.
                                                              ZEQQueue::main().async([weak] {
                                                                  if (auto self = weak.lock())
                                                                      self->prerolled();
                                                              });
                                                          });
        if (withSound)
            sound = std::make_unique<ZEQMoviePlayerSound>(decoder);
    }

    void itemStatusChanged(ZEQMoviePlayerItem::Status status)
    {
        // A second decoder is not made for the same item. An item that is ready but has no length
        // is handled like a failed one.
        if (status == ZEQMoviePlayerItem::StatusReadyToPlay && !decoder && duration() > 0) {
            makeDecoder(position);
        } else if (status != ZEQMoviePlayerItem::StatusReadyToPlay || duration() <= 0) {
            // Nothing can be shown of an item that cannot be played; a seek waiting for it fails.
            if (output)
                output->clearImage();
            finishSeek(false);
        }
        updateAdvancing();
    }

    // Can run more than once, as it does when the player and then the engine are destroyed: each
    // step leaves nothing behind for the next call.
    void tearDownItem()
    {
        stopTimers();
        advancing = false;
        if (item && statusObserver)
            item->removeStatusObserver(statusObserver);
        statusObserver = 0;
        sound.reset();
        // Joining the decoding thread may wait for a frame being decoded: not on the main thread.
        if (decoder)
            ZEQQueue::global().async([decoder = std::move(decoder)] {});
        decoder.reset();
    }

    void setItem(std::shared_ptr<ZEQMoviePlayerItem> newItem)
    {
        // This comes before `item` changes, because the status observer must be removed from the
        // old item.
        tearDownItem();
        finishSeek(false);
        item = std::move(newItem);
        position = 0;
        atEnd = false;
        if (!item) {
            if (output)
                output->clearImage();
            return;
        }
        std::weak_ptr<Engine> weak = weak_from_this();
        statusObserver = item->addStatusObserver([weak](ZEQMoviePlayerItem::Status status) {
            if (auto self = weak.lock())
                self->itemStatusChanged(status);
        });
        // An item that was loaded earlier will not report its status again, so it is dealt with at
        // once.
        if (item->status() != ZEQMoviePlayerItem::StatusUnknown)
            itemStatusChanged(item->status());
    }

    void seek(double seconds, std::function<void(bool)> completion)
    {
        // A seek that is still waiting is answered with false before its completion is replaced.
        finishSeek(false);
        seekCompletion = std::move(completion);
        // With a duration of 20, a request for 25 becomes 20 and one for -3 becomes 0.
        const double target = std::clamp(seconds, 0.0, std::max(0.0, duration()));
        const bool wasAdvancing = advancing;
        // Time is stopped here by hand, because updateAdvancing() would set `position` from now()
        // and overwrite the target.
        if (wasAdvancing) {
            advancing = false;
            stopTimers();
            if (sound)
                sound->stop();
        }
        position = target;
        // A seek straight to the end stops there without posting the end notice, which only
        // reachEnd() does.
        atEnd = item && duration() > 0 && target >= duration();
        if (!item || item->status() == ZEQMoviePlayerItem::StatusFailed) {
            finishSeek(false);
            return;
        }
        // The decoder no longer counts as prerolled after this, so time stands still until
        // prerolled() hears of the new pictures.
        if (decoder)
            seekGeneration = decoder->seekToTime(target);
        // A decoder made later starts at `position`; it reports its preroll as a seek would.
        updateAdvancing();
    }
};

ZEQMoviePlayer::ZEQMoviePlayer(std::shared_ptr<ZEQMoviePlayerItem> item)
    : m_currentItem(std::move(item))
    , m_engine(std::make_shared<Engine>())
{
    std::weak_ptr<Engine> weak = m_engine;
    m_engine->resignObserver = ZEQNotificationCenter::defaultCenter().addObserverForName(ZEQApplicationWillResignActiveNotification,
                                                                                         nullptr, weak, [weak](const ZEQNotification&) {
                                                                                             if (auto engine = weak.lock()) {
                                                                                                 // Works like pause(); nothing here starts the player
                                                                                                 // again, so play() must be called.
                                                                                                 engine->playing = false;
                                                                                                 engine->updateAdvancing();
                                                                                             }
                                                                                         });
    if (m_currentItem) {
        m_engine->setItem(m_currentItem);
        m_currentItem->load();
    }
}

ZEQMoviePlayer::~ZEQMoviePlayer()
{
    if (m_engine->resignObserver)
        m_engine->resignObserver->remove();
    // A callback that is running may keep the engine alive a little longer, so the item is let go
    // here and not left to the engine's destructor.
    m_engine->tearDownItem();
}

void ZEQMoviePlayer::replaceCurrentItemWithPlayerItem(std::shared_ptr<ZEQMoviePlayerItem> item)
{
    // Setting the same item again does not restart it; seekToTime() does that.
    if (item == m_currentItem)
        return;
    std::shared_ptr<ZEQMoviePlayerItem> old = std::move(m_currentItem);
    m_currentItem = std::move(item);
    m_engine->setItem(m_currentItem);
    auto observers = m_observers;
    for (const auto& entry : observers)
        if (m_observers.count(entry.first))
            entry.second(old, m_currentItem);
    if (m_currentItem)
        m_currentItem->load();
}

int ZEQMoviePlayer::addCurrentItemObserver(CurrentItemObserver observer, bool initial)
{
    int number = m_nextObserver++;
    m_observers[number] = observer;
    if (initial && observer)
        observer(nullptr, m_currentItem);
    return number;
}

void ZEQMoviePlayer::removeCurrentItemObserver(int observer)
{
    m_observers.erase(observer);
}

// At the end of the item this changes the rate but not the time, which runs again only after a
// seek to an earlier time.
void ZEQMoviePlayer::play()
{
    m_engine->playing = true;
    m_engine->updateAdvancing();
}

void ZEQMoviePlayer::pause()
{
    m_engine->playing = false;
    m_engine->updateAdvancing();
}

float ZEQMoviePlayer::rate() const
{
    return m_engine->playing ? 1.0f : 0.0f;
}

bool ZEQMoviePlayer::isWaitingToPlay() const
{
    return m_engine->playing && !m_engine->atEnd && !m_engine->advancing;
}

double ZEQMoviePlayer::currentTime() const
{
    return m_engine->now();
}

void ZEQMoviePlayer::seekToTime(double seconds, std::function<void(bool finished)> completion)
{
    m_engine->seek(seconds, std::move(completion));
}

void ZEQMoviePlayer::setVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    // The engine keeps the volume for a sound that is made or started later.
    m_engine->volume = m_volume;
    if (m_engine->sound)
        m_engine->sound->setVolume(m_volume);
}

void ZEQMoviePlayer::setActionAtItemEnd(ActionAtItemEnd action)
{
    m_actionAtItemEnd = action;
    m_engine->actionAtItemEnd = action;
}

// The new output gets no picture until the next one is presented; the one last shown is not sent
// again.
void ZEQMoviePlayer::setVideoOutput(std::shared_ptr<ZEQMovieVideoOutput> output)
{
    m_videoOutput = std::move(output);
    m_engine->output = m_videoOutput;
}

// Presented and skipped pictures add up over the player's life, while the decoder's figures begin
// again with each new decoder.
ZEQMoviePlayer::Statistics ZEQMoviePlayer::statistics() const
{
    Statistics statistics;
    statistics.framesPresented = m_engine->framesPresented;
    statistics.framesSkipped = m_engine->framesSkipped;
    statistics.soundClock = m_engine->soundClockUsed;
    if (m_engine->decoder) {
        statistics.framesDecoded = m_engine->decoder->framesDecoded();
        statistics.decodeSeconds = m_engine->decoder->decodeSeconds();
        statistics.framesQueued = m_engine->decoder->picturesQueued();
        statistics.decodingEnded = m_engine->decoder->picturesEnded();
    }
    return statistics;
}
