/*
 * Checks the order of deck version strings, in which runs of digits compare as numbers of any
 * length. Each unequal pair is tried in both directions, and isVersionNewerThan must agree with
 * the sign of compareDeckVersion.
 */
#include "NSString+ZEQAdditions.h"

#include <gtest/gtest.h>

TEST(NSStringAdditions, DigitRunsCompareByValueOfAnyLength)
{
    struct Case {
        const char* name;
        const char* older;
        const char* newer;
    };
    // Plain text order would put 1.10 before 1.9, but by value 10 is greater than 9.
    // 18446744073709551616 no longer fits in an unsigned 64-bit integer, so parsing the runs into
    // one would lose the difference from 18446744073709551615.
    const Case cases[] = {
        {"two-digit minor", "1.9", "1.10"},
        {"longer major", "1.99", "2.0"},
        {"extra part", "1.0", "1.0.1"},
        {"number beyond 64 bits", "9", "18446744073709551615"},
        {"numbers beyond 64 bits", "18446744073709551615", "18446744073709551616"},
        {"far beyond 64 bits", "1.99999999999999999999999999", "1.100000000000000000000000000"},
        {"letter after a number", "1.0", "1.0a"},
        {"letter order", "1.0a", "1.0b"},
        {"empty", "", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NSString::compareDeckVersion(c.newer, c.older), 1);
        EXPECT_EQ(NSString::compareDeckVersion(c.older, c.newer), -1);
        EXPECT_TRUE(NSString::isVersionNewerThan(c.newer, c.older));
        EXPECT_FALSE(NSString::isVersionNewerThan(c.older, c.newer));
    }
}

TEST(NSStringAdditions, EqualVersionsAreNotNewer)
{
    struct Case {
        const char* a;
        const char* b;
    };
    // Leading zeros carry no weight: 01 equals 1 and 007 equals 7.
    const Case cases[] = {{"1.0", "1.0"}, {"", ""}, {"1.01", "1.1"}, {"007", "7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(NSString::compareDeckVersion(c.a, c.b), 0);
        EXPECT_FALSE(NSString::isVersionNewerThan(c.a, c.b));
        EXPECT_FALSE(NSString::isVersionNewerThan(c.b, c.a));
    }
}
