#pragma once

// What the tests that start the built game check of its allocator: the line the game logs when it
// ends, with the arenas in use and the cap it ran with.

#include "ZEQProcessMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

namespace ZEQAllocatorTest {

// The game's log `all` says it ran with the application's cap and made no more arenas than that.
inline void expectArenasWithinTheCap(const std::string& all)
{
    EXPECT_EQ(all.find("the cap may not hold"), std::string::npos) << all;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(all, match, std::regex("Allocator: (\\d+) arenas in use, at most (\\d+)"))) << all;
    EXPECT_EQ(std::atoi(match[2].str().c_str()), ZEQProcessMemory::allocatorArenaCap()) << match[0];
    const int arenas = std::atoi(match[1].str().c_str());
    EXPECT_GE(arenas, 1) << match[0];
    EXPECT_LE(arenas, ZEQProcessMemory::allocatorArenaCap()) << match[0];
}

} // namespace ZEQAllocatorTest
