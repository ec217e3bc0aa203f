#include "NSMutableArray+ZEQAdditions.h"

#include <gtest/gtest.h>

#include <string>

TEST(NSMutableArrayAdditions, PushPopAndPeekWorkAtTheEnd)
{
    std::vector<std::string> stack;
    EXPECT_EQ(NSMutableArray::peek(stack), std::nullopt);
    EXPECT_EQ(NSMutableArray::pop(stack), std::nullopt);
    NSMutableArray::push(stack, "first");
    NSMutableArray::push(stack, std::string("second"));
    EXPECT_EQ(NSMutableArray::peek(stack), "second");
    EXPECT_EQ(stack.size(), 2u);
    EXPECT_EQ(NSMutableArray::pop(stack), "second");
    EXPECT_EQ(NSMutableArray::pop(stack), "first");
    EXPECT_TRUE(stack.empty());
}
