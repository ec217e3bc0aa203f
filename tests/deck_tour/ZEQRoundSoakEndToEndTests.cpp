// Twenty rounds in a row in the built game, through the real screens (the tour of one deck with
// the synthetic camera and the keys of the virtual motion device): what each round leaves behind
// in memory must not add up. The game reports its resident memory after each round; the figures
// are printed, and the twentieth must lie within 50 MB of the second (the first round still sets
// up what every round shares). The game's clock runs four times as fast as the wall clock, so
// that the rounds, which the countdown and the closing time-up look make at least ten seconds
// long, take a quarter of that. The bound holds for the allocator settings the game starts with,
// which the game's last line confirms.

#include "ZEQAllocatorTestSupport.h"
#include "ZEQEndToEndTestSupport.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <vector>

namespace {

#ifdef BROVIX_APP_PATH

namespace fs = std::filesystem;

constexpr int kRounds = 20;
constexpr double kAllowedGrowthMegabytes = 50;

TEST(ZEQRoundSoakEndToEnd, TwentyRoundsLeaveTheResidentMemoryWhereTheSecondLeftIt)
{
    ASSERT_TRUE(fs::exists(BROVIX_APP_PATH)) << "build the game first: " << BROVIX_APP_PATH;
    std::string home = ZEQTest::makeTemporaryFolder("soak-home");
    std::string output = ZEQTest::makeTemporaryFolder("soak-output");

    // Each round: the forehead, a card guessed well after it has dropped in, then the end.
    const std::string keys = "0.5:space,6.5:down,7.5:escape";
    int status = 0;
    const std::string all = ZEQEndToEndTest::runWithColourDeck(BROVIX_APP_PATH, home, output,
                                                               "--tour-deck Colours --rounds " + std::to_string(kRounds)
                                                                   + " --time-rate 4 --press-keys " + ZEQTest::shellQuote(keys),
                                                               400, &status);
    ASSERT_EQ(status, 0) << all;
    EXPECT_NE(all.find("Tour over"), std::string::npos) << all;

    std::vector<double> megabytes;
    const std::regex line("Tour: round (\\d+) over, resident memory ([0-9.]+) MB");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), line); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ(std::atoi((*it)[1].str().c_str()), static_cast<int>(megabytes.size()) + 1);
        megabytes.push_back(std::atof((*it)[2].str().c_str()));
    }
    for (std::size_t round = 0; round < megabytes.size(); ++round)
        std::cout << "Resident memory after round " << round + 1 << ": " << megabytes[round] << " MB\n";
    ASSERT_EQ(megabytes.size(), static_cast<std::size_t>(kRounds)) << all;
    EXPECT_GT(megabytes[1], 0);
    EXPECT_LE(megabytes[kRounds - 1] - megabytes[1], kAllowedGrowthMegabytes)
        << "after round 2: " << megabytes[1] << " MB, after round " << kRounds << ": " << megabytes[kRounds - 1] << " MB";
    ZEQAllocatorTest::expectArenasWithinTheCap(all);
}

#endif

} // namespace
