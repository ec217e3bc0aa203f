/*
 * Drives a two-segment control with clicks, with calls from code and through rendered pixels. A
 * click handler collects the reported indexes, and the later steps build on the selection the
 * earlier ones left, so their order matters.
 */
#include "UISegmentedControl.h"
#include "UITesting.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "UITestStage.h"

#include <gtest/gtest.h>

using namespace ui;

TEST(UISegmentedControl, ClickSelectsASegmentAndReportsTheChangeOnce)
{
    UITestStage stage;
    auto control = std::make_shared<SegmentedControl>(Rect{20, 100, 280, 30}, std::vector<std::string>{"Description", "Card Collection"});
    stage.screen().addSubview(control);
    control->setSelectedSegmentIndex(0);
    std::vector<long> changes;
    // The handler is attached after the first selection by code, so the list starts empty and
    // holds what the clicks report.
    control->addTarget([&](Control& sender) { changes.push_back(static_cast<SegmentedControl&>(sender).selectedSegmentIndex()); },
                       ControlEventValueChanged);

    // In a control 280 points wide, x 200 and 210 both fall in the second segment and x 20 in the
    // first: three clicks, two changes.
    Testing::tap(*control, {200, 15});
    Testing::tap(*control, {210, 15});
    Testing::tap(*control, {20, 15});
    EXPECT_EQ(changes, (std::vector<long>{1, 0})) << "a click on the selected segment changes nothing";
    control->setSelectedSegmentIndex(1);
    EXPECT_EQ(changes.size(), 2u) << "selection by code is not reported";
    EXPECT_EQ(control->titleForSegmentAtIndex(1), "Card Collection");

    // The tint colours the border and the selected segment.
    const ZEQColor tint{0.8, 0.1, 0.3, 1};
    control->setTintColor(tint);
    ZEQImage image = control->renderImage(true, 1, true);
    // Sampled near the corners, away from the titles: x 270 lies in the selected segment, x 10 in
    // the other. Red sits in bits 16 to 23, so 0.8 is about 204 of 255.
    std::uint32_t selected = image.pixel(270, 5);
    std::uint32_t other = image.pixel(10, 5);
    EXPECT_NEAR(((selected >> 16) & 0xFF) / 255.0, 0.8, 0.02);
    EXPECT_NE(selected, other);
    // On a light tint the selected title is drawn dark, so that it can be read.
    auto hasDarkInk = [&](const ZEQImage& picture) {
        for (int y = 5; y < 25; ++y)
            for (int x = 150; x < 275; ++x)
                if (const std::uint32_t p = picture.pixel(x, y); ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100)
                    return true;
        return false;
    };
    control->setTintColor(ZEQColor::white());
    EXPECT_TRUE(hasDarkInk(control->renderImage(true, 1, true)));

    control->setEnabled(false);
    // A disabled control ignores the click, so index 1 stays. Inserting at 0 then shifts that
    // segment to 2.
    Testing::tap(*control, {20, 15});
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    control->insertSegmentWithTitle("First", 0);
    EXPECT_EQ(control->numberOfSegments(), 3);
    EXPECT_EQ(control->selectedSegmentIndex(), 2) << "the selection moves with its segment";
}
