#pragma once

// The shelf screen as the application runs it: a fresh container with the game's own resources,
// a fresh deck manager, the shelf registered with the main storyboard, and the application
// launched into the navigation over the shelf (with its launch lid). The content host is an
// address where nothing listens unless the test says otherwise.

#include "UIApplication.h"
#include "UIDevice+UIQPlatform.h"
#include "UIStepping.h"
#include "UITesting.h"
#include "UIWindow.h"
#include "ZEQAppDelegate.h"
#include "ZEQClock.h"
#include "ZEQContentHostTestSupport.h"
#include "ZEQDeckCell.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQDeckScreens.h"
#include "ZEQDefaultImageWindow.h"
#include "ZEQNavigationController.h"
#include "ZEQScriptedReachability.h"
#include "ZEQShelfStepping.h"
#include "ZEQShellScreens.h"
#include "ZEQTestSupport.h"
#include "ZEQUserDefaults.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ZEQShelfScreenTest {

using ZEQShelfStepping::step;
using ZEQShelfStepping::stepUntil;
// Lets real time pass for background work (deck loading) while the stepped clock stands.
using ui::Testing::waitUntil;

class ShelfApp {
public:
    explicit ShelfApp(ZEQDeviceProfile profile = {}, std::string contentHost = "http://127.0.0.1:9/")
        : container(ZEQEdition::Word, std::move(profile))
        , m_contentHost("BROVIX_CONTENT_HOST", contentHost)
    {
        // Online, with room on the disk, whatever the machine has.
        network.setFlags(NSQReachabilityFlagReachable);
        UIDevice::setFreeDiskSpaceOverride(std::uint64_t{10} << 30);
        manager = ZEQDeckManager::init();
        ZEQDeckManager::setSharedManager(manager);
        ZEQDeckCollectionViewController::registerScreens();
        ZEQRegisterDeckScreens();
        ZEQRegisterShellScreens();
    }

    ~ShelfApp()
    {
        if (ZEQDefaultImageWindow::currentWindow()) {
            ZEQDefaultImageWindow::hideDefaultImageWindowAnimated(false);
            ui::Testing::advance(0.5);
        }
        ZEQQueue::drainMain();
        ui::Application::shared().reset();
        // Work the manager started may still answer on the main queue.
        ZEQQueue::runMainUntil([] { return false; }, 0.05);
        ZEQDeckManager::setSharedManager(nullptr);
        UIDevice::setFreeDiskSpaceOverride(std::nullopt);
    }

    // The application's start: the lid, the navigation and the shelf (whose view loads as the
    // window is shown, which starts the loading of the decks).
    void launch()
    {
        delegate = std::make_shared<ZEQAppDelegate>();
        ui::Application::shared().launch(delegate, ZEQMainStoryboardName);
        navigation = std::dynamic_pointer_cast<ZEQNavigationController>(delegate->window()->rootViewController());
        ASSERT_TRUE(navigation);
        shelf = std::dynamic_pointer_cast<ZEQDeckCollectionViewController>(navigation->viewControllers().front());
        ASSERT_TRUE(shelf);
        ASSERT_TRUE(shelf->isViewLoaded());
    }

    // Launches and waits until the start-up chain has ended and every owned deck is on the shelf.
    void launchAndLoad()
    {
        launch();
        ASSERT_TRUE(
            waitUntil([&] { return manager->didFinishAllInitialDeckUpdates() && !manager->isUpdatingDownloadableResources(); }, 60));
        ASSERT_TRUE(waitUntil([&] { return shelf->ownedDeckItems().size() == manager->ownedDecks().size(); }));
    }

    ui::CollectionView& collectionView() { return shelf->collectionView(); }

    std::shared_ptr<ZEQDeckCell> deckCell(long item, long section)
    {
        collectionView().layoutIfNeeded();
        return std::dynamic_pointer_cast<ZEQDeckCell>(collectionView().cellForItemAtIndexPath(ui::IndexPath::forItem(item, section)));
    }

    ZEQScopedVirtualClock clock;
    ZEQTest::ScriptedReachability network;
    ZEQTest::TemporaryContainer container;
    std::shared_ptr<ZEQDeckManager> manager;
    std::shared_ptr<ZEQAppDelegate> delegate;
    std::shared_ptr<ZEQNavigationController> navigation;
    std::shared_ptr<ZEQDeckCollectionViewController> shelf;

private:
    ZEQContentHostTest::ScopedEnvironment m_contentHost;
};

} // namespace ZEQShelfScreenTest
