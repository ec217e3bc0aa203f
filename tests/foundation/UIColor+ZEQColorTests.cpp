/*
 * Checks the conversion between comma-separated text with components from 0 to 255 and colours
 * with components from 0 to 1.
 */
#include "UIColor+ZEQColor.h"

#include <gtest/gtest.h>

TEST(UIColorZEQColor, ColourFromAString)
{
    struct Case {
        const char* text;
        ZEQColor expected;
    };
    // Two parts are too few and give black, while a fifth part is ignored. Text is read as far as
    // it is a number: 51x gives 51 / 255 = 0.2 and abc gives 0. Values are clamped, so 300 becomes
    // 1 and -5 becomes 0.
    const Case cases[] = {
        {"255,128,0", {1, 128 / 255.0, 0, 1}},
        {"0,0,0,128", {0, 0, 0, 128 / 255.0}},
        {"12,34", ZEQColor::black()},
        {"", ZEQColor::black()},
        {"10, 20 ,\t30", {10 / 255.0, 20 / 255.0, 30 / 255.0, 1}},
        {"1,2,3,4,5", {1 / 255.0, 2 / 255.0, 3 / 255.0, 4 / 255.0}},
        {"127.5,0,0", {0.5, 0, 0, 1}},
        {"abc,51x,+51", {0, 0.2, 0.2, 1}},
        {"300,-5,1e9,0", {1, 0, 1, 0}},
        {"255,255,255,", {1, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ZEQColor color = UIColor::colorWithZEQString(c.text);
        EXPECT_DOUBLE_EQ(color.red, c.expected.red);
        EXPECT_DOUBLE_EQ(color.green, c.expected.green);
        EXPECT_DOUBLE_EQ(color.blue, c.expected.blue);
        EXPECT_DOUBLE_EQ(color.alpha, c.expected.alpha);
    }
}

TEST(UIColorZEQColor, StringOfAColourLeavesAlphaOut)
{
    EXPECT_EQ(UIColor::ZEQString(ZEQColor::fromRGBA255(255, 128, 0, 64)), "255,128,0");
    // 196 / 256 of 255 is 195.23 and gives 195, while 0.5 gives 127.5 and rounds up to 128.
    EXPECT_EQ(UIColor::ZEQString(ZEQColor{196 / 256.0, 0.5, 1, 1}), "195,128,255");
    EXPECT_EQ(UIColor::ZEQString(UIColor::colorWithZEQString("12,34,56,78")), "12,34,56");
}
