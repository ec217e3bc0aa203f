#pragma once

#include "ZEQError.h"
#include "ZEQVideoPipeline.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct ZEQMovieAudioSettings {
    int sampleRate = 44100;
    int channelCount = 1;
};

// The movie writer of the capture pipeline: a QuickTime movie ("mov" muxer whatever the file's
// extension) with H.264 video (libx264) at its size and, when it has an audio track, AAC sound.
// Frames are taken as they come: each keeps its capture time, measured from the start of the
// recording, and the movie ends exactly at the time `finishRecording...` was called.
//
// Work runs on threads of the writer: one encodes (it also opens the file), one writes. The
// encoder's input holds a few frames; when it is full the oldest frame is dropped and counted, so
// the camera is never held up. Of the frames that come while the recording finishes, only the first
// one at or after the end is taken (it shows that the capture has passed the end); the others are
// let go and not counted. A failed encode or write stops the recording; the partial file is
// removed and the error goes to the finish completion.
class ZEQVideoMovieWriter : public ZEQVideoTarget, public ZEQAudioTarget {
public:
    ZEQVideoMovieWriter(std::string path, ZEQPixelSize size);
    // A recording never asked to finish is abandoned and its file removed; one that is finishing
    // completes (and calls its completion) on its own.
    ~ZEQVideoMovieWriter() override;

    const std::string& path() const { return m_path; }
    ZEQPixelSize size() const { return m_size; }

    // Before the recording starts.
    void setHasAudioTrack(bool hasAudio, ZEQMovieAudioSettings settings = {});
    bool hasAudioTrack() const { return m_hasAudio; }
    // libx264's threads; 0 lets it choose.
    void setEncoderThreadCount(int threads) { m_encoderThreads = threads; }

    // Starts taking frames at the shared clock's current time. Answers an error (and records
    // nothing) for an empty video size or a second start.
    ZEQStatus startRecording();
    // Ends the movie at the shared clock's current time. The completion runs once, on a serial
    // queue of the writer, when the file is complete (no error) or has been given up (the error;
    // no file is left). Without a started recording it reports an error at once on that queue.
    void finishRecordingWithCompletionHandler(std::function<void(std::optional<ZEQError>)> completion);

    void receiveVideoFrame(const ZEQVideoFrame& frame, int inputIndex) override;
    void receiveAudioBuffer(const ZEQAudioBuffer& buffer) override;

    struct Statistics {
        std::uint64_t videoFramesReceived = 0;
        std::uint64_t videoFramesEncoded = 0;
        std::uint64_t videoFramesDropped = 0;
        std::uint64_t audioBuffersDropped = 0;
    };
    Statistics statistics() const;

    static constexpr const char* kErrorDomain = "ZEQMovieWriterErrorDomain";
    enum ErrorCode : int {
        ErrorCodeEmptyVideoSize = 1,
        ErrorCodeNotRecording = 2,
        ErrorCodeNoFrames = 3,
        ErrorCodeAlreadyStarted = 4,
    };

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
    std::string m_path;
    ZEQPixelSize m_size;
    bool m_hasAudio = false;
    ZEQMovieAudioSettings m_audioSettings;
    int m_encoderThreads = 0;
};
