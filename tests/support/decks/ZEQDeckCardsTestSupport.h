#pragma once

#include "ZEQDeckTestAccess.h"

#include "ZEQOnAirHelper.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ZEQCardsTest {

inline std::string bundleIdentifier()
{
    return ZEQAppEnvironment::shared().bundleIdentifier();
}

inline std::string customDeckName()
{
    return "BuildYourOwn1";
}

// Writes a deck folder piece by piece: an installed deck (version 1.0) of the given type, with
// whatever string tables, order file and card images the test asks for.
class DeckBuilder {
public:
    explicit DeckBuilder(ZEQDeckType type = ZEQDeckTypeDefault, const std::string& name = "Animals")
        : m_path(ZEQDeckTest::makeDecksFolder() + "/" + bundleIdentifier() + ".Deck." + name)
        , m_type(type)
    {
        ZEQDeckTest::writePropertyList(m_path + "/Info.plist", ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}}));
        ZEQDeckTest::writePropertyList(m_path + "/Contents/Deck.plist", ZEQValue(ZEQDictionary{{"ZEQDeckType", static_cast<int>(type)}}));
    }

    const std::string& path() const { return m_path; }
    std::string cardsFolder() const
    {
        bool user = m_type == ZEQDeckTypeCustom || m_type == ZEQDeckTypeScavengerHunt;
        return m_path + (user ? "/UserContents/Cards" : "/Contents/Cards");
    }

    // The contents' card table, in the text form that contents ship.
    DeckBuilder& contentsTerms(const std::vector<std::pair<std::string, std::string>>& terms)
    {
        std::string text;
        for (const auto& [identifier, term] : terms)
            text += "\"" + identifier + "\" = \"" + term + "\";\n";
        ZEQDeckTest::writeText(m_path + "/Contents/en.lproj/Cards.strings", text);
        return *this;
    }
    // The user's card table, as the deck itself writes it.
    DeckBuilder& customTerms(const std::map<std::string, std::string>& terms)
    {
        ZEQDictionary table;
        for (const auto& [identifier, term] : terms)
            table[identifier] = term;
        ZEQDeckTest::writePropertyList(m_path + "/UserContents/Cards.strings", ZEQValue(table));
        return *this;
    }
    DeckBuilder& order(const std::vector<std::string>& identifiers)
    {
        ZEQDeckTest::writePropertyList(m_path + "/UserContents/CustomCardsOrder.plist",
                                       ZEQValue(ZEQArray(identifiers.begin(), identifiers.end())));
        return *this;
    }
    // A file in the cards folder; the loaders look only at names, so the bytes do not matter.
    DeckBuilder& cardFile(const std::string& name)
    {
        ZEQDeckTest::writeText(cardsFolder() + "/" + name, "image");
        return *this;
    }

    std::shared_ptr<ZEQDeck> makeLoadedDeck() const
    {
        auto deck = ZEQDeckTestAccess::makeDeck(m_path);
        EXPECT_FALSE(ZEQDeckTest::load(deck));
        return deck;
    }

private:
    std::string m_path;
    ZEQDeckType m_type;
};

// Loads the deck's cards and runs the main queue until the completion has run.
inline std::optional<ZEQCardSet> loadCards(const std::shared_ptr<ZEQDeck>& deck, std::optional<ZEQError>* error = nullptr)
{
    bool done = false;
    std::optional<ZEQCardSet> result;
    deck->loadCardsWithCompletionHandler([&](std::optional<ZEQCardSet> cards, std::optional<ZEQError> loadError) {
        EXPECT_TRUE(ZEQQueue::isMainThread());
        EXPECT_EQ(cards.has_value(), deck->cardSet().has_value()) << "the set is assigned before the completion runs";
        result = std::move(cards);
        if (error)
            *error = std::move(loadError);
        done = true;
    });
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return done; }, 20.0)) << "the cards never loaded";
    return result;
}

inline std::vector<std::string> identifiers(const std::optional<ZEQCardSet>& cards)
{
    std::vector<std::string> result;
    for (const auto& card : cards.value_or(ZEQCardSet()))
        result.push_back(card->cardIdentifier());
    return result;
}

inline std::vector<std::string> terms(const std::optional<ZEQCardSet>& cards)
{
    std::vector<std::string> result;
    for (const auto& card : cards.value_or(ZEQCardSet()))
        result.push_back(card->localizedTerm());
    return result;
}

// Sets the device's Da Rud mode for the life of the object.
class ScopedOnAir {
public:
    explicit ScopedOnAir(bool onAir) { ZEQOnAirHelper::setIsOnAirVersion(onAir); }
    ~ScopedOnAir() { ZEQOnAirHelper::setIsOnAirVersion(false); }
};

} // namespace ZEQCardsTest
