#include "ZEQBackgroundJobs.h"
#include "ZEQCaptureDevices.h"
#include "ZEQClock.h"
#include "ZEQGameFilterPipeline.h"
#include "ZEQGameVideoCamera.h"
#include "ZEQMediaProbe.h"
#include "ZEQMovieReader.h"
#include "ZEQMovieWriter.h"
#include "ZEQRecordFilterPipeline.h"
#include "ZEQTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

constexpr int kSeconds = 10;
constexpr int kFramesPerSecond = 30;
constexpr int kOverlaySide = 192; // 0.4 of the video's height, as the game's overlay is sized

// One opaque colour per second of the round, so that a frame tells which overlay it shows.
std::uint32_t overlayColorForSecond(int second)
{
    static const std::array<std::uint32_t, kSeconds> colors = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF,
                                                               0xFF00FFFF, 0xFFFF8000, 0xFF8000FF, 0xFF00FF80, 0xFFFFFFFF};
    return colors[static_cast<std::size_t>(second)];
}

bool looksLike(std::array<int, 3> rgb, std::uint32_t argb, int tolerance = 48)
{
    int expected[3] = {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF), static_cast<int>(argb & 0xFF)};
    for (int channel = 0; channel < 3; ++channel)
        if (std::abs(rgb[static_cast<std::size_t>(channel)] - expected[channel]) > tolerance)
            return false;
    return true;
}

// Whether an overlay refresh of a record chain is still queued or running: a refresh falls due
// while the clock is moved on, and then takes real time on the chain's queue and the main queue.
bool overlayRefreshPending()
{
    const auto busy = ZEQBackgroundJobs::busyQueues();
    return std::any_of(busy.begin(), busy.end(), [](const auto& queue) { return queue.first == ZEQRecordFilterPipeline::kQueueLabel; });
}

// Records a round of ten seconds from the synthetic camera, stepping a virtual clock frame by frame
// (much faster than real time) and changing the overlay every second. Answers the movie's path.
void recordTenSecondRound(std::string& kept)
{
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
    ZEQScopedVirtualClock clock;
    auto camera = std::make_shared<ZEQGameVideoCamera>();
    auto writer = std::make_shared<ZEQMovieWriter>(camera->videoSize());
    auto preview = std::make_shared<ZEQVideoImageOutput>();
    camera->setAudioEncodingTarget(writer);
    ZEQGameFilterPipeline previewChain(camera, preview);
    auto recordChain = ZEQRecordFilterPipeline::create(camera, writer);

    // Frame n is captured at n / 30 s; the clock is moved to exactly that time, so that rounding
    // never adds up over the round.
    std::uint64_t frames = 1; // the camera's first frame comes at once
    auto advanceToFrame = [&](std::uint64_t frame) {
        clock->advance(static_cast<double>(frame) / kFramesPerSecond - clock->monotonicSeconds());
    };
    EXPECT_TRUE(writer->startRecording().ok());
    camera->startCameraCapture();
    // The first frame is taken at the clock's time when the capture thread starts.
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return camera->capturedFrameCount() >= 1; }, 20.0));
    for (int second = 0; second < kSeconds; ++second) {
        std::uint32_t color = overlayColorForSecond(second);
        recordChain->updateOverlayImage(ZEQImage::make(kOverlaySide, kOverlaySide, 1.0, color));
        for (int frame = 0; frame < kFramesPerSecond; ++frame) {
            advanceToFrame(frames);
            ++frames;
            // Lock-step with the encoder, so that no frame is dropped however fast the clock runs,
            // and with the overlay refresh that fell due, so that the overlay changes at the frame
            // of its time however late a busy machine runs the refresh.
            ASSERT_TRUE(ZEQQueue::runMainUntil(
                [&] { return writer->statistics().videoFramesEncoded >= frames - 1 && !overlayRefreshPending(); }, 60.0))
                << "frame " << frames - 1 << ": " << writer->statistics().videoFramesEncoded << " frames encoded"
                << (overlayRefreshPending() ? ", an overlay refresh still pending" : "");
        }
    }
    std::optional<ZEQError> result;
    bool finished = false;
    writer->finishRecordingWithCompletionHandler([&](std::optional<ZEQError> error) {
        ZEQQueue::main().async([&, error] {
            result = error;
            finished = true;
        });
    });
    // The capture runs on past the end, as it does in the game, until the writer has seen it pass:
    // a frame at a time, each once the writer has it.
    for (int step = 0; step < 30 && !finished; ++step) {
        advanceToFrame(frames++);
        ZEQQueue::runMainUntil([&] { return finished || writer->statistics().videoFramesReceived >= frames - 1; }, 60.0);
    }
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return finished; }, 30.0));
    camera->stopCameraCapture();
    EXPECT_FALSE(result.has_value()) << (result ? result->description() : "");
    EXPECT_EQ(writer->statistics().videoFramesDropped, 0u);
    EXPECT_FALSE(preview->lastImage().isNull());

    kept = ZEQTest::makeTemporaryFolder("round") + "/round.m4v";
    std::filesystem::copy_file(writer->movieURL(), kept);
}

class ZEQRoundRecording : public ::testing::Test {
protected:
    static void SetUpTestSuite() { recordTenSecondRound(s_moviePath); }
    static std::string s_moviePath;
};

std::string ZEQRoundRecording::s_moviePath;

} // namespace

TEST_F(ZEQRoundRecording, MovieIsTenSecondsOfH264AndMonoAACAt44100Hz)
{
    auto probe = ZEQTest::probeMovie(s_moviePath);
    EXPECT_EQ(probe["format.format_name"], "mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
    EXPECT_EQ(probe["streams.stream.0.width"], "640");
    EXPECT_EQ(probe["streams.stream.0.height"], "480");
    EXPECT_EQ(probe["streams.stream.1.codec_name"], "aac");
    EXPECT_EQ(probe["streams.stream.1.sample_rate"], "44100");
    EXPECT_EQ(probe["streams.stream.1.channels"], "1");
    EXPECT_EQ(probe["streams.stream.1.channel_layout"], "mono");
    EXPECT_NEAR(std::stod(probe["format.duration"]), 10.0, 0.2);
}

TEST_F(ZEQRoundRecording, FrameAtFiveSecondsShowsTheOverlayInTheBottomLeftCorner)
{
    ZEQTest::RGBFrame frame = ZEQTest::extractFrame(s_moviePath, 5.0, 640, 480);
    ASSERT_EQ(frame.width, 640);
    // The overlay asked for at 5 s is drawn from 5.1 s on, so the frame at 5 s still shows the
    // one of the fifth second.
    std::uint32_t expected = overlayColorForSecond(4);
    const double left = 0.1 * kOverlaySide;
    const double top = 480 - 1.1 * kOverlaySide;
    struct Probe {
        const char* name;
        double x;
        double y;
    };
    const Probe inside[] = {{"centre", left + kOverlaySide / 2.0, top + kOverlaySide / 2.0},
                            {"top-left", left + 4, top + 4},
                            {"bottom-right", left + kOverlaySide - 5, top + kOverlaySide - 5}};
    for (const auto& probe : inside) {
        SCOPED_TRACE(probe.name);
        auto rgb = frame.at(static_cast<int>(probe.x), static_cast<int>(probe.y));
        EXPECT_TRUE(looksLike(rgb, expected)) << rgb[0] << "," << rgb[1] << "," << rgb[2];
    }
}

TEST_F(ZEQRoundRecording, MovieReaderDecodesTheWholeMovieAndLoopsIt)
{
    auto opened = ZEQMovieReader::open(s_moviePath);
    ASSERT_TRUE(opened.ok()) << opened.error().description();
    auto reader = std::move(opened).value();
    EXPECT_NEAR(reader->duration(), 10.0, 0.2);
    EXPECT_EQ(reader->videoSize(), (ZEQPixelSize{640, 480}));

    int frames = 0;
    double lastTime = -1;
    while (auto frame = reader->readNextVideoFrame()) {
        EXPECT_GT(frame->time, lastTime);
        lastTime = frame->time;
        ++frames;
    }
    EXPECT_FALSE(reader->lastError().has_value());
    EXPECT_EQ(frames, kSeconds * kFramesPerSecond);
    EXPECT_NEAR(lastTime, 10.0 - 1.0 / kFramesPerSecond, 0.01);

    std::size_t samples = 0;
    while (auto sound = reader->readNextAudioSamples())
        samples += sound->samples.size() / 2;
    EXPECT_NEAR(static_cast<double>(samples), 10.0 * 44100, 2048);

    ASSERT_TRUE(reader->seekToTime(0).ok());
    reader->setLooping(true);
    int loopedFrames = 0;
    int loop = 0;
    double time = -1;
    while (auto frame = reader->readNextVideoFrame()) {
        loop = frame->loop;
        time = frame->time;
        if (loop == 2)
            break;
        ++loopedFrames;
    }
    EXPECT_EQ(loopedFrames, 2 * kSeconds * kFramesPerSecond);
    EXPECT_EQ(loop, 2);
    EXPECT_NEAR(time, 0.0, 0.001);
}

TEST(ZEQRecordFilterPipeline, OverlayPicturesTakeEffectAfterADelayWithoutTheMainQueue)
{
    ZEQScopedVirtualClock clock;
    auto output = std::make_shared<ZEQVideoImageOutput>();
    auto pipeline = ZEQRecordFilterPipeline::create(nullptr, output);
    EXPECT_EQ(pipeline->queue().label(), "ZEQRecordFilterPipeline");
    // The main queue is never run here: the pipeline's queue must not need it.
    auto waitFor = [](const std::function<bool()>& condition) {
        for (int i = 0; i < 1000 && !condition(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return condition();
    };
    auto overlayWidth = [&] { return pipeline->overlay() ? pipeline->overlay()->imageSize().width : 0; };

    pipeline->updateOverlayImage(ZEQImage::make(20, 20, 1.0, 0xFFFF0000));
    clock->advance(0.05);
    pipeline->updateOverlayImage(ZEQImage::make(40, 40, 1.0, 0xFF00FF00));
    clock->advance(0.049);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pipeline->overlay(), nullptr) << "a picture was taken in before 0.1 s had passed";

    // At 0.1 s the newest picture handed over by then is taken in; the first is never shown.
    clock->advance(0.002);
    ASSERT_TRUE(waitFor([&] { return overlayWidth() != 0; }));
    EXPECT_EQ(overlayWidth(), 40);
    auto first = pipeline->overlay();
    clock->advance(0.05);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(pipeline->overlay(), first) << "the second hand-over's turn finds nothing newer";

    pipeline->updateOverlayImage(ZEQImage::make(60, 60, 1.0, 0xFF0000FF));
    clock->advance(0.1);
    ASSERT_TRUE(waitFor([&] { return overlayWidth() == 60; }));
    EXPECT_EQ(pipeline->overlay()->imageSize(), (ZEQPixelSize{60, 60}));
}
