/*
 * Feeds made-up frames through the overlay filter and checks where the overlay lands and how it
 * blends. The camera goes to input 0, a still image to input 1, and a collector at the output
 * keeps what comes out. drawOverlay builds this chain for the pixel tests with the second-frame
 * check off, so that one camera frame is enough, and returns a null image when nothing was passed
 * on. The last test compares the filter with the check on and off.
 */
#include "ZEQTestSupport.h"
#include "ZEQVideoOverlayFilter.h"

#include <cstdlib>
#include <mutex>

namespace {

class FrameCollector : public ZEQVideoTarget {
public:
    void receiveVideoFrame(const ZEQVideoFrame& frame, int) override
    {
        std::lock_guard lock(m_mutex);
        m_frames.push_back(frame);
    }
    // Returns a copy made under the lock, so a caller can go through it while further frames
    // arrive.
    std::vector<ZEQVideoFrame> frames() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<ZEQVideoFrame> m_frames;
};

// Compares blue, green and red in turn (shifts 0, 8 and 16) and leaves alpha out. A difference
// equal to the tolerance still passes: 0x8C against 0x80 is off by 12 and fits, 0x8D does not.
bool near(std::uint32_t actual, std::uint32_t expected, int tolerance = 12)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        int a = static_cast<int>((actual >> shift) & 0xFF);
        int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance)
            return false;
    }
    return true;
}

// Draws one camera frame of 320 x 240 in `background` through the filter with the overlay given.
ZEQImage drawOverlay(const ZEQImage& overlay, std::uint32_t background, bool preventRendering = false)
{
    auto filter = std::make_shared<ZEQVideoOverlayFilter>();
    filter->disableSecondFrameCheck();
    filter->setPreventRendering(preventRendering);
    auto collector = std::make_shared<FrameCollector>();
    filter->addTarget(collector);
    ZEQStillImageSource source(overlay);
    if (!overlay.isNull())
        source.addTarget(filter, 1);
    // Sent last, because with the check off this frame alone triggers the drawing; an overlay
    // connected afterwards would be missing from the result.
    filter->receiveVideoFrame(ZEQVideoFrame::fromImage(ZEQImage::make(320, 240, 1.0, background), 0), 0);
    auto frames = collector->frames();
    return frames.empty() ? ZEQImage() : frames.front().toImage();
}

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

} // namespace

TEST(ZEQVideoOverlayFilter, OverlayRectIsInsetATenthFromTheBottomLeftCorner)
{
    struct Case {
        const char* name;
        ZEQPixelSize output;
        ZEQPixelSize overlay;
        ZEQPixelRect expected;
    };
    // The inset is a tenth of the overlay, not of the frame, and y counts from the top. A 192
    // square in 640 x 480 gives x = 19.2 and y = 480 - 192 - 19.2 = 268.8. For the tablet overlay
    // x = 43.2 comes from the width, and y = 1080 - 324 - 32.4 = 723.6 from the height.
    const Case cases[] = {
        {"high preset, phone overlay", {640, 480}, {192, 192}, {19.2, 268.8, 192, 192}},
        {"medium preset", {480, 360}, {144, 144}, {14.4, 201.6, 144, 144}},
        {"widescreen tablet overlay", {1920, 1080}, {432, 324}, {43.2, 723.6, 432, 324}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rect = ZEQVideoOverlayFilter::overlayRect(c.output, c.overlay);
        ASSERT_TRUE(rect.has_value());
        EXPECT_NEAR(rect->x, c.expected.x, 1e-9);
        EXPECT_NEAR(rect->y, c.expected.y, 1e-9);
        EXPECT_NEAR(rect->width, c.expected.width, 1e-9);
        EXPECT_NEAR(rect->height, c.expected.height, 1e-9);
    }
}

TEST(ZEQVideoOverlayFilter, EmptySizeGivesNoOverlayRect)
{
    EXPECT_FALSE(ZEQVideoOverlayFilter::overlayRect({640, 480}, {0, 0}).has_value());
    // One zero side is enough to make a size empty.
    EXPECT_FALSE(ZEQVideoOverlayFilter::overlayRect({640, 480}, {192, 0}).has_value());
    EXPECT_FALSE(ZEQVideoOverlayFilter::overlayRect({0, 0}, {192, 192}).has_value());
}

TEST(ZEQVideoOverlayFilter, DrawsTheOverlayUprightNearTheBottomLeftCorner)
{
    // 40 x 30: the rectangle runs from x = 4 to 44 and from y = 240 - 33 = 207 to 237. The top half
    // is red and the bottom half blue, so a turned or flipped overlay would show.
    ZEQImage overlay = ZEQImage::make(40, 30, 1.0, 0xFF0000FF);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 40; ++x)
            overlay.setPixel(x, y, 0xFFFF0000);
    ZEQImage drawn = drawOverlay(overlay, 0xFF808080);
    ASSERT_EQ(drawn.pixelWidth(), 320);

    struct Probe {
        const char* name;
        int x;
        int y;
        std::uint32_t expected;
    };
    // Probes beside an edge keep a few pixels away from it, such as x = 7 and x = 1 around the
    // left edge at 4, so smoothing along the edge does not decide the result.
    const Probe probes[] = {
        {"upper half of the overlay", 24, 212, 0xFFFF0000}, {"lower half of the overlay", 24, 232, 0xFF0000FF},
        {"overlay's left edge", 7, 212, 0xFFFF0000},        {"overlay's right edge", 41, 232, 0xFF0000FF},
        {"left of the overlay", 1, 222, 0xFF808080},        {"right of the overlay", 48, 222, 0xFF808080},
        {"above the overlay", 24, 203, 0xFF808080},         {"below the overlay", 24, 239, 0xFF808080},
        {"top-left corner of the frame", 2, 2, 0xFF808080}, {"top-right corner of the frame", 317, 2, 0xFF808080},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.name);
        std::uint32_t pixel = drawn.pixel(probe.x, probe.y);
        EXPECT_TRUE(near(pixel, probe.expected)) << hex(pixel);
    }
}

TEST(ZEQVideoOverlayFilter, BlendsPremultipliedTranslucency)
{
    // White at half opacity over black gives mid-grey; fully transparent pixels leave the frame.
    ZEQImage overlay = ZEQImage::make(40, 30, 1.0, 0x80FFFFFF);
    for (int x = 0; x < 40; ++x)
        overlay.setPixel(x, 0, 0x00FFFFFF);
    ZEQImage drawn = drawOverlay(overlay, 0xFF000000);
    // Frame row 222 is overlay row 222 - 207 = 15, inside the half-opaque area: 0x80 of white over
    // black leaves about 0x80 in each channel.
    EXPECT_TRUE(near(drawn.pixel(24, 222), 0xFF808080, 16)) << hex(drawn.pixel(24, 222));
    EXPECT_TRUE(near(drawn.pixel(24, 60), 0xFF000000)) << hex(drawn.pixel(24, 60));
}

TEST(ZEQVideoOverlayFilter, WithoutOverlayDrawsOnlyTheCameraFrame)
{
    ZEQImage drawn = drawOverlay(ZEQImage(), 0xFF40C040);
    ASSERT_FALSE(drawn.isNull());
    // The first point lies where a 40 x 30 overlay would have been drawn, the second is the centre
    // of the frame.
    for (auto [x, y] : {std::pair{24, 222}, std::pair{160, 120}})
        EXPECT_TRUE(near(drawn.pixel(x, y), 0xFF40C040)) << hex(drawn.pixel(x, y));
}

TEST(ZEQVideoOverlayFilter, PreventedRenderingPassesNothingOn)
{
    EXPECT_TRUE(drawOverlay(ZEQImage::make(40, 30, 1.0, 0xFFFF0000), 0xFF808080, true).isNull());
}

TEST(ZEQTwoInputFilter, WaitsForASecondFrameUnlessTheCheckIsOff)
{
    for (bool check : {true, false}) {
        SCOPED_TRACE(check ? "waiting" : "check off");
        auto filter = std::make_shared<ZEQVideoOverlayFilter>();
        if (!check)
            filter->disableSecondFrameCheck();
        auto collector = std::make_shared<FrameCollector>();
        filter->addTarget(collector);
        ZEQStillImageSource source(ZEQImage::make(40, 30, 1.0, 0xFFFF0000));
        source.addTarget(filter, 1);
        auto camera = ZEQVideoFrame::fromImage(ZEQImage::make(320, 240, 1.0, 0xFF808080), 0);
        filter->receiveVideoFrame(camera, 0);
        filter->receiveVideoFrame(camera, 0);
        // The still image already arrived with addTarget. When waiting, the first camera frame
        // pairs with it and the second finds no new overlay frame, which gives 1; with the check
        // off each camera frame gives an output.
        EXPECT_EQ(collector->frames().size(), check ? 1u : 2u);
        // A new overlay frame completes the waiting pair and brings that count to 2. With the
        // check off the count is 2 already, and a frame on input 1 alone adds nothing.
        source.processImage();
        EXPECT_EQ(collector->frames().size(), check ? 2u : 2u);
    }
}
