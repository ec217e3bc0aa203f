#pragma once

// Small deck folders for the shelf's tests: a title of the test's choosing and, when asked, a
// cover thumbnail of one plain colour, so that a test can tell from a pixel which cover is shown.

#include "ZEQDeckInfo.h"
#include "ZEQDeckManagerTestSupport.h"
#include "ZEQTestSupport.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ZEQShelfDeckFixtures {

inline void writeCover(const std::string& path, std::uint32_t argb)
{
    ZEQImage image = ZEQImage::make(138, 217, 1.0, argb);
    auto data = image.pngData();
    ASSERT_TRUE(data.ok());
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ZEQTest::writeBytes(path, std::string(data.value().begin(), data.value().end()));
}

inline void writeTitle(const std::string& contents, const std::string& title)
{
    std::string escaped;
    for (char c : title)
        escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    ZEQDeckTest::writeText(contents + "/en.lproj/Deck.strings", "\"DeckTitle\" = \"" + escaped + "\";\n");
}

// An installed deck folder "<decks>/<identifier>" with the title and, when given, a cover
// thumbnail of that colour.
inline std::string writeDeckFolder(const std::string& decks, const std::string& identifier, const std::string& title,
                                   std::optional<std::uint32_t> coverARGB)
{
    std::string folder = ZEQManagerTest::writeInstalledDeck(decks, identifier);
    writeTitle(folder + "/Contents", title);
    if (coverARGB)
        writeCover(folder + "/CoverThumbnail.png", *coverARGB);
    return folder;
}

// A deck of that folder, loaded.
inline std::shared_ptr<ZEQDeck> loadedDeck(const std::string& folder)
{
    auto deck = ZEQDeckTestAccess::makeDeck(folder);
    EXPECT_TRUE(deck);
    bool done = false;
    deck->loadWithCompletionHandler([&](std::optional<ZEQError>) { done = true; });
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return done; }, 20));
    return deck;
}

} // namespace ZEQShelfDeckFixtures
