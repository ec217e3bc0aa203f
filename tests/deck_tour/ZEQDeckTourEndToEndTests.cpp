// The whole loop in the built game, through the real screens: the shelf, a tap on a deck, "Play!",
// a round on the keys of the virtual motion device with the synthetic camera, the results, the
// movie paper, "Save" into the album, a second round and back to the shelf, on a phone's screen and
// on a tablet's. The game leaves a picture of each step in the test's output folder. Its clock runs
// twice as fast as the wall clock (`--time-rate 2`; the keys' seconds, the log's and the movie's are
// the game's), so that the rounds take half their time.

#include "UITesting.h"
#include "ZEQEndToEndTestSupport.h"
#include "ZEQImage.h"
#include "ZEQMediaProbe.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

#ifdef BROVIX_APP_PATH

namespace fs = std::filesystem;

class ZEQDeckTourEndToEnd : public testing::TestWithParam<std::string> {};

// How much of a picture of the start screen shows its waiting blue, and how much the green of a
// countdown, sampled every fourth pixel.
struct StartScreenColours {
    int blue = 0;
    int green = 0;
    int samples = 0;
};

StartScreenColours startScreenColours(const ZEQImage& picture)
{
    StartScreenColours colours;
    for (int y = 0; y < picture.pixelHeight(); y += 4) {
        for (int x = 0; x < picture.pixelWidth(); x += 4) {
            const std::uint32_t argb = picture.pixel(x, y);
            const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
            colours.blue += std::abs(r - 10) < 12 && std::abs(g - 110) < 12 && std::abs(b - 193) < 12;
            colours.green += std::abs(r - 31) < 12 && std::abs(g - 194) < 12 && std::abs(b - 33) < 12;
            ++colours.samples;
        }
    }
    return colours;
}

double countDownBegan(const std::string& log, int round)
{
    std::smatch match;
    if (!std::regex_search(log, match, std::regex("Tour: round " + std::to_string(round) + " count-down began ([0-9.]+) s")))
        return -1;
    return std::atof(match[1].str().c_str());
}

TEST_P(ZEQDeckTourEndToEnd, ShelfDeckRoundResultsPaperSaveSecondRoundAndBack)
{
    ASSERT_TRUE(fs::exists(BROVIX_APP_PATH)) << "build the game first: " << BROVIX_APP_PATH;
    const std::string device = GetParam();
    std::string home = ZEQTest::makeTemporaryFolder("tour-home-" + device);
    std::string output = ZEQTest::makeTemporaryFolder("tour-output-" + device);
    int status = 0;
    const std::string all = ZEQEndToEndTest::runWithColourDeck(
        BROVIX_APP_PATH, home, output,
        "--device " + device + " --time-rate 2 --tour-deck Colours --screenshots " + ZEQTest::shellQuote(output), 120, &status);
    std::cout << "Pictures of the tour: " << output << "\n";
    ASSERT_EQ(status, 0) << all;
    EXPECT_NE(all.find("Tour over: deck opened: no"), std::string::npos) << all;

    // Every step left its picture.
    for (const char* name : {"1-shelf", "2-deck", "3-round", "4-results", "5-paper", "6-saved", "7-play-again", "8-second-round",
                             "9-second-paper", "10-shelf"})
        EXPECT_TRUE(fs::exists(output + "/" + name + ".png")) << name;

    // The saved movie is in the album and plays; the first round's file in the container went
    // when the second round started.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(all, match, std::regex("Tour: first movie (\\S+)"))) << all;
    const std::string first = match[1];
    EXPECT_NE(first.find(home + "/container"), std::string::npos) << first;
    EXPECT_NE(first.find("/tmp/"), std::string::npos) << first;
    EXPECT_NE(all.find("Tour: first movie deleted: yes"), std::string::npos) << all;
    EXPECT_FALSE(fs::exists(first));
    std::vector<std::string> album;
    for (const auto& entry : fs::directory_iterator(home + "/album"))
        album.push_back(entry.path().string());
    ASSERT_EQ(album.size(), 1u);
    EXPECT_EQ(fs::path(album[0]).filename(), fs::path(first).filename());
    auto probe = ZEQTest::probeMovie(album[0]);
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
    EXPECT_GT(std::atof(probe["format.duration"].c_str()), 4.0);
    auto frame = ZEQTest::extractFrame(album[0], 2.0, std::atoi(probe["streams.stream.0.width"].c_str()),
                                       std::atoi(probe["streams.stream.0.height"].c_str()));
    EXPECT_FALSE(frame.bytes.empty()) << "a frame of the saved movie decodes";
}

// Both rounds of one run wait at the start screen until Space holds the device to the forehead,
// though the first ended with it there: between rounds the device is lowered. The start screen,
// pictured before Space, is the waiting blue and names the key.
TEST_P(ZEQDeckTourEndToEnd, EveryRoundWaitsForSpaceAtTheStartScreen)
{
    ASSERT_TRUE(fs::exists(BROVIX_APP_PATH)) << "build the game first: " << BROVIX_APP_PATH;
    const std::string device = GetParam();
    std::string home = ZEQTest::makeTemporaryFolder("waiting-home-" + device);
    std::string output = ZEQTest::picturesFolder("rounds-wait-for-space-" + device);
    // Space at 4 s, a card guessed, and Escape while the device is still at the forehead.
    int status = 0;
    const std::string all = ZEQEndToEndTest::runWithColourDeck(
        BROVIX_APP_PATH, home, output,
        "--device " + device + " --time-rate 2 --tour-deck Colours --press-keys 4:space,9.6:down,10:space,10.6:escape --screenshots "
            + ZEQTest::shellQuote(output),
        120, &status);
    std::cout << "Pictures of the rounds: " << output << "\n";
    ASSERT_EQ(status, 0) << all;

    for (int round : {1, 2}) {
        SCOPED_TRACE(round);
        const double began = countDownBegan(all, round);
        ASSERT_GE(began, 0) << all;
        EXPECT_GE(began, 3.9) << "the count-down waited for Space";
        // Began by the first Space, not the next one at 10 s: a busy machine may answer the key late.
        EXPECT_LT(began, 9.0) << "the count-down began with the first Space";
    }
    EXPECT_NE(all.find("Tour over"), std::string::npos) << all;

    // The pictures at 2 s: the start screen's waiting blue, no countdown's green.
    for (const char* name : {"3-round-start", "8-second-round-start"}) {
        SCOPED_TRACE(name);
        ZEQImage picture = ui::Testing::readPNG(output + "/" + name + ".png");
        ASSERT_FALSE(picture.isNull());
        const auto colours = startScreenColours(picture);
        EXPECT_GT(colours.blue, colours.samples / 2);
        EXPECT_EQ(colours.green, 0);
    }
}

std::size_t countOf(const std::string& text, const std::regex& pattern)
{
    return static_cast<std::size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

// Space after the first round's last card: pressed once on the time-up card, held through the
// round's end (the X server's auto-repeat, 18 presses a second) and let go on the results, or
// pressed on the results. The device is not read then, so none of these holds it to the forehead:
// the second round waits at its hold prompt (pictured at 8 s) and counts down only from the Space
// pressed there at 8.5 s.
TEST(ZEQDeckTourKeysBetweenRounds, TheNextRoundWaitsForSpacePressedAtItsHoldPrompt)
{
    ASSERT_TRUE(fs::exists(BROVIX_APP_PATH)) << "build the game first: " << BROVIX_APP_PATH;
    struct Case {
        const char* name;
        const char* firstRound;            // the forehead at 4 s, a card guessed, the round ended at 10.6 s
        std::vector<const char*> landedOn; // where the first round's Space presses landed, each at least once
    };
    const Case cases[] = {
        {"pressed-on-the-time-up-card", "4:space,9.6:down,10:space,10.6:escape,12:space", {"the time-up card"}},
        {"held-through-the-end", "4:space,9.6:down,10-results+1:space,10.6:escape", {"the cards", "the time-up card", "the results"}},
        {"pressed-on-the-results", "4:space,9.6:down,10:space,10.6:escape,results+1:space", {"the results"}},
    };
    const std::string secondRound = "8:picture,8.5:space,13.5:escape";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string home = ZEQTest::makeTemporaryFolder(std::string("between-rounds-home-") + c.name);
        std::string output = ZEQTest::picturesFolder(std::string("keys-between-rounds-") + c.name);
        int status = 0;
        const std::string all = ZEQEndToEndTest::runWithColourDeck(BROVIX_APP_PATH, home, output,
                                                                   "--device phone --time-rate 2 --tour-deck Colours --press-keys "
                                                                       + ZEQTest::shellQuote(std::string(c.firstRound) + ";" + secondRound)
                                                                       + " --screenshots " + ZEQTest::shellQuote(output),
                                                                   120, &status);
        std::cout << "Pictures of the rounds (" << c.name << "): " << output << "\n";
        ASSERT_EQ(status, 0) << all;
        EXPECT_NE(all.find("Tour over"), std::string::npos) << all;

        // The first round's Space after its last card landed where the row says, and none of
        // them on the second round.
        for (const char* place : c.landedOn)
            EXPECT_GE(countOf(all, std::regex(std::string("round 1's space( \\(repeat\\))? at [0-9.]+ s on ") + place + " of round 1")), 1u)
                << place << "\n"
                << all;
        if (std::string(c.name) == "held-through-the-end") {
            EXPECT_GE(countOf(all, std::regex("round 1's space \\(repeat\\) at [0-9.]+ s on the time-up card")), 10u)
                << "held and repeating";
        }
        EXPECT_EQ(countOf(all, std::regex("round 1's [a-z]+( \\(repeat\\))? at [0-9.]+ s on [a-z -]+ of round 2")), 0u) << all;

        // The second round: at its hold prompt until its own Space.
        // The margins are for a busy machine, which may answer a key late; a round that started by
        // itself would count down at once.
        EXPECT_GE(countDownBegan(all, 1), 3.9);
        EXPECT_LT(countDownBegan(all, 1), 9.0);
        EXPECT_EQ(countOf(all, std::regex("round 2's space at 8.[0-9]+ s on the hold prompt of round 2")), 1u) << all;
        const double began = countDownBegan(all, 2);
        EXPECT_GE(began, 8.5) << "the second round waited for its own Space\n" << all;
        EXPECT_LT(began, 13.5) << "before the second round's escape";
        ZEQImage picture = ui::Testing::readPNG(output + "/8-second-round-at-8s.png");
        ASSERT_FALSE(picture.isNull());
        const auto colours = startScreenColours(picture);
        EXPECT_GT(colours.blue, colours.samples / 2) << "the hold prompt's waiting blue at 8 s";
        EXPECT_EQ(colours.green, 0) << "no countdown at 8 s";
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ZEQDeckTourEndToEnd, testing::Values("phone", "tablet"), [](const auto& info) { return info.param; });

#endif

} // namespace
