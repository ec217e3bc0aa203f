// A whole round in the built game: the executable plays one deck of our making with the synthetic
// camera, driven by the keys of the virtual motion device through its window, and the movie it
// leaves is looked at with ffprobe and ffmpeg.

#include "UITesting.h"
#include "ZEQEndToEndTestSupport.h"
#include "ZEQMediaProbe.h"
#include "ZEQPropertyList.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace {

#ifdef BROVIX_APP_PATH

namespace fs = std::filesystem;

using ZEQEndToEndTest::writeColourDeck;

bool near(std::array<int, 3> rgb, std::uint32_t argb, int tolerance)
{
    int expected[3] = {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF), static_cast<int>(argb & 0xFF)};
    for (int c = 0; c < 3; ++c)
        if (std::abs(rgb[static_cast<std::size_t>(c)] - expected[c]) > tolerance)
            return false;
    return true;
}

TEST(ZEQGameRoundEndToEnd, ARoundPlayedWithTheTiltKeysLeavesAMovieWithTheCardsInItsCorner)
{
    ASSERT_TRUE(fs::exists(BROVIX_APP_PATH)) << "build the game first: " << BROVIX_APP_PATH;
    std::string home = ZEQTest::makeTemporaryFolder("round-home");
    std::string output = ZEQTest::makeTemporaryFolder("round-output");
    writeColourDeck(home + "/container/Library/Application Support/Decks");
    std::string log = output + "/game.log";

    // Seconds after the game screen appeared: forehead, guessed, forehead (the second card), pass,
    // forehead (the third card); the round then runs out on its clock. Two seconds or more between
    // the presses leave room for a busy machine's late frames.
    std::string keys = "1:space,8:down,10:space,13:up,15:space";
    std::string command = ZEQEndToEndTest::gameCommand(BROVIX_APP_PATH, home, output,
                                                       "--play-deck Colours --press-keys " + ZEQTest::shellQuote(keys), log);
    int status = 0;
    ZEQTest::runCommand(command, &status);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_EQ(status, 0) << text.str();

    std::smatch match;
    std::string all = text.str();
    ASSERT_TRUE(std::regex_search(all, match, std::regex("Round over: (\\d+) correct, (\\d+) passed, cards:([^,]*), movie: (\\S+)"))) << all;
    EXPECT_EQ(match[1], "1");
    EXPECT_EQ(match[2], "1");
    std::vector<std::string> cards;
    std::regex card("(card\\d) \\(([a-z ]+)\\)");
    std::string list = match[3];
    for (auto it = std::sregex_iterator(list.begin(), list.end(), card); it != std::sregex_iterator(); ++it)
        cards.push_back((*it)[1]);
    ASSERT_EQ(cards.size(), 3u) << list << " (guessed, passed, timed out)";
    std::string movie = match[4];
    ASSERT_TRUE(fs::exists(movie)) << movie;

    auto probe = ZEQTest::probeMovie(movie);
    EXPECT_EQ(probe["format.format_name"].find("mov"), 0u) << probe["format.format_name"];
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
    EXPECT_EQ(probe["streams.stream.1.codec_name"], "aac");
    EXPECT_EQ(probe["streams.stream.1.channels"], "1");
    EXPECT_EQ(probe["streams.stream.1.sample_rate"], "44100");
    // From the forehead start to the end: 0.4 + 3.99 (the countdown ticks to 4.4) + 60 seconds of
    // the round, then the 4 seconds in which the time-up look stays, after which the writer is
    // asked to finish.
    EXPECT_NEAR(std::atof(probe["format.duration"].c_str()), 64.4 + 4.0, 0.6);
    int width = std::atoi(probe["streams.stream.0.width"].c_str());
    int height = std::atoi(probe["streams.stream.0.height"].c_str());
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);

    // The overlay (192 points of a 480-row video) sits a tenth of its size from the bottom-left
    // corner: its card area is the middle of x 19...211, y 269...461.
    auto cardAt = [&](double seconds, const std::string& name) {
        auto frame = ZEQTest::extractFrame(movie, seconds, width, height);
        ZEQTest::runCommand("ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i " + ZEQTest::shellQuote(movie) +
                            " -frames:v 1 " + ZEQTest::shellQuote(output + "/" + name + ".png"));
        return frame.bytes.empty() ? std::array<int, 3>{-1, -1, -1} : frame.at(115, 330);
    };
    // Movie time is game time less one second (the forehead start).
    auto countdown = cardAt(2.0, "countdown-2");
    auto second = cardAt(11.2, "second-card");
    auto passed = cardAt(12.6, "second-card-passed");
    std::cout << "Frames of the movie: " << output << "\n";
    for (const auto& [id, colour] : ZEQEndToEndTest::cardColours())
        EXPECT_FALSE(near(countdown, colour, 30)) << "the countdown shows no card yet";
    EXPECT_TRUE(near(second, ZEQEndToEndTest::cardColours().at(cards[1]), 40)) << second[0] << "," << second[1] << "," << second[2];
    EXPECT_FALSE(near(passed, ZEQEndToEndTest::cardColours().at(cards[1]), 40)) << "the pass tint lies over the card";
}

#endif

} // namespace
