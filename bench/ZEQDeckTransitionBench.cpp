// How long each frame of opening a deck from the shelf and closing it again takes at scale 2 on
// one core: the animation tick and the drawing of the screen, frame by frame on a stepped clock,
// against the third of a 60 Hz frame that a frame may take (16.7 ms / 3). The shelf, its decks and
// the deck screen are the application's own. A frame over budget is printed with the time of its
// tick and the processor time of the main thread and of every thread: a frame much longer than
// its processor time waited for the core, one whose other threads worked while the main thread
// waited shared the core with them.
//   ZEQDeckTransitionBench [round trips]

#include "ZEQTransitionTestSupport.h"
#include "UITesting.h"
#include "UIWindow.h"
#include "ZEQBackgroundJobs.h"
#include "ZEQBenchRenderCounts.h"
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
    const int trips = argc > 1 ? std::max(1, std::atoi(argv[1])) : ZEQBench::repetitions(4);
    ZEQScopedVirtualClock clock;
    auto shown = ZEQBench::showShelf();
    if (!shown)
        return 2;
    auto& window = shown->window;
    ZEQBench::drawShelfFirstFrames();
    ZEQBench::DeckTrips deckTrips(*shown, ZEQBench::kFrameMs / 3);
    ZEQBench::RenderCountsPerFrame counts;
    for (int trip = 0; trip < trips; ++trip) {
        if (!deckTrips.open(trip % 2, trip)) {
            std::printf("no deck screen was opened\n");
            return 2;
        }
        deckTrips.close(trip);
    }
    deckTrips.printOutsideTheFrames();
    counts.print("transition frames", deckTrips.times().size());
    const bool ok = ZEQBench::reportFrames("deck open and close, the application's shelf and deck screen", deckTrips.times(),
                                           ZEQBench::kFrameMs / 3, ZEQBench::kFrameMs / 3);
    window->setHidden(true);
    std::error_code error;
    std::filesystem::remove_all(container, error);
    return ZEQBench::verdict(ok);
}
