#include "ZEQProcessMemory.h"

#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>

void ZEQProcessMemory::limitAllocatorArenas()
{
    ::mallopt(M_ARENA_MAX, kAllocatorArenas);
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
    return resident * static_cast<std::uint64_t>(page > 0 ? page : 4096);
}
