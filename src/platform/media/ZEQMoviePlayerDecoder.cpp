/*
 * Decodes an item ahead of its playing on a thread of its own, into queues of pictures and sound
 * samples that the player's side empties. The mutex guards the queues and flags, while the reader
 * is used by the decoding thread with the mutex released. A seek raises the generation, empties
 * the queues and leaves a target for the thread, and a read that finishes under an older
 * generation is dropped. Taking pictures or sound wakes the thread to refill.
 */
#include "ZEQMoviePlayerDecoder.h"

#include "ZEQLog.h"
#include "ZEQMovieReader.h"
#include "ZEQThreadPriority.h"

#include <algorithm>
#include <chrono>
#include <cmath>

struct ZEQMoviePlayerDecoder::Reading {
    std::unique_ptr<ZEQMovieReader> reader;
    int passBase = 0; // the pass of the item at which the reader was opened
};

ZEQMoviePlayerDecoder::ZEQMoviePlayerDecoder(std::string path, int repeatCount, double movieDuration, double startSeconds, bool decodeSound,
                                             int sampleRate, int channelCount, std::function<void()> prerolled)
    : m_path(std::move(path))
    , m_repeatCount(std::max(1, repeatCount))
    , m_movieDuration(movieDuration)
    , m_decodeSound(decodeSound)
    , m_sampleRate(sampleRate)
    , m_channelCount(channelCount)
    , m_prerolled(std::move(prerolled))
    , m_reading(std::make_unique<Reading>())
{
    // The start is treated as a seek, so the thread opens the movie by the same path. No lock is
    // needed because the thread does not exist yet.
    m_seekTo = std::max(0.0, startSeconds);
    m_thread = std::thread([this] {
        ZEQThreadPriority::runAsTimedWork();
        run();
    });
}

// The flag is set under the mutex so that the thread cannot miss it between its check and its
// sleep. The join waits for a read in progress, and it must not be reached from the decoding
// thread itself.
ZEQMoviePlayerDecoder::~ZEQMoviePlayerDecoder()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

std::uint64_t ZEQMoviePlayerDecoder::seekToTime(double seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_generation;
    m_seekTo = std::max(0.0, seconds);
    m_pictures.clear();
    m_sound.clear();
    // Without clearing these, a movie decoded to its end would give nothing after a seek back.
    m_videoEnded = false;
    m_soundEnded = false;
    m_wake.notify_all();
    return m_generation;
}

// With pictures at 1.00, 1.04 and 1.08 and a time of 1.05, the first is dropped and counted as
// skipped, the second is returned and the third stays queued.
std::optional<ZEQMoviePlayerDecoder::Picture> ZEQMoviePlayerDecoder::takePictureDueAt(double seconds, std::uint64_t* skipped)
{
    std::optional<Picture> due;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (!m_pictures.empty() && m_pictures.front().time <= seconds) {
            if (due && skipped)
                ++*skipped;
            due = std::move(m_pictures.front());
            m_pictures.pop_front();
        }
    }
    if (due)
        m_wake.notify_all();
    return due;
}

std::optional<double> ZEQMoviePlayerDecoder::nextPictureTime() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pictures.empty())
        return std::nullopt;
    return m_pictures.front().time;
}

bool ZEQMoviePlayerDecoder::isPrerolled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_prerolledGeneration == m_generation;
}

// May give fewer samples than asked for, and does not fill the rest of `out`. Only whole groups of
// channels are taken, so 5 queued stereo samples yield 4. At 48000 Hz in stereo, taking 960
// samples moves the sound time on by 0.01 seconds.
std::size_t ZEQMoviePlayerDecoder::takeSound(std::int16_t* out, std::size_t count, double* firstSampleTime)
{
    std::size_t taken = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (firstSampleTime)
            *firstSampleTime = m_soundTime;
        taken = std::min(count, m_sound.size());
        taken -= taken % static_cast<std::size_t>(m_channelCount);
        std::copy_n(m_sound.begin(), taken, out);
        m_sound.erase(m_sound.begin(), m_sound.begin() + static_cast<std::ptrdiff_t>(taken));
        m_soundTime += static_cast<double>(taken / static_cast<std::size_t>(m_channelCount)) / m_sampleRate;
    }
    if (taken)
        m_wake.notify_all();
    return taken;
}

void ZEQMoviePlayerDecoder::setSoundFlowing(bool flowing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_soundFlowing = flowing;
}

std::uint64_t ZEQMoviePlayerDecoder::framesDecoded() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_framesDecoded;
}

std::size_t ZEQMoviePlayerDecoder::picturesQueued() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pictures.size();
}

bool ZEQMoviePlayerDecoder::picturesEnded() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed || (m_videoEnded && !m_seekTo);
}

double ZEQMoviePlayerDecoder::decodeSeconds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_decodeSeconds;
}

bool ZEQMoviePlayerDecoder::failed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed;
}

// Opens the movie afresh at the time of the item: a fresh reader counts its passes from 0, which
// keeps the pass arithmetic simple (seeks are rare: a restart from the beginning, mostly).
bool ZEQMoviePlayerDecoder::openAt(double seconds)
{
    ZEQMovieReader::Options options;
    options.audioSampleRate = m_sampleRate;
    options.audioChannelCount = m_channelCount;
    auto opened = ZEQMovieReader::open(m_path, options);
    if (!opened) {
        ZEQLogError("ZEQMoviePlayerDecoder::openAt", opened.error());
        return false;
    }
    m_reading->reader = std::move(opened).value();
    m_reading->reader->setLooping(m_repeatCount > 1);
    int pass = 0;
    // For a 10 second movie played 3 times, 24 seconds is pass 2 at 4 seconds. At 30 seconds the
    // floor gives 3, which is held to 2, the last pass, at its 10 second mark.
    if (m_movieDuration > 0)
        pass = std::clamp(static_cast<int>(std::floor(seconds / m_movieDuration)), 0, m_repeatCount - 1);
    m_reading->passBase = pass;
    double within = seconds - pass * m_movieDuration;
    if (within > 0)
        return static_cast<bool>(m_reading->reader->seekToTime(within));
    return true;
}

void ZEQMoviePlayerDecoder::run()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // A stop or a seek wakes the thread even when the queues are full or the decoder has
        // failed; otherwise it sleeps until one of the queues runs short.
        m_wake.wait(lock, [this] {
            if (m_stop || m_seekTo)
                return true;
            if (m_failed)
                return false;
            const bool wantPicture = !m_videoEnded && m_pictures.size() < kPicturesAhead;
            // Samples are counted over all channels: 48000 of them at 48000 Hz in stereo are half
            // a second.
            const double soundAhead = static_cast<double>(m_sound.size()) / (m_sampleRate * m_channelCount);
            const bool wantSound = m_decodeSound && !m_soundEnded && soundAhead < kSoundAheadSeconds;
            return wantPicture || wantSound;
        });
        if (m_stop)
            return;
        const std::uint64_t generation = m_generation;
        if (m_seekTo) {
            const double target = *m_seekTo;
            // The target is cleared before the mutex is released, so a seek that arrives while the
            // movie opens leaves a new one for the next round.
            m_seekTo.reset();
            lock.unlock();
            const bool opened = openAt(target);
            lock.lock();
            if (!opened) {
                m_failed = true;
                // A failure is reported as a preroll too; otherwise a waiting seek would get no
                // answer.
                notePrerolled(lock);
                continue;
            }
            m_soundTime = target;
            m_videoEnded = !m_reading->reader->hasVideo();
            m_soundEnded = !m_decodeSound || !m_reading->reader->hasAudio();
            // Without video there will be no first picture to report the preroll, so it is done
            // here.
            if (m_videoEnded)
                notePrerolled(lock);
            continue;
        }
        ZEQMovieReader& reader = *m_reading->reader;
        const int passBase = m_reading->passBase;
        // Pictures come first: sound is read only when the picture queue is full or the video has
        // ended.
        if (!m_videoEnded && m_pictures.size() < kPicturesAhead) {
            lock.unlock();
            const auto started = Clock::now();
            auto frame = reader.readNextVideoFrame();
            const double spent = std::chrono::duration<double>(Clock::now() - started).count();
            lock.lock();
            m_decodeSeconds += spent;
            // A seek came during the read, so this frame belongs to the old position. The time
            // spent on it still counts.
            if (generation != m_generation)
                continue;
            // A missing frame is given the pass after the last, so one check covers both ends.
            // With passBase 1 and loop 1 the pass is 2, which is played when there are 3 repeats
            // and ends the video when there are 2.
            const int pass = frame ? passBase + frame->loop : m_repeatCount;
            if (!frame || pass >= m_repeatCount) {
                m_videoEnded = true;
                notePrerolled(lock);
                continue;
            }
            ++m_framesDecoded;
            // The time is that of the whole item: 1.5 seconds into pass 2 of a 10 second movie is
            // 21.5.
            m_pictures.push_back({std::move(frame->image), pass * m_movieDuration + frame->time, generation});
            notePrerolled(lock);
            continue;
        }
        lock.unlock();
        auto samples = reader.readNextAudioSamples();
        lock.lock();
        if (generation != m_generation)
            continue;
        const int pass = samples ? passBase + samples->loop : m_repeatCount;
        if (!samples || pass >= m_repeatCount) {
            m_soundEnded = true;
            continue;
        }
        const double time = pass * m_movieDuration + samples->time;
        // Only an empty queue takes over the block's own time; otherwise the block is taken to
        // follow the queued samples directly, and takeSound() moves the time on.
        if (m_sound.empty())
            m_soundTime = time;
        m_sound.insert(m_sound.end(), samples->samples.begin(), samples->samples.end());
    }
}

// Reports once per generation. It is entered and left with the mutex held, but releases it for the
// callback, which could otherwise deadlock by asking the decoder something. State may have changed
// by the time it returns, so callers go back to the top of the loop.
void ZEQMoviePlayerDecoder::notePrerolled(std::unique_lock<std::mutex>& lock)
{
    if (m_prerolledGeneration == m_generation || !m_prerolled)
        return;
    m_prerolledGeneration = m_generation;
    lock.unlock();
    m_prerolled();
    lock.lock();
}
