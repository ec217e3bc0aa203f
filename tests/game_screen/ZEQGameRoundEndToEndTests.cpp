// A whole round in the built game: the executable plays one deck of our making with the synthetic
// camera, driven by the keys of the virtual motion device through its window, and the movie it
// leaves is looked at with ffprobe and ffmpeg. The game's clock runs twice as fast as the wall clock
// (`--time-rate 2`; the keys' seconds, the log's and the movie's are the game's), so that the round
// takes half its time.

#include "UITesting.h"
#include "ZEQEndToEndTestSupport.h"
#include "ZEQMediaProbe.h"
#include "ZEQPropertyList.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The colour of the overlay's card area (the pixel at 115, 330) through the whole movie, at the
// given number of samples a second.
constexpr std::size_t kSamplesPerSecond = 10;

std::vector<std::array<int, 3>> overlaySamples(const std::string& movie, std::size_t perSecond)
{
    const std::string raw = ZEQTest::runCommand("ffmpeg -v error -i " + ZEQTest::shellQuote(movie) + " -vf fps=" + std::to_string(perSecond)
                                                + ",format=rgb24,crop=1:1:115:330 -f rawvideo -pix_fmt rgb24 -");
    std::vector<std::array<int, 3>> samples;
    for (std::size_t i = 0; i + 2 < raw.size(); i += 3)
        samples.push_back(
            {static_cast<unsigned char>(raw[i]), static_cast<unsigned char>(raw[i + 1]), static_cast<unsigned char>(raw[i + 2])});
    return samples;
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
                                                       "--play-deck Colours --time-rate 2 --press-keys " + ZEQTest::shellQuote(keys), log);
    int status = 0;
    ZEQTest::runCommand(command, &status);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_EQ(status, 0) << text.str();

    std::smatch match;
    std::string all = text.str();
    ASSERT_TRUE(std::regex_search(all, match, std::regex("Round over: (\\d+) correct, (\\d+) passed, cards:([^,]*), movie: (\\S+)")))
        << all;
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
        ZEQTest::runCommand("ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i " + ZEQTest::shellQuote(movie) + " -frames:v 1 "
                            + ZEQTest::shellQuote(output + "/" + name + ".png"));
        return frame.bytes.empty() ? std::array<int, 3>{-1, -1, -1} : frame.at(115, 330);
    };
    // The movie starts with the forehead start, which the countdown follows for 4.4 seconds.
    auto countdown = cardAt(2.0, "countdown-2");
    for (const auto& [id, colour] : ZEQEndToEndTest::cardColours())
        EXPECT_FALSE(near(countdown, colour, 30)) << "the countdown shows no card yet";

    // The presses come on timers of the game's main thread, which a busy machine runs late, so
    // the moments of the second card and of its pass are looked for in the movie rather than
    // taken from the key times.
    const std::vector<std::array<int, 3>> samples = overlaySamples(movie, kSamplesPerSecond);
    ASSERT_GT(samples.size(), static_cast<std::size_t>(60 * kSamplesPerSecond)) << "the whole movie is sampled";
    const std::uint32_t secondColour = ZEQEndToEndTest::cardColours().at(cards[1]);
    const std::uint32_t thirdColour = ZEQEndToEndTest::cardColours().at(cards[2]);
    auto shows = [&](std::size_t i, std::uint32_t colour) { return near(samples[i], colour, 40); };
    std::size_t shown = 0;
    while (shown < samples.size() && !shows(shown, secondColour))
        ++shown;
    ASSERT_LT(shown, samples.size()) << "the second card is shown in the corner";
    std::size_t gone = shown;
    while (gone < samples.size() && shows(gone, secondColour))
        ++gone;
    ASSERT_LT(gone, samples.size()) << "the second card is passed";
    std::cout << "Frames of the movie: " << output << "\n";
    cardAt(static_cast<double>(shown + gone) / 2 / kSamplesPerSecond, "second-card");
    // As the card goes and a moment later, the pass tint lies over it (for about a second): neither
    // the second card nor the third, which comes after it.
    const std::size_t passed = std::min(gone + kSamplesPerSecond * 3 / 10, samples.size() - 1);
    cardAt(static_cast<double>(passed) / kSamplesPerSecond, "second-card-passed");
    for (std::size_t i : {gone, passed}) {
        SCOPED_TRACE(::testing::Message() << "at " << static_cast<double>(i) / kSamplesPerSecond << " s of the movie");
        EXPECT_FALSE(shows(i, secondColour)) << "the pass tint lies over the card";
        EXPECT_FALSE(shows(i, thirdColour)) << "the pass comes before the third card";
    }
}

#endif

} // namespace
