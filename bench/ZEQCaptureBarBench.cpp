// Pushing the capture bar of a custom deck's screen while the newest photo of the album is a camera
// photo of 4000 x 3000 (a JPEG of about 4 MB): the bar's right button shows that photo, found in
// the album and made small on the background queue. Target: in the second after the push, no piece
// of the main thread's work takes longer than 5 ms: the push itself and every turn of the main
// queue (its jobs, the toolkit's events and the animation ticks they bring). Each push waits for
// the button's picture too, so that the hand-over of the small picture is among the pieces timed.
// The drawing of frames is not part of it (the window's painting is off); the frame benchmarks
// hold it to its own budget. A piece's length is its wall time less the time the main thread
// stood ready while other threads had the core (the kernel's run-queue wait): waiting for a lock
// or a file counts, a busy machine does not. The process keeps the cores it is given, so that the
// background queue has one beside the main thread, as on a phone:
//   taskset -c 0,1 ZEQCaptureBarBench [pushes, 5 by default]

#include "UIButton.h"
#include "UIScreen.h"
#include "UIWindow.h"
#include "ZEQAppEnvironment.h"
#include "ZEQBenchAllocator.h"
#include "ZEQBenchCustomDeck.h"
#include "ZEQBenchSupport.h"
#include "ZEQDeckCustomCoverTemplateViewController.h"
#include "ZEQDeckScreens.h"
#include "ZEQDeckViewController.h"
#include "ZEQFonts.h"
#include "ZEQImageQt.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQNavigationController.h"
#include "ZEQQueue.h"
#include "ZEQThreeButtons.h"

#include <QApplication>
#include <QPainter>
#include <QRadialGradient>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kLongestJobMs = 5.0;
constexpr double kWatchedSeconds = 1.0;

// How long the calling thread has stood ready to run while waiting for a core, in ms (the kernel
// adds each wait when the thread gets a core back).
double threadRunQueueWaitMs()
{
    double waitingMs = 0;
    if (std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long running = 0;
        unsigned long long waiting = 0;
        if (std::fscanf(file, "%llu %llu", &running, &waiting) == 2)
            waitingMs = static_cast<double>(waiting) / 1e6;
        std::fclose(file);
    }
    return waitingMs;
}

// One piece of the main thread's work.
struct Piece {
    double wallMs = 0;
    double waitingMs = 0;    // ready to run, but another thread had the core
    double mainThreadMs = 0; // on a core
    double heldMs() const { return wallMs - waitingMs; }
};

// Times one piece of work on the main thread.
template <typename Work>
Piece timePiece(Work&& work)
{
    const double waitingBefore = threadRunQueueWaitMs();
    const double onCoreBefore = ZEQBench::threadSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    const double onCoreMs = (ZEQBench::threadSeconds() - onCoreBefore) * 1e3;
    return {std::chrono::duration<double, std::milli>(end - start).count(), threadRunQueueWaitMs() - waitingBefore, onCoreMs};
}

} // namespace

int main(int argc, char** argv)
{
    if (!ZEQBench::limitAllocatorArenasAsTheGameDoes())
        return 2;
    const std::string work = ZEQBench::prepareOffscreenWork("capture-bar-bench");
    QApplication app(argc, argv);
    auto environment = ZEQBench::useAlbumEnvironment(argc, argv, work);
    const int pushes = argc > 1 ? std::max(1, std::atoi(argv[1])) : ZEQBench::repetitions(5);

    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, ZEQAuthorizationStatusAuthorized);
    ZEQRegisterDeckScreens();
    ZEQDeckCustomCoverTemplateViewController::registerInterfaceFile();
    auto deck = ZEQBench::makeCustomDeck(work + "/home/Decks/" + environment->bundleIdentifier() + ".Deck.BuildYourOwn1");

    ZEQInterfaceSounds::ScopedListener silence([](const std::string&) {}); // the bench measures drawing, not sound
    auto opened = ZEQBench::openDeckScreenOnCards(deck);
    auto& screen = opened.screen;
    auto bar = screen->captureNewCardButtonsView();
    if (!bar || !bar->rightButton()) {
        std::printf("the deck screen has no capture bar\n");
        return 2;
    }

    std::mt19937 random(34);
    std::printf("making a camera photo of 4000 x 3000...\n");
    const ZEQData photo = ZEQBench::makeCameraPhoto(random, 4000, 3000);
    std::printf("photo: %.1f MB as a JPEG; %d pushes, each watched for %.0f s; scale %.0f\n", static_cast<double>(photo.size()) / 1e6,
                pushes, kWatchedSeconds, ui::Screen::main().scale());

    std::vector<Piece> pieces;
    double slowestThumbnailSeconds = 0;
    bool everyThumbnailShown = true;
    for (int push = 0; push < pushes; ++push) {
        // A newer photo each time: the album's newest is the one the bar must find.
        ZEQBench::writeText(work + "/album/IMG_" + std::to_string(1000 + push) + ".JPG", std::string(photo.begin(), photo.end()));
        bar->rightButton()->setImage(ZEQImage());
        auto shown = [&] { return !bar->rightButton()->imageForState(ui::ControlStateNormal).isNull(); };

        const auto pushed = std::chrono::steady_clock::now();
        pieces.push_back(timePiece([&] { screen->pushThreeButtonView(bar); }));
        double pushSlowestMs = pieces.back().heldMs();
        double thumbnailSeconds = -1;
        for (;;) {
            const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - pushed).count();
            if (since >= kWatchedSeconds && (thumbnailSeconds >= 0 || since >= 10))
                break;
            pieces.push_back(timePiece([] { ZEQQueue::runMainUntil([] { return true; }, 0); }));
            pushSlowestMs = std::max(pushSlowestMs, pieces.back().heldMs());
            if (thumbnailSeconds < 0 && shown())
                thumbnailSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pushed).count();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const ZEQImage thumbnail = bar->rightButton()->imageForState(ui::ControlStateNormal);
        if (thumbnailSeconds < 0 || !(thumbnail.size() == ZEQSize{75, 75}))
            everyThumbnailShown = false;
        slowestThumbnailSeconds = std::max(slowestThumbnailSeconds, thumbnailSeconds);
        std::printf("push %d: slowest piece %.2f ms; the button showed the photo (%.0f x %.0f points) after %.0f ms\n", push + 1,
                    pushSlowestMs, thumbnail.size().width, thumbnail.size().height, thumbnailSeconds * 1e3);

        screen->popThreeButtonViewWithCompletion();
        ZEQQueue::runMainUntil([] { return false; }, 0.5);
    }

    const auto longest = std::max_element(pieces.begin(), pieces.end(),
                                          [](const Piece& a, const Piece& b) { return a.heldMs() < b.heldMs(); });
    const auto longestWall = std::max_element(pieces.begin(), pieces.end(),
                                              [](const Piece& a, const Piece& b) { return a.wallMs < b.wallMs; });
    std::vector<double> held;
    for (const Piece& piece : pieces)
        held.push_back(piece.heldMs());
    std::printf("pieces of main-thread work timed: %zu, median %.3f ms\n", pieces.size(), ZEQBench::median(held));
    std::printf("longest piece: %.2f ms (wall time %.2f ms, of which %.2f ms waiting for a core; %.2f ms on a core)\n", longest->heldMs(),
                longest->wallMs, longest->waitingMs, longest->mainThreadMs);
    std::printf("longest in wall time: %.2f ms, of which %.2f ms waiting for a core\n", longestWall->wallMs, longestWall->waitingMs);
    std::printf("slowest hand-over of the button's picture: %.0f ms after the push\n", slowestThumbnailSeconds * 1e3);
    const bool ok = longest->heldMs() <= kLongestJobMs && everyThumbnailShown;
    std::printf("%s: longest piece of main-thread work at most %.1f ms (ratio %.3f)%s\n", ok ? "OK" : "TOO SLOW", kLongestJobMs,
                longest->heldMs() / kLongestJobMs, everyThumbnailShown ? "" : "; the button did not show the photo every time");

    opened.window->setHidden(true);
    opened.screen.reset();
    opened.navigation.reset();
    opened.window.reset();
    std::error_code error;
    std::filesystem::remove_all(work, error);
    return ZEQBench::verdict(ok, everyThumbnailShown);
}
