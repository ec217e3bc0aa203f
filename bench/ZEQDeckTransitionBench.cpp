// How long each frame of opening a deck from the shelf and closing it again takes at scale 2 on
// one core: the animation tick and the drawing of the screen, frame by frame on a stepped clock,
// against the third of a 60 Hz frame that a frame may take (16.7 ms / 3). The shelf, its decks and
// the deck screen are the application's own.
//   ZEQDeckTransitionBench [round trips]

#include "../tests/shelf/ZEQTransitionTestSupport.h"
#include "UITesting.h"
#include "UIWindow.h"
#include "ZEQBackgroundJobs.h"
#include "ZEQBenchScreen.h"
#include "ZEQClock.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQDeckManager.h"
#include "ZEQNavigationController.h"
#include "ZEQQueue.h"
#include "ZEQShellScreens.h"

#include <QWidget>

namespace {

// Lets the background work started so far (the cover's loading) finish in real time, untimed.
void settleBackgroundWork()
{
    ZEQQueue::runMainUntil([] { return ZEQBackgroundJobs::busyQueues().empty() && !ZEQBackgroundJobs::hasPendingMainJobs(); }, 10);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string container = std::filesystem::temp_directory_path().string() + "/brovix-bench-transition-" + std::to_string(::getpid());
    ::setenv("BROVIX_HOME", container.c_str(), 1);
    ::setenv("BROVIX_CONTENT_HOST", "http://127.0.0.1:9/", 1);
    ZEQBench::Screen screen(argc, argv);
    const int trips = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    ZEQAppEnvironment::shared().ensureContainerFolders();
    ZEQScopedVirtualClock clock;

    auto manager = ZEQDeckManager::init();
    ZEQDeckManager::setSharedManager(manager);
    ZEQDeckCollectionViewController::registerScreens();
    ZEQRegisterShellScreens();
    auto shelf = ZEQDeckCollectionViewController::make();
    auto navigation = ZEQNavigationController::make(shelf);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    // The frame drawn below at scale 2 is the screen's: the window's own painting, at the size of
    // its widget, would draw each frame a second time, untimed and at another scale.
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->setUpdatesEnabled(false);
    ZEQQueue::runMainUntil([&] { return manager->didFinishAllInitialDeckUpdates() && shelf->ownedDeckItems().size() >= 2; }, 60);
    if (shelf->ownedDeckItems().size() < 2) {
        std::printf("the shelf has no decks to open\n");
        return 2;
    }
    ui::Testing::advance(1);

    ui::View& stage = navigation->view();
    std::vector<double> times;
    // Steps frame by frame until the transition and its last flight are over, timing the tick
    // and the drawing of each frame.
    auto runFrames = [&] {
        for (int frame = 0; frame < 300; ++frame) {
            settleBackgroundWork();
            const auto start = std::chrono::steady_clock::now();
            ui::Testing::advance(1.0 / 60);
            ZEQImage image = ui::Testing::renderScreen(2);
            times.push_back(ZEQBench::milliseconds(std::chrono::steady_clock::now() - start));
            if (!navigation->isTransitioning() && !ZEQTransitionTest::anyAnimation(stage))
                return;
        }
    };
    for (int trip = 0; trip < trips; ++trip) {
        const ui::IndexPath path = ui::IndexPath::forItem(trip % 2, ZEQDeckCollectionSectionOwned);
        shelf->collectionView().selectItemAtIndexPath(path, false, ui::CollectionViewScrollPosition::None);
        shelf->collectionViewDidSelectItemAtIndexPath(shelf->collectionView(), path);
        runFrames();
        if (navigation->viewControllers().size() != 2) {
            std::printf("no deck screen was opened\n");
            return 2;
        }
        navigation->popViewControllerAnimated(true);
        runFrames();
    }
    const bool ok = ZEQBench::reportFrames("deck open and close, the application's shelf and deck screen", times, ZEQBench::kFrameMs / 3,
                                           ZEQBench::kFrameMs / 3);
    window->setHidden(true);
    std::error_code error;
    std::filesystem::remove_all(container, error);
    return ok ? 0 : 1;
}
