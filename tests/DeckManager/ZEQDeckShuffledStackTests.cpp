/*
 * Checks the order in which a deck deals its cards and how that order and the position in it are
 * kept. A shuffle draws its numbers from a source that can be replaced, and the tests put in a
 * scripted one to predict an exact order or a seeded one to repeat it. A test loads the deck's
 * cards first, then sets the source, the position and perhaps a saved stack, and calls
 * shuffleCards for a new stack or loadShuffledCardsStack to restore a saved one. Saved stacks are
 * held as identifiers until they are restored.
 */
#include "ZEQDeckCardsTestSupport.h"

#include <algorithm>
#include <deque>
#include <random>

using ZEQCardsTest::DeckBuilder;
using ZEQCardsTest::identifiers;
using ZEQCardsTest::loadCards;

using Strings = std::vector<std::string>;

namespace {

// A source that hands out the listed numbers, then zeros.
ZEQDeck::ZEQRandomSource scripted(std::vector<std::uint32_t> numbers)
{
    // The queue is shared, so copies of the source carry on with one sequence instead of each
    // starting at the front.
    auto queue = std::make_shared<std::deque<std::uint32_t>>(numbers.begin(), numbers.end());
    return [queue]() -> std::uint32_t {
        if (queue->empty())
            return 0;
        std::uint32_t next = queue->front();
        queue->pop_front();
        return next;
    };
}

ZEQDeck::ZEQRandomSource seeded(std::uint32_t seed)
{
    // The generator is shared between copies for the same reason, and std::mt19937 yields the same
    // numbers for the same seed on every platform.
    auto generator = std::make_shared<std::mt19937>(seed);
    return [generator] { return static_cast<std::uint32_t>((*generator)()); };
}

// Takes the builder by value, so a caller can go on using its own to open the same deck again.
std::shared_ptr<ZEQDeck> deckWithCards(const Strings& cardIdentifiers, DeckBuilder builder = DeckBuilder())
{
    std::vector<std::pair<std::string, std::string>> terms;
    for (const auto& identifier : cardIdentifiers)
        terms.emplace_back(identifier, "term " + identifier);
    builder.contentsTerms(terms);
    auto deck = builder.makeLoadedDeck();
    // Shuffling works on the loaded card set, so the cards are loaded before the deck is handed
    // out.
    loadCards(deck);
    return deck;
}

} // namespace

TEST(ZEQDeckShuffledStack, ShufflingExchangesEachPositionWithOneDrawnFromTheRest)
{
    ZEQTest::TemporaryContainer container;
    auto deck = deckWithCards({"a", "b", "c", "d"});
    struct Case {
        const char* name;
        std::vector<std::uint32_t> numbers;
        Strings expected;
    };
    // Position i is exchanged with position i + number % (cards left from i on). With fives and
    // four cards, 5 % 4 = 1 gives b a c d, then 5 % 3 = 2 gives b d c a, then 5 % 2 = 1 gives b d
    // a c.
    const Case cases[] = {
        {"zeros-keep-the-order", {0, 0, 0, 0}, {"a", "b", "c", "d"}},
        {"first-with-last", {3, 0, 0, 0}, {"d", "b", "c", "a"}},
        {"number-taken-modulo-the-rest", {5, 5, 5, 5}, {"b", "d", "a", "c"}},
        {"largest-number", {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {"d", "b", "a", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deck->setRandomSource(scripted(c.numbers));
        // A position other than zero, so that the reset by the shuffle can be seen.
        deck->setCardLastIndex(9);

        auto stack = deck->shuffleCards();

        EXPECT_EQ(identifiers(stack), c.expected);
        EXPECT_EQ(identifiers(deck->cardsShuffled()), c.expected);
        EXPECT_EQ(deck->cardLastIndex(), 0u);
        EXPECT_EQ(identifiers(deck->cards()), (Strings{"a", "b", "c", "d"})) << "the set keeps its order";
    }
}

TEST(ZEQDeckShuffledStack, ASeededSourceRepeatsItsShuffleAndEveryCardStaysOnce)
{
    ZEQTest::TemporaryContainer container;
    Strings many;
    for (int i = 0; i < 40; ++i)
        many.push_back("card" + std::to_string(i));
    auto deck = deckWithCards(many);

    deck->setRandomSource(seeded(7));
    Strings first = identifiers(deck->shuffleCards());
    // The first shuffle has used up part of the sequence, so the source is made anew from the same
    // seed.
    deck->setRandomSource(seeded(7));
    Strings again = identifiers(deck->shuffleCards());
    deck->setRandomSource(seeded(8));
    Strings other = identifiers(deck->shuffleCards());

    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    // Sorting changes the list in place and so has to follow the two comparisons above. The sorted
    // list equals the set because the set is in the string order of the identifiers, with card10
    // before card2.
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, identifiers(deck->cards()));

    // The system's source, which every deck has until a test replaces it, shuffles as well.
    deck->setRandomSource(nullptr);
    Strings system = identifiers(deck->shuffleCards());
    std::sort(system.begin(), system.end());
    EXPECT_EQ(system, identifiers(deck->cards()));
}

TEST(ZEQDeckShuffledStack, PlayInOrderAndDaRudDevicesKeepTheSetsOrder)
{
    ZEQTest::TemporaryContainer container;
    auto deck = deckWithCards({"a", "b", "c"});
    // Numbers that would turn a b c into c a b, so that a shuffle made by mistake would show.
    deck->setRandomSource(scripted({2, 1, 0}));

    deck->setPlayInOrder(true);
    deck->setCardLastIndex(5);
    EXPECT_EQ(identifiers(deck->shuffleCards()), (Strings{"a", "b", "c"}));
    EXPECT_EQ(deck->cardLastIndex(), 0u);

    // Switched off again, so that the flag alone accounts for the order kept below.
    deck->setPlayInOrder(false);
    ZEQCardsTest::ScopedOnAir onAir(true);
    deck->setCardLastIndex(5);
    EXPECT_EQ(identifiers(deck->shuffleCards()), (Strings{"a", "b", "c"}));
    EXPECT_EQ(deck->cardLastIndex(), 5u) << "a Da Rud device leaves the position alone";
}

TEST(ZEQDeckShuffledStack, TheTamloEditionShufflesOnlyCardsWithAnImage)
{
    ZEQTest::TemporaryContainer container(ZEQEdition::Tamlo);
    DeckBuilder builder;
    Strings ten;
    for (int i = 0; i < 10; ++i) {
        ten.push_back("c" + std::to_string(i));
        // c0 to c3 get no image, which leaves the six cards c4 to c9 for the stack. The files are
        // written before the deck is loaded.
        if (i >= 4)
            builder.cardFile(ten.back() + ".jpg");
    }
    auto deck = deckWithCards(ten, builder);
    deck->setRandomSource(seeded(1));

    Strings stack = identifiers(deck->shuffleCards());

    EXPECT_EQ(stack.size(), 6u);
    std::sort(stack.begin(), stack.end());
    EXPECT_EQ(stack, identifiers(deck->cardsWithImage()));
}

TEST(ZEQDeckShuffledStack, RestoringKeepsAMatchingStackAndItsPositionAndRebuildsAnyOther)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        Strings cards;
        std::optional<Strings> saved;
        std::uint64_t savedIndex;
        bool playInOrder;
        bool onAir;
        Strings expectedStack; // with the scripted numbers {1, 0, ...}
        std::uint64_t expectedIndex;
        bool logged;
    };
    // Where a new stack is shuffled, the single 1 swaps the first two cards and the zeros leave
    // the rest. For "a-card-gone-from-the-set" that would give b a as well, so the kept position 1
    // and the quiet log are what prove a restore. The position 17 for four cards shows that it is
    // not limited to the stack's length. In the last two cases the saved stack is passed over
    // without a message and the position returns to 0.
    const Case cases[] = {
        {"matching-stack", {"a", "b", "c", "d"}, Strings{"c", "a", "d", "b"}, 17, false, false, {"c", "a", "d", "b"}, 17, false},
        {"one-card-missing", {"a", "b", "c", "d"}, Strings{"c", "a", "d"}, 2, false, false, {"b", "a", "c", "d"}, 0, true},
        {"a-card-gone-from-the-set", {"a", "b"}, Strings{"b", "z", "a"}, 1, false, false, {"b", "a"}, 1, false},
        // The right length, but Elk would never be dealt.
        {"a-card-named-twice", {"Cow", "Elk", "yak"}, Strings{"yak", "Cow", "Cow"}, 1, false, false, {"Elk", "Cow", "yak"}, 0, true},
        {"nothing-saved", {"a", "b", "c"}, std::nullopt, 0, false, false, {"b", "a", "c"}, 0, false},
        {"play-in-order", {"a", "b", "c"}, Strings{"c", "b", "a"}, 2, true, false, {"a", "b", "c"}, 0, false},
        {"da-rud-device", {"a", "b", "c"}, Strings{"c", "b", "a"}, 2, false, true, {"a", "b", "c"}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQCardsTest::ScopedOnAir onAir(c.onAir);
        auto deck = deckWithCards(c.cards);
        // Made anew for each case, since a scripted source is used up as it is read.
        deck->setRandomSource(scripted({1}));
        deck->setPlayInOrder(c.playInOrder);
        deck->setCardIDsShuffled(c.saved);
        deck->setCardLastIndex(c.savedIndex);
        ZEQTest::LogCapture log;

        deck->loadShuffledCardsStack();

        EXPECT_EQ(identifiers(deck->cardsShuffled()), c.expectedStack);
        EXPECT_EQ(deck->cardLastIndex(), c.expectedIndex);
        // The saved identifiers are cleared in every case, whether they were restored, rejected or
        // passed over.
        EXPECT_FALSE(deck->cardIDsShuffled());
        EXPECT_EQ(log.contains("Shuffled card stack could not be restored. Creating a new one."), c.logged);
    }
}

TEST(ZEQDeckShuffledStack, ThePositionReachedSurvivesASaveAndALoad)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        std::uint32_t seed;
        // The value 30 lies one past the last of the thirty cards, the position of a finished
        // stack, and must be kept as it is.
        std::uint64_t taken; // cards the game took before the save
    };
    const Case cases[] = {{"start", 3, 0}, {"middle", 4, 17}, {"last-card", 5, 29}, {"past-the-end", 6, 30}};
    Strings thirty;
    for (int i = 0; i < 30; ++i)
        thirty.push_back("w" + std::to_string(i));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeckBuilder builder;
        auto deck = deckWithCards(thirty, builder);
        deck->setRandomSource(seeded(c.seed));
        deck->loadShuffledCardsStack();
        Strings stack = identifiers(deck->cardsShuffled());
        deck->setCardLastIndex(c.taken);
        EXPECT_FALSE(ZEQDeckTest::save(deck));

        auto reloaded = builder.makeLoadedDeck();
        // A freshly loaded deck holds the stack as identifiers; loadShuffledCardsStack turns them
        // back into cards.
        EXPECT_EQ(reloaded->cardIDsShuffled(), stack);
        EXPECT_EQ(reloaded->cardLastIndex(), c.taken);
        // A save before the game restores the stack keeps it too.
        EXPECT_FALSE(ZEQDeckTest::save(reloaded));
        auto again = builder.makeLoadedDeck();
        loadCards(again);
        // Another seed than the one that made the stack, so that a new shuffle would not pass for
        // a restored one.
        again->setRandomSource(seeded(c.seed + 100));
        again->loadShuffledCardsStack();

        EXPECT_EQ(identifiers(again->cardsShuffled()), stack);
        EXPECT_EQ(again->cardLastIndex(), c.taken);
    }
}
