/*
 * Opens short movies made on the spot by ffmpeg and compares what the reader returns with the
 * numbers ffmpeg was given. One sample, made on first use, is shared by several tests, while the
 * width test makes its own movies. Opening gives a result that holds a reader or an error; frames
 * and sound are then pulled from the reader until an empty optional comes back. Seeking and
 * looping change which frame the next read returns.
 */
#include "ZEQMediaProbe.h"
#include "ZEQMovieReader.h"
#include "ZEQTestSupport.h"

namespace {

// Two seconds of a test picture at 10 frames per second with a stereo tone, made by ffmpeg.
const std::string& sampleMovie()
{
    // The static runs ffmpeg once per process. Its path is kept even if ffmpeg fails, and the
    // failure is then reported in whichever test asked first.
    static const std::string path = [] {
        std::string movie = ZEQTest::makeTemporaryFolder("reader") + "/sample.mov";
        int status = 0;
        // Two seconds at 10 frames per second make 20 frames, and `-g 5` keeps key frames at most
        // 5 frames, or 0.5 seconds, apart. The seek test below needs frames that lie between key
        // frames.
        ZEQTest::runCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=10:duration=2 "
                            "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -ac 2 "
                            "-c:v libx264 -preset ultrafast -bf 0 -g 5 -c:a aac -f mov "
                                + ZEQTest::shellQuote(movie),
                            &status);
        EXPECT_EQ(status, 0);
        return movie;
    }();
    return path;
}

} // namespace

TEST(ZEQMovieReader, ReportsDurationSizeAndTracks)
{
    auto reader = ZEQMovieReader::open(sampleMovie());
    ASSERT_TRUE(reader.ok()) << reader.error().description();
    EXPECT_NEAR(reader.value()->duration(), 2.0, 0.05);
    EXPECT_EQ(reader.value()->videoSize(), (ZEQPixelSize{160, 120}));
    EXPECT_TRUE(reader.value()->hasVideo());
    EXPECT_TRUE(reader.value()->hasAudio());
}

TEST(ZEQMovieReader, DecodesFramesAsImagesAndSoundAtTheAskedRate)
{
    // Sound is asked for at 22050 Hz in one channel although the file holds 48000 Hz stereo, so it
    // has to be resampled and mixed down.
    auto reader = std::move(ZEQMovieReader::open(sampleMovie(), {22050, 1})).value();
    int frames = 0;
    while (auto frame = reader->readNextVideoFrame()) {
        EXPECT_EQ(frame->image.pixelWidth(), 160);
        EXPECT_NEAR(frame->time, frames * 0.1, 0.001);
        ++frames;
    }
    EXPECT_EQ(frames, 20);
    std::size_t samples = 0;
    bool heard = false;
    while (auto sound = reader->readNextAudioSamples()) {
        samples += sound->samples.size();
        for (std::int16_t sample : sound->samples)
            heard = heard || std::abs(sample) > 1000;
    }
    // Two seconds of mono are 44100 samples; unmixed stereo would give 88200. The margin leaves
    // room for padding at the ends of the coded sound.
    EXPECT_NEAR(static_cast<double>(samples), 2.0 * 22050, 1024);
    EXPECT_TRUE(heard);
    // The loops end on an empty optional, and the absent error tells the end of the track from a
    // failure partway.
    EXPECT_FALSE(reader->lastError().has_value());
}

TEST(ZEQMovieReader, FramesOfAnyWidthDecodeWithinTheirImage)
{
    // Widths that are no multiple of the converter's blocks of pixels; memory checkers (and the
    // heap) catch a conversion that writes past the end of the image.
    for (int width : {568, 162, 330}) {
        SCOPED_TRACE(width);
        std::string movie = ZEQTest::makeTemporaryFolder("reader-width") + "/odd.mp4";
        int status = 0;
        ZEQTest::runCommand("ffmpeg -v error -y -f lavfi -i color=c=0x3366CC:size=" + std::to_string(width)
                                + "x96:rate=10:duration=0.5 -c:v libx264 -preset ultrafast -pix_fmt yuv420p " + ZEQTest::shellQuote(movie),
                            &status);
        ASSERT_EQ(status, 0);
        auto reader = std::move(ZEQMovieReader::open(movie)).value();
        int frames = 0;
        while (auto frame = reader->readNextVideoFrame()) {
            ASSERT_EQ(frame->image.pixelWidth(), width);
            ASSERT_EQ(frame->image.pixelHeight(), 96);
            // The bottom right pixel is the last one converted in a row-by-row pass. Red sits in
            // bits 16 to 23 and blue in the lowest byte; swapped channels would be off by 153 (204
            // against 51), far beyond the 6 allowed for lossy coding.
            std::uint32_t last = frame->image.pixel(width - 1, 95);
            EXPECT_NEAR(static_cast<int>((last >> 16) & 0xFF), 0x33, 6);
            EXPECT_NEAR(static_cast<int>(last & 0xFF), 0xCC, 6);
            ++frames;
        }
        EXPECT_EQ(frames, 5);
    }
}

TEST(ZEQMovieReader, SeekStartsAtTheFrameOnShowAtTheTime)
{
    auto reader = std::move(ZEQMovieReader::open(sampleMovie())).value();
    struct Case {
        double seek;
        double firstFrame;
    };
    // A time inside a frame gives the frame that began before it: 1.25 lies between 1.2 and 1.3,
    // so 1.2 comes first. The cases share one reader and jump both ways, so a seek must also work
    // backwards after frames were read.
    const Case cases[] = {{1.0, 1.0}, {1.25, 1.2}, {0.0, 0.0}, {1.95, 1.9}, {0.05, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seek);
        ASSERT_TRUE(reader->seekToTime(c.seek).ok());
        auto frame = reader->readNextVideoFrame();
        ASSERT_TRUE(frame.has_value());
        EXPECT_NEAR(frame->time, c.firstFrame, 0.001);
    }
}

TEST(ZEQMovieReader, LoopingStartsTheTrackAgain)
{
    auto reader = std::move(ZEQMovieReader::open(sampleMovie())).value();
    reader->setLooping(true);
    std::vector<int> loops;
    for (int index = 0; index < 45; ++index) {
        auto frame = reader->readNextVideoFrame();
        ASSERT_TRUE(frame.has_value());
        loops.push_back(frame->loop);
    }
    // One pass is frames 0 to 19, so index 20 opens the second pass and index 40 the third.
    EXPECT_EQ(loops[19], 0);
    EXPECT_EQ(loops[20], 1);
    EXPECT_EQ(loops[40], 2);
}

TEST(ZEQMovieReader, FilesThatAreNoMovieAreRefused)
{
    std::string folder = ZEQTest::makeTemporaryFolder("reader");
    ZEQTest::writeBytes(folder + "/text.m4v", "this is not a movie");
    for (const std::string& path : {folder + "/missing.m4v", folder + "/text.m4v"}) {
        SCOPED_TRACE(path);
        auto reader = ZEQMovieReader::open(path);
        EXPECT_FALSE(reader.ok());
    }
}
