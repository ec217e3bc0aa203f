#pragma once

#include "ZEQError.h"
#include "ZEQValue.h"

#include <memory>

// Plays one decoded sound through the machine's sound device. Playing never blocks and nothing ever
// waits for a sound's end: whether a sound is playing, and where, follows the shared clock from the
// moment it was started, with or without a device. Without a sound device every player is silent,
// and the first player to find that out says so once in the log. Main thread only.
class ZEQAudioPlayer {
public:
    // Decodes the sound file's contents.
    static ZEQResult<std::shared_ptr<ZEQAudioPlayer>> playerWithData(const ZEQData& data);
    ~ZEQAudioPlayer();
    ZEQAudioPlayer(const ZEQAudioPlayer&) = delete;
    ZEQAudioPlayer& operator=(const ZEQAudioPlayer&) = delete;

    // Plays from the current position to the end, once.
    bool play();
    // Stops and keeps the position.
    void stop();
    bool isPlaying() const;

    double duration() const;
    double currentTime() const;
    // A playing sound jumps to the position and goes on playing.
    void setCurrentTime(double seconds);
    float volume() const { return m_volume; }
    void setVolume(float volume);

    // Whether there is a sound device to play on (false on machines without one).
    static bool isOutputAvailable();

    struct Impl;

private:
    explicit ZEQAudioPlayer(std::unique_ptr<Impl> impl);
    void updateFinished() const;

    std::unique_ptr<Impl> m_impl;
    float m_volume = 1.0f;
    // While playing: the clock's time at which the position was `m_startPositionSeconds`.
    mutable bool m_playing = false;
    mutable double m_startedAtSeconds = 0;
    mutable double m_startPositionSeconds = 0;
};
