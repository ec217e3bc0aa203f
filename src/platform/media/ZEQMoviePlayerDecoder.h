#pragma once

#include "ZEQImage.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The decoding half of a movie player: a thread of its own reads the movie (repeated as often as
// the item asks, without a gap between the passes) a little ahead of what is shown, into a queue
// of pictures and a buffer of sound, each stamped with its time in the whole item. The player
// takes them out on the main thread. A seek starts a new generation: whatever the thread had
// read for an older one is dropped.
class ZEQMoviePlayerDecoder {
public:
    struct Picture {
        ZEQImage image;
        double time = 0;
        std::uint64_t generation = 0;
    };

    static constexpr std::size_t kPicturesAhead = 8;
    static constexpr double kSoundAheadSeconds = 0.5;

    // `prerolled` runs on the decoding thread each time a generation has its first picture (or
    // found the end, or failed); it must only post work elsewhere.
    ZEQMoviePlayerDecoder(std::string path, int repeatCount, double movieDuration, double startSeconds, bool decodeSound, int sampleRate,
                          int channelCount, std::function<void()> prerolled);
    // Stops the thread and waits for it (it never waits long: it only decodes a frame at a time).
    ~ZEQMoviePlayerDecoder();

    // Main thread: asks for pictures and sound from the time on; answers the new generation.
    std::uint64_t seekToTime(double seconds);
    // Main thread: the pictures due at the time (the newest one is the one to show, if any) of the
    // current generation; the older ones are counted as skipped.
    std::optional<Picture> takePictureDueAt(double seconds, std::uint64_t* skipped);
    // Main thread: the time of the next picture of the current generation waiting to be taken.
    std::optional<double> nextPictureTime() const;
    // Whether the current generation has pictures from its start ready (the first seek's or the
    // beginning's), or the movie has ended or failed.
    bool isPrerolled() const;
    // Any thread: copies up to `count` interleaved samples of the current generation into `out`
    // (answers how many), and the item time of the first of them.
    std::size_t takeSound(std::int16_t* out, std::size_t count, double* firstSampleTime);
    bool hasSound() const { return m_decodeSound; }
    void setSoundFlowing(bool flowing);

    std::uint64_t framesDecoded() const;
    std::size_t picturesQueued() const;
    // The current generation will bring no more pictures (the end of the item, or a failure).
    bool picturesEnded() const;
    double decodeSeconds() const;
    bool failed() const;

private:
    void run();
    void notePrerolled(std::unique_lock<std::mutex>& lock);
    bool openAt(double seconds);

    const std::string m_path;
    const int m_repeatCount;
    const double m_movieDuration;
    const bool m_decodeSound;
    const int m_sampleRate;
    const int m_channelCount;
    const std::function<void()> m_prerolled;
    std::uint64_t m_prerolledGeneration = ~0ull;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Picture> m_pictures;
    std::deque<std::int16_t> m_sound;
    double m_soundTime = 0; // item time of the first sample in m_sound
    std::uint64_t m_generation = 0;
    std::optional<double> m_seekTo;
    bool m_stop = false;
    bool m_videoEnded = false;
    bool m_soundEnded = false;
    bool m_failed = false;
    bool m_soundFlowing = false;
    std::uint64_t m_framesDecoded = 0;
    double m_decodeSeconds = 0;

    // The thread's own.
    struct Reading;
    std::unique_ptr<Reading> m_reading;
    std::thread m_thread;
};
