// The whole loop in the built game, through the real screens: the shelf, a tap on a deck, "Play!",
// a round on the keys of the virtual motion device with the synthetic camera, the results, the
// movie paper, "Save" into the album, a second round and back to the shelf, on a phone's screen and
// on a tablet's. The game leaves a picture of each step in the test's output folder.

#include "ZEQEndToEndTestSupport.h"
#include "ZEQMediaProbe.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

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
    ZEQEndToEndTest::writeColourDeck(home + "/container/Library/Application Support/Decks");
    std::string log = output + "/game.log";

    int status = 0;
    ZEQTest::runCommand(ZEQEndToEndTest::gameCommand(BROVIX_APP_PATH, home, output,
                                                     "--device " + device + " --tour-deck Colours --screenshots " + ZEQTest::shellQuote(output), log, 120),
                        &status);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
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

INSTANTIATE_TEST_SUITE_P(Devices, ZEQDeckTourEndToEnd, testing::Values("phone", "tablet"), [](const auto& info) { return info.param; });

#endif

} // namespace
