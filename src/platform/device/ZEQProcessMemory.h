#pragma once

#include <cstdint>
#include <optional>

// The game's own memory as the system counts it, and what the C library's allocator keeps of it.
//
// The allocator gives each thread that allocates at the same time as another an arena of its own
// (by default up to eight per processor of the machine), and memory freed into an arena stays with
// the process. A round starts new threads (the camera's, the encoder's, the movie paper's decoder)
// whose pictures and frames land in whichever arenas they get, so every round left tens of
// megabytes behind in arenas that the next round did not use: the resident memory rose from round
// to round while the memory in use stayed the same. Pool workers loading decks side by side each
// took an arena of their own, grown, shrunk and faulted in again.
//
// The arena count is process-wide policy, so the application alone chooses it, in one place:
// `limitAllocatorArenas` first thing in `main` (the benchmarks call the same function, so that
// they measure the game as it runs). Libraries never change it.
class ZEQProcessMemory {
public:
    // Never more than this many arenas, the main one included, however many cores there are:
    // each arena keeps what its threads freed, and more of them made the resident memory climb
    // from round to round.
    static constexpr int kMostAllocatorArenas = 2;

    // The arenas the game runs with: one for each core the process may run on (a CPU affinity set
    // by `taskset` or a container counts), at most kMostAllocatorArenas. Threads that cannot run
    // at the same time never contend for an arena, and sharing one keeps its memory warm: on one
    // core a second arena made loading the decks dearer.
    static int allocatorArenaCap();
    // Caps the allocator's arenas at allocatorArenaCap(). The C library fixes the cap the first
    // time a second thread allocates, and a later call changes nothing: call it before any other
    // thread exists. Answers whether that held (the process had one thread when it was called).
    static bool limitAllocatorArenas();
    // The number of arenas the allocator has made so far, main arena included; none when the C
    // library does not say.
    static std::optional<int> allocatorArenaCount();
    // Hands the memory that the allocator holds free (whole pages) back to the system. Takes a
    // few milliseconds, during which other threads' allocations may wait: not on the main thread.
    static void releaseFreeMemory();
    // The resident memory of the process, in bytes; none when it cannot be read.
    static std::optional<std::uint64_t> residentBytes();
};
