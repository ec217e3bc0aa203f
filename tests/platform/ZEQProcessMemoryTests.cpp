#include "ZEQProcessMemory.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <vector>

namespace {

// Gives the calling thread back the cores it may run on when the test ends, however it ends.
class RestoredAffinity {
public:
    explicit RestoredAffinity(const cpu_set_t& cores)
        : m_cores(cores)
    {
    }
    ~RestoredAffinity() { ::sched_setaffinity(0, sizeof m_cores, &m_cores); }

private:
    cpu_set_t m_cores;
};

} // namespace

// The cap follows the cores the calling thread may run on: one arena on one core, where threads
// never run at the same time; otherwise one for each core and one more, so that the pool's
// workers (as many as cores) and the main thread need not share.
TEST(ZEQProcessMemory, TheArenaCapIsOneOnOneCoreAndOneMoreThanTheCoresOtherwise)
{
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
    RestoredAffinity restore(original);
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &original))
            cores.push_back(cpu);
    ASSERT_FALSE(cores.empty());

    struct Case {
        int cores;
        int arenas;
    };
    std::vector<Case> cases = {{1, 1}, {2, 3}, {4, 5}, {16, 17}, {32, ZEQProcessMemory::kMostAllocatorArenas}};
    for (const auto& c : cases) {
        if (c.cores > static_cast<int>(cores.size()))
            continue;
        SCOPED_TRACE(c.cores);
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        for (int i = 0; i < c.cores; ++i)
            CPU_SET(cores[static_cast<std::size_t>(i)], &allowed);
        ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
        EXPECT_EQ(ZEQProcessMemory::allocatorArenaCap(), c.arenas);
    }
}
