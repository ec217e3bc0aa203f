#pragma once

// What the tests that start the built game share: a deck of our making in the container, and the
// command that runs the game with the synthetic camera, a private home and album, offscreen.

#include "UITesting.h"
#include "ZEQImage.h"
#include "ZEQMediaProbe.h"
#include "ZEQPropertyList.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace ZEQEndToEndTest {

// One colour per card, so that a frame tells which card it shows.
inline const std::map<std::string, std::uint32_t>& cardColours()
{
    static const std::map<std::string, std::uint32_t> colours = {
        {"card1", 0xFFFF00FF}, {"card2", 0xFF00C8FF}, {"card3", 0xFFFFE000}, {"card4", 0xFF8040FF}, {"card5", 0xFF00FF60}};
    return colours;
}

// The deck "Colours" (net.brovix.Brovix.Deck.Colours) in the decks folder.
inline void writeColourDeck(const std::string& decksFolder)
{
    namespace fs = std::filesystem;
    std::string deck = decksFolder + "/net.brovix.Brovix.Deck.Colours";
    fs::create_directories(deck + "/Contents/Cards");
    fs::create_directories(deck + "/Contents/en.lproj");
    ASSERT_TRUE(ZEQPropertyList::writeFile(ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}}), deck + "/Info.plist").ok());
    ASSERT_TRUE(ZEQPropertyList::writeFile(ZEQValue(ZEQDictionary{{"ZEQDeckType", 0}}), deck + "/Contents/Deck.plist").ok());
    std::string terms;
    for (const auto& [identifier, colour] : cardColours()) {
        terms += "\"" + identifier + "\" = \"" + identifier + "\";\n";
        ASSERT_TRUE(ui::Testing::writePNG(ZEQImage::make(240, 240, 1.0, colour), deck + "/Contents/Cards/" + identifier + ".png"));
    }
    ZEQTest::writeBytes(deck + "/Contents/en.lproj/Cards.strings", terms);
    ZEQTest::writeBytes(deck + "/Contents/en.lproj/Deck.strings", "\"Title\" = \"Colours\";\n");
}

// The shell command that runs the game at `appPath` from `output` with the container, album and
// runtime folders under `home`, the synthetic camera, no content host and the arguments; its
// standard error goes to `log`.
inline std::string gameCommand(const std::string& appPath, const std::string& home, const std::string& output, const std::string& arguments,
                               const std::string& log, int timeoutSeconds = 300)
{
    namespace fs = std::filesystem;
    fs::create_directories(home + "/runtime");
    fs::permissions(home + "/runtime", fs::perms::owner_all);
    return "cd " + ZEQTest::shellQuote(output) + " && env XDG_RUNTIME_DIR=" + ZEQTest::shellQuote(home + "/runtime")
           + " BROVIX_HOME=" + ZEQTest::shellQuote(home + "/container") + " BROVIX_ALBUM=" + ZEQTest::shellQuote(home + "/album")
           + " QT_QPA_PLATFORM=offscreen BROVIX_CAPTURE=synthetic BROVIX_CONTENT_HOST=http://127.0.0.1:9/ timeout "
           + std::to_string(timeoutSeconds) + " " + ZEQTest::shellQuote(appPath) + " " + arguments + " 2>" + ZEQTest::shellQuote(log);
}

// Runs the game at `appPath` with the deck "Colours" in a fresh container under `home`, from
// `output`, with the arguments (as `gameCommand`); returns what it logged and sets `status` to its
// exit status.
inline std::string runWithColourDeck(const std::string& appPath, const std::string& home, const std::string& output,
                                     const std::string& arguments, int timeoutSeconds, int* status)
{
    writeColourDeck(home + "/container/Library/Application Support/Decks");
    const std::string log = output + "/game.log";
    ZEQTest::runCommand(gameCommand(appPath, home, output, arguments, log, timeoutSeconds), status);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace ZEQEndToEndTest
