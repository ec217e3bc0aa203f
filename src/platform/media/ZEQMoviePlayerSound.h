#pragma once

#include <memory>

class ZEQMoviePlayerDecoder;

// The sound half of a movie player: a stream to the machine's sound device fed from the
// decoder's sound buffer, and the clock of what the device has played. Main thread only.
class ZEQMoviePlayerSound {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannelCount = 2;

    // Whether movies can be heard at all (false without a sound device).
    static bool isAvailable();

    explicit ZEQMoviePlayerSound(std::shared_ptr<ZEQMoviePlayerDecoder> decoder);
    ~ZEQMoviePlayerSound();

    void start(float volume);
    void stop();
    void setVolume(float volume);
    // The item time the device is playing now, while the stream plays; negative otherwise (not
    // started, starved, or the device failed).
    double playingTime() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
