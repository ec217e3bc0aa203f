/*
 * Launches the app delegate on simulated devices and checks its window, the lid over it and the
 * shelf beneath, then smaller jobs: clearing movies, quitting, answering an alert and rendering a
 * cover. The launch tests hand a delegate to the shared application and then read the window it
 * holds. Application, screen, user defaults and lid are shared by the whole process, so a
 * container or virtual clock must be in place before the launch that should use it, and the lid
 * must come down before the next launch. The quit tests run in a child process, and one leaves its
 * results on disk for the parent.
 */
#include "UIApplication.h"
#include "UIImageView.h"
#include "UIScreen.h"
#include "UIWindow.h"
#include "ZEQAppDelegate.h"
#include "ZEQDeckCustomCoverTemplateViewController.h"
#include "ZEQNavigationController.h"
#include "ZEQShellScreens.h"
#include "ZEQShellTestSupport.h"
#include "ZEQNotificationCenter.h"
#include "ZEQQueue.h"
#include "ZEQTestSupport.h"
#include "ZEQUserDefaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The lid is reached through static functions and belongs to no single delegate, so it is taken
// down after each test; otherwise a later launch would meet the lid of an earlier test.
class ZEQAppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override { ZEQRegisterShellScreens(); }
    void TearDown() override { takeDownLaunchLid(); }
};

} // namespace

TEST_F(ZEQAppDelegateTest, LaunchScalesTheWindowToTheScreenWidthAndPutsUpTheLid)
{
    struct Case {
        const char* name;
        ZEQDeviceProfile profile;
        double scale;
    };
    // The expected scale is the screen width divided by 320: 375 / 320 = 1.171875 and 768 / 320 =
    // 2.4. Height plays no part, since 1024 / 568 would give about 1.8 for the iPad.
    const Case cases[] = {
        {"iPhone 320 wide", deviceProfile(320, 568, "iPhone6,1"), 1.0},
        {"iPhone 375 wide", deviceProfile(375, 667, "iPhone8,1"), 1.171875},
        {"iPad", deviceProfile(768, 1024, "iPad4,1"), 2.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and before the launch, because the window takes its size from
        // the screen this profile describes.
        ZEQTest::TemporaryContainer container(ZEQEdition::Word, c.profile);
        auto delegate = std::make_shared<ZEQAppDelegate>();
        EXPECT_TRUE(ui::Application::shared().launch(delegate, ZEQMainStoryboardName));
        auto& window = delegate->window();
        ASSERT_TRUE(window);
        ui::AffineTransform t = window->transform();
        // a and d are the horizontal and vertical factors. Both must equal the width ratio, or the
        // canvas would be stretched in one direction.
        EXPECT_NEAR(t.a, c.scale, 1e-12);
        EXPECT_NEAR(t.d, c.scale, 1e-12);
        EXPECT_NEAR(window->bounds().width(), 320, 1e-9);
        // The frame is the bounds after the transform, so on the iPad a canvas 320 wide scaled by
        // 2.4 covers the 768 points of the screen.
        EXPECT_EQ(window->frame(), ui::Screen::main().bounds());
        EXPECT_FALSE(window->isHidden());
        // The root screen is the navigation over the shelf, laid out on the canvas.
        auto root = window->rootViewController();
        ASSERT_TRUE(root);
        EXPECT_TRUE(std::dynamic_pointer_cast<ZEQNavigationController>(root));
        EXPECT_NEAR(root->view().bounds().width(), 320, 1e-9);
        EXPECT_FALSE(ZEQDefaultImageWindow::isDefaultImageWindowHidden());
        // Showing a lid while one is up keeps the old one, so without this the next case would run
        // under a lid made for the previous screen.
        takeDownLaunchLid();
    }
}

TEST_F(ZEQAppDelegateTest, LaunchRegistersTheTermsDefaultWithoutStoringIt)
{
    auto delegate = std::make_shared<ZEQAppDelegate>();
    ui::Application::shared().launch(delegate, ZEQMainStoryboardName);
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    // Reading the key falls back to the registered default, while the persistent domain holds
    // stored values only. Checking both tells a registered 0 from one written to the user's
    // settings.
    EXPECT_EQ(defaults.objectForKey(ZEQAppDelegate::kShouldDisplayTermsInGamePlayKey), ZEQValue(0LL));
    EXPECT_FALSE(defaults.persistentDomain().count(ZEQAppDelegate::kShouldDisplayTermsInGamePlayKey));
}

TEST_F(ZEQAppDelegateTest, CleanupRemovesOnlyLeftOverMovies)
{
    ZEQTest::TemporaryContainer container;
    const std::string tmp = container.environment().temporaryPath();
    // The names mark the edges of the match: the extension must be at the very end, which spares
    // d.m4v.txt, and in lower case, which spares b.M4V.
    for (const char* name : {"a.m4v", "b.M4V", "c.mov", "d.m4v.txt", "e.m4v"})
        ZEQTest::writeBytes(tmp + "/" + name, "x");
    ZEQTest::LogCapture log;
    ZEQAppDelegate().cleanupTemporaryVideoFiles();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp))
        left.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so the names are sorted before
    // they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"b.M4V", "c.mov", "d.m4v.txt"}));
    // A line is logged for a successful removal too; "(null)" is then printed in place of an
    // error.
    EXPECT_TRUE(log.contains("Removing video file: " + tmp + "/a.m4v - error: (null)"));
    EXPECT_TRUE(log.contains("Removing video file: " + tmp + "/e.m4v - error: (null)"));
}

TEST_F(ZEQAppDelegateTest, CleanupOfAFolderThatCannotBeListedIsLoggedAndSkipped)
{
    ZEQTest::TemporaryContainer container;
    const std::string tmp = container.environment().temporaryPath();
    // A file where the folder should be: listing it fails whatever the rights of the test.
    fs::remove_all(tmp);
    ZEQTest::writeBytes(tmp, "not a folder");
    ZEQTest::LogCapture log;
    ZEQAppDelegate().cleanupTemporaryVideoFiles();
    // Only the fixed start of the message is compared, because the error text after it depends on
    // the system.
    EXPECT_TRUE(log.contains("Error occurred while attempting to clean temporary video files directory - "));
    // The clean-up must leave the path itself alone when it cannot list it.
    EXPECT_TRUE(fs::is_regular_file(tmp));
    fs::remove(tmp);
}

TEST_F(ZEQAppDelegateTest, DisplayNameIsTheSameInBothEditions)
{
    for (ZEQEdition edition : {ZEQEdition::Word, ZEQEdition::Tamlo}) {
        ZEQTest::TemporaryContainer container(edition);
        EXPECT_EQ(ZEQAppDisplayName(), "Tamlo");
    }
}

TEST_F(ZEQAppDelegateTest, KillAppEndsTheProcessWithStatusZero)
{
    // In this style the child starts the test program afresh instead of going on from a bare fork,
    // so threads already running in the parent cannot upset it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ZEQAppDelegate::killApp(), ::testing::ExitedWithCode(0), "");
}

// The process ends only after the background work has finished, with the user defaults written.
TEST_F(ZEQAppDelegateTest, KillAppLetsRunningWorkFinishAndWritesTheUserDefaultsFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process runs this test again; it finds the parent's folder in its environment.
    const char* inherited = std::getenv("BROVIX_KILL_APP_TEST_FOLDER");
    // The parent finds no variable and makes the folder; the child inherits the variable and uses
    // the same one. If the child made its own, the parent's checks below would look in a folder
    // where nothing was written.
    const std::string folder = inherited ? inherited : ZEQTest::makeTemporaryFolder("kill-app");
    ::setenv("BROVIX_KILL_APP_TEST_FOLDER", folder.c_str(), 1);
    auto quitWhileWorking = [&] {
        ZEQAppEnvironment::Options options;
        options.containerPath = folder + "/container";
        options.resourcesPath = ZEQTest::resourcesPath();
        auto environment = std::make_shared<ZEQAppEnvironment>(options);
        environment->ensureContainerFolders();
        // The environment is shared before the defaults are reset, so that the defaults opened
        // next belong to this container and are written to the file the parent reads.
        ZEQAppEnvironment::setShared(environment);
        ZEQUserDefaults::resetStandardUserDefaults();
        ZEQQueue strand("test.kill-app");
        // The pause makes sure that killApp() is called while the block is still busy. A quit that
        // did not wait would leave neither the file nor the value. The block asks for no saving of
        // the defaults, so that is left to killApp().
        strand.async([folder] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ZEQUserDefaults::standardUserDefaults().setInteger(7, "KillAppTestValue");
            std::ofstream(folder + "/work-finished") << "yes";
        });
        ZEQAppDelegate::killApp();
    };
    EXPECT_EXIT(quitWhileWorking(), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::exists(folder + "/work-finished"));
    // A separate defaults object opened on the child's file shows what reached the disk; the
    // parent's own standard defaults never saw the value.
    EXPECT_EQ(ZEQUserDefaults(folder + "/container/Library/Preferences/net.brovix.Brovix.plist").integerForKey("KillAppTestValue"), 7);
    ::unsetenv("BROVIX_KILL_APP_TEST_FOLDER");
}

TEST_F(ZEQAppDelegateTest, AlertAnswerOpensTheStorePageOnlyForTheFirstOtherButton)
{
    std::vector<std::string> opened;
    // The opener stands in for the system's and records the address; returning true reports it as
    // opened.
    ui::Application::shared().setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    auto delegate = std::make_shared<ZEQAppDelegate>();
    delegate->setStorePageAddress("https://store.example.org/other-game");
    // The cancel title takes index 0, so "Yes" is 1 and "Later" is 2. Only index 1 may open the
    // page.
    auto alert = ui::AlertView::make("Another game", "Have a look?", delegate, std::string("No"), {"Yes", "Later"});
    delegate->alertViewClickedButtonAtIndex(*alert, 0);
    delegate->alertViewClickedButtonAtIndex(*alert, 2);
    EXPECT_TRUE(opened.empty());
    delegate->alertViewClickedButtonAtIndex(*alert, 1);
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example.org/other-game"});
    // The opener refers to the local vector and the application lives on, so it must be removed
    // before the vector goes out of scope.
    ui::Application::shared().setURLOpener(nullptr);
}

TEST_F(ZEQAppDelegateTest, CoverRendererDrawsPhotoAndTitleOnTheNextTurn)
{
    auto delegate = std::make_shared<ZEQAppDelegate>();
    ui::Application::shared().launch(delegate, ZEQMainStoryboardName);
    auto renderer = delegate->deckCustomCoverCreationBlock();
    ASSERT_TRUE(renderer);
    std::size_t subviewsBefore = delegate->window()->subviews().size();

    ZEQImage photo = ZEQImage::make(100, 100, 1, 0xFF1060E0);
    std::optional<ZEQImage> cover;
    renderer(nullptr, photo, "Our Holiday", [&](ZEQImage image) { cover = image; });
    EXPECT_FALSE(cover);
    // While the cover is pending, its template sits in the window as one extra subview. It must be
    // gone once the image has been delivered, or each cover would leave a view behind.
    EXPECT_EQ(delegate->window()->subviews().size(), subviewsBefore + 1);
    ZEQ_WAIT_UNTIL(cover.has_value());
    EXPECT_EQ(delegate->window()->subviews().size(), subviewsBefore);

    ui::Testing::writePNG(*cover, ZEQTest::makeTemporaryFolder("cover") + "/cover.png");
    double scale = ui::Screen::main().scale();
    EXPECT_EQ(cover->scale(), scale);
    EXPECT_EQ(cover->pixelWidth(), static_cast<int>(ZEQDeckCustomCoverTemplateViewController::kWidth * scale));
    EXPECT_EQ(cover->pixelHeight(), static_cast<int>(ZEQDeckCustomCoverTemplateViewController::kHeight * scale));
    // The photo fills the frame in the middle; the corners are cut round (transparent).
    std::uint32_t middle = cover->pixel(cover->pixelWidth() / 2, cover->pixelHeight() / 3);
    // The sample is taken a third of the way down, above the title band, and must match the
    // photo's colour exactly.
    EXPECT_EQ(middle, 0xFF1060E0u);
    // The top byte of a pixel is its alpha, so a zero there means fully transparent whatever the
    // colour bits say.
    EXPECT_EQ(cover->pixel(0, 0) >> 24, 0u);
    // The title is drawn in white on the band at the bottom.
    int white = 0;
    // Counts pure white pixels in the lowest 150 rows. The blurred edges of letters do not count,
    // and the photo has no white of its own, so the bound of 200 needs real text without depending
    // on exact glyph shapes.
    for (int y = cover->pixelHeight() - 150; y < cover->pixelHeight(); ++y)
        for (int x = 0; x < cover->pixelWidth(); ++x)
            white += cover->pixel(x, y) == 0xFFFFFFFFu;
    EXPECT_GT(white, 200);
    // The renderer is made once.
    EXPECT_EQ(delegate->deckCustomCoverCreationBlock().target_type(), renderer.target_type());
}

TEST_F(ZEQAppDelegateTest, LidStaysUntilTheManagerHasOwnedDecksThenUncoversTheShelf)
{
    // With the virtual clock, time moves only through advance(), so two seconds of waiting cost
    // nothing and give the same result on each run.
    ZEQScopedVirtualClock clock;
    auto delegate = std::make_shared<ZEQAppDelegate>();
    ui::Application::shared().launch(delegate, ZEQMainStoryboardName);
    ui::Testing::advance(2.0);
    auto lidColour = ui::Testing::renderScreen(1).pixel(5, 300);
    EXPECT_FALSE(ZEQDefaultImageWindow::isDefaultImageWindowHidden());

    ZEQNotificationCenter::defaultCenter().postNotificationName("ZEQDeckManagerDidLoadOwnedDecksNotification");
    // One second is enough for the 0.4 second delay and the slide of equal length that follow the
    // notification.
    ui::Testing::advance(1.0);
    EXPECT_EQ(ZEQDefaultImageWindow::currentWindow(), nullptr);
    // What shows now is the shelf of the main window.
    auto shelfColour = ui::Testing::renderScreen(1).pixel(5, 300);
    EXPECT_NE(shelfColour, lidColour);
    // A colour that merely differs from the lid could also be an empty window, so the shelf's own
    // colour is checked as well.
    EXPECT_EQ(shelfColour, 0xFF5C3A26u);
}

TEST_F(ZEQAppDelegateTest, ShelfLoadsAfterTheLaunchHandlerAsTheWindowIsShown)
{
    struct Delegate : ZEQAppDelegate {
        // Starts as true so that the check below also fails if the overridden handler is never
        // called.
        bool rootLoadedDuringLaunch = true;
        bool applicationDidFinishLaunching(ui::Application& application, const ZEQDictionary& options) override
        {
            // The root screen already exists here but its view must not. The state is read before
            // the base handler runs, and asking for the view itself could load it.
            rootLoadedDuringLaunch = window()->rootViewController()->isViewLoaded();
            return ZEQAppDelegate::applicationDidFinishLaunching(application, options);
        }
    };
    auto delegate = std::make_shared<Delegate>();
    ui::Application::shared().launch(delegate, ZEQMainStoryboardName);
    EXPECT_FALSE(delegate->rootLoadedDuringLaunch);
    auto root = delegate->window()->rootViewController();
    EXPECT_TRUE(root->isViewLoaded());
    EXPECT_EQ(root->appearance(), ui::ViewController::Appearance::Appeared);
}
