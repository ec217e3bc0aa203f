#pragma once

// What the benchmarks that open decks from the shelf share: a container of their own, the shelf of
// the bundled decks in a window whose own painting is off, and a way to let background work finish
// between frames as it does while the screen waits for the next one.

#include "ZEQTransitionTestSupport.h"
#include "UITesting.h"
#include "UIWindow.h"
#include "ZEQBackgroundJobs.h"
#include "ZEQBenchScreen.h"
#include "ZEQBenchSupport.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQDeckManager.h"
#include "ZEQDeckScreens.h"
#include "ZEQNavigationController.h"
#include "ZEQQueue.h"
#include "ZEQShellScreens.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ZEQBench {

// Points the game's container at a folder of this run (answered, for removing it at the end) and
// the content host at nothing; before the screen is made.
inline std::string useOwnContainer(const std::string& name)
{
    const std::string container = std::filesystem::temp_directory_path().string() + "/brovix-bench-" + name + "-"
                                  + std::to_string(::getpid());
    ::setenv("BROVIX_HOME", container.c_str(), 1);
    ::setenv("BROVIX_CONTENT_HOST", "http://127.0.0.1:9/", 1);
    return container;
}

struct Shelf {
    std::shared_ptr<ZEQDeckManager> manager;
    std::shared_ptr<ZEQDeckCollectionViewController> shelf;
    std::shared_ptr<ZEQNavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

// The shelf with its bundled decks loaded, or nothing (said) when it has fewer than two to open.
inline std::unique_ptr<Shelf> showShelf()
{
    ZEQAppEnvironment::shared().ensureContainerFolders();
    auto stage = std::make_unique<Shelf>();
    stage->manager = ZEQDeckManager::init();
    ZEQDeckManager::setSharedManager(stage->manager);
    // The screens a deck opens into, registered as the game registers them at start-up.
    ZEQDeckCollectionViewController::registerScreens();
    ZEQRegisterShellScreens();
    ZEQRegisterDeckScreens();
    stage->shelf = ZEQDeckCollectionViewController::make();
    stage->navigation = ZEQNavigationController::make(stage->shelf);
    stage->window = std::make_shared<ui::Window>();
    stage->window->setRootViewController(stage->navigation);
    stage->window->makeKeyAndVisible();
    // The frames the benchmarks draw at scale 2 are the screen's: the window's own painting, at the
    // size of its widget, would draw each frame a second time, untimed and at another scale.
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->setUpdatesEnabled(false);
    auto& manager = *stage->manager;
    auto& shelf = *stage->shelf;
    ZEQQueue::runMainUntil([&] { return manager.didFinishAllInitialDeckUpdates() && shelf.ownedDeckItems().size() >= 2; }, 60);
    if (shelf.ownedDeckItems().size() < 2) {
        std::printf("the shelf has no decks to open\n");
        return nullptr;
    }
    return stage;
}

// Lets the background work started so far (the cover's loading, pictures made ready) finish in
// real time, between frames, as it does while the screen waits for the next one. Answers how long
// the main thread spent on the main-queue jobs that came back from it (completions, results put
// in place) and on Qt's events: that work delays the next frame if it is long.
inline double settleBackgroundWork()
{
    double mainMs = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        ZEQQueue::drainMain();
        mainMs += milliseconds(std::chrono::steady_clock::now() - start);
        if ((ZEQBackgroundJobs::busyQueues().empty() && !ZEQBackgroundJobs::hasPendingMainJobs())
            || std::chrono::steady_clock::now() >= deadline)
            return mainMs;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// The shelf as the player sees it before the first tap: its first frames, which draw and scale its
// covers for the first time, belong to its own appearance.
inline void drawShelfFirstFrames()
{
    ui::Testing::advance(1);
    for (int frame = 0; frame < 3; ++frame) {
        settleBackgroundWork();
        ui::Testing::advance(1.0 / 60);
        ui::Testing::renderScreen(2);
    }
    settleBackgroundWork();
}

// Decks opened from the shelf and closed again, frame by frame at scale 2: the time of each
// frame (its tick and its drawing), and the main thread's work outside the frames (the tap or
// the close that starts a transition, and the main-queue work between two frames).
class DeckTrips {
public:
    // Frames over `reportedMs` are printed one by one with their processor times.
    DeckTrips(Shelf& shown, double reportedMs)
        : m_shown(shown)
        , m_reportedMs(reportedMs)
    {
    }

    // Opens the owned deck at `item`; false when no deck screen came.
    bool open(int item, int trip)
    {
        const ui::IndexPath path = ui::IndexPath::forItem(item, ZEQDeckCollectionSectionOwned);
        auto& shelf = *m_shown.shelf;
        timeStart([&] {
            shelf.collectionView().selectItemAtIndexPath(path, false, ui::CollectionViewScrollPosition::None);
            shelf.collectionViewDidSelectItemAtIndexPath(shelf.collectionView(), path);
        });
        runFrames("opening", trip);
        return m_shown.navigation->viewControllers().size() == 2;
    }

    void close(int trip)
    {
        timeStart([&] { m_shown.navigation->popViewControllerAnimated(true); });
        runFrames("closing", trip);
    }

    // Not frames of the animation, and not held to its budget, but printed: the work that the
    // transitions move off their frames must not come back here unseen.
    void printOutsideTheFrames() const
    {
        std::printf("outside the frames: slowest tap or close %.2f ms, slowest main-queue work between two frames %.2f ms\n",
                    m_slowestStartMs, m_slowestBetweenMs);
    }

    const std::vector<double>& times() const { return m_times; }

private:
    template <typename Work>
    void timeStart(Work&& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        m_slowestStartMs = std::max(m_slowestStartMs, milliseconds(std::chrono::steady_clock::now() - start));
    }

    // Steps frame by frame until the transition and its last flight are over.
    void runFrames(const char* what, int trip)
    {
        ui::View& stage = m_shown.navigation->view();
        for (int frame = 0; frame < 300; ++frame) {
            m_slowestBetweenMs = std::max(m_slowestBetweenMs, settleBackgroundWork());
            const double processorStart = processSeconds();
            const double mainThreadStart = threadSeconds();
            const auto start = std::chrono::steady_clock::now();
            ui::Testing::advance(1.0 / 60);
            const auto ticked = std::chrono::steady_clock::now();
            ZEQImage image = ui::Testing::renderScreen(2);
            m_times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
            if (m_times.back() > m_reportedMs)
                std::printf(
                    "over budget: %s %d, frame %d: %.2f ms (tick %.2f ms; processor time: main thread %.2f ms, all threads %.2f ms)\n",
                    what, trip + 1, frame, m_times.back(), milliseconds(ticked - start), (threadSeconds() - mainThreadStart) * 1e3,
                    (processSeconds() - processorStart) * 1e3);
            if (!m_shown.navigation->isTransitioning() && !ZEQTransitionTest::anyAnimation(stage))
                return;
        }
    }

    Shelf& m_shown;
    double m_reportedMs;
    std::vector<double> m_times;
    double m_slowestStartMs = 0;
    double m_slowestBetweenMs = 0;
};

} // namespace ZEQBench
