/*
 * Sends single generated images through the contrast and blur filters and reads the resulting
 * pixels from a ZEQVideoImageOutput. Each test links the filter to the output itself and looks at
 * lastImage() right after receiveVideoFrame(), so it relies on the result being there when that
 * call returns. The rule for the processing size is tested apart, without any frame.
 */
#include "ZEQTestSupport.h"
#include "ZEQVideoFilters.h"

#include <cstdlib>

namespace {

// In 0xAARRGGBB a shift of 0 gives blue, 8 green and 16 red, each from 0 to 255.
int channel(std::uint32_t argb, int shift)
{
    return static_cast<int>((argb >> shift) & 0xFF);
}

} // namespace

TEST(ZEQContrastFilter, SpreadsColoursAwayFromMidGrey)
{
    struct Case {
        const char* name;
        std::uint32_t input;
        std::uint32_t expected;
    };
    // The values follow 128 + 3 * (v - 128): 0x90 is 144 and gives 176 or 0xB0, 0x70 is 112 and
    // gives 80 or 0x50, and 0xD0 is 208 and gives 368, which is cut to 255.
    const Case cases[] = {
        {"slightly light grey", 0xFF909090, 0xFFB0B0B0},
        {"slightly dark grey", 0xFF707070, 0xFF505050},
        {"light grey clips to white", 0xFFD0D0D0, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto filter = std::make_shared<ZEQContrastFilter>();
        filter->setContrast(3.0);
        auto output = std::make_shared<ZEQVideoImageOutput>();
        filter->addTarget(output);
        filter->receiveVideoFrame(ZEQVideoFrame::fromImage(ZEQImage::make(64, 48, 1.0, c.input), 0), 0);
        ZEQImage image = output->lastImage();
        ASSERT_FALSE(image.isNull());
        // Alpha is left out, and the tolerance of 10 leaves room for rounding.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(channel(image.pixel(32, 24), shift), channel(c.expected, shift), 10);
    }
}

TEST(ZEQGaussianBlurFilter, ProcessesAtTheForcedSizeKeepingTheAspectRatio)
{
    struct Case {
        const char* name;
        ZEQPixelSize input;
        std::optional<ZEQPixelSize> bounds;
        ZEQPixelSize expected;
    };
    // The smaller of the two ratios decides: 1280 by 720 gives 256 / 1280 = 0.2 and 192 / 720 =
    // 0.27, so the result is 256 by 144.
    const Case cases[] = {
        {"4:3 fills the box", {640, 480}, ZEQPixelSize{256, 192}, {256, 192}},
        {"16:9 is letterboxed", {1280, 720}, ZEQPixelSize{256, 192}, {256, 144}},
        {"medium preset", {480, 360}, ZEQPixelSize{256, 192}, {256, 192}},
        {"no forced size", {480, 360}, std::nullopt, {480, 360}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZEQGaussianBlurFilter::processingSizeFor(c.input, c.bounds), c.expected);
    }
}

TEST(ZEQGaussianBlurFilter, BlursAnEdgeAndOutputsAtTheProcessingSize)
{
    // Left half black, right half white: after the blur the edge is a ramp, while the far sides
    // keep their colour.
    ZEQImage input = ZEQImage::make(640, 480, 1.0, 0xFF000000);
    for (int y = 0; y < 480; ++y)
        for (int x = 320; x < 640; ++x)
            input.setPixel(x, y, 0xFFFFFFFF);
    auto filter = std::make_shared<ZEQGaussianBlurFilter>();
    // 640 by 480 shrinks by 0.4, which moves the edge from x = 320 to x = 128 in the output.
    filter->forceProcessingAtSizeRespectingAspectRatio({256, 192});
    filter->setBlurRadiusInPixels(7.0);
    auto output = std::make_shared<ZEQVideoImageOutput>();
    filter->addTarget(output);
    filter->receiveVideoFrame(ZEQVideoFrame::fromImage(input, 0), 0);
    ZEQImage image = output->lastImage();
    ASSERT_EQ(image.pixelWidth(), 256);
    ASSERT_EQ(image.pixelHeight(), 192);
    EXPECT_LT(channel(image.pixel(10, 96), 8), 30);
    EXPECT_GT(channel(image.pixel(245, 96), 8), 225);
    // Four pixels on the black side of the edge: lifted by the blur, but still below the middle.
    int nearEdge = channel(image.pixel(124, 96), 8);
    EXPECT_GT(nearEdge, 50);
    EXPECT_LT(nearEdge, 128);
}
