// How long each frame of opening a deck from the shelf and closing it again takes at scale 2 on
// one core: the animation tick and the drawing of the screen, frame by frame on a stepped clock,
// against the third of a 60 Hz frame that a frame may take (16.7 ms / 3). The shelf, its decks and
// the deck screen are the application's own. A frame over budget is printed with the time of its
// tick and the processor time of the main thread and of every thread: a frame much longer than
// its processor time waited for the core, one whose other threads worked while the main thread
// waited shared the core with them.
//   ZEQDeckTransitionBench [round trips]

#include "../tests/shelf/ZEQTransitionTestSupport.h"
#include "UITesting.h"
#include "UIWindow.h"
#include "ZEQBackgroundJobs.h"
#include "ZEQBenchScreen.h"
#include "ZEQBenchShelf.h"
#include "ZEQBenchSupport.h"
#include "ZEQClock.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQDeckManager.h"
#include "ZEQNavigationController.h"
#include "ZEQQueue.h"
#include "ZEQShellScreens.h"

#include <QWidget>

#include <thread>

int main(int argc, char** argv)
{
    const std::string container = ZEQBench::useOwnContainer("transition");
    ZEQBench::Screen screen(argc, argv);
    const int trips = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    ZEQScopedVirtualClock clock;
    auto shown = ZEQBench::showShelf();
    if (!shown)
        return 2;
    auto& shelf = shown->shelf;
    auto& navigation = shown->navigation;
    auto& window = shown->window;
    ui::Testing::advance(1);
    // The shelf as the player sees it before the first tap: its first frames, which draw and
    // scale its covers for the first time, belong to its own appearance.
    for (int frame = 0; frame < 3; ++frame) {
        ZEQBench::settleBackgroundWork();
        ui::Testing::advance(1.0 / 60);
        ui::Testing::renderScreen(2);
    }
    ZEQBench::settleBackgroundWork();

    ui::View& stage = navigation->view();
    std::vector<double> times;
    // The main thread's work outside the frames: the tap or the close that starts a transition,
    // and the main-queue work between two frames.
    double slowestStartMs = 0;
    double slowestBetweenMs = 0;
    // Steps frame by frame until the transition and its last flight are over, timing the tick
    // and the drawing of each frame.
    auto runFrames = [&](const char* what, int trip) {
        for (int frame = 0; frame < 300; ++frame) {
            slowestBetweenMs = std::max(slowestBetweenMs, ZEQBench::settleBackgroundWork());
            const double processorStart = ZEQBench::processSeconds();
            const double mainThreadStart = ZEQBench::threadSeconds();
            const auto start = std::chrono::steady_clock::now();
            ui::Testing::advance(1.0 / 60);
            const auto ticked = std::chrono::steady_clock::now();
            ZEQImage image = ui::Testing::renderScreen(2);
            times.push_back(ZEQBench::milliseconds(std::chrono::steady_clock::now() - start));
            if (times.back() > ZEQBench::kFrameMs / 3)
                std::printf("over budget: %s %d, frame %d: %.2f ms (tick %.2f ms; processor time: main thread %.2f ms, all threads %.2f ms)\n",
                            what, trip + 1, frame, times.back(), ZEQBench::milliseconds(ticked - start), (ZEQBench::threadSeconds() - mainThreadStart) * 1e3,
                            (ZEQBench::processSeconds() - processorStart) * 1e3);
            if (!navigation->isTransitioning() && !ZEQTransitionTest::anyAnimation(stage))
                return;
        }
    };
    for (int trip = 0; trip < trips; ++trip) {
        const ui::IndexPath path = ui::IndexPath::forItem(trip % 2, ZEQDeckCollectionSectionOwned);
        auto start = std::chrono::steady_clock::now();
        shelf->collectionView().selectItemAtIndexPath(path, false, ui::CollectionViewScrollPosition::None);
        shelf->collectionViewDidSelectItemAtIndexPath(shelf->collectionView(), path);
        slowestStartMs = std::max(slowestStartMs, ZEQBench::milliseconds(std::chrono::steady_clock::now() - start));
        runFrames("opening", trip);
        if (navigation->viewControllers().size() != 2) {
            std::printf("no deck screen was opened\n");
            return 2;
        }
        start = std::chrono::steady_clock::now();
        navigation->popViewControllerAnimated(true);
        slowestStartMs = std::max(slowestStartMs, ZEQBench::milliseconds(std::chrono::steady_clock::now() - start));
        runFrames("closing", trip);
    }
    // Not frames of the animation, and not held to its budget, but printed: the work that the
    // transitions move off their frames must not come back here unseen.
    std::printf("outside the frames: slowest tap or close %.2f ms, slowest main-queue work between two frames %.2f ms\n", slowestStartMs,
                slowestBetweenMs);
    const bool ok = ZEQBench::reportFrames("deck open and close, the application's shelf and deck screen", times, ZEQBench::kFrameMs / 3,
                                           ZEQBench::kFrameMs / 3);
    window->setHidden(true);
    std::error_code error;
    std::filesystem::remove_all(container, error);
    return ok ? 0 : 1;
}
