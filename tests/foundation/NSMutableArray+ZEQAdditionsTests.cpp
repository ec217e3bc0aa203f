/*
 * Checks stack helpers that treat the end of a std::vector as the top. The first test takes
 * strings through push, peek and pop and expects std::nullopt from an empty stack. The second runs
 * a table of pushes on a vector of shared pointers, where null input must add nothing.
 */
#include "NSMutableArray+ZEQAdditions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace NSMutableArray;

TEST(NSMutableArrayAdditions, PushPopAndPeekWorkAtTheEnd)
{
    std::vector<std::string> stack;
    EXPECT_EQ(peekObject(stack), std::nullopt);
    EXPECT_EQ(popObject(stack), std::nullopt);
    EXPECT_TRUE(stack.empty()) << "popping an empty stack leaves it empty";
    pushObject(stack, "first");
    pushObject(stack, std::string("second"));
    EXPECT_EQ(peekObject(stack), "second");
    // Peeking must leave the element in place, so both strings are still there for the two pops.
    EXPECT_EQ(stack.size(), 2u);
    EXPECT_EQ(popObject(stack), "second");
    EXPECT_EQ(popObject(stack), "first");
    EXPECT_TRUE(stack.empty());

    pushObjects(stack, std::vector<std::string>{"x", "y"});
    EXPECT_EQ(stack, (std::vector<std::string>{"x", "y"})) << "the last element ends on top";
}

TEST(NSMutableArrayAdditions, PushingNothingAppendsNothing)
{
    // A stack of views, as the deck screen keeps its bars.
    using Bars = std::vector<std::shared_ptr<int>>;
    auto bar = std::make_shared<int>(1);
    const Bars twoBars{std::make_shared<int>(2), std::make_shared<int>(3)};
    struct Case {
        const char* name;
        // A plain function pointer can't carry captures, so the bar and the two-bar array reach
        // the lambdas as arguments.
        void (*push)(Bars&, const std::shared_ptr<int>&, const Bars&);
        std::size_t grows;
    };
    const Case cases[] = {
        {"a null object", [](Bars& s, const std::shared_ptr<int>&, const Bars&) { pushObject(s, std::shared_ptr<int>()); }, 0},
        {"nullptr", [](Bars& s, const std::shared_ptr<int>&, const Bars&) { pushObject(s, nullptr); }, 0},
        {"an empty optional",
         [](Bars& s, const std::shared_ptr<int>&, const Bars&) { pushObject(s, std::optional<std::shared_ptr<int>>()); }, 0},
        {"no array", [](Bars& s, const std::shared_ptr<int>&, const Bars&) { pushObjects(s, nullptr); }, 0},
        {"an array holding a null",
         [](Bars& s, const std::shared_ptr<int>& b, const Bars&) {
             // The null is skipped and the bar after it still goes in, so the stack grows by one
             // and not by two.
             pushObjects(s, Bars{nullptr, b});
         },
         1},
        {"an object", [](Bars& s, const std::shared_ptr<int>& b, const Bars&) { pushObject(s, b); }, 1},
        {"an array", [](Bars& s, const std::shared_ptr<int>&, const Bars& two) { pushObjects(s, &two); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stack with one object keeps the rows independent. It also means a row that adds
        // nothing still has a non-null top: the size stays 1 with grows 0 and becomes 3 for the
        // two bars.
        Bars stack{std::make_shared<int>(0)};
        c.push(stack, bar, twoBars);
        EXPECT_EQ(stack.size(), 1 + c.grows);
        EXPECT_NE(peekObject(stack), nullptr) << "the top is never nothing";
    }

    Bars stack;
    EXPECT_EQ(popObject(stack), nullptr) << "a stack of pointers answers a null one when empty";
    EXPECT_EQ(peekObject(stack), nullptr);
    pushObject(stack, bar);
    EXPECT_EQ(peekObject(stack), bar);
    EXPECT_EQ(popObject(stack), bar);
    EXPECT_TRUE(stack.empty());
}
