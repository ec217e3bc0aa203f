// Opening a deck whose description holds 100,000 characters, from the shelf to the deck screen at
// rest, and closing it again: each frame (the animation tick and the drawing of the screen, at
// scale 2 on one core, on a stepped clock) must stay within a 60 Hz frame (16.7 ms). The tap that
// starts the opening, which lays the description out, is printed beside them (run with a short
// description to see what the description adds). The shelf, its decks and the deck screen are the
// application's own; the description is given to the first owned deck.
//   ZEQDeckDescriptionBench [round trips] [description length]

#include "../tests/shelf/ZEQTransitionTestSupport.h"
#include "UITesting.h"
#include "UIWindow.h"
#include "ZEQBackgroundJobs.h"
#include "ZEQBenchScreen.h"
#include "ZEQBenchShelf.h"
#include "ZEQBenchSupport.h"
#include "ZEQClock.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQDeckDescriptionViewController.h"
#include "ZEQDeckManager.h"
#include "ZEQDeckViewController.h"
#include "UITextView.h"
#include "ZEQNavigationController.h"
#include "ZEQQueue.h"
#include "ZEQShellScreens.h"
#include "ZEQDeckCollectionViewItem.h"
#include "ZEQDeckFolder.h"

#include <QWidget>

#include <thread>

namespace {

constexpr std::size_t kDescriptionLength = 100'000;  // the one measured; another may be given to compare

// Whether the deck screen on top shows the description in its text view.
bool ZEQDeckDescriptionBenchShows(ZEQNavigationController& navigation, const std::string& description)
{
    auto deckScreen = std::dynamic_pointer_cast<ZEQDeckViewController>(navigation.viewControllers().back());
    return deckScreen && deckScreen->descriptionViewController() && deckScreen->descriptionViewController()->deckDescription().text().rfind(description, 0) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string container = ZEQBench::useOwnContainer("description");
    ZEQBench::Screen screen(argc, argv);
    const int trips = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    ZEQScopedVirtualClock clock;
    auto shown = ZEQBench::showShelf();
    if (!shown)
        return 2;
    auto& shelf = shown->shelf;
    auto& navigation = shown->navigation;
    auto& window = shown->window;
    // The description, as long as the deck files may bring and five times more.
    auto deck = shelf->ownedDeckItems().front()->deck();
    std::string description;
    const std::size_t length = argc > 2 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[2]))) : kDescriptionLength;
    while (description.size() < length)
        description += "A party of friends guesses the word on the card held to the forehead, " + std::to_string(description.size()) + ". ";
    description.resize(length);
    ZEQDictionary strings = deck->deckLocalizations() ? *deck->deckLocalizations() : ZEQDictionary{};
    strings[ZEQDeckFolder::kDeckDescriptionKey] = ZEQValue(description);
    deck->setDeckLocalizations(std::make_shared<const ZEQDictionary>(std::move(strings)));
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
            if (times.back() > ZEQBench::kFrameMs)
                std::printf("over budget: %s %d, frame %d: %.2f ms (tick %.2f ms; processor time: main thread %.2f ms, all threads %.2f ms)\n",
                            what, trip + 1, frame, times.back(), ZEQBench::milliseconds(ticked - start), (ZEQBench::threadSeconds() - mainThreadStart) * 1e3,
                            (ZEQBench::processSeconds() - processorStart) * 1e3);
            if (!navigation->isTransitioning() && !ZEQTransitionTest::anyAnimation(stage))
                return;
        }
    };
    for (int trip = 0; trip < trips; ++trip) {
        const ui::IndexPath path = ui::IndexPath::forItem(0, ZEQDeckCollectionSectionOwned);
        auto start = std::chrono::steady_clock::now();
        shelf->collectionView().selectItemAtIndexPath(path, false, ui::CollectionViewScrollPosition::None);
        shelf->collectionViewDidSelectItemAtIndexPath(shelf->collectionView(), path);
        slowestStartMs = std::max(slowestStartMs, ZEQBench::milliseconds(std::chrono::steady_clock::now() - start));
        runFrames("opening", trip);
        if (navigation->viewControllers().size() != 2 || !ZEQDeckDescriptionBenchShows(*navigation, description)) {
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
    const bool framesOk = ZEQBench::reportFrames("deck with a description of " + std::to_string(length) + " characters opened and closed", times, ZEQBench::kFrameMs,
                                                 ZEQBench::kFrameMs);
    const bool ok = framesOk;
    window->setHidden(true);
    std::error_code error;
    std::filesystem::remove_all(container, error);
    return ok ? 0 : 1;
}
