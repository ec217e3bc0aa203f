/*
 * Checks the image helpers for cropping, scaling, compositing and drawing card faces by sampling
 * pixels of small striped images. Sources are built at scale 1, while the helpers draw at the
 * screen scale of 2, so a result of 50 points has 100 pixels and sample positions are twice the
 * point positions. Scaled colours are mostly tested against thresholds, because resampling can
 * blend neighbouring pixels.
 */
#include "UIImage+ZEQAdditions.h"
#include "ZEQTestSupport.h"

namespace {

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

// Compares the impl() handles and not the pixels, so a redrawn copy that looks alike counts as a
// different image.
bool isSameImage(const ZEQImage& a, const ZEQImage& b)
{
    return a.impl() == b.impl();
}

// Columns of colours, `widths` pixels each, at scale 1.
ZEQImage stripes(std::initializer_list<std::pair<int, std::uint32_t>> columns, int height)
{
    int width = 0;
    for (const auto& column : columns)
        width += column.first;
    ZEQImage image = ZEQImage::make(width, height, 1);
    // x runs on across the columns, so each stripe starts where the one before it ended: widths 5,
    // 10 and 5 fill pixels 0 to 4, 5 to 14 and 15 to 19.
    int x = 0;
    for (const auto& [columnWidth, color] : columns)
        for (int i = 0; i < columnWidth; ++i, ++x)
            for (int y = 0; y < height; ++y)
                image.setPixel(x, y, color);
    return image;
}

// Opaque colours with alpha in the top byte, then red, green and blue, the layout that the shifts
// in the helpers above take apart.
constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// The helpers draw at the device profile's screen scale; the phone's is 2.
class UIImageAdditions : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so each test draws with a container of
    // its own.
    ZEQTest::TemporaryContainer m_container;
};

} // namespace

TEST_F(UIImageAdditions, CropAndScaleShowsTheMiddleOfAWideImage)
{
    ZEQImage source = stripes({{50, kRed}, {100, kGreen}, {50, kBlue}}, 100);
    // Filling 50 x 50 from 200 x 100 takes a factor of 0.5, which gives 100 x 50. The middle 50
    // points of that are source columns 50 to 150, exactly the green stripe.
    ZEQImage out = UIImage::croppedAndScaledImageForSize(source, {50, 50});
    EXPECT_DOUBLE_EQ(out.width(), 50);
    EXPECT_DOUBLE_EQ(out.height(), 50);
    EXPECT_EQ(out.pixelWidth(), 100);
    EXPECT_EQ(out.pixelHeight(), 100);
    // The outer samples lie just inside the left and right edges, so a crop that is off centre
    // would show red or blue there.
    for (int x : {1, 50, 98})
        EXPECT_GT(greenOf(out.pixel(x, 50)), 200) << x;

    // A tall image keeps its middle rows.
    ZEQImage tall = UIImage::croppedAndScaledImageForSize(stripes({{10, kGreen}}, 40), {10, 10});
    EXPECT_EQ(tall.pixelWidth(), 20);
    EXPECT_GT(greenOf(tall.pixel(10, 10)), 200);
}

TEST_F(UIImageAdditions, ScalingToAMaximumHeightKeepsTheAspectAndEnlarges)
{
    ZEQImage source = stripes({{10, kRed}}, 5);
    // The maximum height is also a target: 5 points grow to 20, a factor of 4, and the width
    // follows from 10 to 40.
    ZEQImage larger = UIImage::scaledImageWithMaxHeight(source, 20);
    EXPECT_DOUBLE_EQ(larger.width(), 40);
    EXPECT_DOUBLE_EQ(larger.height(), 20);
    ZEQImage truncated = UIImage::scaledImageWithMaxHeight(stripes({{10, kRed}}, 3), 10);
    EXPECT_DOUBLE_EQ(truncated.width(), 33); // 33.3 truncated to whole points

    double ratio = 0;
    // The width would allow a factor of 100 / 10 = 10 and the height 10 / 5 = 2. The smaller one
    // wins, so the result is 20 points wide and the ratio handed back is 2.
    ZEQImage fitted = UIImage::scaledToAspectFitSize(source, {100, 10}, &ratio);
    EXPECT_DOUBLE_EQ(ratio, 2);
    EXPECT_DOUBLE_EQ(fitted.width(), 20);
    EXPECT_DOUBLE_EQ(UIImage::aspectRatioValue(source), 2);
}

// Zero sizes never divide by zero: each operation answers the null image or its receiver.
TEST_F(UIImageAdditions, ZeroSizesGiveTheNullImageOrTheReceiver)
{
    ZEQImage image = stripes({{4, kRed}}, 2);
    ZEQImage none;
    // `receiver` is the image the result must share its pixels with; none means the null image.
    struct Case {
        const char* name;
        ZEQImage result;
        const ZEQImage* receiver;
    };
    // Starts at -1 so that the 0 expected after the loop must have been written by an aspect fit
    // call.
    double ratio = -1;
    // The results are computed while the table is built. Plain resizing, fitting into a zero size
    // and drawing a card face of zero size give the null image, while cropping, limiting the
    // height and compositing hand back the receiver. The own size row isn't a zero case: a crop to
    // the size the image already has must return it without redrawing.
    const Case cases[] = {
        {"scaledToSize zero width", UIImage::scaledToSize(image, {0, 5}), nullptr},
        {"resizedImageWithSize zero height", UIImage::resizedImageWithSize(image, {5, 0}), nullptr},
        {"croppedAndScaled zero size", UIImage::croppedAndScaledImageForSize(image, {0, 0}), &image},
        {"croppedAndScaled zero height", UIImage::croppedAndScaledImageForSize(image, {5, 0}), &image},
        {"croppedAndScaled own size", UIImage::croppedAndScaledImageForSize(image, {4, 2}), &image},
        {"scaledImageWithMaxHeight zero", UIImage::scaledImageWithMaxHeight(image, 0), &image},
        {"scaledImageWithMaxHeight of null", UIImage::scaledImageWithMaxHeight(none, 10), &none},
        {"aspect fit of null", UIImage::scaledToAspectFitSize(none, {10, 10}, &ratio), &none},
        {"aspect fit into zero", UIImage::scaledToAspectFitSize(image, {0, 10}), nullptr},
        {"croppedImageWithRatio zero ratio", UIImage::croppedImageWithRatio(image, {1, 0}), &image},
        {"foreground null", UIImage::imageWithForegroundImage(image, none), &image},
        {"background null", UIImage::imageWithBackgroundImage(image, none), &image},
        {"card face of zero size", UIImage::resizeImageToSize(image, {0, 10}, {}, image, std::nullopt), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.receiver) {
            EXPECT_TRUE(isSameImage(c.result, *c.receiver));
        } else {
            EXPECT_TRUE(c.result.isNull());
        }
    }
    EXPECT_EQ(ratio, 0);
    EXPECT_EQ(UIImage::aspectRatioValue(none), 0);
}

TEST_F(UIImageAdditions, ResizingIsOpaqueForImagesWithoutAlpha)
{
    ZEQImage withAlpha = stripes({{4, 0x80FF0000}}, 4);
    ZEQImage resized = UIImage::resizedImageWithSize(withAlpha, {10, 10});
    EXPECT_TRUE(resized.hasAlphaChannel());
    EXPECT_EQ(resized.pixelWidth(), 20);

    // JPEG has no alpha channel, so encoding and decoding gives a source without one.
    ZEQImage jpegLike = UIImage::resizedImageWithSize(ZEQImage::decode(ZEQImage::make(4, 4, 1, kBlue).jpegData(1).value()).value(),
                                                      {10.5, 10});
    EXPECT_FALSE(jpegLike.hasAlphaChannel());
    // 10.5 points at scale 2 are 21 pixels, numbered 0 to 20. Drawing into 10 whole points would
    // stop at pixel 19 and leave the last column empty.
    EXPECT_EQ(jpegLike.pixelWidth(), 21);
    // The integral rectangle reaches the canvas's last pixel column.
    EXPECT_GT(blueOf(jpegLike.pixel(20, 10)), 200);
}

TEST_F(UIImageAdditions, SquareCropAndCompositing)
{
    ZEQImage wide = stripes({{5, kRed}, {10, kGreen}, {5, kBlue}}, 10);
    // A 1:1 crop of 20 x 10 keeps points 5 to 15, which is the green stripe. At scale 2 that is 20
    // pixels wide, so columns 1 and 18 lie just inside its two edges.
    ZEQImage square = UIImage::croppedImageWithRatio(wide, {1, 1});
    EXPECT_DOUBLE_EQ(square.width(), 10);
    EXPECT_DOUBLE_EQ(square.height(), 10);
    EXPECT_GT(greenOf(square.pixel(1, 10)), 200);
    EXPECT_GT(greenOf(square.pixel(18, 10)), 200);

    // Two images of one size lie exactly on each other.
    ZEQImage overlay = ZEQImage::make(20, 10, 1, 0x00000000);
    // The rest of the overlay is transparent, so the stripes must show through everywhere but at
    // this point.
    overlay.setPixel(0, 0, kRed);
    ZEQImage composite = UIImage::imageWithForegroundImage(wide, overlay);
    EXPECT_DOUBLE_EQ(composite.width(), 20);
    EXPECT_EQ(composite.pixel(0, 0), kRed);
    // The 20 x 10 point result has 40 x 20 pixels, so this is the last one and belongs to the blue
    // stripe. Pixel (20, 10) further down is point (10, 5), inside the green stripe.
    EXPECT_EQ(composite.pixel(39, 19), kBlue);
    ZEQImage under = UIImage::imageWithBackgroundImage(overlay, wide);
    EXPECT_EQ(under.pixel(0, 0), kRed);
    EXPECT_EQ(under.pixel(20, 10), kGreen);
}

// A 40 x 20 card from a blue 20 x 10... background of the target height, with a red 10 x 10 card
// image: without a term the image is 20 points high and centred; with one it shrinks to 85 % and
// keeps its top edge, and the term is drawn below 0.8 of the height.
TEST_F(UIImageAdditions, CardFaceCentresTheImageAndPlacesTheTerm)
{
    ZEQImage background = ZEQImage::make(20, 20, 1, kBlue);
    ZEQImage card = ZEQImage::make(10, 10, 1, kRed);
    // The 10 x 10 card image grows to 20 x 20 points and is centred in 40, so it covers x from 10
    // to 30. The samples lie half a point to either side of those two edges.
    ZEQImage plain = UIImage::resizeImageToSize(background, {40, 20}, {0, 0, 0, 0}, card, std::nullopt);
    ASSERT_EQ(plain.pixelWidth(), 80);
    auto at = [](const ZEQImage& image, double x, double y) { return image.pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)); };
    EXPECT_EQ(at(plain, 9.5, 10), kBlue);
    EXPECT_EQ(at(plain, 10.5, 10), kRed);
    EXPECT_EQ(at(plain, 29.5, 19.5), kRed);
    EXPECT_EQ(at(plain, 30.5, 10), kBlue);

    ZEQAttributedText term{"DISCO", {"", 4}, ZEQColor{0, 1, 0, 1}, ZEQTextAlignment::Center};
    // With a term the image is 20 x 0.85 = 17 points on a side. Centred, it covers x from 11.5 to
    // 28.5 and y from 0 to 17, so x = 11 is now background and x = 12 is card.
    ZEQImage face = UIImage::resizeImageToSize(background, {40, 20}, {0, 0, 0, 0}, card, term);
    EXPECT_EQ(at(face, 12, 1), kRed);
    EXPECT_EQ(at(face, 27.5, 16.5), kRed);
    EXPECT_EQ(at(face, 11, 5), kBlue);
    EXPECT_EQ(at(face, 20, 17.5), kBlue) << "the shrunken image ends at 17 points";
    int termPixels = 0;
    for (int y = 0; y < face.pixelHeight(); ++y) {
        for (int x = 0; x < face.pixelWidth(); ++x) {
            std::uint32_t p = face.pixel(x, y);
            // Counts pixels in which the green of the term dominates. The card and the background
            // have no green of their own, and the limit on red leaves out text pixels blended
            // strongly with the card.
            if (greenOf(p) > 100 && redOf(p) < 100) {
                ++termPixels;
                // 0.8 of 20 points is 16, or row 32 in pixels. Columns 20 to 59 are points 10 to
                // 30, the middle half of the card.
                EXPECT_GE(y, 32) << "the term starts at 0.8 of the height";
                EXPECT_GE(x, 20);
                EXPECT_LT(x, 60);
            }
        }
    }
    // Without this check the position tests in the loop would also pass if no term were drawn at
    // all.
    EXPECT_GT(termPixels, 0);
}

TEST_F(UIImageAdditions, CardFaceWithoutCardImageDrawsTheTermInsideTheInsets)
{
    ZEQImage background = ZEQImage::make(40, 40, 1, kBlue);
    // At a font size of 30 this text can't fit in the 24 x 30 points that the insets leave, so it
    // has to be made smaller.
    ZEQAttributedText term{"A long term that must shrink to fit", {"", 30}, ZEQColor{0, 1, 0, 1}, ZEQTextAlignment::Center};
    ZEQImage face = UIImage::resizeImageToSize(background, {40, 40}, {5, 8, 5, 8}, ZEQImage(), term);
    ASSERT_EQ(face.pixelWidth(), 80);
    int termPixels = 0;
    for (int y = 0; y < face.pixelHeight(); ++y) {
        for (int x = 0; x < face.pixelWidth(); ++x) {
            std::uint32_t p = face.pixel(x, y);
            if (greenOf(p) > 100 && redOf(p) < 100 && blueOf(p) < 200) {
                ++termPixels;
                // Insets of 5 at top and bottom and 8 at the sides leave x from 8 to 32 and y from
                // 5 to 35 points, which in pixels is 16 to 64 and 10 to 70.
                EXPECT_TRUE(x >= 16 && x < 64 && y >= 10 && y < 70) << x << "," << y;
            }
        }
    }
    EXPECT_GT(termPixels, 0);

    // A background of another height is brought to the card's height first.
    ZEQImage low = stripes({{2, kRed}, {8, kBlue}}, 5);
    ZEQImage scaled = UIImage::resizeImageToSize(low, {80, 20}, {1, 1, 1, 1}, ZEQImage(), std::nullopt);
    EXPECT_DOUBLE_EQ(scaled.width(), 80);
    // This pixel is at the left edge and must stay red. Pixel 150 is at point 75 of 80, so the
    // background has to reach across the wider card with its blue part on the right.
    EXPECT_EQ(scaled.pixel(1, 20), kRed);
    EXPECT_EQ(scaled.pixel(150, 20), kBlue);
}
