// The geometry of the screen transitions, case by case: the quarter turns of a deck's cover, the
// bow of its flight, the shelf's scroll margin, the credits card on its strip, the gate's panel
// per screen, and the sizes that would divide by zero.

#include "UIButton.h"
#include "UIImageView.h"
#include "ZEQCreditsToDeckCollectionTransition.h"
#include "ZEQDeckCollectionToDeckTransition.h"
#include "ZEQDeckCollectionToIntroMovieTransition.h"
#include "ZEQDeckToDeckCollectionTransition.h"
#include "ZEQIntroMovieToDeckCollectionTransition.h"
#include "ZEQParentalGateTransition.h"
#include "ZEQBackgroundJobs.h"
#include "ZEQQueue.h"
#include "ZEQTransitionSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A uniform positive scale multiplies a and b alike and cancels in atan2, so the turn can be read
// from a scaled transform. The result lies between -180 and 180 degrees.
double rotationDegrees(const ui::AffineTransform& t)
{
    return std::atan2(t.b, t.a) * 180 / std::numbers::pi;
}

// The length of (a, b) is the scale whatever the rotation, provided the scale is uniform: c and d
// are not looked at.
double scaleOf(const ui::AffineTransform& t)
{
    return std::hypot(t.a, t.b);
}

} // namespace

TEST(ZEQTransitionGeometry, ACoverTurnsByItsColumnOneWayOpeningAndTheOtherClosing)
{
    struct Case {
        long row;
        double open;
        double close;
    };
    // Rows 2 and 7 show that even or odd decides the sign, not the size of the number.
    const Case cases[] = {{0, 90, -90}, {1, -90, 90}, {2, 90, -90}, {7, -90, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(ZEQTransitionSupport::openFlipAngle(c.row), c.open);
        EXPECT_EQ(ZEQTransitionSupport::closeFlipAngle(c.row), c.close);
    }
    // The turn is seen from 500 points away: unturned, the perspective entry is -1/500; a quarter
    // turn stands the cover edge-on and carries that perspective across its width.
    EXPECT_DOUBLE_EQ(ZEQTransitionSupport::quarterTurnFlip(0).m34, -0.002);
    const ui::Transform3D flip = ZEQTransitionSupport::quarterTurnFlip(90);
    // The cosine of 90 degrees is not exactly zero in floating point, hence the tolerance. The
    // sine of 1 times 1/500 gives the 0.002 in m14, whose sign matters only in comparison with the
    // -90 turn.
    EXPECT_NEAR(flip.m11, 0, 1e-12);
    EXPECT_NEAR(std::abs(flip.m13), 1, 1e-12);
    EXPECT_NEAR(std::abs(flip.m14), 0.002, 1e-15);
    EXPECT_NEAR(ZEQTransitionSupport::quarterTurnFlip(-90).m14, -flip.m14, 1e-15) << "the other way round";
}

TEST(ZEQTransitionGeometry, TheFlightBowsByItsSide)
{
    const double middle = 160;
    struct Case {
        const char* name;
        double x;
        double open;  // by the start point
        double close; // by the end point
    };
    // The side is a strict comparison with the middle: 159.5 is below 160 and takes the left pair,
    // 160 itself takes the right.
    const Case cases[] = {
        {"left column", 80, -35, 15},
        {"right column", 240, 35, -15},
        {"on the middle counts as right", 160, 35, -15},
        {"just left of it", 159.5, -35, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZEQTransitionSupport::openControlOffset({c.x, 300}, middle), c.open);
        EXPECT_EQ(ZEQTransitionSupport::closeControlOffset({c.x, 300}, middle), c.close);
    }
    // One cubic curve whose control points both sit beside the end point.
    const ui::BezierPath path = ZEQTransitionSupport::flightPath({80, 400}, {160, 284}, -35);
    const auto segments = path.segments();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].start, (ui::Point{80, 400}));
    // The offset is added to the end point's x, and its y is kept: 160 + -35 = 125 at y 284. The
    // last stretch therefore runs level from (125, 284) to (160, 284), and the flight arrives
    // moving sideways.
    EXPECT_EQ(segments[0].control1, (ui::Point{125, 284}));
    EXPECT_EQ(segments[0].control2, (ui::Point{125, 284}));
    EXPECT_EQ(segments[0].end, (ui::Point{160, 284}));
}

TEST(ZEQTransitionGeometry, TheShelfScrollsTwentyPointsPastACoverOutOfView)
{
    struct Case {
        const char* name;
        double minY, maxY;
        double margin;
    };
    // The shelf shows 500...1068.
    const Case cases[] = {
        {"above", 300, 503, -20},
        {"below", 1000, 1203, 20},
        {"inside", 600, 803, 0},
        {"flush with the top", 500, 703, 0},
        {"flush with the bottom", 865, 1068, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The visible range ends at 500 + 568 = 1068. A partly visible cover counts as out of
        // view: 300...503 still shows 3 points, yet gets -20. Touching an edge exactly, as
        // 865...1068 does, gives 0, so the comparisons must be strict.
        EXPECT_EQ(ZEQDeckToDeckCollectionTransition::scrollMargin(c.minY, c.maxY, 500, 568), c.margin);
    }
}

TEST(ZEQTransitionGeometry, TheCreditsCardLiesOnItsStripTurnedByEightyThreeOrNinetySevenDegrees)
{
    ui::Button button;
    button.setBounds({0, 0, 100, 60});
    ui::View bigCard(ui::Rect{0, 0, 280, 468});
    struct Case {
        const char* name;
        double startAngle;
        double turn;
    };
    // The turn is 90 degrees minus the start angle: 90 - 7 = 83 and 90 - (-7) = 97.
    const Case cases[] = {{"credits", 7, 83}, {"legals", -7, 97}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::AffineTransform t = ZEQDeckCollectionToCreditsTransition::cardOnStripTransform(button, bigCard, c.startAngle);
        EXPECT_NEAR(rotationDegrees(t), c.turn, 1e-9);
        // After roughly a quarter turn the card's 280-point width runs along the button's 60-point
        // height, so these two make the ratio, about 0.214.
        EXPECT_NEAR(scaleOf(t), 60.0 / 280, 1e-12) << "shrunk to the button's height";
    }
    // A card or button without a size keeps its size and only turns.
    ui::View flat(ui::Rect{0, 0, 0, 468});
    const ui::AffineTransform unscaled = ZEQDeckCollectionToCreditsTransition::cardOnStripTransform(button, flat, 7);
    EXPECT_NEAR(scaleOf(unscaled), 1, 1e-12);
    EXPECT_NEAR(rotationDegrees(unscaled), 83, 1e-9);
    EXPECT_TRUE(std::isfinite(unscaled.a) && std::isfinite(unscaled.d));
}

TEST(ZEQTransitionGeometry, ZeroSizesGiveNoRatio)
{
    struct Case {
        double numerator, denominator;
        std::optional<double> ratio;
    };
    // A zero on either side gives no ratio, even 0/280, where the division itself is defined. Two
    // equal tiny sizes still give 1, so smallness alone does not count as zero. 1e300 / 1e-300
    // overflows to infinity and gives none either, though both sizes are positive and finite.
    const Case cases[] = {{60, 280, 60.0 / 280},  {0, 280, std::nullopt}, {60, 0, std::nullopt},        {0, 0, std::nullopt},
                          {-1, 10, std::nullopt}, {1e-300, 1e-300, 1.0},  {1e300, 1e-300, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
        EXPECT_EQ(ZEQTransitionSupport::sizeRatio(c.numerator, c.denominator), c.ratio);
    }
}

TEST(ZEQTransitionGeometry, TheGatesPanelPosesFollowTheScreen)
{
    struct Case {
        const char* name;
        double height;
        bool inset;
        double startScale, startY;
        double sprungScale, sprungY;
        double bannerY;
    };
    // Only the 480-point height gets the smaller scales and the larger upward shift; 568 and 1024
    // share one set of poses. The top inset leaves the start pose alone and changes the sprung
    // shift and the banner.
    const Case cases[] = {
        {"a 568-point phone", 568, false, 0.7, -12, 0.9, -12, 0},
        {"a 480-point phone", 480, false, 0.4, -90, 0.6, -90, 0},
        {"a window with a top inset", 812, true, 0.7, -12, 0.9, 20, 30},
        {"a tablet", 1024, false, 0.7, -12, 0.9, -12, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto poses = ZEQParentalGateTransition::posesFor(c.height, c.inset);
        // The translation is taken within the scaled coordinates.
        EXPECT_EQ(poses.contentStart, ui::AffineTransform::makeScale(c.startScale, c.startScale).translated(0, c.startY));
        // Scaling first and translating second multiplies the shift by the scale: 0.7 * -12 =
        // -8.4. The opposite order would leave ty at -12.
        EXPECT_NEAR(poses.contentStart.ty, c.startScale * c.startY, 1e-12);
        EXPECT_EQ(poses.contentSprung, ui::AffineTransform::makeScale(c.sprungScale, c.sprungScale).translated(0, c.sprungY));
        EXPECT_EQ(poses.bannerSprung, ui::AffineTransform::makeTranslation(0, c.bannerY));
    }
}

TEST(ZEQTransitionGeometry, ReportedDurations)
{
    struct Case {
        const char* name;
        std::shared_ptr<ui::AnimatedTransitioning> animator;
        double seconds;
    };
    const Case cases[] = {
        {"deck open", std::make_shared<ZEQDeckCollectionToDeckTransition>(), 0.8},
        {"deck close", std::make_shared<ZEQDeckToDeckCollectionTransition>(), 0.85},
        {"movie push", std::make_shared<ZEQDeckCollectionToIntroMovieTransition>(), 0.7},
        {"movie pop", std::make_shared<ZEQIntroMovieToDeckCollectionTransition>(), 0.6},
        {"credits push", std::make_shared<ZEQDeckCollectionToCreditsTransition>(), 0.6},
        {"credits pop", std::make_shared<ZEQCreditsToDeckCollectionTransition>(), 0.4},
        {"gate", ZEQParentalGateTransition::initWithForwardDirection(true), 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No transition context is passed, so a duration must not depend on one.
        EXPECT_EQ(c.animator->transitionDuration(nullptr), c.seconds);
    }
}

TEST(ZEQTransitionGeometry, TheSmallCardsPictureTurnsAQuarterToTheLeftAtScaleOne)
{
    // Two pixels wide, one high: red on the left, blue on the right.
    ZEQImage wide = ZEQImage::make(2, 1, 2.0);
    wide.setPixel(0, 0, 0xFFFF0000);
    wide.setPixel(1, 0, 0xFF0000FF);
    const ZEQImage turned = ZEQTransitionSupport::imageTurnedLeft(wide);
    ASSERT_EQ(turned.pixelWidth(), 1);
    ASSERT_EQ(turned.pixelHeight(), 2);
    // The source was made at scale 2, so this shows that the scale is reset and not carried over.
    EXPECT_EQ(turned.scale(), 1.0);
    // A left turn sends column x to row width - 1 - x: blue at x 1 goes to row 0, red at x 0 to
    // row 1.
    EXPECT_EQ(turned.pixel(0, 0), 0xFF0000FFu) << "the right end goes up";
    EXPECT_EQ(turned.pixel(0, 1), 0xFFFF0000u);
    EXPECT_TRUE(ZEQTransitionSupport::imageTurnedLeft(ZEQImage()).isNull());
}

TEST(ZEQTransitionGeometry, ReleasedImagesLeaveTheViewsEmptyAndSpareWhatOthersStillHold)
{
    ZEQImage cover = ZEQImage::make(2, 2, 1.0);
    cover.setPixel(1, 1, 0xFF203040);
    auto coverView = std::make_shared<ui::ImageView>(cover);
    auto backdropView = std::make_shared<ui::ImageView>(ZEQImage::make(4, 4, 1.0));
    auto emptyView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 10, 10});
    // Raw pointers are passed, so the shared pointers above must keep the views alive through the
    // call. A view without an image and a null pointer are both accepted in the list.
    ZEQTransitionSupport::releaseImagesInBackground({coverView.get(), backdropView.get(), emptyView.get(), nullptr});
    EXPECT_TRUE(coverView->image().isNull());
    EXPECT_TRUE(backdropView->image().isNull());
    EXPECT_TRUE(coverView->layer().contents().isNull()) << "nothing left to draw";
    EXPECT_TRUE(emptyView->image().isNull());
    // The background work has to finish before the pixel is read; otherwise the last check could
    // pass merely because nothing had been let go yet.
    ASSERT_TRUE(ZEQQueue::runMainUntil([] { return ZEQBackgroundJobs::busyQueues().empty(); }, 10));
    EXPECT_EQ(cover.pixel(1, 1), 0xFF203040u) << "the test's own reference still holds the pixels";
}
