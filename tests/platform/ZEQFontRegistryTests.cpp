/*
 * Checks that a font handed over as bytes can be used by its name while registered and no longer
 * afterwards. Besides asking for the name, the first test draws text and measures its ink, because
 * an unknown name is still drawn, with a different font. Registrations outlast a test body, so
 * each test takes back its own and checks that the name is gone.
 */
#include "ZEQFontRegistry.h"
#include "ZEQFonts.h"
#include "ZEQImageCanvas.h"
#include "ZEQTestSupport.h"

namespace {

const std::string kBlockFamily = "Brovix Test Blocks";

ZEQData blockFontData()
{
    return ZEQTest::readBytes(ZEQTest::fixturesPath() + "/platform/fixtures/fonts/BrovixTestBlocks.ttf");
}

// The share of the text box's pixels that are nearly opaque: close to 1 for the block font, small
// for the letters of any other font.
double inkShare(const std::string& fontName)
{
    const ZEQRect box{0, 0, 120, 40};
    ZEQImageCanvas canvas(box.size(), 1);
    ZEQImageCanvas::TextOptions options;
    // Shrinking would change the size of the letters, and the area of 80 x 20 used below would no
    // longer fit them.
    options.shrinkToFit = false;
    canvas.drawText(ZEQAttributedText{"MMMM", ZEQFont{fontName, 20}, ZEQColor::black()}, box, options);
    ZEQImage image = canvas.image();
    // The top byte of a pixel is its alpha; values above 200 count, which leaves out faint edge
    // pixels. Four full blocks give 1600 / 1600 = 1.
    int ink = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            ink += (image.pixel(x, y) >> 24) > 200 ? 1 : 0;
    return static_cast<double>(ink) / (80.0 * 20.0); // four 20-point blocks, each 20 x 20
}

} // namespace

TEST(ZEQFontRegistry, RegisteredFontIsDrawnByItsNameUntilUnregistered)
{
    ASSERT_FALSE(ZEQFonts::hasFont(kBlockFamily));
    // Measured before registering, so it shows the substitute font's ink.
    const double fallbackInk = inkShare(kBlockFamily);

    auto registered = ZEQFontRegistry::registerFontData(blockFontData());
    ASSERT_TRUE(registered.ok()) << registered.error().description();
    EXPECT_EQ(registered->fontName, kBlockFamily);
    EXPECT_TRUE(ZEQFonts::hasFont(kBlockFamily));
    EXPECT_GT(inkShare(kBlockFamily), 0.9);
    EXPECT_LT(fallbackInk, 0.6);

    EXPECT_TRUE(ZEQFontRegistry::unregisterFont(registered->handle).ok());
    EXPECT_FALSE(ZEQFonts::hasFont(kBlockFamily));
    EXPECT_LT(inkShare(kBlockFamily), 0.6);

    auto again = ZEQFontRegistry::unregisterFont(registered->handle);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().domain, ZEQFontRegistryErrorDomain);
    EXPECT_EQ(again.error().code, ZEQFontRegistryErrorCodeNotRegistered);
}

TEST(ZEQFontRegistry, EachRegistrationIsSeparate)
{
    auto first = ZEQFontRegistry::registerFontData(blockFontData());
    auto second = ZEQFontRegistry::registerFontData(blockFontData());
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    // Equal bytes still get separate handles, and the name lasts until the last one is taken back.
    EXPECT_NE(first->handle, second->handle);

    EXPECT_TRUE(ZEQFontRegistry::unregisterFont(first->handle).ok());
    EXPECT_TRUE(ZEQFonts::hasFont(kBlockFamily)) << "the second registration still stands";
    EXPECT_TRUE(ZEQFontRegistry::unregisterFont(second->handle).ok());
    EXPECT_FALSE(ZEQFonts::hasFont(kBlockFamily));
}

TEST(ZEQFontRegistry, RefusesDataThatHoldsNoFont)
{
    struct Case {
        const char* name;
        ZEQData data;
    };
    ZEQData truncated = blockFontData();
    // Keeps the genuine beginning of a font file, so looking at the first bytes alone would not be
    // enough to refuse it.
    truncated.resize(40);
    const Case cases[] = {
        {"empty", {}},
        {"text", ZEQData{'h', 'e', 'l', 'l', 'o'}},
        {"truncated-font", truncated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto registered = ZEQFontRegistry::registerFontData(c.data);
        ASSERT_FALSE(registered.ok());
        EXPECT_EQ(registered.error().code, ZEQFontRegistryErrorCodeNotAFont);
    }
    EXPECT_FALSE(ZEQFonts::hasFont(kBlockFamily));
}
