#pragma once

#include <cstdint>
#include <optional>

// The game's own memory as the system counts it, and what the C library's allocator keeps of it.
//
// The allocator gives each thread that allocates at the same time as another an arena of its own
// (by default up to eight per processor of the machine), and memory freed into an arena stays with
// the process. A round starts new threads (the camera's, the encoder's, the movie paper's decoder)
// whose pictures and frames land in whichever arenas they get; with the default the resident
// memory rose from round to round while the memory in use stayed the same. With one arena per
// core and one more, and the free memory handed back after each round's results, twenty rounds
// stay within a few megabytes of the second. Fewer arenas than threads that run at the same time
// cost far more: threads sharing an arena queue for its lock on nearly every allocation.
//
// The arena count is process-wide policy, so the application alone chooses it, in one place:
// `limitAllocatorArenas` first thing in `main`. The benchmarks that measure the game's threads at
// work call the same function first (the round, deck loading, the deck manager's start-up, deck
// download, the image cache, the capture bar, photo import, recording, the movie paper and the
// camera preview), so that they measure the game as it runs; those that time drawing or parsing
// on one thread leave the allocator as it is. Libraries never change it.
class ZEQProcessMemory {
public:
    // Never more than this many arenas, the main one included, however many cores there are:
    // each arena keeps what its threads freed.
    static constexpr int kMostAllocatorArenas = 17;

    // The arenas the game runs with: on one core a single arena (threads that never run at the
    // same time never contend for it, and sharing keeps its memory warm); otherwise one more than
    // the cores the process may run on (a CPU affinity set by `taskset` or a container counts), so
    // that the pool's workers, which run as many at once as there are cores, and the main thread
    // each find an arena of their own. Threads that share an arena and run at the same time queue
    // for its lock on nearly every allocation: two arenas on two cores made loading the decks cost
    // five times the processor time of reading them on one thread.
    static int allocatorArenaCap();
    // The same rule for a process that may run on `cores` cores.
    static int allocatorArenaCapForCores(int cores);
    // Caps the allocator's arenas at allocatorArenaCap(). The C library fixes the cap the first
    // time a second thread allocates, and a later call changes nothing: call it before any other
    // thread exists. Answers whether that held (the process had one thread when it was called).
    static bool limitAllocatorArenas();
    // The cap that limitAllocatorArenas set; none before it was called.
    static std::optional<int> allocatorArenaCapSet();
    // The number of arenas the allocator has made so far, main arena included; none when the C
    // library does not say.
    static std::optional<int> allocatorArenaCount();
    // Hands the memory that the allocator holds free (whole pages) back to the system. Takes a
    // few milliseconds, during which other threads' allocations may wait: not on the main thread.
    static void releaseFreeMemory();
    // The resident memory of the process, in bytes; none when it cannot be read.
    static std::optional<std::uint64_t> residentBytes();
};
