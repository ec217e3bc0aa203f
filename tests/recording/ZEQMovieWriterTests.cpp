/*
 * Checks what a movie writer settles at construction, namely its file path and audio settings, and
 * how it fails when the video has no size. No frame is ever written, so neither test leaves a
 * movie behind.
 */
#include "ZEQMovieWriter.h"
#include "ZEQMovieWriterTestSupport.h"
#include "ZEQTestSupport.h"

#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

TEST(ZEQMovieWriter, MovieIsANewUUIDNamedM4VInTheContainersTemporaryFolder)
{
    ZEQTest::TemporaryContainer container;
    ZEQMovieWriter first({640, 480});
    ZEQMovieWriter second({640, 480});
    const std::regex name("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.m4v");
    // Holds both writers to the same rules, with both alive at once; the comparison after the loop
    // then shows that their paths differ.
    for (const auto* writer : {&first, &second}) {
        fs::path path(writer->movieURL());
        EXPECT_EQ(path.parent_path(), fs::path(container.environment().temporaryPath()));
        // regex_match needs the whole file name to fit, so a prefix, a suffix or lowercase hex
        // digits would fail.
        EXPECT_TRUE(std::regex_match(path.filename().string(), name)) << path;
        EXPECT_TRUE(writer->hasAudioTrack());
        EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_NE(first.movieURL(), second.movieURL());
    EXPECT_EQ(ZEQMovieWriter::audioSettings().sampleRate, 44100);
    EXPECT_EQ(ZEQMovieWriter::audioSettings().channelCount, 1);
}

TEST(ZEQMovieWriter, ZeroVideoSizeRecordsNothingAndReportsAnError)
{
    ZEQTest::TemporaryContainer container;
    ZEQMovieWriter writer({0, 0});
    ZEQStatus started = writer.startRecording();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().code, ZEQVideoMovieWriter::ErrorCodeEmptyVideoSize);

    // Finishing after a failed start must still call back, and with the same error code, so a
    // caller waiting only for the finish learns the cause.
    std::optional<ZEQError> reported = ZEQTest::finishRecordingAndWait(writer);
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(reported->code, ZEQVideoMovieWriter::ErrorCodeEmptyVideoSize);
    EXPECT_FALSE(fs::exists(writer.movieURL()));
}
