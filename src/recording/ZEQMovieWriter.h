#pragma once

#include "ZEQVideoMovieWriter.h"

#include <string>

// The writer of a round's movie: a new file "<UUID>.m4v" in the container's "tmp" folder, a
// QuickTime movie with H.264 video at the camera's video size and mono AAC sound at 44100 Hz.
// `startRecording` and `finishRecordingWithCompletionHandler` come from the pipeline's writer; a
// zero video size records nothing and reports the error at both.
class ZEQMovieWriter : public ZEQVideoMovieWriter {
public:
    static constexpr const char* kMovieExtension = "m4v";

    explicit ZEQMovieWriter(ZEQPixelSize videoSize);

    // The movie's file location (a path; the caller gets its own copy).
    std::string movieURL() const { return path(); }

    static ZEQMovieAudioSettings audioSettings() { return {44100, 1}; }

private:
    static std::string newMoviePath();
};
