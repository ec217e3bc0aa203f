// The whole loop in the built game, through the real screens: the shelf, a tap on a deck, "Play!",
// a round on the keys of the virtual motion device with the synthetic camera, the results, the
// movie paper, "Save" into the album, a second round and back to the shelf, on a phone's screen and
// on a tablet's. The game leaves a picture of each step in the test's output folder.

#include "UITesting.h"
#include "ZEQEndToEndTestSupport.h"
#include "ZEQImage.h"
#include "ZEQMediaProbe.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

#ifdef BROVIX_APP_PATH

namespace fs = std::filesystem;

class ZEQDeckTourEndToEnd : public testing::TestWithParam<std::string> {};

TEST_P(ZEQDeckTourEndToEnd, ShelfDeckRoundResultsPaperSaveSecondRoundAndBack)
{
    ASSERT_TRUE(fs::exists(BROVIX_APP_PATH)) << "build the game first: " << BROVIX_APP_PATH;
    const std::string device = GetParam();
    std::string home = ZEQTest::makeTemporaryFolder("tour-home-" + device);
    std::string output = ZEQTest::makeTemporaryFolder("tour-output-" + device);
    int status = 0;
    const std::string all = ZEQEndToEndTest::runWithColourDeck(
        BROVIX_APP_PATH, home, output, "--device " + device + " --tour-deck Colours --screenshots " + ZEQTest::shellQuote(output), 120,
        &status);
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
        "--device " + device + " --tour-deck Colours --press-keys 4:space,9.6:down,10:space,10.6:escape --screenshots "
            + ZEQTest::shellQuote(output),
        120, &status);
    std::cout << "Pictures of the rounds: " << output << "\n";
    ASSERT_EQ(status, 0) << all;

    for (int round : {1, 2}) {
        SCOPED_TRACE(round);
        std::smatch match;
        ASSERT_TRUE(std::regex_search(all, match, std::regex("Tour: round " + std::to_string(round) + " count-down began ([0-9.]+) s")))
            << all;
        EXPECT_GE(std::atof(match[1].str().c_str()), 3.9) << "the count-down waited for Space";
        // Began by the first Space, not the next one at 10 s: a busy machine may answer the key late.
        EXPECT_LT(std::atof(match[1].str().c_str()), 9.0) << "the count-down began with the first Space";
    }
    EXPECT_NE(all.find("Tour over"), std::string::npos) << all;

    // The pictures at 2 s: the start screen's waiting blue, no countdown's green.
    for (const char* name : {"3-round-start", "8-second-round-start"}) {
        SCOPED_TRACE(name);
        ZEQImage picture = ui::Testing::readPNG(output + "/" + name + ".png");
        ASSERT_FALSE(picture.isNull());
        int blue = 0;
        int green = 0;
        for (int y = 0; y < picture.pixelHeight(); y += 4) {
            for (int x = 0; x < picture.pixelWidth(); x += 4) {
                const std::uint32_t argb = picture.pixel(x, y);
                const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
                blue += std::abs(r - 10) < 12 && std::abs(g - 110) < 12 && std::abs(b - 193) < 12;
                green += std::abs(r - 31) < 12 && std::abs(g - 194) < 12 && std::abs(b - 33) < 12;
            }
        }
        const int samples = ((picture.pixelWidth() + 3) / 4) * ((picture.pixelHeight() + 3) / 4);
        EXPECT_GT(blue, samples / 2);
        EXPECT_EQ(green, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ZEQDeckTourEndToEnd, testing::Values("phone", "tablet"), [](const auto& info) { return info.param; });

#endif

} // namespace
