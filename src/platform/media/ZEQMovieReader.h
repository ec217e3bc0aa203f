#pragma once

#include "ZEQError.h"
#include "ZEQImage.h"
#include "ZEQVideoFrame.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Decodes a movie file for playback: video frames as images and the sound as 16-bit samples.
// The two tracks are read independently (each has its own position), may loop, and can be moved
// to a time. Not thread-safe: one owner reads it, typically on a queue of its own.
class ZEQMovieReader {
public:
    struct Options {
        int audioSampleRate = 44100;
        int audioChannelCount = 2;
    };

    // Fails when the file cannot be opened or holds neither video nor sound.
    static ZEQResult<std::unique_ptr<ZEQMovieReader>> open(const std::string& path, Options options);
    static ZEQResult<std::unique_ptr<ZEQMovieReader>> open(const std::string& path) { return open(path, Options()); }
    ~ZEQMovieReader();

    const std::string& path() const { return m_path; }
    double duration() const { return m_duration; }
    // The natural size of the first video track; empty without one.
    ZEQPixelSize videoSize() const { return m_videoSize; }
    bool hasVideo() const;
    bool hasAudio() const;

    // At the end of a track, start it again from the beginning instead of ending.
    void setLooping(bool looping) { m_looping = looping; }
    bool isLooping() const { return m_looping; }

    struct VideoFrame {
        ZEQImage image;
        double time = 0; // seconds into the movie
        int loop = 0;    // how many times the track had started again before this frame
    };
    struct AudioSamples {
        std::vector<std::int16_t> samples; // interleaved, at the options' rate and channel count
        double time = 0;
        int loop = 0;
    };

    // The next frame or stretch of sound; none at the end (when not looping), without the track,
    // or after an error (see lastError).
    std::optional<VideoFrame> readNextVideoFrame();
    std::optional<AudioSamples> readNextAudioSamples();

    // Moves both tracks so that the next frame read is the one on show at the time (the last frame
    // starting at or before it), and the next sound the stretch that plays at it.
    ZEQStatus seekToTime(double seconds);

    const std::optional<ZEQError>& lastError() const { return m_lastError; }

    struct Track; // one track's decoding, for the reader's source file only

private:
    ZEQMovieReader() = default;

    std::unique_ptr<Track> m_video;
    std::unique_ptr<Track> m_audio;
    std::string m_path;
    Options m_options;
    double m_duration = 0;
    ZEQPixelSize m_videoSize;
    bool m_looping = false;
    std::optional<ZEQError> m_lastError;
};
