/*
 * Checks points and matrices produced by affine and 3D transforms, the blending of two transforms,
 * and rectangle arithmetic against values worked out by hand. The 3D tests build on flip(), a turn
 * about the y axis seen in perspective, and expectNear() compares whole matrices with a small
 * tolerance, as sines and cosines are rounded.
 */
#include "UIGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ui;

namespace {

void expectNear(const Transform3D& a, const Transform3D& b, double tolerance = 1e-6)
{
    // The 16 entries are read in sequence from m11, so Transform3D must keep them as consecutive
    // doubles.
    const double* pa = &a.m11;
    const double* pb = &b.m11;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(pa[i], pb[i], tolerance) << "entry " << i;
}

Transform3D flip(double degrees)
{
    return Transform3D::makePerspective(500).rotated(degreesToRadians(degrees), 0, 1, 0);
}

} // namespace

TEST(UIGeometry, AffineCompositionAppliesTheNewStepFirst)
{
    // Scaled, then rotated: the rotation acts on the already scaled point.
    AffineTransform t = AffineTransform::makeScale(2, 2).rotated(M_PI / 2);
    Point p = t.apply({1, 0});
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_NEAR(p.y, 2, 1e-9);
    Point back = t.inverted().apply(p);
    EXPECT_NEAR(back.x, 1, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
}

TEST(UIGeometry, QuarterTurnAboutYWithPerspectiveShrinksTheFarSide)
{
    Transform3D t = flip(60);
    EXPECT_NEAR(t.m34, -0.002 * std::cos(degreesToRadians(60)), 1e-12);
    Point nearSide;
    Point farSide;
    ASSERT_TRUE(t.projectPoint({-100, 100}, &nearSide));
    ASSERT_TRUE(t.projectPoint({100, 100}, &farSide));
    // The right edge turns away from the viewer and comes out shorter than the left one.
    EXPECT_LT(std::abs(farSide.y), std::abs(nearSide.y));
    // At 60 degrees x shrinks to 50 and is divided by 1 + 0.2 * sin 60, about 1.173, which gives
    // about 42.6.
    EXPECT_NEAR(std::abs(farSide.x), 100 * std::cos(degreesToRadians(60)) / (1 + 100 * 0.002 * std::sin(degreesToRadians(60))), 1e-9);
}

TEST(UIGeometry, InterpolationKeepsRotationsOnTheirArc)
{
    struct Case {
        const char* name;
        Transform3D from;
        Transform3D to;
        double progress;
        Transform3D expected;
    };
    // Averaging matrix entries would give 0.5 on the diagonal halfway through the quarter turn;
    // staying on the arc needs cos 45, about 0.707.
    const Case cases[] = {
        {"identity to half turn about z", Transform3D::identity(), Transform3D::makeRotation(M_PI / 2, 0, 0, 1), 0.5,
         Transform3D::makeRotation(M_PI / 4, 0, 0, 1)},
        {"scale", Transform3D::makeScale(1, 1, 1), Transform3D::makeScale(3, 2, 1), 0.5, Transform3D::makeScale(2, 1.5, 1)},
        {"translation", Transform3D::makeTranslation(0, 0, 0), Transform3D::makeTranslation(10, -20, 0), 0.25,
         Transform3D::makeTranslation(2.5, -5, 0)},
        {"flip halfway", flip(0), flip(90), 0.5, flip(45)},
        {"ends are exact", flip(-90), Transform3D::identity(), 1.0, Transform3D::identity()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(interpolate(c.from, c.to, c.progress), c.expected);
    }
}

TEST(UIGeometry, RectOperations)
{
    Rect a{0, 0, 100, 50};
    EXPECT_EQ(a.intersection({50, 25, 100, 100}), (Rect{50, 25, 50, 25}));
    EXPECT_TRUE(a.intersection({200, 0, 10, 10}).isEmpty());
    // x runs from -10 to 100 and y from 0 to 110, so both sides are 110 long.
    EXPECT_EQ(a.unionWith({-10, 10, 20, 100}), (Rect{-10, 0, 110, 110}));
    EXPECT_EQ(Rect(10, 10, -10, -10).standardized(), (Rect{0, 0, 10, 10}));
    EXPECT_EQ(a.insetBy(10, 5), (Rect{10, 5, 80, 40}));
    EXPECT_TRUE(Rect{}.isEmpty());
}
