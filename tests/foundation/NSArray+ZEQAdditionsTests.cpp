/*
 * Checks the array helpers on small vectors of numbers, where searches answer an optional or a
 * bool, filtering and mapping answer new vectors, and a random pick answers an optional. Several
 * are also run on an empty vector, which must give none, false or an empty result.
 */
#include "NSArray+ZEQAdditions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(NSArrayAdditions, FindAnswersTheFirstAcceptedElementOrNone)
{
    const std::vector<int> numbers{3, 8, 5, 10};
    // Both 8 and 10 are even; 8 stands first, so it is the answer.
    EXPECT_EQ(NSArray::find(numbers, [](int n) { return n % 2 == 0; }), 8);
    EXPECT_EQ(NSArray::find(numbers, [](int n) { return n > 100; }), std::nullopt);
    EXPECT_EQ(NSArray::find(std::vector<int>{}, [](int) { return true; }), std::nullopt);
    EXPECT_TRUE(NSArray::any(numbers, [](int n) { return n == 5; }));
    EXPECT_FALSE(NSArray::any(std::vector<int>{}, [](int) { return true; }));
}

TEST(NSArrayAdditions, FilterMapAndFilterMapKeepTheOrder)
{
    const std::vector<int> numbers{1, 2, 3, 4, 5};
    EXPECT_EQ(NSArray::filter(numbers, [](int n) { return n % 2 == 1; }), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(NSArray::map(numbers, [](int n) { return std::to_string(n * 10); }),
              (std::vector<std::string>{"10", "20", "30", "40", "50"}));
    // Odd numbers answer none and are dropped, so five numbers shrink to 2 / 2 and 4 / 2.
    auto halves = NSArray::filterMap(numbers, [](int n) -> std::optional<int> {
        if (n % 2 != 0)
            return std::nullopt;
        return n / 2;
    });
    EXPECT_EQ(halves, (std::vector<int>{1, 2}));
    EXPECT_TRUE(NSArray::map(std::vector<int>{}, [](int n) { return n; }).empty());
}

TEST(NSArrayAdditions, RandomObjectIsNoneForEmptyAndReachesEveryIndex)
{
    EXPECT_EQ(NSArray::randomObject(std::vector<int>{}), std::nullopt);
    EXPECT_EQ(NSArray::randomObject(std::vector<int>{7}), 7);
    const std::vector<int> four{0, 1, 2, 3};
    std::set<int> seen;
    // The set grows only with new values, so the loop ends early once all four have come up.
    for (int i = 0; i < 1000 && seen.size() < four.size(); ++i)
        seen.insert(*NSArray::randomObject(four));
    EXPECT_EQ(seen.size(), four.size());
}
