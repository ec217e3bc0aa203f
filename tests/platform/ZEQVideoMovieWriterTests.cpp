/*
 * Records short movies from grey frames and silent sound, then checks the reported error, the
 * writer's counters and the file as ZEQTest::probeMovie sees it. A recording lasts from start to
 * finish on the virtual clock, so the tests advance the clock between the two and stamp frames
 * with matching times. Where no frame may be lost, they wait for videoFramesEncoded before they
 * send the next one. finishRecordingAndWait() hands back what the completion handler was given,
 * and an empty optional means success.
 */
#include "ZEQClock.h"
#include "ZEQMediaProbe.h"
#include "ZEQMovieWriterTestSupport.h"
#include "ZEQTestSupport.h"
#include "ZEQVideoMovieWriter.h"

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The time is a clock time as monotonicSeconds() gives it, not an offset from the start of the
// recording.
ZEQVideoFrame grey(double time)
{
    return ZEQVideoFrame::fromImage(ZEQImage::make(64, 48, 1.0, 0xFF808080), time);
}

// The length is given in samples: at 44100 a second, 11025 of them last 0.25 s.
ZEQAudioBuffer silence(double time, std::size_t samples)
{
    ZEQAudioBuffer buffer;
    buffer.time = time;
    buffer.samples.assign(samples, 0.0f);
    return buffer;
}

} // namespace

TEST(ZEQVideoMovieWriter, FailedRecordingsReportAnErrorAndLeaveNoFile)
{
    ZEQScopedVirtualClock clock;
    std::string folder = ZEQTest::makeTemporaryFolder("writer");
    struct Case {
        const char* name;
        std::string path;
        bool feedFrames;
    };
    const Case cases[] = {
        {"no frames", folder + "/empty.mov", false},
        {"folder missing", folder + "/missing/movie.mov", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQVideoMovieWriter writer(c.path, {64, 48});
        // The start succeeds even when the folder is missing; the failure is reported only at the
        // finish.
        ASSERT_TRUE(writer.startRecording().ok());
        if (c.feedFrames)
            writer.receiveVideoFrame(grey(clock->monotonicSeconds()), 0);
        // Gives the recording a length of one second in both cases, so the first fails for want of
        // frames and not for want of time.
        clock->advance(1);
        if (c.feedFrames)
            writer.receiveVideoFrame(grey(clock->monotonicSeconds()), 0);
        std::optional<ZEQError> error = ZEQTest::finishRecordingAndWait(writer);
        EXPECT_TRUE(error.has_value());
        EXPECT_FALSE(fs::exists(c.path));
    }
}

TEST(ZEQVideoMovieWriter, FinishWithoutStartReportsNotRecording)
{
    ZEQVideoMovieWriter writer(ZEQTest::makeTemporaryFolder("writer") + "/never.mov", {64, 48});
    // Even without a start the completion handler has to be called, or the caller would never
    // learn the outcome.
    std::optional<ZEQError> error = ZEQTest::finishRecordingAndWait(writer);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, ZEQVideoMovieWriter::ErrorCodeNotRecording);
}

TEST(ZEQVideoMovieWriter, SecondStartIsRefused)
{
    ZEQScopedVirtualClock clock;
    ZEQVideoMovieWriter writer(ZEQTest::makeTemporaryFolder("writer") + "/twice.mov", {64, 48});
    ASSERT_TRUE(writer.startRecording().ok());
    ZEQStatus again = writer.startRecording();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code, ZEQVideoMovieWriter::ErrorCodeAlreadyStarted);
}

TEST(ZEQVideoMovieWriter, MovieEndsAtTheFinishTimeWithGapsInTheSoundFilled)
{
    // Frames every 0.1 s of the first second and sound with a gap in the middle; the movie must
    // still last exactly the two seconds between start and finish, sound and video alike.
    ZEQScopedVirtualClock clock;
    std::string path = ZEQTest::makeTemporaryFolder("writer") + "/timed.mov";
    ZEQVideoMovieWriter writer(path, {64, 48});
    writer.setHasAudioTrack(true, {44100, 1});
    ASSERT_TRUE(writer.startRecording().ok());
    double start = clock->monotonicSeconds();
    // The clock stands still during this loop. The frames get their places, 0.0 to 0.9 s, from
    // their own times alone.
    for (int frame = 0; frame < 10; ++frame) {
        writer.receiveVideoFrame(grey(start + frame * 0.1), 0);
        // Keeps the encoder level with the test, since a frame that finds no free place would be
        // dropped and the count of 10 below would fail.
        ZEQ_WAIT_UNTIL(writer.statistics().videoFramesEncoded == static_cast<std::uint64_t>(frame) + 1);
    }
    // The sound covers 0 to 0.25 s and 1.0 to 1.25 s. The 0.75 s between them and the 0.75 s up to
    // the end have to be filled.
    writer.receiveAudioBuffer(silence(start, 11025));
    writer.receiveAudioBuffer(silence(start + 1.0, 11025));
    clock->advance(2.0);
    // This frame and the sound after it begin exactly at the finish time and so lie outside the
    // movie, which is why it still has 10 frames.
    writer.receiveVideoFrame(grey(start + 2.0), 0);
    writer.receiveAudioBuffer(silence(start + 2.0, 1024));
    std::optional<ZEQError> error = ZEQTest::finishRecordingAndWait(writer);
    ASSERT_FALSE(error.has_value()) << error->description();

    auto probe = ZEQTest::probeMovie(path);
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
    EXPECT_EQ(probe["streams.stream.0.nb_frames"], "10");
    // The last frame, at 0.9 s, has to stay on screen until 2.0 s.
    EXPECT_NEAR(std::stod(probe["streams.stream.0.duration"]), 2.0, 0.01);
    EXPECT_EQ(probe["streams.stream.1.codec_name"], "aac");
    // AAC works in packets of 1024 samples, about 0.023 s at this rate, so the sound gets a wider
    // tolerance than the video.
    EXPECT_NEAR(std::stod(probe["streams.stream.1.duration"]), 2.0, 0.03);
    EXPECT_NEAR(std::stod(probe["format.duration"]), 2.0, 0.03);
}

TEST(ZEQVideoMovieWriter, FramesAfterTheEndAreNotCountedAsDroppedWhileTheRecordingFinishes)
{
    // The camera runs on while the recording finishes, faster than the encoder's few places
    // could hold: none of the frames before the end is lost, none after it counts as dropped.
    ZEQScopedVirtualClock clock;
    std::string path = ZEQTest::makeTemporaryFolder("writer") + "/ran-on.mov";
    ZEQVideoMovieWriter writer(path, {64, 48});
    ASSERT_TRUE(writer.startRecording().ok());
    const double start = clock->monotonicSeconds();
    for (int frame = 0; frame < 10; ++frame) {
        writer.receiveVideoFrame(grey(start + frame * 0.1), 0);
        ZEQ_WAIT_UNTIL(writer.statistics().videoFramesEncoded == static_cast<std::uint64_t>(frame) + 1);
    }
    std::vector<ZEQVideoFrame> ranOn;
    // Made beforehand, so that sending them later takes as little time as possible. The first is
    // stamped exactly at the end, start + 1.0, and the others after it.
    for (int frame = 0; frame < 40; ++frame)
        ranOn.push_back(grey(start + 1.0 + frame / 30.0));
    clock->advance(1.0);
    std::optional<ZEQError> reported = ZEQTest::finishRecordingAndWait(writer, [&] {
        for (const auto& frame : ranOn)
            writer.receiveVideoFrame(frame, 0);
    });
    ASSERT_FALSE(reported.has_value()) << reported->description();
    // Frames that come once the movie is closed are not taken at all; how many of the 40 came
    // before that depends on how quickly the finishing went.
    EXPECT_GE(writer.statistics().videoFramesReceived, 11u);
    // The 10 frames before the end plus at most all 40 late ones; the lower bound asks for at
    // least one late frame, without which the test would show nothing.
    EXPECT_LE(writer.statistics().videoFramesReceived, 50u);
    EXPECT_EQ(writer.statistics().videoFramesDropped, 0u);
    auto probe = ZEQTest::probeMovie(path);
    EXPECT_EQ(probe["streams.stream.0.nb_frames"], "10");
    EXPECT_NEAR(std::stod(probe["streams.stream.0.duration"]), 1.0, 0.01);
}

TEST(ZEQVideoMovieWriter, FramesOfAnotherSizeAreScaledToTheMovie)
{
    ZEQScopedVirtualClock clock;
    std::string path = ZEQTest::makeTemporaryFolder("writer") + "/scaled.mov";
    // Half the width and height of the frames from grey(), so each frame has to be scaled.
    ZEQVideoMovieWriter writer(path, {32, 24});
    ASSERT_TRUE(writer.startRecording().ok());
    writer.receiveVideoFrame(grey(clock->monotonicSeconds()), 0);
    clock->advance(0.5);
    writer.receiveVideoFrame(grey(clock->monotonicSeconds()), 0);
    ASSERT_FALSE(ZEQTest::finishRecordingAndWait(writer).has_value());
    auto probe = ZEQTest::probeMovie(path);
    EXPECT_EQ(probe["streams.stream.0.width"], "32");
    EXPECT_EQ(probe["streams.stream.0.height"], "24");
}

TEST(ZEQVideoMovieWriter, FinishingRecordingCompletesAfterItsWriterIsGone)
{
    ZEQScopedVirtualClock clock;
    std::string path = ZEQTest::makeTemporaryFolder("writer") + "/orphan.mov";
    std::optional<ZEQError> reported;
    bool finished = false;
    {
        ZEQVideoMovieWriter writer(path, {64, 48});
        ASSERT_TRUE(writer.startRecording().ok());
        writer.receiveVideoFrame(grey(clock->monotonicSeconds()), 0);
        clock->advance(0.5);
        // The handler refers to locals of the test, which have to outlive the writer; that is why
        // they are declared outside the block.
        writer.finishRecordingWithCompletionHandler([&](std::optional<ZEQError> error) {
            // Moves the result to the main queue, so reported and finished are written there and
            // need no lock. The error is captured by value, as the handler's parameter is gone by
            // the time this runs.
            ZEQQueue::main().async([&, error] {
                reported = error;
                finished = true;
            });
        });
        // A frame that comes after the finish must not disturb it.
        writer.receiveVideoFrame(grey(clock->monotonicSeconds()), 0);
    }
    // The writer has been destroyed by now, so the recording has to complete without it.
    ZEQ_WAIT_UNTIL(finished);
    EXPECT_FALSE(reported.has_value()) << reported->description();
    EXPECT_TRUE(fs::exists(path));
}

TEST(ZEQVideoMovieWriter, AbandonedRecordingLeavesNoFile)
{
    ZEQScopedVirtualClock clock;
    std::string path = ZEQTest::makeTemporaryFolder("writer") + "/abandoned.mov";
    {
        ZEQVideoMovieWriter writer(path, {64, 48});
        ASSERT_TRUE(writer.startRecording().ok());
        writer.receiveVideoFrame(grey(clock->monotonicSeconds()), 0);
        // Makes sure that encoding is under way when the writer goes; otherwise the test could
        // pass just because nothing had begun.
        ZEQ_WAIT_UNTIL(writer.statistics().videoFramesEncoded == 1);
    }
    // Checked without a wait, so no file may be left once the destructor has returned.
    EXPECT_FALSE(fs::exists(path));
}
