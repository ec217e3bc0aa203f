// Plays a recorded round's movie (60 seconds, 640 x 480 at 30 frames a second with its sound, as
// the recording writes it) on the movie paper in real time, and measures what each frame costs:
// decoding it on the player's thread plus drawing the movie area at the screen's scale. Targets:
// at most a fifth of a frame's time per frame, and at most a quarter of one core for the whole
// process while it plays.
//   ZEQMoviePaperBench [seconds to play, 60 by default]

#include "UIApplication.h"
#include "UIDisplayLink.h"
#include "UIImageView.h"
#include "UIWindow.h"
#include "ZEQAppEnvironment.h"
#include "ZEQBenchAllocator.h"
#include "ZEQBenchSupport.h"
#include "ZEQClock.h"
#include "ZEQGameResults.h"
#include "ZEQQueue.h"
#include "ZEQRecordedMovie.h"
#include "ZEQRecordedMovieViewController.h"
#include "ZEQVideoMovieWriter.h"

#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

constexpr int kFramesPerSecond = 30;
// A short run writes and plays a movie of a few seconds.
const double kMovieSeconds = ZEQBench::repetitions(60.0, 3.0);
constexpr double kFrameMs = 1000.0 / kFramesPerSecond;

// The recording's movie, written as the round writes it, in virtual time (a few seconds of work).
bool writeRoundMovie(const std::string& path)
{
    auto clock = std::make_shared<ZEQVirtualClock>();
    auto previous = ZEQClock::sharedPointer();
    ZEQClock::setShared(clock);
    ZEQVideoMovieWriter writer(path, {640, 480});
    writer.setHasAudioTrack(true);
    bool ok = writer.startRecording().ok();
    const int frames = static_cast<int>(kMovieSeconds * kFramesPerSecond);
    for (int index = 0; ok && index < frames; ++index) {
        const double time = clock->monotonicSeconds();
        // A moving picture, so that the encoder has real work (and the decoder too).
        ZEQImage image = ZEQImage::make(640, 480, 1.0, 0xFF303840);
        for (int y = 0; y < 480; y += 4)
            for (int x = (index * 7) % 640, n = 0; n < 160; ++n)
                image.setPixel((x + n) % 640, y, 0xFFFFFFFFu - static_cast<std::uint32_t>(n * 0x010101));
        writer.receiveVideoFrame(ZEQVideoFrame::fromImage(image, time), 0);
        ZEQAudioBuffer sound;
        sound.time = time;
        sound.samples.resize(ZEQAudioBuffer::kSampleRate / kFramesPerSecond);
        for (std::size_t i = 0; i < sound.samples.size(); ++i)
            sound.samples[i] = static_cast<float>(0.1 * std::sin(2 * M_PI * 330 * (time + i / 44100.0)));
        writer.receiveAudioBuffer(sound);
        // The writer drops what it cannot take in time, as the camera needs; here every frame
        // should arrive, so each waits for the encoder to have taken the one before.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (writer.statistics().videoFramesEncoded + writer.statistics().videoFramesDropped < static_cast<std::uint64_t>(index)
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        clock->advance(1.0 / kFramesPerSecond);
    }
    bool finished = false;
    std::optional<ZEQError> failure;
    writer.finishRecordingWithCompletionHandler([&](std::optional<ZEQError> error) {
        ZEQQueue::main().async([&, error] {
            failure = error;
            finished = true;
        });
    });
    ZEQQueue::runMainUntil([&] { return finished; }, 600);
    ZEQClock::setShared(previous);
    if (failure)
        std::fprintf(stderr, "could not write the movie: %s\n", failure->description().c_str());
    return ok && finished && !failure;
}

class Host : public ui::ViewController {};

} // namespace

int main(int argc, char** argv)
{
    if (!ZEQBench::limitAllocatorArenasAsTheGameDoes())
        return 2;
    const std::string work = ZEQBench::prepareOffscreenWork("movie-bench");
    QApplication app(argc, argv);
    auto options = ZEQAppEnvironment::optionsFromProcess(argc, argv);
    options.containerPath = work + "/home";
    ZEQAppEnvironment::setShared(std::make_shared<ZEQAppEnvironment>(options));
    const double seconds = argc > 1 ? std::clamp(std::atof(argv[1]), 2.0, kMovieSeconds) : ZEQBench::repetitions(kMovieSeconds, 2.0);

    const std::string moviePath = work + "/round.m4v";
    std::printf("writing a %.0f s recorded movie (640x480, %d fps, with sound)...\n", kMovieSeconds, kFramesPerSecond);
    if (!writeRoundMovie(moviePath))
        return 2;

    auto window = std::make_shared<ui::Window>();
    auto host = std::make_shared<Host>();
    window->setRootViewController(host);
    window->makeKeyAndVisible();
    auto sheet = ZEQRecordedMovieViewController::make();
    host->addChildViewController(sheet);
    sheet->view().setFrame({35, 300, 250, 215});
    host->view().addSubview(sheet->viewPointer());
    auto results = std::make_shared<ZEQGameResults>();
    results->setRecordedMovie(ZEQRecordedMovie::make(moviePath));
    sheet->playRecordedMovieWithGameResults(results);
    sheet->adoptViewToMovie();
    sheet->setMoviePlayerVolume(0.2f);
    auto player = sheet->playerLayer()->player();
    ZEQQueue::runMainUntil([&] { return !player->isWaitingToPlay(); }, 30);

    // The drawing of each new frame, as the screen draws it: the movie area at the screen's scale.
    std::vector<double> drawMs;
    std::uint64_t lastShown = 0;
    auto& video = *sheet->playerLayer()->view();
    auto link = ui::DisplayLink::make([&](ui::DisplayLink&) {
        if (video.framesShown() == lastShown)
            return;
        lastShown = video.framesShown();
        const auto start = std::chrono::steady_clock::now();
        ZEQImage drawn = sheet->movieImageView().renderImage(true, 0);
        drawMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    });
    link->start();

    const auto before = player->statistics();
    const double cpuStart = ZEQBench::processSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    ZEQQueue::runMainUntil([] { return false; }, seconds);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = ZEQBench::processSeconds() - cpuStart;
    const auto after = player->statistics();
    link->invalidate();

    const auto decoded = after.framesDecoded - before.framesDecoded;
    const double decodeMs = decoded ? (after.decodeSeconds - before.decodeSeconds) * 1000 / static_cast<double>(decoded) : 0;
    const double drawMedianMs = drawMs.empty() ? 0 : ZEQBench::median(drawMs);
    double drawMeanMs = 0;
    for (double ms : drawMs)
        drawMeanMs += ms / static_cast<double>(drawMs.size());
    const double perFrameMs = decodeMs + drawMeanMs;
    const double cores = cpu / wall;
    const double frameBudget = kFrameMs / 5;

    std::printf("played %.1f s of wall time: %llu frames decoded, %llu shown, %llu skipped, sound clock: %s\n", wall,
                static_cast<unsigned long long>(decoded), static_cast<unsigned long long>(after.framesPresented - before.framesPresented),
                static_cast<unsigned long long>(after.framesSkipped - before.framesSkipped), after.soundClock ? "yes" : "no");
    std::printf("decode per frame:          %.2f ms\n", decodeMs);
    std::printf("draw per frame:            %.2f ms mean, %.2f ms median (%zu draws)\n", drawMeanMs, drawMedianMs, drawMs.size());
    std::printf("decode and draw per frame: %.2f ms  (ratio to a %d fps frame of %.1f ms: %.3f; target at most 0.200)\n", perFrameMs,
                kFramesPerSecond, kFrameMs, perFrameMs / kFrameMs);
    std::printf("process CPU per wall second: %.3f of one core (target at most 0.250)\n", cores);
    const bool ok = perFrameMs <= frameBudget && cores <= 0.25 && decoded > 0;
    std::printf("%s\n", decoded == 0 ? "NO FRAME DECODED" : ok ? "OK" : "OVER TARGET");
    window->setHidden(true);
    sheet.reset();
    host.reset();
    window.reset();
    std::error_code error;
    std::filesystem::remove_all(work, error);
    return ZEQBench::verdict(ok, decoded > 0);
}
