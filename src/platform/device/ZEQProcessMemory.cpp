/*
 * Limits how many arenas the C library's allocator may make, and reports on the process's memory.
 * The cap is worked out from the cores the process may run on, passed to mallopt and recorded in
 * an atomic for later queries. The arena count and the resident size are read afresh at each call.
 */
#include "ZEQProcessMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// The number of threads of this process, from its status file; none when it cannot be read.
std::optional<int> threadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Searching backwards from position 0 tests only the start of the line; atoi then skips
        // the white space before the number.
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + std::strlen("Threads:"));
    }
    return std::nullopt;
}

// The cap limitAllocatorArenas set; 0 before it was called.
std::atomic<int> capSet{0};

} // namespace

int ZEQProcessMemory::allocatorArenaCap()
{
    // This may be 0 when the count is unknown; if the affinity call fails too, the cap becomes 1.
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        cores = CPU_COUNT(&allowed);
    return allocatorArenaCapForCores(cores);
}

int ZEQProcessMemory::allocatorArenaCapForCores(int cores)
{
    if (cores <= 1)
        return 1;
    // For example 4 cores give 5 arenas and 16 give 17, and 64 cores also stay at 17.
    return std::min(cores + 1, kMostAllocatorArenas);
}

bool ZEQProcessMemory::limitAllocatorArenas()
{
    const int cap = allocatorArenaCap();
    ::mallopt(M_ARENA_MAX, cap);
    capSet.store(cap);
    // When the status file cannot be read, the empty optional does not equal 1 and the answer is
    // false.
    return threadCount() == 1;
}

std::optional<int> ZEQProcessMemory::allocatorArenaCapSet()
{
    const int cap = capSet.load();
    if (cap == 0)
        return std::nullopt;
    return cap;
}

std::optional<int> ZEQProcessMemory::allocatorArenaCount()
{
    // The allocator describes itself as XML with one "<heap nr=...>" element per arena.
    char* text = nullptr;
    std::size_t length = 0;
    FILE* stream = ::open_memstream(&text, &length);
    if (!stream)
        return std::nullopt;
    const bool written = ::malloc_info(0, stream) == 0;
    // Closing the stream brings text and length up to date, so they are read only afterwards; the
    // buffer is then the caller's to free.
    std::fclose(stream);
    std::string info(text ? text : "", length);
    std::free(text);
    if (!written)
        return std::nullopt;
    int arenas = 0;
    for (std::size_t at = info.find("<heap nr="); at != std::string::npos; at = info.find("<heap nr=", at + 1))
        ++arenas;
    if (arenas == 0)
        return std::nullopt;
    return arenas;
}

void ZEQProcessMemory::releaseFreeMemory()
{
    ::malloc_trim(0);
}

std::optional<std::uint64_t> ZEQProcessMemory::residentBytes()
{
    // The second figure of statm: resident pages.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    if (!(statm >> size >> resident))
        return std::nullopt;
    const long page = ::sysconf(_SC_PAGESIZE);
    // For example 2560 resident pages of 4096 bytes are 10485760 bytes; 4096 also stands in when
    // sysconf gives no page size.
    return resident * static_cast<std::uint64_t>(page > 0 ? page : 4096);
}
