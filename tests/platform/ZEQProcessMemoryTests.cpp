#include "ZEQProcessMemory.h"

#include <gtest/gtest.h>

#include <optional>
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

// The cap follows the cores: one arena on one core, where threads never run at the same time;
// otherwise one for each core and one more, so that the pool's workers (as many as cores) and the
// main thread need not share; never more than the most, however many cores there are.
TEST(ZEQProcessMemory, TheArenaCapIsOneOnOneCoreAndOneMoreThanTheCoresOtherwise)
{
    struct Case {
        int cores;
        int arenas;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 3}, {3, 4}, {4, 5}, {8, 9}, {15, 16}, {16, 17}, {17, 17}, {32, 17}, {1024, 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cores);
        EXPECT_EQ(ZEQProcessMemory::allocatorArenaCapForCores(c.cores), c.arenas);
    }
    EXPECT_EQ(ZEQProcessMemory::kMostAllocatorArenas, 17);
}

// The cores counted are those the calling thread may run on (as `taskset` or a container sets
// them), not every core of the machine; and the cap `limitAllocatorArenas` set is the one it
// reports, whatever the cores are later.
TEST(ZEQProcessMemory, TheArenaCapCountsTheCoresOfTheThreadsAffinityAndIsReportedAsSet)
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
    const int capOfAllCores = ZEQProcessMemory::allocatorArenaCapForCores(static_cast<int>(cores.size()));
    EXPECT_EQ(ZEQProcessMemory::allocatorArenaCap(), capOfAllCores);
    // Set with every core (the cap the process would get anyway, so the other tests keep theirs).
    ZEQProcessMemory::limitAllocatorArenas();

    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cores.front(), &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(ZEQProcessMemory::allocatorArenaCap(), 1);
    EXPECT_EQ(ZEQProcessMemory::allocatorArenaCapSet(), std::optional<int>(capOfAllCores)) << "what was set, not worked out again";
}
