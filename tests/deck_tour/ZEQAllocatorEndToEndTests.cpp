// The built game runs with the allocator settings of its main: started with a deck in its
// container, it loads the shipped and installed decks on the pool's workers, and when it ends it
// reports how many arenas the allocator made. Without the cap a start like this one made dozens.

#include "ZEQAllocatorTestSupport.h"
#include "ZEQEndToEndTestSupport.h"
#include "ZEQProcessMemory.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

#ifdef BROVIX_APP_PATH

namespace fs = std::filesystem;

TEST(ZEQAllocatorEndToEnd, TheGameStartsWithItsArenaCapAndKeepsToIt)
{
    ASSERT_TRUE(fs::exists(BROVIX_APP_PATH)) << "build the game first: " << BROVIX_APP_PATH;
    std::string home = ZEQTest::makeTemporaryFolder("allocator-home");
    std::string output = ZEQTest::makeTemporaryFolder("allocator-output");
    int status = 0;
    const std::string all = ZEQEndToEndTest::runWithColourDeck(BROVIX_APP_PATH, home, output, "--exit-after 4", 120, &status);
    ASSERT_EQ(status, 0) << all;
    ZEQAllocatorTest::expectArenasWithinTheCap(all);
}

#endif

} // namespace
