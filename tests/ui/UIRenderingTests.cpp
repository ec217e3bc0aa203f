#include "UIGeometry.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UITesting.h"
#include "UIView.h"
#include "ZEQClock.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace ui;

namespace {

constexpr std::uint32_t kRed = 0xFFD02020;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

bool isRed(std::uint32_t argb)
{
    int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return r > 150 && g < 100 && b < 100;
}

// Saves what a test drew beside the other test files, for a look when a test fails.
void keep(const ZEQImage& image, const std::string& name)
{
    Testing::writePNG(image, ZEQTest::makeTemporaryFolder("images") + "/" + name);
}

} // namespace

TEST(UIRendering, CardTurnedAboutTheVerticalAxisIsDrawnInPerspective)
{
    // A 120 x 180 card in the middle of a 300 x 300 table, turned by 60 degrees about its
    // vertical axis with the eye 500 points away; drawn at scale 2.
    auto table = View::make({0, 0, 300, 300});
    table->setBackgroundColor(ZEQColor::white());
    auto card = View::make({90, 60, 120, 180});
    card->setBackgroundColor(ZEQColor::fromRGBA255(0xD0, 0x20, 0x20));
    table->addSubview(card);
    Transform3D turn = Transform3D::makePerspective(500).rotated(degreesToRadians(60), 0, 1, 0);
    card->layer().setTransform(turn);

    const double scale = 2;
    ZEQImage image = table->renderImage(true, scale);
    keep(image, "turned-card.png");
    ASSERT_EQ(image.pixelWidth(), 600);

    // The card's vertical edges stay vertical; each row inside the card must run from the
    // projection of its left edge to that of its right (far, and so nearer the middle) edge.
    int rowsChecked = 0;
    for (double y = -85; y <= 85; y += 10) {
        Point left;
        Point right;
        ASSERT_TRUE(turn.projectPoint({-60, y}, &left));
        ASSERT_TRUE(turn.projectPoint({60, y}, &right));
        int row = static_cast<int>(std::lround((150 + right.y) * scale));
        int first = -1, last = -1;
        for (int x = 0; x < image.pixelWidth(); ++x) {
            if (isRed(image.pixel(x, row))) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        SCOPED_TRACE("card row " + std::to_string(y));
        ASSERT_GE(first, 0);
        EXPECT_NEAR(first, (150 + left.x) * scale, 1.5);
        EXPECT_NEAR(last + 1, (150 + right.x) * scale, 1.5);
        ++rowsChecked;
    }
    EXPECT_EQ(rowsChecked, 18);
    // The far (right) edge is shorter than the near one, and the table around the card stays white.
    Point topRight;
    Point topLeft;
    turn.projectPoint({60, -90}, &topRight);
    turn.projectPoint({-60, -90}, &topLeft);
    EXPECT_LT(std::abs(topRight.y), std::abs(topLeft.y));
    EXPECT_EQ(image.pixel(10, 10), kWhite);
    EXPECT_EQ(image.pixel(590, 300), kWhite);
}

TEST(UIRendering, EdgeOnCardIsNotDrawn)
{
    auto table = View::make({0, 0, 100, 100});
    table->setBackgroundColor(ZEQColor::white());
    auto card = View::make({25, 25, 50, 50});
    card->setBackgroundColor(ZEQColor::fromRGBA255(0xD0, 0x20, 0x20));
    table->addSubview(card);
    card->layer().setTransform(Transform3D::makePerspective(500).rotated(M_PI / 2, 0, 1, 0));
    ZEQImage image = table->renderImage(true, 1);
    for (int x = 0; x < 100; ++x)
        EXPECT_FALSE(isRed(image.pixel(x, 50))) << "column " << x;
}

TEST(UIRendering, OpacityClippingAndOrderCombine)
{
    struct Case {
        const char* name;
        Point probe;
        std::uint32_t expected;
    };
    // A blue square clipped by its rounded, clipping parent, with a half-transparent red square
    // above it (z order by insertion, then by zPosition).
    auto root = View::make({0, 0, 100, 100});
    root->setBackgroundColor(ZEQColor::white());
    auto clip = View::make({10, 10, 80, 80});
    clip->setClipsToBounds(true);
    clip->layer().setCornerRadius(20);
    root->addSubview(clip);
    auto blue = View::make({-10, -10, 100, 100});
    blue->setBackgroundColor(ZEQColor{0, 0, 1, 1});
    clip->addSubview(blue);
    auto red = View::make({40, 40, 60, 60});
    red->setBackgroundColor(ZEQColor{1, 0, 0, 1});
    red->setAlpha(0.5);
    root->insertSubviewBelow(red, clip.get());
    red->layer().setZPosition(1);
    ZEQImage image = root->renderImage(true, 1);
    keep(image, "clipping.png");
    const Case cases[] = {
        {"outside the clip", {5, 50}, 0xFFFFFFFF},
        {"rounded corner cut away", {11, 11}, 0xFFFFFFFF},
        {"inside the clip", {30, 30}, 0xFF0000FF},
        {"red over blue at half opacity", {60, 60}, 0xFF800080},
        {"red over white", {95, 95}, 0xFFFF8080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t pixel = image.pixel(static_cast<int>(c.probe.x), static_cast<int>(c.probe.y));
        for (int shift : {16, 8, 0})
            EXPECT_NEAR((pixel >> shift) & 0xFF, (c.expected >> shift) & 0xFF, 2);
    }
}

TEST(UIRendering, LabelDrawsItsText)
{
    auto label = std::make_shared<Label>(Rect{0, 0, 120, 30});
    label->setBackgroundColor(ZEQColor::white());
    label->setText("Brovix");
    label->setFont(Font::boldSystemFont(20));
    label->setTextAlignment(TextAlignment::Center);
    ZEQImage image = label->renderImage(true, 2);
    keep(image, "label.png");
    int dark = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            dark += (image.pixel(x, y) & 0xFF) < 100;
    // Some ink, centred: nothing near the left and right edges.
    EXPECT_GT(dark, 300);
    for (int y = 0; y < image.pixelHeight(); ++y) {
        EXPECT_EQ(image.pixel(2, y), kWhite);
        EXPECT_EQ(image.pixel(image.pixelWidth() - 3, y), kWhite);
    }
    Size size = label->sizeThatFits({});
    EXPECT_GT(size.width, 40);
    EXPECT_LT(size.width, 110);
}

TEST(UIRendering, SnapshotsShowWhatIsOnScreenNow)
{
    ZEQScopedVirtualClock clock;
    auto root = View::make({0, 0, 40, 20});
    root->setBackgroundColor(ZEQColor::white());
    auto box = View::make({0, 0, 20, 20});
    box->setBackgroundColor(ZEQColor{0, 0, 0, 1});
    root->addSubview(box);
    View::animate(1.0, 0, CurveLinear, [&] { box->setAlpha(0); });
    Testing::advance(0.5);
    // Half way through the fade: grey over white.
    ZEQImage image = root->renderImage(true, 1);
    EXPECT_NEAR(static_cast<int>(image.pixel(10, 10) & 0xFF), 128, 2);

    auto snapshot = root->snapshotView(false);
    EXPECT_EQ(snapshot->bounds().size, root->bounds().size);
    EXPECT_EQ(snapshot->layer().contents().pixelWidth(), 40 * static_cast<int>(ZEQAppEnvironment::shared().deviceProfile().scale));
    EXPECT_TRUE(snapshot->subviews().empty());
    Testing::advance(0.6);
    EXPECT_EQ(root->renderImage(true, 1).pixel(10, 10), kWhite);
}
