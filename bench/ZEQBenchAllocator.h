#pragma once

// The allocator as the game's main sets it up, for the benchmarks that measure the game's threads
// at work (see ZEQProcessMemory.h for which): first thing in their main, before any other thread
// exists, so that their threads get the arenas the game's get.

#include "ZEQProcessMemory.h"

#include <cstdio>

namespace ZEQBench {

// Answers whether the cap held; a benchmark that cannot measure the game's setup ends with 2.
inline bool limitAllocatorArenasAsTheGameDoes()
{
    if (ZEQProcessMemory::limitAllocatorArenas())
        return true;
    std::fprintf(stderr, "the allocator could not be set up as the game's: other threads ran before main\n");
    return false;
}

} // namespace ZEQBench
