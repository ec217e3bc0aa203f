// Downloading an offered deck from its deck screen, against the content host on 127.0.0.1: the
// disk-space check, the disabled button and the way back to the shelf once the deck is on its way.

#include "UIAlertView.h"
#include "UIButton.h"
#include "UIDevice+UIQPlatform.h"
#include "UITesting.h"
#include "ZEQDeckScreens.h"
#include "ZEQDeckShelfFixture.h"
#include "ZEQDeckViewController.h"
#include "ZEQThreeButtons.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace ZEQDeckShelfTest;
using ui::IndexPath;

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(ZEQDeckShelf, DownloadFromTheDeckScreenChecksTheDiskAndGoesBackToTheShelf)
{
    ZEQDeckCollectionViewController::registerScreens();
    ZEQRegisterDeckScreens();
    writeCatalogueEntries({offerDeck("Planets", 200'000)});
    showLoadedShelf();
    ASSERT_EQ(itemCount(kObtainable), 1);
    auto planets = shelf->obtainableDeckItems()[0]->deck();

    shelf->collectionViewDidSelectItemAtIndexPath(shelf->collectionView(), IndexPath::forItem(0, kObtainable));
    step(0.6);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    auto screen = std::dynamic_pointer_cast<ZEQDeckViewController>(navigation->viewControllers().back());
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->threeButtonsStack().back(), screen->downloadButtonsView());
    auto download = screen->downloadButtonsView()->middleButton();

    // A nearly full disk (found by the manager's next check): the alert, and nothing is fetched.
    UIDevice::setFreeDiskSpaceOverride(std::uint64_t{1} << 20);
    ui::Testing::advance(61, 0.5); // the manager checks the disk once a minute
    ASSERT_TRUE(manager->isDiskSpaceLow());
    ui::Testing::tap(*download);
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Brovix! needs more space!");
    ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "OK");
    alerts[0]->tapButtonAtIndex(0);
    step(2);
    EXPECT_FALSE(screen->lowDiskSpaceAlertView());
    EXPECT_EQ(planets->deckState(), ZEQDeckStateObtainable);
    EXPECT_TRUE(download->isEnabled());
    EXPECT_EQ(readAll(hostFolder() + "-requests.log").find("Planets.zip"), std::string::npos);
    EXPECT_EQ(navigation->viewControllers().size(), 2u);

    // Room again: the button disables, the download starts and the screen goes back to the shelf.
    UIDevice::setFreeDiskSpaceOverride(std::uint64_t{10} << 30);
    ui::Testing::advance(61, 0.5); // the manager checks the disk once a minute
    ASSERT_FALSE(manager->isDiskSpaceLow());
    ui::Testing::tap(*download);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_FALSE(download->isEnabled());
    ASSERT_TRUE(stepUntil([&] { return navigation->viewControllers().size() == 1u && !navigation->isTransitioning(); }));
    step(1);
    EXPECT_TRUE(planets->isUpdating() || planets->deckState() == ZEQDeckStatePlayable);
    EXPECT_FALSE(planets->isDeckOpened());
    EXPECT_TRUE(screen->purchasedDeck() || planets->isUpdating());
    ASSERT_TRUE(stepUntil([&] { return planets->deckState() == ZEQDeckStatePlayable; }, 60));
    EXPECT_NE(readAll(hostFolder() + "-requests.log").find("Planets.zip"), std::string::npos);
}

} // namespace
