/*
 * Checks how pictures travel from a frame slot to the screen: a producer publishes into the slot,
 * the video view takes the newest entry on a display tick, and the stage is drawn and read back
 * pixel by pixel. The slot is first tested alone, for its counts and with a second thread. The
 * view tests then share a fixture with a virtual clock, so a tick happens when a test advances
 * time. A picture that is half red and half blue shows at a few points whether it was placed,
 * mirrored, cut or turned as expected.
 */
#include "UITestStage.h"
#include "UITesting.h"
#include "UIVideoView.h"
#include "ZEQClock.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ui;

namespace {

// Other takes in blends at edges and whatever else matches none of the three, so such a pixel
// fails a comparison instead of passing as the nearest colour.
enum class Hue { Red, Blue, White, Other };

Hue hueOf(std::uint32_t argb)
{
    int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    // The red and blue used here reach 208 in one channel, above the 200 asked for white, but
    // their other two channels are 32, so only a pixel bright in all three is white.
    if (r > 200 && g > 200 && b > 200)
        return Hue::White;
    if (r > 150 && g < 100 && b < 100)
        return Hue::Red;
    if (b > 150 && r < 100 && g < 100)
        return Hue::Blue;
    return Hue::Other;
}

// A 4:3 picture, red on its left half and blue on its right.
ZEQImage redBluePicture(int width = 64, int height = 48)
{
    // The whole picture starts out red, and the loop then paints the right half, from column width
    // / 2 on, blue.
    ZEQImage image = ZEQImage::make(width, height, 1.0, 0xFFD02020);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            image.setPixel(x, y, 0xFF2020D0);
    return image;
}

// Members are built in this order and destroyed in reverse, so the virtual clock is in place
// before the stage and the view exist and goes away after them.
struct VideoStage {
    ZEQScopedVirtualClock clock;
    UITestStage stage;
    std::shared_ptr<VideoFrameSlot> slot = std::make_shared<VideoFrameSlot>();
    std::shared_ptr<VideoView> video = VideoView::make({0, 0, 100, 100});
    VideoStage()
    {
        // Where the picture leaves the view uncovered the screen shows through, and the tests read
        // that as white.
        stage.screen().setBackgroundColor(ZEQColor::white());
        video->setFrameSlot(slot);
        stage.screen().addSubview(video);
    }
    // The hue at a point of the video view, as the screen shows it (scale 2).
    Hue hueAt(const ZEQImage& shown, Point p)
    {
        // The point is given in the view's own coordinates. It is converted to the screen and
        // doubled for the scale of the picture, so (25, 50) in the view at the origin reads pixel
        // (50, 100).
        Point q = video->convertPoint(p, &stage.screen());
        return hueOf(shown.pixel(static_cast<int>(q.x * 2), static_cast<int>(q.y * 2)));
    }
    ZEQImage shown() { return stage.screen().renderImage(true, 2); }
};

} // namespace

TEST(UIVideoView, SlotKeepsTheNewestFrameAndCountsTheReplacedOnesAsDropped)
{
    VideoFrameSlot slot;
    ZEQVideoFrame frame;
    ZEQImage image;
    // An empty slot that was never cleared has nothing to report.
    EXPECT_FALSE(slot.takeLatest(&frame, &image));
    for (int i = 0; i < 3; ++i)
        slot.publish(ZEQVideoFrame::fromImage(redBluePicture(), i));
    // Of the times 0, 1 and 2 the last stays, and the two it pushed out are the dropped ones. The
    // image comes back null because the entry was a video frame; the slot hands over one kind or
    // the other.
    ASSERT_TRUE(slot.takeLatest(&frame, &image));
    EXPECT_EQ(frame.time(), 2);
    EXPECT_TRUE(image.isNull());
    EXPECT_FALSE(slot.takeLatest(&frame, &image)) << "a frame is taken once";
    EXPECT_EQ(slot.publishedCount(), 3u);
    EXPECT_EQ(slot.droppedCount(), 2u);

    // A movie picture, then a clear before the next tick: the view is to go blank, and the
    // picture it never showed counts as dropped.
    slot.publish(redBluePicture());
    // Clearing is itself news to the view, so the next take succeeds once with both results null.
    // It does not count as a publication: the fourth one is the movie picture.
    slot.clear();
    ASSERT_TRUE(slot.takeLatest(&frame, &image));
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(image.isNull());
    EXPECT_EQ(slot.publishedCount(), 4u);
    EXPECT_EQ(slot.droppedCount(), 3u);
}

// Publishes from one thread while another takes. How many frames are taken depends on timing, so
// only the sum of taken and dropped is fixed.
TEST(UIVideoView, SlotAccountsForEveryFramePublishedFromAnotherThread)
{
    VideoFrameSlot slot;
    const ZEQVideoFrame frame = ZEQVideoFrame::fromImage(redBluePicture(16, 16), 0);
    constexpr int kFrames = 2000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kFrames; ++i)
            slot.publish(frame);
        done = true;
    });
    std::uint64_t taken = 0;
    ZEQVideoFrame out;
    ZEQImage image;
    while (!done)
        taken += slot.takeLatest(&out, &image) ? 1 : 0;
    // After the join nothing more can be published, so the one take that follows picks up a frame
    // left behind after the loop's last look. Without it the sum could be one short.
    producer.join();
    taken += slot.takeLatest(&out, &image) ? 1 : 0;
    EXPECT_EQ(slot.publishedCount(), static_cast<std::uint64_t>(kFrames));
    EXPECT_EQ(taken + slot.droppedCount(), static_cast<std::uint64_t>(kFrames));
}

TEST(UIVideoView, ShowsTheNewestFrameFromTheNextDisplayTick)
{
    VideoStage s;
    s.slot->publish(ZEQVideoFrame::fromImage(redBluePicture(), 0));
    EXPECT_EQ(s.hueAt(s.shown(), {25, 50}), Hue::White) << "nothing is shown before a display tick took the frame";
    // One sixtieth of a second is enough for one display tick, at which the view takes the frame.
    Testing::advance(1.0 / 60);
    EXPECT_EQ(s.hueAt(s.shown(), {25, 50}), Hue::Red);
    EXPECT_EQ(s.video->framesShown(), 1u);
    EXPECT_EQ(s.video->currentImage().pixelWidth(), 64);

    s.slot->clear();
    Testing::advance(1.0 / 60);
    EXPECT_EQ(s.hueAt(s.shown(), {25, 50}), Hue::White) << "a cleared slot leaves the view blank";
    EXPECT_TRUE(s.video->currentImage().isNull());
    // Going blank is not a shown frame, so the count stays at 1.
    EXPECT_EQ(s.video->framesShown(), 1u);

    // Out of its window the view takes nothing; back in, it goes on with the newest frame.
    s.video->removeFromSuperview();
    s.slot->publish(redBluePicture());
    Testing::advance(1.0 / 60);
    EXPECT_EQ(s.video->framesShown(), 1u);
    s.stage.screen().addSubview(s.video);
    Testing::advance(1.0 / 60);
    EXPECT_EQ(s.video->framesShown(), 2u);
}

TEST(UIVideoView, GravityAndMirroringPlaceThePicture)
{
    struct Case {
        const char* name;
        VideoGravity gravity;
        bool mirrored;
        // True publishes a video frame, false a plain image as for a movie; both must be placed by
        // the same rules.
        bool cameraFrame;
        std::vector<std::pair<Point, Hue>> expected;
    };
    // The picture is 64 by 48 and the view 100 square. Fitting scales by 100 / 64 to 100 by 75,
    // which leaves bars of 12.5 points, so y = 5 and y = 95 are white. Filling scales by 100 / 48
    // to a width of 133. The colours meet at x = 50 in each case, and points such as 44 and 56 lie
    // just to either side.
    const Case cases[] = {
        // 100 x 75 in the middle of the square: white bars above and below.
        {"aspect",
         VideoGravity::ResizeAspect,
         false,
         true,
         {{{25, 5}, Hue::White}, {{25, 50}, Hue::Red}, {{75, 50}, Hue::Blue}, {{75, 95}, Hue::White}}},
        // 133 x 100, cut at the sides: the corners are covered.
        {"aspect-fill",
         VideoGravity::ResizeAspectFill,
         false,
         true,
         {{{3, 3}, Hue::Red}, {{40, 50}, Hue::Red}, {{60, 50}, Hue::Blue}, {{97, 97}, Hue::Blue}}},
        {"resize",
         VideoGravity::Resize,
         false,
         true,
         {{{3, 3}, Hue::Red}, {{44, 97}, Hue::Red}, {{56, 3}, Hue::Blue}, {{97, 97}, Hue::Blue}}},
        {"resize-mirrored",
         VideoGravity::Resize,
         true,
         true,
         {{{3, 3}, Hue::Blue}, {{44, 97}, Hue::Blue}, {{56, 3}, Hue::Red}, {{97, 97}, Hue::Red}}},
        {"movie-picture", VideoGravity::ResizeAspect, false, false, {{{25, 5}, Hue::White}, {{25, 50}, Hue::Red}, {{75, 50}, Hue::Blue}}},
        {"movie-picture-mirrored-fill",
         VideoGravity::ResizeAspectFill,
         true,
         false,
         {{{3, 3}, Hue::Blue}, {{40, 50}, Hue::Blue}, {{60, 50}, Hue::Red}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stage for each case keeps a frame or setting from the last one out of the picture.
        VideoStage s;
        s.video->setVideoGravity(c.gravity);
        s.video->setMirrored(c.mirrored);
        if (c.cameraFrame)
            s.slot->publish(ZEQVideoFrame::fromImage(redBluePicture(), 0));
        else
            s.slot->publish(redBluePicture());
        Testing::advance(1.0 / 60);
        ZEQImage shown = s.shown();
        Testing::writePNG(shown, ZEQTest::makeTemporaryFolder("video") + "/" + c.name + ".png");
        for (const auto& [point, hue] : c.expected) {
            SCOPED_TRACE(std::to_string(point.x) + "," + std::to_string(point.y));
            EXPECT_EQ(s.hueAt(shown, point), hue);
        }
    }
}

TEST(UIVideoView, TurnedInPerspectiveThePictureIsDrawnThroughTheTransform)
{
    VideoStage s;
    // The frame leaves white space around the view, so an edge that moves inwards can be seen.
    s.video->setFrame({50, 50, 100, 100});
    s.video->setVideoGravity(VideoGravity::Resize);
    s.video->layer().setTransform(Transform3D::makePerspective(500).rotated(degreesToRadians(40), 0, 1, 0));
    s.slot->publish(ZEQVideoFrame::fromImage(redBluePicture(), 0));
    Testing::advance(1.0 / 60);
    ZEQImage shown = s.shown();
    Testing::writePNG(shown, ZEQTest::makeTemporaryFolder("video") + "/turned.png");
    // The near (left) half stays red and the far half blue; the far edge has come inwards.
    EXPECT_EQ(hueOf(shown.pixel(2 * 75, 2 * 100)), Hue::Red);
    EXPECT_EQ(hueOf(shown.pixel(2 * 120, 2 * 100)), Hue::Blue);
    // Turned by 40 degrees, the half width of 50 shrinks to about 38, and perspective draws the
    // far edge in a little more. It ends before x = 138, so 148 is white although the flat frame
    // reaches 150.
    EXPECT_EQ(hueOf(shown.pixel(2 * 148, 2 * 100)), Hue::White);
}
