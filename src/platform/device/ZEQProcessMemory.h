#pragma once

#include <cstdint>
#include <optional>

// The game's own memory as the system counts it, and what the C library's allocator keeps of it.
//
// The allocator gives each thread that allocates at the same time as another an arena of its own
// (up to eight per processor), and memory freed into an arena stays with the process. A round
// starts new threads (the camera's, the encoder's, the movie paper's decoder) whose pictures and
// frames land in whichever arenas they get, so every round left tens of megabytes behind in arenas
// that the next round did not use: the resident memory rose from round to round while the memory
// in use stayed the same.
class ZEQProcessMemory {
public:
    // At most this many arenas, the main one included; more made the resident memory climb from
    // round to round without a visible gain in speed.
    static constexpr int kAllocatorArenas = 2;

    // Caps the allocator's arenas. At start-up, before other threads have allocated.
    static void limitAllocatorArenas();
    // Hands the memory that the allocator holds free (whole pages) back to the system. Takes a
    // few milliseconds, during which other threads' allocations may wait: not on the main thread.
    static void releaseFreeMemory();
    // The resident memory of the process, in bytes; none when it cannot be read.
    static std::optional<std::uint64_t> residentBytes();
};
