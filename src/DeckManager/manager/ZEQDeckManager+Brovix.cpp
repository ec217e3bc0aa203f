// The older word interface: a deck's card terms as plain words, looked up by deck identifier.

#include "ZEQDeckManager.h"

#include "ZEQLog.h"
#include "ZEQOnAirHelper.h"

#include <set>

// Returns the words in playing order and, through startIndex, the position to go on from. Outside
// the on-air version the shuffled stack is loaded before the index is read and before
// wordsOrderedSetForDeck takes the shuffled cards; the on-air version starts at 0. For a null deck
// *startIndex is left untouched.
std::vector<std::string> ZEQDeckManager::wordsForDeck(const std::shared_ptr<ZEQDeck>& deck, std::uint64_t* startIndex)
{
    if (!deck)
        return {};
    std::uint64_t index = 0;
    if (!ZEQOnAirHelper::isOnAirVersion()) {
        deck->loadShuffledCardsStack();
        index = deck->cardLastIndex();
    }
    if (startIndex)
        *startIndex = index;
    return wordsOrderedSetForDeck(deck);
}

std::vector<std::string> ZEQDeckManager::reshuffleWordsForDeck(const std::string& deckIdentifier)
{
    auto deck = deckWithIdentifier(deckIdentifier);
    if (!deck)
        return {};
    if (!ZEQOnAirHelper::isOnAirVersion())
        deck->shuffleCards();
    // A position in the old order means nothing in the new one, so play starts at the front again,
    // in the on-air version too.
    deck->setCardLastIndex(0);
    return wordsOrderedSetForDeck(deck);
}

std::vector<std::string> ZEQDeckManager::wordsOrderedSetForDeck(const std::shared_ptr<ZEQDeck>& deck)
{
    if (!deck)
        return {};
    auto cards = ZEQOnAirHelper::isOnAirVersion() ? deck->cards() : deck->cardsShuffled();
    std::vector<std::string> words;
    if (!cards)
        return words;
    // The set only detects repeats while the vector keeps the card order: terms "cat", "dog",
    // "cat" give "cat", "dog".
    std::set<std::string> seen;
    for (const auto& card : *cards) {
        if (seen.insert(card->localizedTerm()).second)
            words.push_back(card->localizedTerm());
    }
    return words;
}

void ZEQDeckManager::finishedPlaying(const std::string& deckIdentifier, std::uint64_t index)
{
    // wordsForDeck ignores the stored position in the on-air version, so there is none to record.
    if (ZEQOnAirHelper::isOnAirVersion())
        return;
    auto deck = deckWithIdentifier(deckIdentifier);
    if (!deck)
        return;
    // This is the position wordsForDeck hands out next time. It is set before the save so that the
    // save can include it; a failed save is only logged.
    deck->setCardLastIndex(index);
    deck->saveWithCompletionHandler([](std::optional<ZEQError> error) {
        if (error)
            ZEQLogError("ZEQDeckManager::finishedPlaying", *error);
    });
}

std::optional<ZEQColor> ZEQDeckManager::deckBackTextColorForID(const std::string& deckIdentifier)
{
    auto deck = deckWithIdentifier(deckIdentifier);
    // None stands both for an unknown deck and for a deck without a text color.
    return deck ? deck->textColor() : std::nullopt;
}

bool ZEQDeckManager::deckDescriptionShadowIsDarkForID(const std::string& deckIdentifier)
{
    auto deck = deckWithIdentifier(deckIdentifier);
    return deck && deck->hasDarkShadow();
}

bool ZEQDeckManager::shouldShowSpanishStickerForDeckID(const std::string& deckIdentifier)
{
    auto deck = deckWithIdentifier(deckIdentifier);
    return deck && deck->supportsLocalization("es");
}

std::optional<std::vector<std::string>> ZEQDeckManager::newDeckIDs()
{
    auto decks = newObtainableDecks();
    // With no new decks the answer is none, not an empty list.
    if (decks.empty())
        return std::nullopt;
    std::vector<std::string> identifiers;
    for (const auto& deck : decks)
        identifiers.push_back(deck->deckIdentifier());
    return identifiers;
}

std::optional<std::string> ZEQDeckManager::_shuffledDeckPathForID(const std::string&)
{
    ZEQLog(ZEQ_FUNCTION_NAME);
    return std::nullopt;
}

std::shared_ptr<ZEQDeck> ZEQDeckManager::firstEmptyCustomDeck()
{
    ZEQLog(ZEQ_FUNCTION_NAME);
    return nullptr;
}
