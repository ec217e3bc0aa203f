/*
 * Checks the geometry, tree order, resizing, hit testing and layout of plain views, most of them
 * built without a stage. Expected values are worked out by hand from small frames, so a failure
 * points to the rule that broke. Several tests compare the view tree with the layer tree beneath
 * it, since a view's geometry and order must agree with its layer's. The last test starts other
 * threads to show that views and layers belong to the main thread.
 */
#include "UIMotionEffect.h"
#include "UIView.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ui;

// The frame is derived from the centre, bounds, anchor and transform, so changing the transform or
// the anchor moves it while the centre stays put.
TEST(UIView, FrameFollowsCentreBoundsAnchorAndTransform)
{
    auto view = View::make({10, 20, 100, 50});
    EXPECT_EQ(view->center(), (Point{60, 45}));
    EXPECT_EQ(view->bounds(), (Rect{0, 0, 100, 50}));
    view->setTransform(AffineTransform::makeScale(2, 2));
    // Scaling by two keeps the centre at (60, 45) and makes the size 200 by 100, so the origin is
    // 60 - 100 = -40 and 45 - 50 = -5.
    EXPECT_EQ(view->frame(), (Rect{-40, -5, 200, 100}));
    view->layer().setAnchorPoint({0, 0});
    // The anchor is now the top left corner. The position is still (60, 45), so that is where the
    // corner lies.
    EXPECT_EQ(view->frame(), (Rect{60, 45, 200, 100}));
}

TEST(UIView, SubviewsKeepTheirOrderInTheLayerTree)
{
    auto root = View::make();
    auto a = View::make();
    auto b = View::make();
    auto c = View::make();
    root->addSubview(a);
    root->addSubview(c);
    root->insertSubviewBelow(b, c.get());
    // Reads the sublayers afresh at each call, so it can be used again after every change to the
    // tree.
    auto layers = [&] {
        std::vector<Layer*> list;
        for (const auto& l : root->layer().sublayers())
            list.push_back(l.get());
        return list;
    };
    EXPECT_EQ(layers(), (std::vector<Layer*>{&a->layer(), &b->layer(), &c->layer()}));
    root->bringSubviewToFront(a.get());
    EXPECT_EQ(root->subviews().back(), a);
    EXPECT_EQ(layers(), (std::vector<Layer*>{&b->layer(), &c->layer(), &a->layer()}));
    // c is already a subview, so it is moved and not added a second time: b, c, a becomes b, a, c.
    root->insertSubviewAbove(c, a.get());
    EXPECT_EQ(layers(), (std::vector<Layer*>{&b->layer(), &a->layer(), &c->layer()}));
    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(root->subviews().size(), 2u);
    EXPECT_EQ(layers(), (std::vector<Layer*>{&a->layer(), &c->layer()}));
}

TEST(UIView, AutoresizingSharesTheChangeAmongTheFlexibleParts)
{
    struct Case {
        const char* name;
        unsigned mask;
        Rect expected;
    };
    // The parent grows by 100 across and 50 down. A part that is flexible alone takes the whole
    // change, as 20 + 100 = 120 for the width. With both side margins flexible they share it by
    // size: they are 10 and 70, so the left one gets 100 * 10 / 80 = 12.5 and x becomes 22.5.
    const Case cases[] = {
        {"fixed", AutoresizingNone, {10, 10, 20, 20}},
        {"flexible width and height", FlexibleWidth | FlexibleHeight, {10, 10, 120, 70}},
        {"flexible right and bottom margins", FlexibleRightMargin | FlexibleBottomMargin, {10, 10, 20, 20}},
        {"flexible left margin", FlexibleLeftMargin, {110, 10, 20, 20}},
        {"flexible left and right margins", FlexibleLeftMargin | FlexibleRightMargin, {10 + 100.0 * 10 / 80, 10, 20, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = View::make({0, 0, 100, 50});
        auto child = View::make({10, 10, 20, 20});
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // The mask acts when the parent's size changes, so the child has to be inside before this
        // line.
        parent->setFrame({0, 0, 200, 100});
        Rect f = child->frame();
        EXPECT_NEAR(f.origin.x, c.expected.origin.x, 1e-9);
        EXPECT_NEAR(f.origin.y, c.expected.origin.y, 1e-9);
        EXPECT_NEAR(f.size.width, c.expected.size.width, 1e-9);
        EXPECT_NEAR(f.size.height, c.expected.size.height, 1e-9);
    }
}

TEST(UIView, HitTestingFindsTheDeepestInteractiveView)
{
    auto root = View::make({0, 0, 200, 200});
    auto panel = View::make({50, 50, 100, 100});
    auto button = View::make({10, 10, 20, 20});
    // Lies above the button and covers the whole panel, so the button can be found only if hidden
    // views are passed over.
    auto hidden = View::make({0, 0, 100, 100});
    hidden->setHidden(true);
    auto inert = View::make({60, 60, 40, 40});
    inert->setUserInteractionEnabled(false);
    root->addSubview(panel);
    panel->addSubview(button);
    panel->addSubview(hidden);
    panel->addSubview(inert);
    // (65, 65) is (15, 15) inside the panel, within the button's 10 to 30.
    EXPECT_EQ(root->hitTest({65, 65}), button.get());
    EXPECT_EQ(root->hitTest({120, 120}), panel.get()); // the inert view lets the touch through
    EXPECT_EQ(root->hitTest({10, 10}), root.get());
    // x = 250 is outside the root, which is 200 wide, so there is no view to give back.
    EXPECT_EQ(root->hitTest({250, 10}), nullptr);
}

TEST(UIView, ConversionsGoThroughTransformsBothWays)
{
    auto root = View::make({0, 0, 300, 300});
    auto rotated = View::make({100, 100, 100, 50});
    rotated->setTransform(AffineTransform::makeRotation(M_PI / 2));
    root->addSubview(rotated);
    auto inner = View::make({10, 0, 10, 10});
    rotated->addSubview(inner);
    Point p = inner->convertPoint({0, 0}, root.get());
    // The rotated view's top left corner, turned about its centre (150, 125).
    EXPECT_NEAR(p.x, 175, 1e-9);
    // The inner corner is at (10, 0) in the rotated view, which is (-40, -25) from its centre. A
    // quarter turn with y pointing down makes that (25, -40), and added to (150, 125) it gives
    // (175, 85).
    EXPECT_NEAR(p.y, 85, 1e-9);
    Point back = inner->convertPointFrom(p, root.get());
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
}

// For a window, a scale changes the bounds and leaves the frame alone, the opposite of what the
// first test shows for a plain view. Screens of different widths thus get a canvas 320 wide.
TEST(UIView, WindowScalesItsCanvasAndKeepsItsFrame)
{
    struct Case {
        const char* name;
        Rect screen;
        double canvasHeight;
    };
    const Case cases[] = {
        {"phone 320 wide", {0, 0, 320, 568}, 568},
        {"phone 375 wide", {0, 0, 375, 667}, 667 / 1.171875},
        {"tablet", {0, 0, 768, 1024}, 1024 / 2.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window window(c.screen);
        // A screen 375 wide gives 375 / 320 = 1.171875. The canvas height is the screen height
        // divided by the same number.
        double scale = c.screen.width() / 320;
        window.setTransform(AffineTransform::makeScale(scale, scale));
        EXPECT_NEAR(window.bounds().width(), 320, 1e-9);
        EXPECT_NEAR(window.bounds().height(), c.canvasHeight, 1e-9);
        Rect frame = window.frame();
        EXPECT_NEAR(frame.width(), c.screen.width(), 1e-9);
        EXPECT_NEAR(frame.height(), c.screen.height(), 1e-9);
        EXPECT_NEAR(frame.minX(), 0, 1e-9);
        EXPECT_NEAR(frame.minY(), 0, 1e-9);
        // With no target view the point is converted to screen coordinates, so the right edge of
        // the canvas must land on the right edge of the screen.
        Point corner = window.convertPoint({320, 0}, nullptr);
        EXPECT_NEAR(corner.x, c.screen.width(), 1e-9);
    }
}

TEST(UIView, LayoutRunsBeforeDrawingAndOnlyWhenAsked)
{
    struct Counting : View {
        using View::View;
        int layouts = 0;
        void layoutSubviews() override { ++layouts; }
    };
    auto view = std::make_shared<Counting>(Rect{0, 0, 10, 10});
    // A new view needs layout from the start, so the first call counts. The second finds nothing
    // to do, until the change of size asks for layout again.
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 1);
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 1);
    view->setFrame({0, 0, 20, 10});
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 2);
    // Drawing right after a layout finds none pending and must not run another.
    view->renderImage(false, 1, true);
    EXPECT_EQ(view->layouts, 2);
}

TEST(UIView, MotionEffectsAreKeptAndMoveNothing)
{
    auto view = View::make({10, 20, 100, 50});
    auto vertical = std::make_shared<InterpolatingMotionEffect>("center.y", InterpolatingMotionEffectType::TiltAlongVerticalAxis);
    vertical->setMinimumRelativeValue(20);
    vertical->setMaximumRelativeValue(-20);
    auto horizontal = std::make_shared<InterpolatingMotionEffect>("center.x", InterpolatingMotionEffectType::TiltAlongHorizontalAxis);
    auto group = std::make_shared<MotionEffectGroup>();
    group->setMotionEffects({horizontal, vertical});
    view->addMotionEffect(group);
    // Adding the same group again leaves one entry, and removing it once below empties the list.
    view->addMotionEffect(group);
    ASSERT_EQ(view->motionEffects().size(), 1u);
    auto kept = std::dynamic_pointer_cast<MotionEffectGroup>(view->motionEffects().front());
    ASSERT_TRUE(kept);
    // The group keeps the order it was given, so the vertical effect is at index 1.
    auto keptVertical = std::dynamic_pointer_cast<InterpolatingMotionEffect>(kept->motionEffects()[1]);
    EXPECT_EQ(keptVertical->keyPath(), "center.y");
    EXPECT_EQ(keptVertical->minimumRelativeValue(), 20);
    EXPECT_EQ(keptVertical->maximumRelativeValue(), -20);
    EXPECT_EQ(view->center(), (Point{60, 45}));
    EXPECT_FALSE(view->layer().hasAnimations());
    view->removeMotionEffect(group.get());
    EXPECT_TRUE(view->motionEffects().empty());
}

TEST(UIView, DebugBuildsStopAtViewCallsFromOtherThreads)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the check is in debug builds only";
#else
    // In this style the child process runs the test program anew up to the death test instead of
    // going on from a plain fork, which is unreliable once threads are involved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto view = View::make({0, 0, 10, 10});
    // The statement runs in a child process, so the stop does not end the test run. The message is
    // matched as well, so dying for another reason does not pass.
    EXPECT_DEATH(std::thread([&] { view->addSubview(View::make()); }).join(), "off the main thread");
    EXPECT_DEATH(std::thread([&] { view->layer().setOpacity(0.5); }).join(), "off the main thread");
    view->layer().setOpacity(0.5); // the main thread may
#endif
}
