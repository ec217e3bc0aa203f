/*
 * Checks how the manager numbers custom decks, keeps one empty deck on offer and creates new ones
 * from a template. A number becomes an identifier by adding it to the custom deck prefix, and the
 * next free number is found by looking at the owned custom decks in the registry. Creation answers
 * through a completion, which the helper here turns into a plain result. Creating a deck and
 * adding it to the registry are separate steps; the call that keeps a deck on offer does both.
 */
#include "ZEQDeckManagerTestSupport.h"

#include "NSError+ZEQAdditions.h"

#include <filesystem>

using namespace ZEQManagerTest;
namespace fs = std::filesystem;

namespace {

// The answer of a creation call. Both members can be empty: that is how the offer call reports
// that it added nothing, whatever the reason.
struct Creation {
    std::shared_ptr<ZEQDeck> deck;
    std::optional<ZEQError> error;
};

// Passes a completion to start and runs until it has been called, then packs its two arguments
// into one value.
template <typename Start>
Creation runCreation(Start start)
{
    auto [deck, error] = runUntilAnswered<std::shared_ptr<ZEQDeck>, std::optional<ZEQError>>(std::move(start));
    return {std::move(deck), std::move(error)};
}

// An owned custom deck with the number given.
void addOwnedCustomDeck(const std::shared_ptr<ZEQDeckManager>& manager, const std::string& number)
{
    // The number is appended as text, so "2" and "02" make different identifiers that read as the
    // same index.
    auto deck = makeDeck(manager, ZEQDeck::customDeckIdentifierPrefix() + number);
    fs::create_directories(deck->presentedItemURL() + "/Contents");
    // A content version makes the deck an owned one; the offered deck further down gets a store
    // content version instead.
    deck->setContentVersion("1.0");
    deck->setDeckType(ZEQDeckTypeCustom);
    manager->addDeck(deck, false);
}

} // namespace

TEST(ZEQDeckManagerCustomDecks, NumbersIdentifiersByEdition)
{
    struct Case {
        ZEQEdition edition;
        std::int64_t index;
        const char* digits;
    };
    // The index is padded with zeros to two digits for Word and three for Tamlo. Longer numbers
    // are not cut, so 123 stays 123 in both.
    const Case cases[] = {
        {ZEQEdition::Word, 1, "01"},   {ZEQEdition::Word, 5, "05"},     {ZEQEdition::Word, 123, "123"}, {ZEQEdition::Tamlo, 1, "001"},
        {ZEQEdition::Tamlo, 5, "005"}, {ZEQEdition::Tamlo, 123, "123"}, {ZEQEdition::Word, 0, "00"},
    };
    for (const auto& c : cases) {
        // Must come before the identifier is built, since the edition set here decides the
        // padding.
        ZEQTest::TemporaryContainer container(c.edition);
        SCOPED_TRACE(std::to_string(c.index) + (c.edition == ZEQEdition::Word ? " word" : " Tamlo"));
        EXPECT_EQ(ZEQDeckManager::customDeckIdentifierWithIndex(c.index), ZEQDeck::customDeckIdentifierPrefix() + c.digits);
    }
}

TEST(ZEQDeckManagerCustomDecks, FindsTheSmallestIndexNoOwnedCustomDeckUses)
{
    ZEQTest::TemporaryContainer container;
    auto manager = ZEQDeckManager::init();
    // Counting starts at 1, not 0, when there are no custom decks.
    EXPECT_EQ(manager->findNextFreeCustomDeckIndex(), 1);

    addOwnedCustomDeck(manager, "01");
    addOwnedCustomDeck(manager, "03");
    // The offered deck numbered 02 does not count: its number is the next free one.
    auto offered = makeDeck(manager, ZEQDeck::customDeckIdentifierPrefix() + "02");
    fs::create_directories(offered->presentedItemURL() + "/Contents");
    offered->setStoreContentVersion("1.0");
    offered->setDeckType(ZEQDeckTypeCustom);
    manager->addDeck(offered, false);
    // Owned decks use 1 and 3, so the first gap is 2.
    EXPECT_EQ(manager->findNextFreeCustomDeckIndex(), 2);
    EXPECT_EQ(manager->nextAvailableCustomDeckIdentifier(), ZEQDeck::customDeckIdentifierPrefix() + "02");
    EXPECT_EQ(manager->nextAvailableCustomDeckName(), "BuildYourOwn02");

    addOwnedCustomDeck(manager, "2"); // "2" reads as 2 as well
    // Now 1, 2 and 3 are all taken, which leaves 4.
    EXPECT_EQ(manager->findNextFreeCustomDeckIndex(), 4);
}

TEST(ZEQDeckManagerCustomDecks, KeepsOneEmptyCustomDeckOnOffer)
{
    ZEQTest::TemporaryContainer container;
    auto manager = ZEQDeckManager::init();
    // Created before the first request, so it does not miss the change notification.
    NotificationRecorder recorder(manager);

    auto made = runCreation([&](auto completion) { manager->addObtainableCustomDeckIfNeededWithCompletionHandler(std::move(completion)); });
    ASSERT_TRUE(made.deck);
    EXPECT_FALSE(made.error);
    EXPECT_EQ(made.deck->deckIdentifier(), ZEQDeck::customDeckIdentifierPrefix() + "01");
    EXPECT_EQ(made.deck->deckType(), ZEQDeckTypeCustom);
    EXPECT_EQ(made.deck->deckState(), ZEQDeckStateObtainable);
    EXPECT_EQ(made.deck->storeContentVersion(), "1.0");
    EXPECT_EQ(made.deck->mainBundleContentsPath(), "DeckTemplates/BuildYourOwn/Contents") << "the template is used in place";
    EXPECT_EQ(manager->obtainableDecks(), ZEQDeckArray{made.deck});
    // The notification may arrive after the completion, so the test waits for it.
    ZEQ_WAIT_UNTIL(recorder.count(ZEQDeckManagerDecksDidChangeNotification) == 1);

    // A deck is already on offer, so the second request ends with neither a deck nor an error and
    // leaves the registry as it was.
    auto again = runCreation(
        [&](auto completion) { manager->addObtainableCustomDeckIfNeededWithCompletionHandler(std::move(completion)); });
    EXPECT_FALSE(again.deck);
    EXPECT_FALSE(again.error);
    EXPECT_EQ(manager->allDecks().size(), 1u);

    manager->addObtainableCustomDeckIfNeededWithCompletionHandler(nullptr); // without a completion nothing is called
    // Gives the main queue 0.1 seconds, so that a deck added late by the call without a completion
    // would show up in the count.
    ZEQQueue::runMainUntil([] { return false; }, 0.1);
    EXPECT_EQ(manager->allDecks().size(), 1u);
}

TEST(ZEQDeckManagerCustomDecks, RefusesATakenIdentifierAndReportsAMissingTemplate)
{
    // Replaces the usual container because this test needs resources without a deck template.
    ZEQDeckTest::TemporaryResources resources;
    auto manager = ZEQDeckManager::init();
    addOwnedCustomDeck(manager, "01");
    ZEQTest::LogCapture log;

    // The identifier is checked before the template is loaded: with no template at hand either,
    // the error is still that the deck exists.
    auto taken = runCreation([&](auto completion) { manager->createBuildYourOwnDeckWithIndex(1, std::move(completion)); });
    EXPECT_FALSE(taken.deck);
    ASSERT_TRUE(taken.error);
    EXPECT_EQ(taken.error->code, ZEQDeckErrorCodeDeckAlreadyExists);
    EXPECT_EQ(taken.error->userInfoString("deckIdentifier"), ZEQDeck::customDeckIdentifierPrefix() + "01");
    EXPECT_TRUE(log.contains("Error: deck with identifier " + ZEQDeck::customDeckIdentifierPrefix() + "01 already exists"));

    // These resources hold no template.
    auto offer = runCreation(
        [&](auto completion) { manager->addObtainableCustomDeckIfNeededWithCompletionHandler(std::move(completion)); });
    EXPECT_FALSE(offer.deck);
    EXPECT_FALSE(offer.error);
    EXPECT_TRUE(log.contains("Error loading template"));
    EXPECT_TRUE(log.contains("ERROR adding new custom deck with index 2"));
    EXPECT_EQ(manager->allDecks().size(), 1u);
}

TEST(ZEQDeckManagerCustomDecks, CreatesFromAGivenTemplateOnlyUnderAValidIdentifier)
{
    ZEQTest::TemporaryContainer container;
    auto manager = ZEQDeckManager::init();
    const std::string templateURL = *ZEQAppEnvironment::shared().pathForResource("BuildYourOwn", "", "DeckTemplates");

    auto created = runCreation([&](auto completion) {
        // The caller picks the identifier freely: 07 is accepted although 01 would be the next
        // free one.
        manager->createBuildYourOwnDeckWithIdentifier(ZEQDeck::customDeckIdentifierPrefix() + "07", templateURL, std::move(completion));
    });
    ASSERT_TRUE(created.deck);
    EXPECT_FALSE(created.error);
    EXPECT_EQ(manager->deckWithIdentifier(created.deck->deckIdentifier()), nullptr) << "creating does not add the deck";
    // The folder and its property list are on disk even though the registry does not know the deck
    // yet.
    EXPECT_TRUE(fs::exists(manager->decksDirectoryURL() + "/" + ZEQDeck::customDeckIdentifierPrefix() + "07/Info.plist"));

    // Joined to the decks directory, this identifier would lead to a folder beside it. It must be
    // refused with an error, and the last check makes sure nothing was written there.
    auto escaping = runCreation(
        [&](auto completion) { manager->createBuildYourOwnDeckWithIdentifier("../Escape", templateURL, std::move(completion)); });
    EXPECT_FALSE(escaping.deck);
    ASSERT_TRUE(escaping.error);
    EXPECT_EQ(escaping.error->code, ZEQDeckErrorCodeInvalidDeckIdentifier);
    EXPECT_FALSE(fs::exists(manager->decksDirectoryURL() + "/../Escape"));
}
