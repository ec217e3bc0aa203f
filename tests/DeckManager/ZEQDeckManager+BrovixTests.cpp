/*
 * Checks how the manager turns a deck's cards into a list of words, where play starts in that
 * list, how a finished position is saved, and what it answers about a deck's look by identifier.
 * The fixture writes a deck folder to disk, loads the deck and its cards, and only then registers
 * it with the manager. Expected values are compared with the deck in memory and, for the position,
 * with the property list on disk.
 */
#include "ZEQDeckCardsTestSupport.h"
#include "ZEQDeckManagerTestSupport.h"

#include "ZEQDeckInfo.h"

using namespace ZEQManagerTest;

namespace {

// A manager whose registry holds one loaded deck with the terms given, in its card folder's order.
class ZEQDeckManagerWords : public ::testing::Test {
protected:
    // Declared before the manager, so the temporary directories are in place when the manager is
    // created and outlast it.
    ZEQTest::TemporaryContainer container;
    std::shared_ptr<ZEQDeckManager> manager = ZEQDeckManager::init();
    std::shared_ptr<ZEQDeck> deck;

    void addDeck(const std::vector<std::pair<std::string, std::string>>& terms, ZEQDictionary savedState = {{"ContentVersion", "1.0"}})
    {
        std::string folder = manager->decksDirectoryURL() + "/" + identifierFor("Words");
        // The saved state, such as a stored stack and position, has to be on disk before the deck
        // is loaded below.
        ZEQDeckTest::writePropertyList(folder + "/Info.plist", ZEQValue(savedState));
        ZEQDeckTest::writePropertyList(
            folder + "/Contents/Deck.plist",
            ZEQValue(ZEQDictionary{{"ZEQDeckType", 0}, {"ZEQDeckTextColor", "10,20,30"}, {"ZEQDarkShadow", true}}));
        // Builds one line per card, such as "1" = "A"; without escaping, so terms must not contain
        // quotes or backslashes.
        std::string text;
        for (const auto& [identifier, term] : terms)
            text += "\"" + identifier + "\" = \"" + term + "\";\n";
        ZEQDeckTest::writeText(folder + "/Contents/en.lproj/Cards.strings", text);
        // Both languages get the same terms, so the expected words hold for either.
        ZEQDeckTest::writeText(folder + "/Contents/es.lproj/Cards.strings", text);
        deck = makeDeck(manager, identifierFor("Words"));
        ASSERT_FALSE(ZEQDeckTest::load(deck));
        ASSERT_TRUE(ZEQCardsTest::loadCards(deck));
        manager->addDeck(deck, false);
    }

    // Reads the property list from disk again, so it shows what was really saved and not what the
    // deck holds in memory.
    std::int64_t savedPosition() { return ZEQDeckInfo::initWithDeckPropertyListForDeckURL(deck->presentedItemURL())->cardLastIndex(); }
};

} // namespace

TEST_F(ZEQDeckManagerWords, GivesEachTermOnceAtItsFirstPlace)
{
    addDeck({{"1", "A"}, {"2", "B"}, {"3", "A"}});
    ZEQCardsTest::ScopedOnAir onAir(true); // Da Rud mode reads the card set, in card order
    EXPECT_EQ(ZEQDeckManager::wordsOrderedSetForDeck(deck), (std::vector<std::string>{"A", "B"}));
    // Starts at a value the deck cannot have, so the 0 below proves that the call wrote it.
    std::uint64_t start = 99;
    EXPECT_EQ(manager->wordsForDeck(deck, &start), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(start, 0u);
}

TEST_F(ZEQDeckManagerWords, WordsFollowTheShuffledStackAndItsPosition)
{
    // The stack 3, 1, 2 maps to C, A, B, and the saved index 2 points at B.
    addDeck({{"1", "A"}, {"2", "B"}, {"3", "C"}},
            {{"ContentVersion", "1.0"}, {"CardsShuffled", ZEQArray{"3", "1", "2"}}, {"CardLastIndex", 2}});
    std::uint64_t start = 0;
    EXPECT_EQ(manager->wordsForDeck(deck, &start), (std::vector<std::string>{"C", "A", "B"})) << "the saved stack";
    EXPECT_EQ(start, 2u);

    auto reshuffled = manager->reshuffleWordsForDeck(identifierFor("Words"));
    EXPECT_EQ(deck->cardLastIndex(), 0u);
    // A shuffle may give any order, so the result is compared with the deck's own stack instead of
    // a fixed list.
    EXPECT_EQ(reshuffled, ZEQCardsTest::terms(deck->cardsShuffled()));
    EXPECT_TRUE(manager->reshuffleWordsForDeck(identifierFor("Unknown")).empty());
}

TEST_F(ZEQDeckManagerWords, FinishedPlayingSavesThePositionOutsideDaRudMode)
{
    addDeck({{"1", "A"}, {"2", "B"}});
    // The start pointer may be null when the caller does not need the position.
    manager->wordsForDeck(deck, nullptr);
    {
        ZEQCardsTest::ScopedOnAir onAir(true);
        manager->finishedPlaying(identifierFor("Words"), 1);
        // The condition is never true, so the main queue runs for the full 0.2 seconds and a
        // wrongly queued save would have time to reach the disk.
        ZEQQueue::runMainUntil([] { return false; }, 0.2);
        EXPECT_EQ(deck->cardLastIndex(), 0u);
        EXPECT_EQ(savedPosition(), 0);
    }
    manager->finishedPlaying(identifierFor("Words"), 1);
    EXPECT_EQ(deck->cardLastIndex(), 1u);
    // The position in memory changes at once, but the file is written later, hence the wait.
    ZEQ_WAIT_UNTIL(savedPosition() == 1);
}

TEST_F(ZEQDeckManagerWords, AnswersTheLookOfADeckByIdentifier)
{
    addDeck({{"1", "A"}});
    ASSERT_TRUE(manager->deckBackTextColorForID(identifierFor("Words")));
    // The deck's text colour has three parts, "10,20,30", and comes back with full alpha.
    EXPECT_EQ(*manager->deckBackTextColorForID(identifierFor("Words")), ZEQColor::fromRGBA255(10, 20, 30, 255));
    EXPECT_TRUE(manager->deckDescriptionShadowIsDarkForID(identifierFor("Words")));
    EXPECT_TRUE(manager->shouldShowSpanishStickerForDeckID(identifierFor("Words")));

    EXPECT_FALSE(manager->deckBackTextColorForID(identifierFor("Unknown")));
    EXPECT_FALSE(manager->deckDescriptionShadowIsDarkForID(identifierFor("Unknown")));
    EXPECT_FALSE(manager->shouldShowSpanishStickerForDeckID(identifierFor("Unknown")));

    // Both calls below answer with nothing, even for a registered deck, and leave their own name
    // in the log.
    ZEQTest::LogCapture log;
    EXPECT_FALSE(manager->_shuffledDeckPathForID(identifierFor("Words")));
    EXPECT_EQ(manager->firstEmptyCustomDeck(), nullptr);
    EXPECT_TRUE(log.contains("ZEQDeckManager::_shuffledDeckPathForID"));
    EXPECT_TRUE(log.contains("ZEQDeckManager::firstEmptyCustomDeck"));
}
