#pragma once

// What the benchmarks that open decks from the shelf share: a container of their own, the shelf of
// the bundled decks in a window whose own painting is off, and a way to let background work finish
// between frames as it does while the screen waits for the next one.

#include "UIWindow.h"
#include "ZEQBackgroundJobs.h"
#include "ZEQBenchSupport.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQDeckManager.h"
#include "ZEQNavigationController.h"
#include "ZEQQueue.h"
#include "ZEQShellScreens.h"

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace ZEQBench {

// Points the game's container at a folder of this run (answered, for removing it at the end) and
// the content host at nothing; before the screen is made.
inline std::string useOwnContainer(const std::string& name)
{
    const std::string container = std::filesystem::temp_directory_path().string() + "/brovix-bench-" + name + "-" + std::to_string(::getpid());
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
    ZEQDeckCollectionViewController::registerScreens();
    ZEQRegisterShellScreens();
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
        if ((ZEQBackgroundJobs::busyQueues().empty() && !ZEQBackgroundJobs::hasPendingMainJobs()) || std::chrono::steady_clock::now() >= deadline)
            return mainMs;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

} // namespace ZEQBench
