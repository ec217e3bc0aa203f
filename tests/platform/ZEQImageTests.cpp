#include "ZEQFonts.h"
#include "ZEQImage.h"
#include "ZEQImageBlur.h"
#include "ZEQImageCanvas.h"
#include "ZEQImageDecoding.h"
#include "ZEQTestSupport.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <initializer_list>

namespace {

std::string fixture(const std::string& name)
{
    return ZEQTest::fixturesPath() + "/platform/fixtures/images/" + name;
}

ZEQData fixtureData(const std::string& name)
{
    return ZEQTest::readBytes(fixture(name));
}

// A baseline JPEG of one flat colour (given as Y, Cb and Cr), written directly: after the first
// 8 x 8 block every block says "no change, no detail" in nine zero bits (three components, each a
// DC difference of 0 and an end of block), so a camera photo of hundreds of megapixels takes a
// few megabytes and no time to make. The DC coefficients are quantised by 8, which makes a
// block's quantised DC value its level-shifted sample.
ZEQData flatColourCameraJPEG(int width, int height, std::array<int, 3> ycbcr)
{
    ZEQData out;
    auto append = [&](std::initializer_list<int> bytes) {
        for (int value : bytes)
            out.push_back(static_cast<std::uint8_t>(value));
    };
    append({0xFF, 0xD8});
    append({0xFF, 0xDB, 0, 67, 0}); // quantisation table 0, every entry 8
    out.insert(out.end(), 64, 8);
    append({0xFF, 0xC0, 0, 17, 8, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 3}); // frame
    append({1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});                                            // Y, Cb, Cr at full resolution
    // DC codes (table 0): the usual luminance code lengths for the categories 0 to 11.
    const int dcLengthCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    append({0xFF, 0xC4, 0, 31, 0x00});
    for (int count : dcLengthCounts)
        append({count});
    append({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // AC codes (table 0): the end of block alone, coded as one 0 bit.
    append({0xFF, 0xC4, 0, 20, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    append({0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0}); // the scan

    // The DC codes in canonical order: each length's codes follow the shorter ones'.
    std::uint32_t dcCodes[12];
    int dcLengths[12];
    std::uint32_t code = 0;
    int category = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int n = 0; n < dcLengthCounts[length - 1]; ++n) {
            dcCodes[category] = code++;
            dcLengths[category++] = length;
        }
        code <<= 1;
    }
    unsigned pending = 0;
    int pendingBits = 0;
    auto put = [&](std::uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            pending = (pending << 1) | ((bits >> i) & 1);
            if (++pendingBits == 8) {
                out.push_back(static_cast<std::uint8_t>(pending));
                if (pending == 0xFF)
                    out.push_back(0); // stuffed, as everywhere in a scan
                pending = 0;
                pendingBits = 0;
            }
        }
    };
    // The first block of each component: its DC difference from 0, then the end of block.
    for (int sample : ycbcr) {
        const int value = sample - 128;
        int size = 0;
        while ((std::abs(value) >> size) != 0)
            ++size;
        put(dcCodes[size], dcLengths[size]);
        put(static_cast<std::uint32_t>(value >= 0 ? value : value + (1 << size) - 1), size);
        put(0, 1);
    }
    const std::uint64_t blocks = static_cast<std::uint64_t>((width + 7) / 8) * static_cast<std::uint64_t>((height + 7) / 8);
    std::uint64_t zeroBits = (blocks - 1) * 9;
    for (; zeroBits > 0 && pendingBits > 0; --zeroBits)
        put(0, 1);
    out.insert(out.end(), zeroBits / 8, 0);
    put(0, static_cast<int>(zeroBits % 8));
    while (pendingBits > 0)
        put(1, 1); // the last byte padded with ones
    append({0xFF, 0xD9});
    return out;
}

int alphaOf(std::uint32_t argb)
{
    return static_cast<int>(argb >> 24);
}
int redOf(std::uint32_t argb)
{
    return static_cast<int>((argb >> 16) & 0xFF);
}
int greenOf(std::uint32_t argb)
{
    return static_cast<int>((argb >> 8) & 0xFF);
}
int blueOf(std::uint32_t argb)
{
    return static_cast<int>(argb & 0xFF);
}

// The smallest pixel rectangle holding every pixel that is not fully transparent, as
// (left, top, right, bottom) with right and bottom exclusive; all zero when there is none.
std::array<int, 4> inkBounds(const ZEQImage& image)
{
    std::array<int, 4> bounds{image.pixelWidth(), image.pixelHeight(), 0, 0};
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (alphaOf(image.pixel(x, y)) > 0)
                bounds = {std::min(bounds[0], x), std::min(bounds[1], y), std::max(bounds[2], x + 1), std::max(bounds[3], y + 1)};
    return bounds[2] == 0 ? std::array<int, 4>{0, 0, 0, 0} : bounds;
}

} // namespace

TEST(ZEQImage, DecodesPNGAndJPEGByTheirContent)
{
    auto png = ZEQImage::decode(fixtureData("red-blue-4x2.png"), 2.0);
    ASSERT_TRUE(png.ok()) << png.error().description();
    EXPECT_EQ(png.value().pixelWidth(), 4);
    EXPECT_EQ(png.value().pixelHeight(), 2);
    EXPECT_DOUBLE_EQ(png.value().width(), 2.0);
    EXPECT_TRUE(png.value().hasAlphaChannel());
    EXPECT_EQ(png.value().pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(alphaOf(png.value().pixel(3, 1)), 0x80);
    EXPECT_EQ(blueOf(png.value().pixel(3, 1)), 0xFF);

    auto jpeg = ZEQImage::decode(fixtureData("green-16x8.jpg"));
    ASSERT_TRUE(jpeg.ok()) << jpeg.error().description();
    EXPECT_EQ(jpeg.value().pixelWidth(), 16);
    EXPECT_FALSE(jpeg.value().hasAlphaChannel());
    EXPECT_GT(greenOf(jpeg.value().pixel(8, 4)), 240);
    EXPECT_LT(redOf(jpeg.value().pixel(8, 4)), 16);

    // A card thumbnail named ".png" may hold JPEG data: the name does not matter.
    std::string folder = ZEQTest::makeTemporaryFolder("images");
    auto bytes = fixtureData("green-16x8.jpg");
    ZEQTest::writeBytes(folder + "/12-thumb.png", std::string(bytes.begin(), bytes.end()));
    auto misnamed = ZEQImage::readFile(folder + "/12-thumb.png");
    ASSERT_TRUE(misnamed.ok());
    EXPECT_EQ(misnamed.value().pixelWidth(), 16);
}

TEST(ZEQImage, RefusesBombsUnknownFormatsAndDamagedData)
{
    auto png = fixtureData("red-blue-4x2.png");
    ZEQData truncated(png.begin(), png.begin() + 40);
    struct Case {
        const char* name;
        ZEQData data;
        std::uint64_t limit;
        ZEQImageErrorCode code;
    };
    const Case cases[] = {
        {"declares 60000 x 60000 pixels", fixtureData("bomb-60000x60000.png"), ZEQImage::kDefaultMaximumPixels, ZEQImageErrorCodeTooLarge},
        {"one pixel over a lower limit", png, 7, ZEQImageErrorCodeTooLarge},
        {"GIF", ZEQData{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, ZEQImage::kDefaultMaximumPixels, ZEQImageErrorCodeUnknownFormat},
        {"empty", ZEQData{}, ZEQImage::kDefaultMaximumPixels, ZEQImageErrorCodeUnknownFormat},
        {"cut after the header", truncated, ZEQImage::kDefaultMaximumPixels, ZEQImageErrorCodeDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto started = std::chrono::steady_clock::now();
        auto image = ZEQImage::decode(c.data, 1.0, c.limit);
        ASSERT_FALSE(image.ok());
        EXPECT_EQ(image.error().domain, ZEQImageErrorDomain);
        EXPECT_EQ(image.error().code, c.code) << image.error().localizedDescription;
        // Decoding the declared pixels would take minutes; refusing them takes a moment even on a busy machine.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
    EXPECT_TRUE(ZEQImage::decode(png, 1.0, 8).ok());

    auto missing = ZEQImage::readFile("/nonexistent/brovix/card.png");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, ZEQFileReadNoSuchFileError);
}

TEST(ZEQImageDecoding, APictureIsDecodedJustLargeEnoughToCoverItsUse)
{
    const ZEQImage picture = ZEQImage::make(400, 300, 1.0, 0xFF2060A0);
    const ZEQData jpeg = picture.jpegData(0.9).value();
    const ZEQData png = picture.pngData().value();
    // Stored 40 x 20 with a tag that turns it upright to 20 x 40.
    const ZEQData turned = ZEQTest::readBytes(ZEQTest::fixturesPath() + "/ui/fixtures/picked-photos/turned.jpg");
    // Camera photos of 61 and 200 megapixels (more than a picture decoded whole may have), of an
    // orange-brown that comes out as RGB (185, 127, 90).
    const std::array<int, 3> brown{140, 100, 160};
    const ZEQData sixtyMegapixels = flatColourCameraJPEG(9504, 6336, brown);
    const ZEQData twoHundredMegapixels = flatColourCameraJPEG(16320, 12240, brown);
    struct Case {
        const char* name;
        ZEQData data;
        ZEQSize fill;
        int width;
        int height;
        std::uint32_t middle = 0; // the colour in the middle of the picture, when checked
    };
    const Case cases[] = {
        {"a JPEG to a height", jpeg, {0, 150}, 200, 150},
        {"a PNG to a height", png, {0, 150}, 200, 150},
        {"a JPEG to cover a square", jpeg, {100, 100}, 134, 100},
        {"never enlarged", jpeg, {800, 0}, 400, 300},
        {"a width of the upright picture", turned, {10, 0}, 10, 20},
        {"a photo of 61 megapixels", sixtyMegapixels, {0, 150}, 225, 150, 0xFFB97F5A},
        {"a photo of 200 megapixels", twoHundredMegapixels, {0, 150}, 200, 150, 0xFFB97F5A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = ZEQImageDecoding::decodeToFill(c.data, c.fill, 2.0);
        ASSERT_TRUE(image.ok()) << image.error().description();
        EXPECT_EQ(image.value().pixelWidth(), c.width);
        EXPECT_EQ(image.value().pixelHeight(), c.height);
        EXPECT_DOUBLE_EQ(image.value().scale(), 2.0);
        if (c.middle != 0) {
            const std::uint32_t middle = image.value().pixel(c.width / 2, c.height / 2);
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(static_cast<int>((middle >> shift) & 0xFF), static_cast<int>((c.middle >> shift) & 0xFF), 3)
                    << std::hex << middle;
        }
    }
    // Whole, the photo of 61 megapixels is more than a picture may hold.
    auto whole = ZEQImage::decode(sixtyMegapixels);
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(whole.error().code, ZEQImageErrorCodeTooLarge);

    auto bomb = ZEQImageDecoding::decodeToFill(fixtureData("bomb-60000x60000.png"), {0, 100});
    ASSERT_FALSE(bomb.ok());
    EXPECT_EQ(bomb.error().code, ZEQImageErrorCodeTooLarge);
}

TEST(ZEQImage, PNGKeepsPixelsAndAlphaAndJPEGDropsAlpha)
{
    ZEQImage image = ZEQImage::make(3, 2, 2.0, 0x00000000);
    image.setPixel(0, 0, 0xFFFF0000);
    image.setPixel(2, 1, 0x80FFFFFF);
    auto png = image.pngData();
    ASSERT_TRUE(png.ok());
    auto back = ZEQImage::decode(png.value(), 2.0);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), image);
    EXPECT_TRUE(back.value().hasAlphaChannel());

    auto jpeg = image.jpegData(1.0);
    ASSERT_TRUE(jpeg.ok());
    auto decoded = ZEQImage::decode(jpeg.value());
    ASSERT_TRUE(decoded.ok());
    EXPECT_FALSE(decoded.value().hasAlphaChannel());
    EXPECT_EQ(decoded.value().pixelWidth(), 3);

    EXPECT_FALSE(ZEQImage().pngData().ok());
}

TEST(ZEQImageCanvas, PixelSizesAreTruncatedAndEmptyCanvasesGiveTheNullImage)
{
    struct Case {
        ZEQSize size;
        double scale;
        int width;
        int height;
    };
    const Case cases[] = {
        {{50, 50}, 2, 100, 100}, {{50.5, 10}, 2, 101, 20}, {{10.3, 10.3}, 3, 30, 30},
        {{0.1, 30}, 10, 1, 300}, {{0, 10}, 2, 0, 0},       {{10, -1}, 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + " x " + std::to_string(c.size.height));
        ZEQImageCanvas canvas(c.size, c.scale);
        canvas.drawImage(ZEQImage::make(2, 2, 1, 0xFFFF0000), {0, 0, 5, 5});
        canvas.drawText(ZEQAttributedText{"text", ZEQFont{}}, {0, 0, 5, 5});
        ZEQImage image = canvas.image();
        EXPECT_EQ(image.pixelWidth(), c.width);
        EXPECT_EQ(image.pixelHeight(), c.height);
        EXPECT_EQ(image.isNull(), c.width == 0);
        if (!image.isNull()) {
            EXPECT_DOUBLE_EQ(image.scale(), c.scale);
        }
    }
    ZEQImageCanvas opaque({2, 2}, 1, true);
    EXPECT_FALSE(opaque.image().hasAlphaChannel());
    EXPECT_EQ(opaque.image().pixel(1, 1), 0xFF000000u);
    ZEQImageCanvas clear({2, 2}, 1);
    EXPECT_TRUE(clear.image().hasAlphaChannel());
    EXPECT_EQ(clear.image().pixel(1, 1), 0u);
}

// A 3 x 3 image whose corners are red, edges green and middle blue, stretched with one-point caps:
// the corners stay one point, the edges and the middle stretch.
TEST(ZEQImageCanvas, StretchableImagesKeepTheirCorners)
{
    ZEQImage source = ZEQImage::make(3, 3, 1, 0xFF00FF00);
    for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {0, 2}, {2, 2}})
        source.setPixel(x, y, 0xFFFF0000);
    source.setPixel(1, 1, 0xFF0000FF);
    ZEQImageCanvas canvas({30, 20}, 1);
    canvas.drawStretchableImage(source, {1, 1, 1, 1}, {0, 0, 30, 20});
    ZEQImage out = canvas.image();
    EXPECT_EQ(out.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(out.pixel(29, 19), 0xFFFF0000u);
    EXPECT_EQ(out.pixel(15, 0), 0xFF00FF00u);
    EXPECT_EQ(out.pixel(0, 10), 0xFF00FF00u);
    EXPECT_EQ(out.pixel(15, 10), 0xFF0000FFu);
    EXPECT_EQ(out.pixel(2, 2), 0xFF0000FFu);

    // Caps wider than the target shrink in proportion instead of overlapping.
    ZEQImageCanvas narrow({1, 1}, 2);
    narrow.drawStretchableImage(source, {1, 1, 1, 1}, {0, 0, 1, 1});
    EXPECT_EQ(narrow.image().pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(narrow.image().pixel(1, 1), 0xFFFF0000u);
}

TEST(ZEQImageCanvas, TextShrinksToFitItsRectangleAndStaysInside)
{
    ASSERT_TRUE(ZEQFonts::hasFont(ZEQFonts::kApplicationFontFamily));
    ZEQAttributedText text{"Saturday Night Fever", {"", 40}, ZEQColor::black(), ZEQTextAlignment::Center};

    ZEQImageCanvas roomy({400, 100}, 2);
    EXPECT_DOUBLE_EQ(roomy.drawText(text, {0, 0, 400, 100}), 40.0);

    ZEQRect box{10, 20, 60, 30};
    ZEQImageCanvas tight({100, 100}, 2);
    double used = tight.drawText(text, box);
    EXPECT_LT(used, 40.0);
    EXPECT_GE(used, 4.0);
    auto bounds = inkBounds(tight.image());
    EXPECT_GT(bounds[2], bounds[0]) << "the text was drawn";
    EXPECT_GE(bounds[0], 20);
    EXPECT_GE(bounds[1], 40);
    EXPECT_LE(bounds[2], 140);
    EXPECT_LE(bounds[3], 100);

    // The same text in the same box gets the same size at another scale: metrics are the
    // shipped font's, not the screen's.
    ZEQImageCanvas other({100, 100}, 3);
    EXPECT_NEAR(other.drawText(text, box), used, 0.5);

    // Without shrinking the text keeps its size and is cut at the box.
    ZEQImageCanvas::TextOptions keep;
    keep.shrinkToFit = false;
    ZEQImageCanvas cut({100, 100}, 1);
    EXPECT_DOUBLE_EQ(cut.drawText(text, box, keep), 40.0);
    auto cutBounds = inkBounds(cut.image());
    EXPECT_GE(cutBounds[0], 10);
    EXPECT_LE(cutBounds[3], 50);

    ZEQImageCanvas empty({10, 10}, 1);
    EXPECT_EQ(empty.drawText({"", {"", 12}}, {0, 0, 10, 10}), 0.0);
    EXPECT_EQ(empty.drawText(text, {0, 0, 0, 10}), 0.0);
}

TEST(ZEQImageCanvas, ATermOfMillionsOfCharactersIsFittedAsTheStartThatCanShow)
{
    // Only the start of such a text can be seen: it is drawn exactly as a text of that start
    // alone, at the same size.
    const std::string start = "Words that go on " + std::string(3000, 'o') + " and on";
    const std::string endless = start + std::string(2'000'000, 'n');
    for (bool shrink : {true, false}) {
        SCOPED_TRACE(shrink);
        ZEQImageCanvas::TextOptions options;
        options.shrinkToFit = shrink;
        ZEQImageCanvas whole({200, 120}, 2);
        ZEQImageCanvas part({200, 120}, 2);
        const double wholeSize = whole.drawText({endless, {"", 30}, ZEQColor::black(), ZEQTextAlignment::Left}, {10, 10, 180, 100},
                                                options);
        const double partSize = part.drawText({start + std::string(6000, 'n'), {"", 30}, ZEQColor::black(), ZEQTextAlignment::Left},
                                              {10, 10, 180, 100}, options);
        EXPECT_DOUBLE_EQ(wholeSize, partSize);
        EXPECT_EQ(whole.image().pngData().value(), part.image().pngData().value()) << "the same pixels";
    }
}

TEST(ZEQFonts, RegistersFilesOnceAndRefusesFilesWithoutFonts)
{
    std::string font = ZEQTest::resourcesPath() + "/Fonts/DejaVuSans-Bold.ttf";
    auto family = ZEQFonts::registerFontFile(font);
    ASSERT_TRUE(family.has_value());
    EXPECT_EQ(*family, "DejaVu Sans");
    EXPECT_EQ(ZEQFonts::registerFontFile(font), family);

    ZEQTest::LogCapture log;
    EXPECT_FALSE(ZEQFonts::registerFontFile(fixture("red-blue-4x2.png")).has_value());
    EXPECT_TRUE(log.contains("could not be registered"));
    EXPECT_FALSE(ZEQFonts::unregisterFontFile("/nonexistent/font.ttf"));
    EXPECT_FALSE(ZEQFonts::hasFont("No Such Font Family Anywhere"));
}

TEST(ZEQImageBlur, BlursTintsDesaturatesAndMasks)
{
    // A solid image stays solid: edges continue outwards instead of fading to black.
    ZEQImage solid = ZEQImage::make(20, 10, 2, 0xFF336699);
    EXPECT_EQ(ZEQImageBlur::applyBlur(solid, 3), solid);

    // One white column spreads sideways and keeps its total brightness roughly.
    ZEQImage line = ZEQImage::make(21, 5, 1, 0xFF000000);
    for (int y = 0; y < 5; ++y)
        line.setPixel(10, y, 0xFFFFFFFF);
    ZEQImage blurred = ZEQImageBlur::applyBlur(line, 2);
    EXPECT_LT(redOf(blurred.pixel(10, 2)), 255);
    EXPECT_GT(redOf(blurred.pixel(12, 2)), 0);
    EXPECT_EQ(redOf(blurred.pixel(0, 2)), 0);
    int total = 0;
    for (int x = 0; x < 21; ++x)
        total += redOf(blurred.pixel(x, 2));
    EXPECT_NEAR(total, 255, 12);

    // The backdrop of the sliding screens: radius 3, black at alpha 0.3, saturation 1.
    ZEQImage tinted = ZEQImageBlur::applyBlur(solid, 3, ZEQColor{0, 0, 0, 0.3}, 1.0);
    EXPECT_NEAR(redOf(tinted.pixel(5, 5)), 0x33 * 0.7, 1.5);
    EXPECT_NEAR(blueOf(tinted.pixel(5, 5)), 0x99 * 0.7, 1.5);

    ZEQImage grey = ZEQImageBlur::applyBlur(ZEQImage::make(4, 4, 1, 0xFFFF0000), 0, std::nullopt, 0.0);
    EXPECT_EQ(redOf(grey.pixel(1, 1)), greenOf(grey.pixel(1, 1)));
    EXPECT_EQ(greenOf(grey.pixel(1, 1)), blueOf(grey.pixel(1, 1)));

    // The mask lets the effect through on its opaque left half only.
    ZEQImage mask = ZEQImage::make(2, 1, 1, 0x00000000);
    mask.setPixel(0, 0, 0xFF000000);
    ZEQImage masked = ZEQImageBlur::applyBlur(ZEQImage::make(40, 10, 1, 0xFFFFFFFF), 1, ZEQColor::black(), 1.0, mask);
    EXPECT_EQ(masked.pixel(5, 5), 0xFF000000u);
    EXPECT_EQ(masked.pixel(35, 5), 0xFFFFFFFFu);

    EXPECT_TRUE(ZEQImageBlur::applyBlur(ZEQImage(), 3).isNull());
    auto jpeg = ZEQImage::decode(fixtureData("green-16x8.jpg"));
    ASSERT_TRUE(jpeg.ok());
    EXPECT_FALSE(ZEQImageBlur::applyBlur(jpeg.value(), 1).hasAlphaChannel());
}

TEST(ZEQImageBlur, WideBlurFollowsAGaussianAcrossAnEdge)
{
    // Black on the left, white on the right, at scale 2: radius 3 is a standard deviation of 6
    // pixels, blurred on a smaller image and grown back. Across the edge the brightness must rise
    // as the Gaussian's integral does, from both sides alike and the same on every row.
    ZEQImage edge = ZEQImage::make(200, 40, 2, 0xFF000000);
    for (int y = 0; y < 40; ++y)
        for (int x = 100; x < 200; ++x)
            edge.setPixel(x, y, 0xFFFFFFFF);
    ZEQImage blurred = ZEQImageBlur::applyBlur(edge, 3);
    struct Case {
        int offset; // pixels from the edge (the edge lies between pixels 99 and 100)
        double expected;
    };
    // 255 x the normal distribution's integral up to (offset + 0.5) / 6.
    const Case cases[] = {{-13, 4.7}, {-7, 35.5}, {-3, 86.3}, {-1, 119.0}, {0, 136.0}, {2, 168.7}, {6, 219.5}, {12, 250.3}, {40, 255}};
    for (int y : {0, 20, 39}) {
        for (const auto& c : cases) {
            SCOPED_TRACE("row " + std::to_string(y) + ", offset " + std::to_string(c.offset));
            EXPECT_NEAR(redOf(blurred.pixel(100 + c.offset, y)), c.expected, 12);
        }
    }
    EXPECT_EQ(blurred.pixel(0, 0), 0xFF000000u);
}
