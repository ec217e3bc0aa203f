// Times the recording of a round: 60 seconds of the high preset (640 x 480 at 30 frames per second)
// from the synthetic camera, with the card overlay drawn in, encoded on one thread. The clock is
// virtual and moved as fast as the encoder keeps up, so the time measured is the pipeline's work.
// The reference is the ffmpeg command fed the same test picture, overlay and encoder settings, in
// the same run. Targets: at least 6 times faster than real time, and at most 1.2 times the
// reference's time.

#include "ZEQBenchAllocator.h"
#include "ZEQBenchShortRun.h"
#include "ZEQCaptureDevices.h"
#include "ZEQClock.h"
#include "ZEQRecordFilterPipeline.h"
#include "ZEQVideoCamera.h"
#include "ZEQVideoMovieWriter.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

// A short run records two seconds.
const int kSeconds = ZEQBench::repetitions(60, 2);
constexpr int kFramesPerSecond = 30;
constexpr int kOverlaySide = 192;
constexpr std::uint32_t kOverlayColor = 0xCCFF0000; // red at 80 % opacity
constexpr std::size_t kFramesInFlight = 3;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double recordWithPipeline(const std::string& path)
{
    ZEQScopedVirtualClock clock;
    auto camera = std::make_shared<ZEQVideoCamera>(ZEQCaptureSessionPreset::High, ZEQCameraPosition::Front);
    camera->setFrameRate(kFramesPerSecond);
    auto writer = std::make_shared<ZEQVideoMovieWriter>(path, *camera->activeFormatDimensions());
    writer->setHasAudioTrack(true, {44100, 1});
    writer->setEncoderThreadCount(1);
    camera->setAudioEncodingTarget(writer);
    auto chain = ZEQRecordFilterPipeline::create(camera, writer);
    // The overlay is set directly: the game's snapshot of its overlay view needs a main queue.
    auto overlay = std::make_shared<ZEQStillImageSource>(ZEQImage::make(kOverlaySide, kOverlaySide, 1.0, kOverlayColor));
    overlay->addTarget(chain->overlayFilter(), 1);

    auto start = std::chrono::steady_clock::now();
    writer->startRecording();
    camera->startCameraCapture();
    auto waitFor = [&](auto condition) {
        while (!condition())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    };
    waitFor([&] { return camera->capturedFrameCount() >= 1; });
    const std::uint64_t totalFrames = kSeconds * kFramesPerSecond;
    for (std::uint64_t frame = 1; frame <= totalFrames; ++frame) {
        // Keep a few frames in flight, never enough for a queue to drop one.
        waitFor([&] { return writer->statistics().videoFramesEncoded + kFramesInFlight >= frame; });
        clock->advance(static_cast<double>(frame) / kFramesPerSecond - clock->monotonicSeconds());
    }
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool failed = false;
    writer->finishRecordingWithCompletionHandler([&](std::optional<ZEQError> error) {
        std::lock_guard lock(mutex);
        finished = true;
        failed = error.has_value();
        if (error)
            std::fprintf(stderr, "Recording failed: %s\n", error->description().c_str());
        done.notify_all();
    });
    clock->advance(1.0 / kFramesPerSecond);
    {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished; });
    }
    double elapsed = secondsSince(start);
    camera->stopCameraCapture();
    if (failed)
        std::exit(2);
    if (writer->statistics().videoFramesDropped > 0)
        std::fprintf(stderr, "warning: %llu frames dropped\n", static_cast<unsigned long long>(writer->statistics().videoFramesDropped));
    return elapsed;
}

double recordWithCommand(const std::string& folder)
{
    std::string overlay = folder + "/overlay.png";
    std::string makeOverlay = "ffmpeg -v error -y -f lavfi -i color=c=0xFF0000@0.8:s=" + std::to_string(kOverlaySide) + "x"
                              + std::to_string(kOverlaySide) + ",format=rgba -frames:v 1 '" + overlay + "'";
    if (std::system(makeOverlay.c_str()) != 0)
        std::exit(2);
    // The overlay's place as the record chain computes it (rounded down to even by the overlay filter).
    int x = static_cast<int>(0.1 * kOverlaySide) & ~1;
    int y = static_cast<int>(480 - 1.1 * kOverlaySide) & ~1;
    char command[2048];
    std::snprintf(command, sizeof command,
                  "ffmpeg -v error -y -filter_threads 1 "
                  "-f lavfi -i testsrc2=size=640x480:rate=%d:duration=%d "
                  "-f lavfi -i anullsrc=r=44100:cl=mono:d=%d -loop 1 -i '%s' "
                  "-filter_complex '[0:v][2:v]overlay=x=%d:y=%d:format=yuv420:shortest=1[v]' -map '[v]' -map 1:a "
                  "-c:v libx264 -preset ultrafast -crf 23 -g 60 -bf 0 -threads 1 -c:a aac -ar 44100 -ac 1 "
                  "-f mov '%s/reference.m4v'",
                  kFramesPerSecond, kSeconds, kSeconds, overlay.c_str(), x, y, folder.c_str());
    auto start = std::chrono::steady_clock::now();
    if (std::system(command) != 0)
        std::exit(2);
    return secondsSince(start);
}

} // namespace

int main()
{
    if (!ZEQBench::limitAllocatorArenasAsTheGameDoes())
        return 2;
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
    std::string folder = (std::filesystem::temp_directory_path() / "brovix-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        return 2;

    double ours = recordWithPipeline(folder + "/round.m4v");
    double reference = recordWithCommand(folder);
    double speed = kSeconds / ours;
    double ratio = ours / reference;
    std::printf("recording pipeline: %.2f s for %d s of 640x480 at %d fps (%.1fx real time)\n", ours, kSeconds, kFramesPerSecond, speed);
    std::printf("ffmpeg command:     %.2f s\n", reference);
    std::printf("ratio (pipeline / ffmpeg): %.2f\n", ratio);
    std::filesystem::remove_all(folder);

    bool met = speed >= 6.0 && ratio <= 1.2;
    std::printf("%s\n", met ? "targets met (>= 6x real time, ratio <= 1.2)" : "TARGETS MISSED (>= 6x real time, ratio <= 1.2)");
    return ZEQBench::verdict(met);
}
