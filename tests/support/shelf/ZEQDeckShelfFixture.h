#pragma once

// The shelf over a deck manager with decks of the test's own: installed decks in the container and
// offered ones from a content host served on 127.0.0.1. The container's resources hold the
// application's pictures and sounds but none of its decks.

#include "UIDevice+UIQPlatform.h"
#include "UIStage.h"
#include "UITesting.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "ZEQClock.h"
#include "ZEQContentHostTestSupport.h"
#include "ZEQDeckCell.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQDefaultImageWindow.h"
#include "ZEQNavigationController.h"
#include "ZEQScriptedReachability.h"
#include "ZEQShelfDeckFixtures.h"
#include "ZEQShelfStepping.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ZEQDeckShelfTest {

using ui::IndexPath;
using namespace ZEQShelfDeckFixtures;

inline constexpr long kOwned = ZEQDeckCollectionSectionOwned;
inline constexpr long kObtainable = ZEQDeckCollectionSectionObtainable;

inline std::vector<std::string> identifiersOf(const ZEQDeckCollectionViewItemArray& items)
{
    std::vector<std::string> identifiers;
    for (const auto& item : items)
        identifiers.push_back(item->deckIdentifier());
    return identifiers;
}

using ZEQShelfStepping::step;
using ZEQShelfStepping::stepUntil;

class ZEQDeckShelf : public ZEQContentHostTest::ContentHost {
protected:
    // An online network and a roomy disk unless a test says otherwise, whatever the machine has.
    ZEQDeckShelf() { network.setFlags(NSQReachabilityFlagReachable); }

    // Leading path segments of every address of the content host (see http-test-server.py).
    virtual std::string hostPrefix() const { return {}; }

    void SetUp() override
    {
        UIDevice::setFreeDiskSpaceOverride(std::uint64_t{10} << 30);
        setUpWithVersion("10.0.5", hostPrefix());
        // The application's own pictures and sounds, without its decks.
        for (const auto& entry : std::filesystem::directory_iterator(ZEQTest::resourcesPath())) {
            const auto extension = entry.path().extension();
            if (entry.is_regular_file() && (extension == ".png" || extension == ".caf"))
                std::filesystem::copy_file(entry.path(),
                                           ZEQAppEnvironment::shared().resourcesPath() + "/" + entry.path().filename().string());
        }
        ZEQDeckManager::setSharedManager(manager);
    }
    void TearDown() override
    {
        closeShelf();
        if (ZEQDefaultImageWindow::currentWindow()) {
            ZEQDefaultImageWindow::hideDefaultImageWindowAnimated(false);
            ui::Testing::advance(0.5);
        }
        ZEQQueue::runMainUntil([] { return false; }, 0.05);
        ZEQDeckManager::setSharedManager(nullptr);
        ContentHost::TearDown();
        UIDevice::setFreeDiskSpaceOverride(std::nullopt);
    }

    // The shelf as the storyboard makes it, under its navigation in a window (which loads its
    // view and so starts the decks' loading).
    void showShelf()
    {
        if (!shelf)
            shelf = ZEQDeckCollectionViewController::make();
        navigation = ZEQNavigationController::make(shelf);
        m_stage = std::make_unique<ui::Testing::Stage>(navigation);
        shelf->collectionView().layoutIfNeeded();
    }

    // Shows the shelf and waits until the start-up chain and its catalogue update have ended.
    void showLoadedShelf()
    {
        showShelf();
        ASSERT_TRUE(stepUntil([&] {
            return manager->didFinishAllInitialDeckUpdates() && !manager->isUpdatingDownloadableResources()
                   && recorder->count(ZEQDeckManagerDidUpdateDownloadableResourcesNotification) >= 1;
        }));
        step(0.5);
    }

    std::string installDeck(const std::string& name, std::uint32_t cover = 0xFF808080)
    {
        writeDeckFolder(decks(), identifierFor(name), name, cover);
        return identifierFor(name);
    }

    // A deck offered by the catalogue, with its preview and its contents (padded to `bytes` of
    // contents that do not compress, so that its download takes several progress steps).
    ZEQDictionary offerDeck(const std::string& name, std::size_t bytes = 0)
    {
        writeDeckArchive(name + "-Preview.zip");
        std::string folder = ZEQTest::makeTemporaryFolder("contents");
        ZEQManagerTest::writeContents(folder);
        if (bytes) {
            std::mt19937 random(7);
            std::string noise(bytes, '\0');
            for (char& c : noise)
                c = static_cast<char>(random() & 0xFF);
            ZEQTest::writeBytes(folder + "/Padding.bin", noise);
        }
        ZEQContentHostTest::makeZip(hostFolder() + "/brovix/decks/" + name + ".zip", folder);
        return entryFor(name, "1.0");
    }

    std::shared_ptr<ZEQDeckCell> cellFor(const std::shared_ptr<ZEQDeckCollectionViewItem>& item)
    {
        shelf->collectionView().layoutIfNeeded();
        for (const auto& cell : shelf->collectionView().visibleCells()) {
            auto deckCell = std::dynamic_pointer_cast<ZEQDeckCell>(cell);
            if (deckCell && deckCell->deckItem() == item)
                return deckCell;
        }
        return nullptr;
    }

    long itemCount(long section) { return shelf->collectionView().numberOfItemsInSection(section); }

    // Takes the shelf off the screen and forgets it, as the end of the process does.
    void closeShelf()
    {
        if (m_stage)
            m_stage->hide();
        navigation.reset();
        shelf.reset();
        m_stage.reset();
        ZEQQueue::runMainUntil([] { return false; }, 0.05);
    }

    // Stepped time for everything, the manager's timers included.
    ZEQScopedVirtualClock clock;
    ZEQTest::ScriptedReachability network;
    std::shared_ptr<ZEQDeckCollectionViewController> shelf;
    std::shared_ptr<ZEQNavigationController> navigation;

private:
    std::unique_ptr<ui::Testing::Stage> m_stage;
};

} // namespace ZEQDeckShelfTest
