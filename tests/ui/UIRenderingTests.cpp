#include "UIGeometry.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UITesting.h"
#include "UIView.h"
#include "UIWindow.h"
#include "ZEQBackgroundJobs.h"
#include "ZEQClock.h"
#include "ZEQImageQt.h"
#include "ZEQQueue.h"
#include "ZEQTestSupport.h"
#include "private/UIRenderPreparation.h"
#include "private/UIRenderer.h"
#include "private/UIRendering.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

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

// Runs the main queue until the background queues have finished and handed back their results.
bool finishBackgroundWork()
{
    return ZEQQueue::runMainUntil([] { return ZEQBackgroundJobs::busyQueues().empty() && !ZEQBackgroundJobs::hasPendingMainJobs(); }, 10);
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
        {"outside the clip", {5, 50}, 0xFFFFFFFF}, {"rounded corner cut away", {11, 11}, 0xFFFFFFFF},
        {"inside the clip", {30, 30}, 0xFF0000FF}, {"red over blue at half opacity", {60, 60}, 0xFF800080},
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

namespace {

// A deck screen as a 3-D flip turns it: backdrop, panel with a title, content with text and a
// row of cards, and bars.
std::shared_ptr<View> makeDeckScreen()
{
    auto screen = View::make({0, 0, 200, 300});
    screen->setBackgroundColor(ZEQColor::fromRGBA255(40, 90, 160));
    auto panel = View::make({10, 10, 180, 90});
    panel->setBackgroundColor(ZEQColor::fromRGBA255(0xD0, 0x20, 0x20));
    panel->layer().setCornerRadius(8);
    screen->addSubview(panel);
    auto title = std::make_shared<Label>(Rect{20, 60, 160, 30});
    title->setText("Famous animals");
    title->setFont(Font::boldSystemFont(18));
    title->setTextColor(ZEQColor::white());
    screen->addSubview(title);
    auto content = View::make({10, 110, 180, 130});
    content->setBackgroundColor(ZEQColor::white());
    screen->addSubview(content);
    for (int i = 0; i < 3; ++i) {
        auto card = View::make({10.0 + i * 55, 60, 45, 60});
        card->setBackgroundColor(ZEQColor::fromRGBA255(30 + i * 80, 160, 60));
        card->layer().setShadowOpacity(0.4);
        content->addSubview(card);
    }
    auto bar = View::make({10, 250, 180, 40});
    bar->setBackgroundColor(ZEQColor::fromRGBA255(250, 200, 40));
    bar->layer().setCornerRadius(6);
    screen->addSubview(bar);
    return screen;
}

// The deck screen on a black ground, turned 45 degrees about its vertical axis in perspective.
std::pair<std::shared_ptr<View>, std::shared_ptr<View>> turnedDeckScreen()
{
    auto root = View::make({0, 0, 300, 340});
    root->setBackgroundColor(ZEQColor::black());
    auto deck = makeDeckScreen();
    deck->setFrame({50, 20, 200, 300});
    root->addSubview(deck);
    deck->layer().setTransform(Transform3D::makePerspective(500).rotated(degreesToRadians(45), 0, 1, 0));
    return {root, deck};
}

// Sets how turned subtrees are drawn for the length of a test.
struct TurnedDrawing {
    explicit TurnedDrawing(detail::TurnedLayerDrawing drawing) { detail::setTurnedLayerDrawing(drawing); }
    ~TurnedDrawing() { detail::setTurnedLayerDrawing(detail::TurnedLayerDrawing::PictureWhileMoving); }
};

} // namespace

TEST(UIRendering, FlippedScreenDrawnFromItsPictureMatchesTheExactDrawing)
{
    auto [root, deck] = turnedDeckScreen();

    auto draw = [&](detail::TurnedLayerDrawing drawing, const std::string& name) {
        TurnedDrawing mode(drawing);
        ZEQImage image = root->renderImage(true, 2);
        keep(image, name);
        return image;
    };
    ZEQImage exact = draw(detail::TurnedLayerDrawing::AlwaysExact, "flip-45-exact.png");
    ZEQImage picture = draw(detail::TurnedLayerDrawing::AlwaysPicture, "flip-45-picture.png");
    auto difference = Testing::compare(exact, picture, 48);
    ASSERT_TRUE(difference.sameSize);
    // Only the edges of shapes, resampled once more, may differ.
    EXPECT_LT(difference.differingFraction, 0.01);
    // The screen is really turned: its near (left) edge is taller than its far one.
    auto columnHeight = [&](int x) {
        int rows = 0;
        for (int y = 0; y < picture.pixelHeight(); ++y)
            rows += (picture.pixel(x, y) & 0xFFFFFF) != 0;
        return rows;
    };
    EXPECT_GT(columnHeight(150), columnHeight(410) + 40);

    // In flight the picture is sampled column by column at the nearest pixel: only edges differ.
    {
        TurnedDrawing mode(detail::TurnedLayerDrawing::PictureWhileMoving);
        deck->layer().setTransform(Transform3D::makePerspective(500).rotated(degreesToRadians(44), 0, 1, 0));
        root->renderImage(true, 2);
        deck->layer().setTransform(Transform3D::makePerspective(500).rotated(degreesToRadians(45), 0, 1, 0));
        ZEQImage moving = root->renderImage(true, 2);
        keep(moving, "flip-45-moving.png");
        auto inFlight = Testing::compare(exact, moving, 48);
        EXPECT_LT(inFlight.differingFraction, 0.03);
        // At rest, the same turn is drawn exactly again.
        ZEQImage resting = root->renderImage(true, 2);
        keep(resting, "flip-45-resting.png");
        EXPECT_LT(Testing::compare(exact, resting, 48).differingFraction, 0.005);
    }

    // A change inside the turned screen shows in the next picture.
    deck->subviews().front()->setBackgroundColor(ZEQColor::fromRGBA255(20, 200, 20));
    ZEQImage changedExact = draw(detail::TurnedLayerDrawing::AlwaysExact, "flip-45-changed-exact.png");
    ZEQImage changedPicture = draw(detail::TurnedLayerDrawing::AlwaysPicture, "flip-45-changed-picture.png");
    EXPECT_LT(Testing::compare(changedExact, changedPicture, 48).differingFraction, 0.01);
    EXPECT_GT(Testing::compare(changedPicture, picture, 48).differingFraction, 0.02);
}

TEST(UIRendering, AFlippedScreenWhoseContentMovesIsPicturedAnewEachFrame)
{
    ZEQScopedVirtualClock clock;
    auto root = View::make({0, 0, 300, 420});
    root->setBackgroundColor(ZEQColor::black());
    auto deck = makeDeckScreen();
    deck->setFrame({50, 20, 200, 300});
    root->addSubview(deck);
    // The bar slides in from below the screen while the screen turns: the picture must reach
    // where it is shown, outside the screen's bounds.
    View& bar = *deck->subviews().back();
    const Point resting = bar.center();
    bar.setCenter({resting.x, resting.y + 120});
    View::animate(1.0, 0, CurveLinear, [&] { bar.setCenter(resting); });

    auto turn = [&](double degrees) {
        deck->layer().setTransform(Transform3D::makePerspective(500).rotated(degreesToRadians(degrees), 0, 1, 0));
    };
    auto drawBoth = [&](const std::string& name) {
        ZEQImage exact;
        {
            TurnedDrawing mode(detail::TurnedLayerDrawing::AlwaysExact);
            exact = root->renderImage(true, 2);
        }
        // Moving: the turn changed since the last frame.
        turn(44);
        root->renderImage(true, 2);
        turn(45);
        ZEQImage moving = root->renderImage(true, 2);
        keep(moving, name);
        EXPECT_LT(Testing::compare(exact, moving, 48).differingFraction, 0.02) << name;
        return moving;
    };
    turn(45);
    Testing::advance(0.25);
    ZEQImage early = drawBoth("flip-45-bar-early.png");
    Testing::advance(0.5);
    ZEQImage late = drawBoth("flip-45-bar-late.png");
    // The bar's new place shows although nothing but the animation changed it.
    EXPECT_GT(Testing::compare(early, late, 48).differingFraction, 0.01);
}

TEST(UIRendering, StretchedBubbleKeepsItsCornersAndTail)
{
    // A bubble with a tail at its bottom left, 90 x 60 points at scale 2, stretched by the caps
    // (top 22, left 22, bottom 31, right 48) to 240 x 120 points.
    QImage source(180, 120, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::transparent);
    {
        QPainter p(&source);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor(0xD0, 0x20, 0x20), 4));
        QPainterPath path;
        path.addRoundedRect(QRectF(4, 4, 172, 88), 30, 30);
        path.moveTo(18, 90);
        path.lineTo(12, 116);
        path.lineTo(40, 90);
        p.drawPath(path.simplified());
    }
    ZEQImage bubble = ZEQImageQt::fromQImage(source, 2).resizableImageWithCapInsets({22, 22, 31, 48});
    ASSERT_TRUE(bubble.capInsets().has_value());

    auto stage = View::make({0, 0, 260, 140});
    stage->setBackgroundColor(ZEQColor::fromRGBA255(40, 40, 160));
    auto view = std::make_shared<ImageView>(bubble);
    view->setFrame({10, 10, 240, 120});
    stage->addSubview(view);
    ZEQImage shown = stage->renderImage(true, 2);
    keep(shown, "stretched-bubble.png");

    // Each corner of the bubble is shown at its own size, pixel for pixel, over the backdrop.
    QImage backdrop(180, 120, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(QColor(40, 40, 160));
    {
        QPainter p(&backdrop);
        p.drawImage(0, 0, source);
    }
    QImage screen = ZEQImageQt::toQImage(shown);
    struct Corner {
        const char* name;
        QRect inSource;
        QPoint onScreen;
    };
    const Corner corners[] = {
        {"top-left", QRect(0, 0, 44, 44), QPoint(20, 20)},
        {"top-right", QRect(180 - 96, 0, 96, 44), QPoint(20 + 480 - 96, 20)},
        {"bottom-left with the tail", QRect(0, 120 - 62, 44, 62), QPoint(20, 20 + 240 - 62)},
        {"bottom-right", QRect(180 - 96, 120 - 62, 96, 62), QPoint(20 + 480 - 96, 20 + 240 - 62)},
    };
    for (const auto& c : corners) {
        SCOPED_TRACE(c.name);
        auto difference = Testing::compare(ZEQImageQt::fromQImage(backdrop.copy(c.inSource)),
                                           ZEQImageQt::fromQImage(screen.copy(QRect(c.onScreen, c.inSource.size()))), 24);
        ASSERT_TRUE(difference.sameSize);
        EXPECT_LT(difference.differingFraction, 0.02);
    }
    // The middle stretches: white inside, and the top edge stays a thin red line all along.
    EXPECT_EQ(shown.pixel(260, 140), kWhite);
    for (int x = 60; x < 400; x += 40)
        EXPECT_TRUE(isRed(shown.pixel(x, 20 + 5))) << x;
}

TEST(UIRendering, ARepaintCoversWhereAChangedLayerWasAndWhereItGoes)
{
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    auto box = View::make({10, 20, 40, 30});
    box->setBackgroundColor(ZEQColor::white());
    auto child = View::make({30, 25, 20, 10}); // reaches out of the box
    child->setBackgroundColor(ZEQColor::black());
    box->addSubview(child);
    window->addSubview(box);
    // Never painted on the screen: the area is the subtree's extent where it is now.
    auto before = detail::screenAreaOfChange(box->layer());
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(*before, (Rect{10, 20, 50, 35}));

    window->setHidden(false);
    QImage screen(640, 960, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&screen);
        painter.scale(2, 2);
        detail::paintWindowLayer(painter, window->layer());
    }
    box->setCenter({200, 300});
    auto area = detail::screenAreaOfChange(box->layer());
    ASSERT_TRUE(area.has_value());
    // The old place (10, 20)-(60, 55) and the new one (180, 285)-(230, 320).
    EXPECT_EQ(*area, (Rect{10, 20, 220, 300}));
    // Turned in perspective, the whole window repaints.
    box->layer().setTransform(Transform3D::makePerspective(500).rotated(degreesToRadians(30), 0, 1, 0));
    EXPECT_FALSE(detail::screenAreaOfChange(box->layer()).has_value());
    window->setHidden(true);
}

TEST(UIRendering, ATurnedScreenDrawnInPixelsMadeReadyBeforehandMatchesTheExactDrawing)
{
    auto [root, deck] = turnedDeckScreen();
    ZEQImage exact;
    {
        TurnedDrawing mode(detail::TurnedLayerDrawing::AlwaysExact);
        exact = root->renderImage(true, 2);
    }

    // The screen's 400 x 600 pixels, rounded up to 64; pictures of earlier tests may have left
    // pixels of that size.
    const QSize pictureSize(448, 640);
    while (!detail::takeReadyPixels(pictureSize).isNull()) {
    }
    deck->prepareToDrawTurned();
    ASSERT_TRUE(finishBackgroundWork());
    // They are ready (and are put back for the drawing to take).
    QImage ready = detail::takeReadyPixels(pictureSize);
    ASSERT_FALSE(ready.isNull());
    EXPECT_EQ(ready.pixel(0, 0), 0u) << "transparent";
    EXPECT_EQ(ready.pixel(447, 639), 0u) << "transparent";
    detail::keepReadyPixels(std::move(ready));

    TurnedDrawing mode(detail::TurnedLayerDrawing::AlwaysPicture);
    ZEQImage picture = root->renderImage(true, 2);
    keep(picture, "flip-45-prepared.png");
    EXPECT_TRUE(detail::takeReadyPixels(pictureSize).isNull()) << "the picture took the pixels made ready";
    // The title is drawn at its size in points, as on any other canvas.
    EXPECT_LT(Testing::compare(exact, picture, 48).differingFraction, 0.01);
}

TEST(UIRendering, AScreenReadiedTwiceBeforeItTurnsGetsOnePictureOfPixels)
{
    // Readied as its flight starts and again as it turns in, the screen's picture takes one set of
    // pixels: a second would only take memory.
    auto [root, deck] = turnedDeckScreen();
    const QSize pictureSize(448, 640);
    while (!detail::takeReadyPixels(pictureSize).isNull()) {
    }
    deck->prepareToDrawTurned();
    deck->prepareToDrawTurned();
    ASSERT_TRUE(finishBackgroundWork());
    deck->prepareToDrawTurned();
    ASSERT_TRUE(finishBackgroundWork());
    EXPECT_FALSE(detail::takeReadyPixels(pictureSize).isNull());
    EXPECT_TRUE(detail::takeReadyPixels(pictureSize).isNull()) << "only one set";
}

TEST(UIRendering, ALargeImageShownSmallerIsScaledInTheBackgroundAndDrawnDirectlyMeanwhile)
{
    // Stripes a pixel or two wide, which a direct drawing and a smooth rescale average
    // differently: 1200 x 720 pixels shown at 160 x 96 points, 320 x 192 pixels at scale 2.
    QImage stripes(1200, 720, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (x / 2 + y / 3) % 3 == 0 ? 0xFF2040E0 : 0xFFF0E020);
    ASSERT_TRUE(detail::scalesInBackground(stripes, QSize(320, 192)));
    const QImage scaled = stripes.scaled(320, 192, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    auto root = View::make({0, 0, 200, 120});
    root->setBackgroundColor(ZEQColor::black());
    auto view = std::make_shared<ImageView>(Rect{20, 12, 160, 96});
    view->setImage(ZEQImageQt::fromQImage(stripes, 1));
    root->addSubview(view);
    auto shown = [&](const std::string& name) {
        ZEQImage image = root->renderImage(true, 2);
        keep(image, name);
        return ZEQImageQt::fromQImage(ZEQImageQt::toQImage(image).copy(40, 24, 320, 192));
    };

    // Asked for at the same size twice, the scaled copy is on its way; the frame does not wait.
    const ZEQImage first = shown("large-image-first.png");
    const ZEQImage second = shown("large-image-second.png");
    EXPECT_EQ(Testing::compare(first, second, 0).differingFraction, 0) << "both drawn directly";
    const ZEQImage copy = ZEQImageQt::fromQImage(scaled);
    EXPECT_GT(Testing::compare(second, copy, 0).differingFraction, 0.01) << "not yet the scaled copy";
    EXPECT_LT(Testing::compare(second, copy, 128).differingFraction, 0.2) << "but the same picture";

    ASSERT_TRUE(finishBackgroundWork());
    const ZEQImage third = shown("large-image-third.png");
    EXPECT_EQ(Testing::compare(third, copy, 1).differingFraction, 0) << "the scaled copy, pixel for pixel";
}

TEST(UIRendering, ALargeImageIsScaledBeforehandForWhereItsTurningLayerGoes)
{
    // The photograph of a screen about to turn in: its first frame at rest copies a copy scaled
    // while the screen was on its way instead of resampling 1200 x 720 pixels.
    QImage stripes(1200, 720, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (x / 2 + y / 3) % 3 == 0 ? 0xFF2040E0 : 0xFFF0E020);
    const QImage scaled = stripes.scaled(320, 192, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    auto root = View::make({0, 0, 200, 120});
    root->setBackgroundColor(ZEQColor::black());
    auto screen = View::make({0, 0, 200, 120});
    auto photo = std::make_shared<ImageView>(Rect{20, 12, 160, 96});
    photo->setImage(ZEQImageQt::fromQImage(stripes, 1));
    screen->addSubview(photo);
    root->addSubview(screen);

    screen->prepareToDrawTurned();
    ASSERT_TRUE(finishBackgroundWork());
    ZEQImage first = root->renderImage(true, 2);
    keep(first, "large-image-prepared.png");
    const ZEQImage shown = ZEQImageQt::fromQImage(ZEQImageQt::toQImage(first).copy(40, 24, 320, 192));
    EXPECT_EQ(Testing::compare(shown, ZEQImageQt::fromQImage(scaled), 1).differingFraction, 0) << "the scaled copy, pixel for pixel";
}

TEST(UIRendering, AScreenTornDownGivesItsLargeImagesBackOffTheMainThread)
{
    // The thread that frees each image's pixels, told by the pixels' clean-up.
    struct Freed {
        std::mutex mutex;
        std::map<std::string, std::thread::id> threads;
    };
    auto freed = std::make_shared<Freed>();
    auto image = [&](const std::string& name, int width, int height) {
        struct Owner {
            std::shared_ptr<Freed> freed;
            std::string name;
            std::vector<std::uint32_t> pixels;
        };
        auto* owner = new Owner{freed, name, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0xFF2040E0)};
        QImage pixels(
            reinterpret_cast<uchar*>(owner->pixels.data()), width, height, width * 4, QImage::Format_ARGB32_Premultiplied,
            [](void* info) {
                auto* owner = static_cast<Owner*>(info);
                {
                    std::lock_guard lock(owner->freed->mutex);
                    owner->freed->threads[owner->name] = std::this_thread::get_id();
                }
                delete owner;
            },
            owner);
        return ZEQImageQt::fromQImage(pixels, 1);
    };
    {
        auto root = View::make({0, 0, 200, 120});
        auto photo = std::make_shared<ImageView>(Rect{0, 0, 200, 120});
        photo->setImage(image("photo", 800, 480));
        auto icon = std::make_shared<ImageView>(Rect{10, 10, 16, 16});
        icon->setImage(image("icon", 32, 32));
        root->addSubview(photo);
        root->addSubview(icon);
        root->renderImage(true, 2);
        ASSERT_TRUE(finishBackgroundWork());
    }
    ASSERT_TRUE(finishBackgroundWork());
    std::lock_guard lock(freed->mutex);
    ASSERT_EQ(freed->threads.size(), 2u);
    EXPECT_NE(freed->threads["photo"], std::this_thread::get_id()) << "a large image goes on a background queue";
    EXPECT_EQ(freed->threads["icon"], std::this_thread::get_id()) << "a small one at once";
}
