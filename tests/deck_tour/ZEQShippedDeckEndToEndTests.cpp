// Our shipped decks played as a player meets them: the built game with a fresh container (default
// settings, the decks of its resources), a tour through the shelf, the deck screen and a round on the
// keys of the virtual motion device with the synthetic camera, the results and the saved movie.
// Each card on the game screen, each card of the results and the card in the movie's corner must
// show that card's own picture: a word card's picture is its word, a Tamlo card's its drawing.
//
// In Da Rud mode a shipped word deck first takes its word list from the content host: its cards are
// then words without picture files, and each must show its word all the same, at the default
// settings, as the deck's own face of that word shows it.
//
// The pictures of every step stay beside the test program, in "pictures/<edition>-<deck>", for a
// person to look at. The game's clock runs twice as fast as the wall clock (`--time-rate 2`; the
// keys' seconds and the movie's are the game's), so that the rounds take half their time.

#include "UITesting.h"
#include "ZEQEndToEndTestSupport.h"
#include "ZEQHTTPTestServer.h"
#include "ZEQImage.h"
#include "ZEQMediaProbe.h"
#include "ZEQPropertyList.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

namespace {

#ifdef BROVIX_APP_PATH

namespace fs = std::filesystem;

// Where a picture shows a card: a rectangle in the picture's pixels.
struct Place {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The ink of a card: how much of each cell of a grid laid over what is shown is dark (a word's
// letters, a drawing's lines). Two pictures of the same card go together cell by cell; another
// card's word or drawing less so.
constexpr int kGrid = 32;
using InkGrid = std::vector<double>;

bool isInk(int red, int green, int blue)
{
    return red * 299 + green * 587 + blue * 114 < 100 * 1000;
}

// `sample(u, v)` answers whether the shown card is inked at the fraction (u, v) of its width and height.
InkGrid inkGrid(const std::function<bool(double u, double v)>& sample)
{
    constexpr int kSamples = 6;
    InkGrid grid(kGrid * kGrid, 0.0);
    for (int row = 0; row < kGrid; ++row) {
        for (int column = 0; column < kGrid; ++column) {
            int inked = 0;
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i)
                    inked += sample((column + (i + 0.5) / kSamples) / kGrid, (row + (j + 0.5) / kSamples) / kGrid) ? 1 : 0;
            grid[static_cast<std::size_t>(row * kGrid + column)] = static_cast<double>(inked) / (kSamples * kSamples);
        }
    }
    return grid;
}

InkGrid inkOfImage(const ZEQImage& image, Place place)
{
    return inkGrid([&](double u, double v) {
        int x = std::clamp(place.x + static_cast<int>(u * place.width), 0, image.pixelWidth() - 1);
        int y = std::clamp(place.y + static_cast<int>(v * place.height), 0, image.pixelHeight() - 1);
        std::uint32_t argb = image.pixel(x, y);
        return isInk(static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF), static_cast<int>(argb & 0xFF));
    });
}

InkGrid inkOfFrame(const ZEQTest::RGBFrame& frame, Place place)
{
    return inkGrid([&](double u, double v) {
        auto rgb = frame.at(std::clamp(place.x + static_cast<int>(u * place.width), 0, frame.width - 1),
                            std::clamp(place.y + static_cast<int>(v * place.height), 0, frame.height - 1));
        return isInk(rgb[0], rgb[1], rgb[2]);
    });
}

// The ink of a card's picture file as a frame of the given shape shows it: filled, the middle kept.
InkGrid inkOfCardFile(const std::string& path, double shownWidth, double shownHeight)
{
    ZEQImage card = ui::Testing::readPNG(path);
    EXPECT_FALSE(card.isNull()) << path;
    if (card.isNull())
        return InkGrid(kGrid * kGrid, 0.0);
    double width = card.pixelWidth();
    double height = card.pixelHeight();
    double scale = std::max(shownWidth / width, shownHeight / height);
    double keptWidth = shownWidth / scale;
    double keptHeight = shownHeight / scale;
    Place kept{static_cast<int>((width - keptWidth) / 2), static_cast<int>((height - keptHeight) / 2), static_cast<int>(keptWidth),
               static_cast<int>(keptHeight)};
    return inkOfImage(card, kept);
}

// How well two grids go together: their correlation, 1 for the same ink, 0 when either has none.
double agreement(const InkGrid& a, const InkGrid& b)
{
    const double n = static_cast<double>(a.size());
    double meanA = 0;
    double meanB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        meanA += a[i] / n;
        meanB += b[i] / n;
    }
    double both = 0;
    double spreadA = 0;
    double spreadB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        both += (a[i] - meanA) * (b[i] - meanB);
        spreadA += (a[i] - meanA) * (a[i] - meanA);
        spreadB += (b[i] - meanB) * (b[i] - meanB);
    }
    return spreadA > 0 && spreadB > 0 ? both / std::sqrt(spreadA * spreadB) : 0;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ShownCard {
    std::string identifier;
    Place place;
    std::string picture;
};

std::vector<ShownCard> shownCards(const std::string& log, const std::string& kind)
{
    std::vector<ShownCard> cards;
    std::regex line("Tour: " + kind + " (\\S+) at (\\d+) (\\d+) (\\d+) (\\d+) in (\\S+)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        const auto& match = *it;
        cards.push_back({match[1], {std::stoi(match[2]), std::stoi(match[3]), std::stoi(match[4]), std::stoi(match[5])}, match[6]});
    }
    return cards;
}

struct ShippedDeck {
    const char* edition;
    const char* bundleIdentifier;
    const char* deck;
    // Da Rud mode, and the deck's word list fetched before the round.
    bool wordList = false;
};

// The file of the deck's own face of a card: a word list's card is named by its word ("Polar
// Bear"), the deck's card of that word by the word's file name ("polar-bear").
std::string cardFileName(std::string identifier)
{
    for (char& c : identifier)
        c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return identifier + ".png";
}

class ZEQShippedDeckEndToEnd : public testing::TestWithParam<ShippedDeck> {};

// The first card stays undecided until the movie is past 10 seconds (it starts with the forehead,
// the card comes at 4.4 s), is guessed, the second card is drawn and the three-finger tap (Escape)
// ends the round on it.
constexpr const char* kRoundKeys = "0.5:space,12:down,13.5:space,16:escape";

TEST_P(ZEQShippedDeckEndToEnd, EachCardShowsItsOwnPictureOnTheScreenInTheMovieAndInTheResults)
{
    ASSERT_TRUE(fs::exists(BROVIX_APP_PATH)) << "build the game first: " << BROVIX_APP_PATH;
    const ShippedDeck shipped = GetParam();
    const std::string home = ZEQTest::makeTemporaryFolder(std::string("shipped-home-") + shipped.edition
                                                          + (shipped.wordList ? "-darud" : ""));
    const std::string output = ZEQTest::picturesFolder(std::string(shipped.edition) + "-" + shipped.deck
                                                       + (shipped.wordList ? "-darud" : ""));
    const std::string log = output + "/game.log";
    const std::string cardsFolder = fs::path(BROVIX_APP_PATH).parent_path().string() + "/resources/Decks/" + shipped.bundleIdentifier
                                    + ".Deck." + shipped.deck + "/Contents/Cards/";
    ASSERT_TRUE(fs::is_directory(cardsFolder)) << cardsFolder;

    // The word lists come from the content host that the build makes, served as the game's run serves it.
    std::optional<ZEQTest::HTTPTestServer> contentHost;
    std::string tourArguments;
    if (shipped.wordList) {
        const std::string preferences = home + "/container/Library/Preferences";
        fs::create_directories(preferences);
        ASSERT_TRUE(ZEQPropertyList::writeFile(ZEQValue(ZEQDictionary{{"IsOnAirDevice", ZEQValue(true)}}),
                                               preferences + "/" + shipped.bundleIdentifier + ".plist")
                        .ok());
        contentHost.emplace(fs::path(BROVIX_APP_PATH).parent_path().string() + "/content-host", ZEQTest::fixturesPath() + "/support",
                            home + "/content-host-requests.log");
        tourArguments = " --update-words";
    }

    int status = 0;
    const std::string command = ZEQEndToEndTest::gameCommand(
        BROVIX_APP_PATH, home, output,
        std::string("--edition ") + shipped.edition + " --device phone --time-rate 2 --tour-deck " + shipped.deck + tourArguments
            + " --press-keys " + ZEQTest::shellQuote(kRoundKeys) + " --screenshots " + ZEQTest::shellQuote(output),
        log, 200);
    if (contentHost)
        ::setenv("BROVIX_ONAIR_WORDS_HOST", contentHost->baseURL().c_str(), 1);
    ZEQTest::runCommand(command, &status);
    ::unsetenv("BROVIX_ONAIR_WORDS_HOST");
    const std::string all = readAll(log);
    std::cout << "Pictures of the round of " << shipped.deck << ": " << output << "\n";
    ASSERT_EQ(status, 0) << all;

    // On the game screen: the first round's two cards, each where the log says, as its own picture.
    std::vector<ShownCard> cards;
    for (const auto& card : shownCards(all, "card"))
        if (card.picture.rfind("3-round-card-", 0) == 0)
            cards.push_back(card);
    ASSERT_EQ(cards.size(), 2u) << all;
    ASSERT_NE(cards[0].identifier, cards[1].identifier);
    if (shipped.wordList) {
        // The list's first words, in its order: a Da Rud deck is not shuffled.
        EXPECT_NE(all.find("Tour: the word list is in"), std::string::npos) << all;
        EXPECT_EQ(contentHost->requestCount(std::string("/brovix-onair/") + shipped.deck + ".txt"), 1);
        EXPECT_EQ(cards[0].identifier, "Elephant");
        EXPECT_EQ(cards[1].identifier, "Penguin");
    }
    // A blank face has no ink and goes with nothing. The results show the card a few dozen pixels
    // wide, where the match is rougher.
    auto expectShows = [&](const InkGrid& shown, const ShownCard& card, const char* where, double least) {
        SCOPED_TRACE(std::string(where) + ": " + card.identifier);
        const auto& other = card.identifier == cards[0].identifier ? cards[1] : cards[0];
        const double width = card.place.width;
        const double height = card.place.height;
        const double own = agreement(shown, inkOfCardFile(cardsFolder + cardFileName(card.identifier), width, height));
        const double another = agreement(shown, inkOfCardFile(cardsFolder + cardFileName(other.identifier), width, height));
        EXPECT_GE(own, least) << "the card's own word or drawing";
        EXPECT_GT(own, another) << "rather than that of " << other.identifier;
    };
    for (const auto& card : cards) {
        ZEQImage picture = ui::Testing::readPNG(output + "/" + card.picture + ".png");
        ASSERT_FALSE(picture.isNull()) << card.picture;
        expectShows(inkOfImage(picture, card.place), card, "game screen", 0.85);
    }

    // The results: the guessed card and the one the round ended on. The guessed card's picture is
    // shown as it is (the other lies under the tint and icon of its time-up).
    auto results = shownCards(all, "result");
    ASSERT_EQ(results.size(), 2u) << all;
    EXPECT_EQ(results[0].identifier, cards[0].identifier);
    EXPECT_EQ(results[1].identifier, cards[1].identifier);
    ZEQImage resultsPicture = ui::Testing::readPNG(output + "/" + results[0].picture + ".png");
    ASSERT_FALSE(resultsPicture.isNull()) << results[0].picture;
    expectShows(inkOfImage(resultsPicture, results[0].place), results[0], "results", 0.5);

    // The saved movie: at 10 s its corner shows the first card. The overlay (192 points of a
    // 480-row video, a tenth of its size from the bottom-left corner, with a border of 12) shows
    // the card's picture in x 31...199, y 281...449.
    std::vector<fs::path> album;
    for (const auto& entry : fs::directory_iterator(home + "/album"))
        album.push_back(entry.path());
    // In Da Rud mode each round's movie is in the album as soon as the round is over, and "Save"
    // does not copy the first one again: one file for each of the tour's two rounds. The first
    // round's is the one under the first movie's name.
    ASSERT_EQ(album.size(), shipped.wordList ? 2u : 1u);
    std::smatch firstMovie;
    ASSERT_TRUE(std::regex_search(all, firstMovie, std::regex("Tour: first movie (\\S+)"))) << all;
    const std::string firstName = fs::path(firstMovie[1].str()).filename().string();
    std::stable_partition(album.begin(), album.end(), [&](const fs::path& file) { return file.filename() == firstName; });
    ASSERT_EQ(album[0].filename(), firstName);
    auto probe = ZEQTest::probeMovie(album[0].string());
    ASSERT_EQ(probe["streams.stream.0.width"], "640");
    ASSERT_EQ(probe["streams.stream.0.height"], "480");
    auto frame = ZEQTest::extractFrame(album[0].string(), 10.0, 640, 480);
    ASSERT_FALSE(frame.bytes.empty());
    ZEQTest::runCommand("ffmpeg -v error -y -ss 10 -i " + ZEQTest::shellQuote(album[0].string()) + " -frames:v 1 "
                        + ZEQTest::shellQuote(output + "/movie-at-10s.png"));
    const Place corner{31, 281, 168, 168};
    expectShows(inkOfFrame(frame, corner), {cards[0].identifier, corner, "movie-at-10s"}, "movie", 0.85);
}

INSTANTIATE_TEST_SUITE_P(Editions, ZEQShippedDeckEndToEnd,
                         testing::Values(ShippedDeck{"word", "net.brovix.Brovix", "Animals"},
                                         ShippedDeck{"tamlo", "net.brovix.BrovixTamlo", "ClockTime"},
                                         ShippedDeck{"word", "net.brovix.Brovix", "Animals", true}),
                         [](const auto& info) { return std::string(info.param.deck) + (info.param.wordList ? "DaRudWordList" : ""); });

#endif

} // namespace
