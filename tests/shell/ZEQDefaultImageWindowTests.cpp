/*
 * Drives the launch lid, a window above the status bar that hides the app until the decks are
 * known, through its static functions. Showing puts up a picture chosen by screen height; hiding
 * waits, plays a sound, moves the window off the top and then lets go of it. As there is one
 * current lid for the whole process, each test takes it down at its end. The timing tests install
 * a virtual clock before the lid is shown and step it just short of and just past each moment that
 * matters.
 */
#include "UIScreen.h"
#include "UITesting.h"
#include "ZEQDefaultImageWindow.h"
#include "ZEQImageNamed.h"
#include "ZEQImageQt.h"
#include "ZEQNotificationCenter.h"
#include "ZEQShellTestSupport.h"
#include "ZEQShelfPlaceholderViewController.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

class ZEQDefaultImageWindowTest : public ::testing::Test {
protected:
    void TearDown() override { takeDownLaunchLid(); }
};

} // namespace

TEST_F(ZEQDefaultImageWindowTest, ImageIsChosenByTheScreenHeight)
{
    struct Case {
        double height;
        const char* name;
    };
    // The tested heights place one change of picture between 480 and 568 and the next between 667
    // and 800. Anything taller, such as 1024, shares the picture of the tall phones.
    for (const auto& c : {Case{812, "LaunchImageLidX"}, Case{800, "LaunchImageLidX"}, Case{667, "LaunchImageLid1136"},
                          Case{568, "LaunchImageLid1136"}, Case{480, "LaunchImageLid960"}, Case{1024, "LaunchImageLidX"}}) {
        SCOPED_TRACE(c.height);
        EXPECT_STREQ(ZEQDefaultImageWindow::imageNameForScreenHeight(c.height), c.name);
    }
}

TEST_F(ZEQDefaultImageWindowTest, LidCoversTheScreenWithItsPictureAtTwoDeviceProfiles)
{
    struct Case {
        const char* name;
        ZEQDeviceProfile profile;
        const char* image;
    };
    const Case cases[] = {
        {"phone 320 x 568", deviceProfile(320, 568), "LaunchImageLid1136"},
        {"phone 375 x 812", deviceProfile(375, 812), "LaunchImageLidX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::TemporaryContainer container(ZEQEdition::Word, c.profile);
        ZEQDefaultImageWindow::showDefaultImageWindowAnimated(false);
        auto lid = ZEQDefaultImageWindow::currentWindow();
        ASSERT_TRUE(lid);
        // One level above the status bar, so that the lid covers that too.
        EXPECT_EQ(lid->windowLevel(), ui::Window::LevelStatusBar + 1);
        EXPECT_FALSE(lid->isHidden());
        EXPECT_EQ(lid->frame(), ui::Screen::main().bounds());

        // Rendered at two pixels per point, so the 320 x 568 screen gives an image of 640 x 1136
        // pixels.
        ZEQImage screen = ui::Testing::renderScreen(2);
        ui::Testing::writePNG(screen, ZEQTest::makeTemporaryFolder("lid") + "/" + c.image + ".png");
        // What the screen should show: the picture stretched over the whole screen.
        QImage expected = ZEQImageQt::toQImage(ZEQImageNamed(c.image))
                              .scaled(screen.pixelWidth(), screen.pixelHeight(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        auto difference = ui::Testing::compare(screen, ZEQImageQt::fromQImage(expected, 2), 24);
        // The share of differing pixels means something only for images of equal size, so a
        // mismatch ends the test here.
        ASSERT_TRUE(difference.sameSize);
        // Up to one percent may differ, because the two sides are scaled by different code and
        // need not agree at every edge.
        EXPECT_LT(difference.differingFraction, 0.01);
        takeDownLaunchLid();
    }
}

TEST_F(ZEQDefaultImageWindowTest, SecondShowKeepsTheFirstLid)
{
    ZEQDefaultImageWindow::showDefaultImageWindowAnimated(false);
    auto first = ZEQDefaultImageWindow::currentWindow();
    // The second call also asks for animation, to show that it neither replaces nor restarts the
    // lid already up.
    ZEQDefaultImageWindow::showDefaultImageWindowAnimated(true);
    EXPECT_EQ(ZEQDefaultImageWindow::currentWindow(), first);
    EXPECT_FALSE(ZEQDefaultImageWindow::isDefaultImageWindowHidden());
}

TEST_F(ZEQDefaultImageWindowTest, HidingSlidesTheLidUpAfterTheDelayWithItsSound)
{
    struct Case {
        const char* name;
        bool animated;
        double slideEnds;
    };
    // The slide starts 0.4 seconds after the call. Animated, it takes another 0.4 and ends at 0.8;
    // otherwise the lid jumps away as soon as the delay is over.
    for (const auto& c : {Case{"animated", true, 0.8}, Case{"not animated", false, 0.4}}) {
        SCOPED_TRACE(c.name);
        ZEQScopedVirtualClock clock;
        ShellSoundRecorder sounds;
        ZEQDefaultImageWindow::showDefaultImageWindowAnimated(false);
        auto lid = ZEQDefaultImageWindow::currentWindow();
        double height = lid->frame().height();
        int completions = 0;
        ZEQDefaultImageWindow::hideDefaultImageWindowAnimated(c.animated, [&] { ++completions; });
        // The lid counts as hidden from the moment hiding is asked for, although its window stays
        // current until the slide has ended. Code that needs the window gone must wait for the
        // completion.
        EXPECT_TRUE(ZEQDefaultImageWindow::isDefaultImageWindowHidden());
        EXPECT_EQ(ZEQDefaultImageWindow::currentWindow(), lid);

        ui::Testing::advance(0.39);
        EXPECT_TRUE(sounds.played.empty());
        EXPECT_EQ(lid->layer().presentation().frame().minY(), 0); // still in place during the delay
        ui::Testing::advance(0.02);
        EXPECT_EQ(sounds.played, std::vector<std::string>{"SoundBoxCoverSlideOff"});
        if (c.animated) {
            // This brings the time to 0.61, about halfway through the slide. The presentation
            // layer gives the position on screen at that moment, which must lie strictly between
            // start and end.
            ui::Testing::advance(0.2);
            double y = lid->layer().presentation().frame().minY();
            EXPECT_LT(y, 0);
            EXPECT_GT(y, -height);
            EXPECT_EQ(completions, 0);
        }
        // Goes to 0.02 past the end. Animated: 0.41 + 0.2 + 0.21 = 0.82; not animated: 0.41 + 0.01
        // = 0.42.
        ui::Testing::advance(c.slideEnds - 0.41 - (c.animated ? 0.2 : 0) + 0.02);
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(lid->isHidden());
        EXPECT_EQ(ZEQDefaultImageWindow::currentWindow(), nullptr);
        EXPECT_EQ(lid->frame().minY(), -height);
        // These two sounds are loaded while the lid goes away, but neither is played here.
        EXPECT_EQ(sounds.loaded, (std::vector<std::string>{"DeckZoom", "DeckFlip"}));
    }
}

TEST_F(ZEQDefaultImageWindowTest, HidingWithoutALidOnlyCallsTheCompletionOnTheNextTurn)
{
    ShellSoundRecorder sounds;
    int completions = 0;
    ZEQDefaultImageWindow::hideDefaultImageWindowAnimated(true, [&] { ++completions; });
    EXPECT_EQ(completions, 0);
    ZEQ_WAIT_UNTIL(completions == 1);
    // Leaves out the completion, which must be allowed even with no lid; draining the main queue
    // runs whatever the call may have put there.
    ZEQDefaultImageWindow::hideDefaultImageWindowAnimated(true);
    ZEQQueue::drainMain();
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(ZEQDefaultImageWindowTest, PlaceholderShelfRemovesTheLidOnceTheManagerHasOwnedDecks)
{
    ZEQScopedVirtualClock clock;
    auto shelf = ZEQShelfPlaceholderViewController::make();
    ZEQDefaultImageWindow::showDefaultImageWindowAnimated(false);
    ui::Testing::advance(1.0);
    EXPECT_FALSE(ZEQDefaultImageWindow::isDefaultImageWindowHidden());

    ZEQNotificationCenter::defaultCenter().postNotificationName("ZEQDeckManagerDidLoadOwnedDecksNotification");
    // A short step is enough for the shelf to react and start the hiding; the full second below
    // then covers delay and slide.
    ui::Testing::advance(0.05);
    EXPECT_TRUE(ZEQDefaultImageWindow::isDefaultImageWindowHidden());
    ui::Testing::advance(1.0);
    EXPECT_EQ(ZEQDefaultImageWindow::currentWindow(), nullptr);

    // Later changes find the lid gone.
    ZEQNotificationCenter::defaultCenter().postNotificationName("ZEQDeckManagerDecksDidChangeNotification");
    ui::Testing::advance(1.0);
    EXPECT_EQ(ZEQDefaultImageWindow::currentWindow(), nullptr);
}
