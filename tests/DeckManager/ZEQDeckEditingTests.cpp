/*
 * Tests the editing of decks: adding, deleting and moving cards, storing texts and placements,
 * rendering cover and back artwork, and many such changes at once. DeckBuilder lays out a deck
 * folder, the helpers start an asynchronous edit and run the main queue until its completion has
 * come, and the tests then compare the deck's memory with the property lists under UserContents.
 * Every test sets up its temporary container or resources before it builds a deck. Notification
 * counters are created just before the edit they watch, so that earlier changes stay out of the
 * count.
 */
#include "ZEQDeckCardsTestSupport.h"

#include "NSError+ZEQAdditions.h"
#include "ZEQGroup.h"

#include <atomic>
#include <filesystem>
#include <regex>
#include <set>

namespace fs = std::filesystem;
using ZEQCardsTest::DeckBuilder;
using ZEQCardsTest::identifiers;
using ZEQCardsTest::loadCards;
using ZEQCardsTest::terms;
using Strings = std::vector<std::string>;

namespace {

std::string cardName(int number)
{
    // Eight bytes hold the "c", up to six digits and the terminator; snprintf cuts off more.
    // Padding to two digits makes the names sort as text in number order up to c99, so c02 comes
    // before c10.
    char name[8];
    std::snprintf(name, sizeof name, "c%02d", number);
    return name;
}

// A playable custom deck whose user table names `count` cards c00, c01, ...
DeckBuilder customDeck(int count)
{
    DeckBuilder builder(ZEQDeckTypeCustom, ZEQCardsTest::customDeckName());
    std::map<std::string, std::string> table;
    for (int i = 0; i < count; ++i)
        table[cardName(i)] = "term " + cardName(i);
    builder.customTerms(table);
    // The order file is written into this folder. Without it a move changes only the memory and
    // answers false, as the plain deck in the move test shows.
    fs::create_directories(builder.path() + "/UserContents");
    return builder;
}

// Answers nullopt when the file cannot be read and an empty list when it holds no entries, so a
// test can tell "no order was ever saved" from "the saved order is empty".
std::optional<Strings> readOrder(const std::string& deckFolder)
{
    auto value = ZEQPropertyList::readFile(deckFolder + "/UserContents/CustomCardsOrder.plist");
    if (!value.ok())
        return std::nullopt;
    Strings order;
    for (const auto& item : value.value().asArray())
        order.push_back(item.asString());
    return order;
}

// A file that cannot be read gives an empty dictionary, the same as a table without entries. Where
// the difference matters, the test has to ask for the file itself, as the title test does with
// fs::exists.
ZEQDictionary readTable(const std::string& path)
{
    auto value = ZEQPropertyList::readFile(path);
    return value.ok() ? value.value().asDictionary() : ZEQDictionary();
}

// Turns a missing table into an empty one and returns a copy, so tests can compare and index the
// result without testing for null first.
ZEQDictionary tableOf(const ZEQStringTable& table)
{
    return table ? *table : ZEQDictionary();
}

struct AddOutcome {
    std::shared_ptr<ZEQCard> card;
    std::optional<ZEQCardSet> cards;
    std::optional<ZEQError> error;
    // Starts at -1 so that a completion that never ran cannot be mistaken for one that ran before
    // any notification, which would give 0.
    int notificationsBeforeCompletion = -1;
};

// Adds one card and returns what the completion was given. The counter is registered before the
// call and read inside the completion, so the outcome tells how many change notifications came
// before it; reading the count after the wait would also take in later ones.
AddOutcome addCard(const std::shared_ptr<ZEQDeck>& deck)
{
    ZEQDeckTest::NotificationCounter changes(ZEQDeckCardsDidChangeNotification, deck);
    AddOutcome outcome;
    bool done = false;
    deck->addCardWithCompletionHandler([&](std::shared_ptr<ZEQCard> card, std::optional<ZEQCardSet> cards, std::optional<ZEQError> error) {
        EXPECT_TRUE(ZEQQueue::isMainThread());
        outcome = {std::move(card), std::move(cards), std::move(error), changes.count()};
        done = true;
    });
    // The completion arrives on the main thread, which is the one waiting here, so the wait has to
    // run the main queue; merely blocking would keep the completion from ever running. After 20
    // seconds the expectation fails instead of the test hanging.
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return done; }, 20.0));
    return outcome;
}

// Lets the caller start any operation that ends in a cards completion, then waits as addCard does.
// The caller only passes on the completion it is handed. Both halves of the pair stay empty if the
// completion never runs, so tests check for the cards or error they expect.
std::pair<std::optional<ZEQCardSet>, std::optional<ZEQError>> runCardsOperation(
    const std::function<void(ZEQDeck::ZEQCardsCompletion)>& start)
{
    std::pair<std::optional<ZEQCardSet>, std::optional<ZEQError>> result;
    bool done = false;
    start([&](std::optional<ZEQCardSet> cards, std::optional<ZEQError> error) {
        EXPECT_TRUE(ZEQQueue::isMainThread());
        result = {std::move(cards), std::move(error)};
        done = true;
    });
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return done; }, 20.0));
    return result;
}

// A cover or back renderer that records what it was asked and answers on the main queue with an
// image of its own size.
struct FakeRenderer {
    explicit FakeRenderer(int width)
        : width(width)
    {
    }
    // The returned block holds a plain pointer to this renderer, so the renderer must live until
    // the deck has finished rendering. The tests declare it beside the deck and wait for the
    // completion before they leave the scope.
    ZEQCustomCoverImageCreationBlock block()
    {
        return [this](std::shared_ptr<ZEQDeck>, ZEQImage photo, std::string title, std::function<void(ZEQImage)> completion) {
            EXPECT_TRUE(ZEQQueue::isMainThread());
            photos.push_back(photo);
            titles.push_back(title);
            // Answers in a later turn of the main queue, so the deck gets no image while the block
            // is still running and has to carry on from the completion.
            ZEQQueue::main().async([this, completion] { completion(ZEQImage::make(width, 20)); });
        };
    }
    // Marks the images of this renderer: read back from a PNG, a width of 30 means the cover
    // renderer made it and 31 the back renderer.
    int width;
    std::vector<ZEQImage> photos;
    Strings titles;
};

// Records the cover and back notifications of a deck, and the completion, in arrival order.
class ArtworkEvents {
public:
    explicit ArtworkEvents(const std::shared_ptr<ZEQDeck>& deck)
    {
        // Both names are observed for this deck alone and end up in one list, so the list shows
        // their order relative to each other and to the completion.
        for (const char* name : {ZEQDeckCustomCoverImageDidChangeNotification, ZEQDeckCustomBackImageDidChangeNotification}) {
            m_tokens.push_back(ZEQNotificationCenter::defaultCenter().addObserverForName(
                name, deck.get(), m_owner, [this](const ZEQNotification& note) { events.push_back(note.name); }));
        }
    }
    // Makes the completion to hand to an artwork update. It notes "completion" in the same list as
    // the notifications, which lets a test demand that they came first. Nothing sets done back to
    // false, so each update needs an ArtworkEvents of its own; a second wait on the same object
    // would return at once.
    ZEQDeckCompletion completion()
    {
        return [this](std::optional<ZEQError> error) {
            EXPECT_TRUE(ZEQQueue::isMainThread());
            // The parameter hides the member of the same name, hence the explicit this.
            this->error = std::move(error);
            events.push_back("completion");
            done = true;
        };
    }
    void wait()
    {
        EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return done; }, 20.0));
    }

    Strings events;
    std::optional<ZEQError> error;
    bool done = false;

private:
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
    // Declared last and therefore destroyed first, before m_owner and before the events list that
    // the observer blocks write to.
    std::vector<ZEQObserverToken> m_tokens;
};

} // namespace

TEST(ZEQDeckEditing, AddingACardToAnEmptyCustomDeckMakesItPlayable)
{
    ZEQTest::TemporaryContainer container;
    auto builder = customDeck(0);
    auto deck = builder.makeLoadedDeck();
    // Runs what loading has left on the main queue before the counter starts, so that the state
    // change counted below belongs to the added card.
    ZEQQueue::drainMain();
    ZEQDeckTest::NotificationCounter states(ZEQDeckStateDidChangeNotification, deck);

    auto outcome = addCard(deck);

    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.card);
    // The pattern is that of a random (version 4) UUID in capitals: the third group starts with 4
    // and the fourth with 8, 9, A or B.
    EXPECT_TRUE(
        std::regex_match(outcome.card->cardIdentifier(), std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << outcome.card->cardIdentifier();
    EXPECT_EQ(outcome.card->localizedTerm(), "");
    // The new card already knows the path its picture will have, named after its identifier,
    // although no file is there yet; hasImage is what tells the two situations apart.
    EXPECT_EQ(outcome.card->imageURL(), builder.cardsFolder() + "/" + outcome.card->cardIdentifier() + ".jpg");
    EXPECT_FALSE(outcome.card->hasImage());
    // The cast converts the deck pointer to the base type the delegate is held as, so that two
    // pointers of the same type are compared.
    EXPECT_EQ(outcome.card->delegate().lock().get(), static_cast<ZEQCardDelegateProtocol*>(deck.get()));
    EXPECT_EQ(identifiers(outcome.cards), (Strings{outcome.card->cardIdentifier()}));
    EXPECT_EQ(outcome.notificationsBeforeCompletion, 1);
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
    // Only that the state change was announced matters here, not how many steps it took, so the
    // count has a lower bound and no exact value.
    EXPECT_GE(states.count(), 1);
    EXPECT_EQ(readOrder(builder.path()), (Strings{outcome.card->cardIdentifier()}));
}

TEST(ZEQDeckEditing, ANewCardLandsAfterTheOrderedCardsAndTheOrderFileNamesIt)
{
    ZEQTest::TemporaryContainer container;
    auto builder = customDeck(5);
    // An order that is neither ascending nor descending, so it cannot come out right through
    // sorting by name or term.
    builder.order({"c04", "c02", "c00", "c03", "c01"});
    auto deck = builder.makeLoadedDeck();
    // The cards are not loaded yet: adding loads them first, so the user's order is kept.
    EXPECT_FALSE(deck->cardSet());

    auto outcome = addCard(deck);

    // The five stored places stay as they are and the new identifier, which is not known
    // beforehand, is taken from the outcome and expected at the end. The same list must be in the
    // answer and in the order file.
    Strings expected{"c04", "c02", "c00", "c03", "c01", outcome.card->cardIdentifier()};
    EXPECT_EQ(identifiers(outcome.cards), expected);
    EXPECT_EQ(readOrder(builder.path()), expected);
    EXPECT_EQ(terms(outcome.cards).front(), "term c04");
}

TEST(ZEQDeckEditing, CardsFromWordsKeepTheTermsThereAre)
{
    ZEQTest::TemporaryContainer container;
    auto builder = customDeck(1);
    auto deck = builder.makeLoadedDeck();

    auto [cards, error] = runCardsOperation([&](ZEQDeck::ZEQCardsCompletion completion) {
        deck->addCardsFromWordsArray({"Zebra", "Apple"}, completion);
    });

    EXPECT_FALSE(error);
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 3u);
    // A copy of the deck's own table, which should hold the one term the deck began with plus one
    // for each of the two words.
    ZEQDictionary table = tableOf(deck->customCardsLocalizations());
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table["c00"], ZEQValue("term c00"));
    // Gathered in a set because the test does not settle in which order the two new cards appear.
    std::set<std::string> words;
    for (const auto& card : *cards) {
        if (card->cardIdentifier() == "c00")
            continue;
        // Cards made from words have no image path at all, unlike a card from
        // addCardWithCompletionHandler, which gets one at once.
        EXPECT_FALSE(card->imageURL());
        EXPECT_EQ(table[card->cardIdentifier()], ZEQValue(card->localizedTerm()));
        words.insert(card->localizedTerm());
    }
    EXPECT_EQ(words, (std::set<std::string>{"Zebra", "Apple"}));
    EXPECT_EQ(readTable(builder.path() + "/UserContents/Cards.strings"), table) << "the table is saved";
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
}

TEST(ZEQDeckEditing, DeletingACardRemovesItsImageTermAndPlaceButNotTheState)
{
    ZEQTest::TemporaryContainer container;
    auto builder = customDeck(2);
    // Gives c00 both a full-size image and a thumbnail, since deletion treats the two differently:
    // the first goes, the second stays on disk.
    builder.cardFile("c00.jpg").cardFile("Thumbnails/c00-thumb.jpg");
    auto deck = builder.makeLoadedDeck();
    // Set by hand so that the later checks show deletion leaving the state alone, even once no
    // card remains.
    deck->setDeckState(ZEQDeckStatePlayable);
    auto cards = loadCards(deck);
    ZEQDeckTest::NotificationCounter changes(ZEQDeckCardsDidChangeNotification, deck);

    auto [left, error] = runCardsOperation([&](ZEQDeck::ZEQCardsCompletion completion) { deck->deleteCard((*cards)[0], completion); });

    EXPECT_FALSE(left) << "the completion gets no cards";
    EXPECT_FALSE(error);
    EXPECT_EQ(identifiers(deck->cards()), (Strings{"c01"}));
    EXPECT_FALSE(fs::exists(builder.cardsFolder() + "/c00.jpg"));
    EXPECT_TRUE(fs::exists(builder.cardsFolder() + "/Thumbnails/c00-thumb.jpg"));
    EXPECT_EQ(tableOf(deck->customCardsLocalizations()), (ZEQDictionary{{"c01", "term c01"}}));
    EXPECT_EQ(readOrder(builder.path()), (Strings{"c01"}));
    EXPECT_EQ(changes.count(), 1);

    // The last card goes too; the deck stays playable, and the saved deck holds no cards.
    runCardsOperation([&](ZEQDeck::ZEQCardsCompletion completion) { deck->deleteCard((*cards)[1], completion); });
    // The set loaded at the start still holds both cards, which is why index 1 was still c01 after
    // the first deletion.
    EXPECT_EQ(identifiers(deck->cards()), Strings{});
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
    EXPECT_EQ(readTable(builder.path() + "/UserContents/Cards.strings"), ZEQDictionary{});
    // A second deck object made from the same folder sees only what was saved. With no cards on
    // disk, loading answers no set rather than an empty one.
    EXPECT_FALSE(loadCards(builder.makeLoadedDeck()));
}

TEST(ZEQDeckEditing, DecksThatAreNotCustomRefuseCardChanges)
{
    ZEQTest::TemporaryContainer container;
    for (ZEQDeckType type : {ZEQDeckTypeDefault, ZEQDeckTypeScavengerHunt}) {
        SCOPED_TRACE(type);
        DeckBuilder builder(type);
        builder.contentsTerms({{"a", "A"}, {"b", "B"}});
        auto deck = builder.makeLoadedDeck();
        auto cards = loadCards(deck);
        ZEQDeckTest::NotificationCounter changes(ZEQDeckCardsDidChangeNotification, deck);
        // What every refusal must look like: the unchanged cards come back together with an error
        // that names the deck. This differs from a successful deletion, which answers neither
        // cards nor error. A failing ASSERT_TRUE leaves only this lambda, so the remaining
        // operations are still tried.
        auto check = [&](const std::optional<ZEQCardSet>& answered, const std::optional<ZEQError>& error) {
            EXPECT_EQ(identifiers(answered), (Strings{"a", "b"}));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain, kZEQDeckErrorDomain);
            EXPECT_EQ(error->code, 40963);
            EXPECT_EQ(error->userInfoString("deckIdentifier"), deck->deckIdentifier());
        };

        auto added = addCard(deck);
        EXPECT_FALSE(added.card);
        check(added.cards, added.error);
        auto [fromWords, wordsError] = runCardsOperation(
            [&](ZEQDeck::ZEQCardsCompletion completion) { deck->addCardsFromWordsArray({"x"}, completion); });
        check(fromWords, wordsError);
        auto [deleted,
              deleteError] = runCardsOperation([&](ZEQDeck::ZEQCardsCompletion completion) { deck->deleteCard((*cards)[0], completion); });
        check(deleted, deleteError);

        // Lets notifications that may still be queued arrive before the count is expected to be
        // zero; without this a late one would go unnoticed.
        ZEQQueue::drainMain();
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(identifiers(deck->cards()), (Strings{"a", "b"}));
        // A refused change must not leave an order file behind either.
        EXPECT_FALSE(readOrder(builder.path()));
    }
}

TEST(ZEQDeckEditing, MovingACardWritesTheNewOrderAtOnce)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        int card; // -1: a card the deck does not have
        // The place the card has after the move. Moving c00 from 0 to 2 takes it out, leaving c01
        // and c02, and puts it behind them. For three cards 2 is the highest place; 3 is refused.
        std::size_t index;
        bool answer;
        Strings expected;
    };
    // A move to the card's own place counts as a success: it notifies and writes the order file
    // like any other move. The two refused cases change nothing and write nothing.
    const Case cases[] = {
        {"first-to-last", 0, 2, true, {"c01", "c02", "c00"}},    {"last-to-first", 2, 0, true, {"c02", "c00", "c01"}},
        {"to-its-own-place", 1, 1, true, {"c00", "c01", "c02"}}, {"past-the-end", 0, 3, false, {"c00", "c01", "c02"}},
        {"unknown-card", -1, 0, false, {"c00", "c01", "c02"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto builder = customDeck(3);
        auto deck = builder.makeLoadedDeck();
        auto cards = loadCards(deck);
        ZEQDeckTest::NotificationCounter changes(ZEQDeckCardsDidChangeNotification, deck);
        ZEQTest::LogCapture log;
        // The stranger is a valid card object that was never part of this deck, so the refusal
        // comes from the lookup and not from a missing card.
        auto card = c.card < 0 ? ZEQCard::cardWithImageURL(std::nullopt, "", "stranger", ZEQDeckTypeCustom) : (*cards)[c.card];

        std::optional<ZEQError> error;
        EXPECT_EQ(deck->moveCard(card, c.index, &error), c.answer);

        // A refused move leaves the error untouched. The false answer and the log line are its
        // only signs, and the line speaks of an invalid index even when it is the card that is
        // unknown.
        EXPECT_FALSE(error);
        EXPECT_EQ(identifiers(deck->cards()), c.expected);
        EXPECT_EQ(log.contains("ZEQDeck::moveCard - ERROR: invalid index"), !c.answer);
        // The order is checked right after the call, but the notification may still be waiting on
        // the main queue, so that queue is emptied before counting.
        ZEQQueue::drainMain();
        EXPECT_EQ(changes.count(), c.answer ? 1 : 0);
        if (c.answer)
            EXPECT_EQ(readOrder(builder.path()), c.expected);
        else
            EXPECT_FALSE(readOrder(builder.path()));
    }

    // Any deck can be ordered; without a user folder the order cannot be written, the new order
    // stays in memory and the move answers NO.
    DeckBuilder plain;
    plain.contentsTerms({{"a", "A"}, {"b", "B"}});
    auto deck = plain.makeLoadedDeck();
    auto cards = loadCards(deck);
    ZEQTest::LogCapture log;
    EXPECT_FALSE(deck->moveCard((*cards)[0], 1, nullptr));
    EXPECT_TRUE(log.contains("ZEQDeck::saveOrderedCardSetWithError - ERROR: couldn't write custom card order"));
    EXPECT_EQ(identifiers(deck->cards()), (Strings{"b", "a"}));
    // Once the folder exists, saving again writes the order that had stayed in memory, so the move
    // does not have to be repeated.
    fs::create_directories(plain.path() + "/UserContents");
    EXPECT_TRUE(deck->saveOrderedCardSetWithError(nullptr));
    EXPECT_EQ(readOrder(plain.path()), (Strings{"b", "a"}));
}

TEST(ZEQDeckEditing, TextsGoIntoTheCustomDeckTable)
{
    ZEQTest::TemporaryContainer container;
    auto builder = customDeck(0);
    // The deck's own texts, which stand in wherever the user has given none; the steps below rely
    // on both entries.
    ZEQDeckTest::writeText(builder.path() + "/Contents/en.lproj/Deck.strings",
                           "\"DeckTitle\" = \"Template\";\n\"DeckDescription\" = \"Make your own\";\n");
    auto deck = builder.makeLoadedDeck();
    const std::string userTable = builder.path() + "/UserContents/Deck.strings";

    // With no title given, the template's title is copied into the custom table. The description
    // is not, so the table then has a single entry.
    deck->storeDeckTitle(std::nullopt);
    EXPECT_EQ(tableOf(deck->customDeckLocalizations()), (ZEQDictionary{{"DeckTitle", "Template"}}));
    deck->storeDeckTitle("Our trip");
    EXPECT_EQ(deck->localizedTitle(), "Our trip");
    EXPECT_FALSE(fs::exists(userTable)) << "storing a title saves nothing";

    // Without a description the template's text is stored in the same way. This call also saves,
    // and the title put in memory earlier reaches the disk along with it. The expectation is false
    // because no error comes back.
    EXPECT_FALSE(
        ZEQDeckTest::runUntilCompleted([&](ZEQDeckCompletion completion) { deck->updateCustomDescription(std::nullopt, completion); }));
    EXPECT_EQ(readTable(userTable), (ZEQDictionary{{"DeckTitle", "Our trip"}, {"DeckDescription", "Make your own"}}));

    // Mixes a fraction and a whole number, so both kinds have to survive the way into the property
    // list and back.
    ZEQDictionary placement{{"x", 0.25}, {"scale", 2}};
    EXPECT_FALSE(
        ZEQDeckTest::runUntilCompleted([&](ZEQDeckCompletion completion) { deck->updateCustomImagePlacementDict(placement, completion); }));
    EXPECT_EQ(deck->customImagePlacementDict(), placement);
    EXPECT_EQ(readTable(userTable)["DeckCustomImagePlacementDict"], ZEQValue(placement));
    // Passing no placement removes the entry from memory and from the saved table, rather than
    // storing an empty dictionary.
    EXPECT_FALSE(ZEQDeckTest::runUntilCompleted(
        [&](ZEQDeckCompletion completion) { deck->updateCustomImagePlacementDict(std::nullopt, completion); }));
    EXPECT_FALSE(deck->customImagePlacementDict());
    EXPECT_EQ(readTable(userTable).count("DeckCustomImagePlacementDict"), 0u);
}

TEST(ZEQDeckEditing, ANewPhotoStoresTheBaseAndTheRenderedCoverAndBack)
{
    struct Case {
        const char* name;
        ZEQEdition edition;
        bool backRenderer;
        // The expected list in exact arrival order: cover first, then the back if there is one,
        // and the completion last.
        Strings events;
    };
    // A back is expected only when the edition is Word and a back renderer is set. The Tamlo case
    // sets the renderer too and still expects no back, so the edition alone must be able to
    // prevent it.
    const Case cases[] = {
        {"word-edition-with-a-back-renderer",
         ZEQEdition::Word,
         true,
         {ZEQDeckCustomCoverImageDidChangeNotification, ZEQDeckCustomBackImageDidChangeNotification, "completion"}},
        {"word-edition-without", ZEQEdition::Word, false, {ZEQDeckCustomCoverImageDidChangeNotification, "completion"}},
        {"tamlo-edition", ZEQEdition::Tamlo, true, {ZEQDeckCustomCoverImageDidChangeNotification, "completion"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case because it fixes the edition, and made before the deck so that
        // the deck is created under that edition.
        ZEQTest::TemporaryContainer container(c.edition);
        auto builder = customDeck(0);
        ZEQDeckTest::writeText(builder.path() + "/Contents/en.lproj/Deck.strings", "\"DeckTitle\" = \"Holiday\";\n");
        auto deck = builder.makeLoadedDeck();
        FakeRenderer cover(30);
        FakeRenderer back(31);
        deck->setCustomCoverImageCreationBlock(cover.block());
        if (c.backRenderer)
            deck->setCustomBackImageCreationBlock(back.block());
        ArtworkEvents events(deck);
        // The width of 12 differs from the 30 and 31 of the renderers, so the width of each stored
        // file tells whether it is the raw photo, the cover or the back.
        const ZEQImage photo = ZEQImage::make(12, 9, 1.0, 0xFF00FF00);

        deck->updateCustomCoverWithImage(photo, events.completion());
        events.wait();

        EXPECT_FALSE(events.error);
        EXPECT_EQ(events.events, c.events);
        ASSERT_EQ(cover.photos.size(), 1u);
        EXPECT_EQ(cover.photos[0], photo);
        EXPECT_EQ(cover.titles, (Strings{"Holiday"}));
        EXPECT_EQ(ZEQImage::readFile(builder.path() + "/UserContents/CoverBase.png").value().pixelWidth(), 12);
        EXPECT_EQ(ZEQImage::readFile(builder.path() + "/UserContents/Cover.png").value().pixelWidth(), 30);
        // Three expected events mean that a back is due, so the length of the list decides whether
        // Back.png must exist.
        EXPECT_EQ(fs::exists(builder.path() + "/UserContents/Back.png"), c.events.size() == 3);
        if (c.events.size() == 3) {
            EXPECT_EQ(back.titles, (Strings{"Holiday"}));
            EXPECT_EQ(ZEQImage::readFile(builder.path() + "/UserContents/Back.png").value().pixelWidth(), 31);
        }
    }
}

TEST(ZEQDeckEditing, ANewTitleRendersTheCoverOverTheStoredPhotoOrTheDefaultBackground)
{
    ZEQDeckTest::TemporaryResources resources;
    // The lambda is called on the spot and turns the PNG bytes into a string for writeText.
    // Building the string from a range keeps zero bytes, at which a C string would end.
    ZEQDeckTest::writeText(resources.path() + "/DeckCustomBackground.png", [] {
        auto data = ZEQImage::make(8, 5, 1.0, 0xFF112233).pngData().value();
        return std::string(data.begin(), data.end());
    }());
    auto builder = customDeck(0);
    auto deck = builder.makeLoadedDeck();
    FakeRenderer cover(30);
    deck->setCustomCoverImageCreationBlock(cover.block());

    // A fresh recorder for each of the four updates, because a finished one no longer waits.
    ArtworkEvents first(deck);
    deck->updateCustomCoverWithTitle("Without photo", first.completion());
    first.wait();
    EXPECT_FALSE(first.error);
    ASSERT_EQ(cover.photos.size(), 1u);
    EXPECT_EQ(cover.photos[0].pixelWidth(), 8) << "the resources' background stands in for a missing photo";
    EXPECT_EQ(readTable(builder.path() + "/UserContents/Deck.strings")["DeckTitle"], ZEQValue("Without photo"));

    ArtworkEvents second(deck);
    // Only the photo is new here, so the renderer is given the stored title once more. That is why
    // "Without photo" appears twice in the list of titles below.
    deck->updateCustomCoverWithImage(ZEQImage::make(14, 6), second.completion());
    second.wait();
    ArtworkEvents third(deck);
    deck->updateCustomCoverWithTitle("With photo", third.completion());
    third.wait();
    ASSERT_EQ(cover.photos.size(), 3u);
    // The third rendering was asked for with a title only, yet gets the photo 14 pixels wide from
    // the second update: the stored photo now takes precedence over the background of width 8.
    EXPECT_EQ(cover.photos[2].pixelWidth(), 14);
    EXPECT_EQ(cover.titles, (Strings{"Without photo", "Without photo", "With photo"}));

    // The older-format import hands over photo, title and placement together.
    ArtworkEvents fourth(deck);
    deck->updateCustomCoverWithImage(ZEQImage::make(16, 6), "Imported", ZEQDictionary{{"x", 1}}, fourth.completion());
    fourth.wait();
    EXPECT_EQ(cover.titles.back(), "Imported");
    EXPECT_EQ(cover.photos.back().pixelWidth(), 16);
    EXPECT_EQ(deck->customImagePlacementDict(), (ZEQDictionary{{"x", 1}}));
    EXPECT_EQ(deck->localizedTitle(), "Imported");
}

TEST(ZEQDeckEditing, ConcurrentAddsDeletesMovesAndTermEditsLoseNothing)
{
    ZEQTest::TemporaryContainer container;
    // Cards c12 to c29 survive, which makes 18 cards and 18 * 3 = 54 edits. With the 12 added ones
    // the deck ends at 30 cards again, so the size alone would not reveal a lost change and the
    // identifiers are compared as well.
    constexpr int kInitial = 30;
    constexpr int kDeleted = 12; // c00 ... c11
    constexpr int kAdded = 12;
    constexpr int kEditRounds = 3;
    auto builder = customDeck(kInitial);
    auto deck = builder.makeLoadedDeck();
    auto initial = loadCards(deck);
    ASSERT_TRUE(initial);

    // Atomic because completions of work started on the global queue raise them while the main
    // thread reads them in its wait. Completions of added cards run on the main thread, so adds
    // and added can be plain.
    std::atomic<int> deletes{0};
    std::atomic<int> edits{0};
    int adds = 0;
    int addedEdits = 0;
    std::vector<std::string> added;
    std::map<std::string, std::string> expectedTerms;
    // Rounds count from 0, so the term that must remain ends in "round 2", for example "edited c12
    // round 2".
    for (int i = kDeleted; i < kInitial; ++i)
        expectedTerms[cardName(i)] = "edited " + cardName(i) + " round " + std::to_string(kEditRounds - 1);

    for (int i = 0; i < kDeleted; ++i) {
        auto card = (*initial)[i];
        // Deck and card are captured by value, so the queued block keeps both alive however late
        // it runs.
        ZEQQueue::global().async([deck, card, &deletes] {
            deck->deleteCard(card, [&deletes](std::optional<ZEQCardSet>, std::optional<ZEQError> error) {
                EXPECT_FALSE(error);
                ++deletes;
            });
        });
    }
    for (int i = kDeleted; i < kInitial; ++i) {
        auto card = (*initial)[i];
        ZEQQueue::global().async([card, &edits] {
            // One thread edits each card, so the last round is the term that must stay.
            for (int round = 0; round < kEditRounds; ++round) {
                // A new semaphore for each round. Waiting for it before the next round starts
                // keeps the three edits of a card in order, while edits of different cards still
                // overlap.
                ZEQSemaphore stored;
                card->updateWithLocalizedTerm("edited " + card->cardIdentifier() + " round " + std::to_string(round),
                                              [stored, &edits](std::optional<ZEQError> error) {
                                                  EXPECT_FALSE(error);
                                                  ++edits;
                                                  stored.signal();
                                              });
                stored.wait();
            }
        });
    }
    for (int i = 0; i < kAdded; ++i) {
        deck->addCardWithCompletionHandler([&](std::shared_ptr<ZEQCard> card, std::optional<ZEQCardSet>, std::optional<ZEQError> error) {
            EXPECT_FALSE(error);
            ++adds;
            added.push_back(card->cardIdentifier());
            // adds has just been raised, so the terms run from "added 1" to "added 12" in the
            // order the completions arrive. The expected term is noted together with the
            // identifier, since neither is known earlier.
            std::string term = "added " + std::to_string(adds);
            expectedTerms[card->cardIdentifier()] = term;
            card->updateWithLocalizedTerm(term, [&](std::optional<ZEQError> termError) {
                EXPECT_FALSE(termError);
                ++addedEdits;
            });
            // Moves on the main thread, as the card grid makes them, while the others run.
            if (auto cards = deck->cards(); cards && cards->size() > 1)
                deck->moveCard(cards->back(), 0, nullptr);
        });
    }
    // Waits for all four kinds of work. The last two counters can only fill up after the
    // additions, because the term edits of new cards start inside their completions.
    ZEQ_WAIT_UNTIL_TIMEOUT(deletes == kDeleted && edits == (kInitial - kDeleted) * kEditRounds && adds == kAdded && addedEdits == kAdded,
                           60);
    // The condition is never met, so this runs the main queue for the full 0.2 seconds and gives
    // work that was queued late a chance to show its effect.
    ZEQQueue::runMainUntil([] { return false; }, 0.2);

    // In memory: every change is there.
    auto cards = deck->cards();
    ASSERT_TRUE(cards);
    std::set<std::string> expectedCards(added.begin(), added.end());
    for (int i = kDeleted; i < kInitial; ++i)
        expectedCards.insert(cardName(i));
    // The moves depend on timing, so the final order cannot be predicted. It is taken as it is,
    // and later the order file and a reloaded deck must agree with it.
    Strings order = identifiers(cards);
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()), expectedCards);
    // A set drops repeated identifiers, so the comparison above would miss a card that is listed
    // twice; the sizes would then differ.
    EXPECT_EQ(order.size(), expectedCards.size()) << "each card once";
    ZEQDictionary expectedTable;
    for (const auto& [identifier, term] : expectedTerms)
        expectedTable[identifier] = term;
    EXPECT_EQ(tableOf(deck->customCardsLocalizations()), expectedTable);
    for (const auto& card : *cards)
        EXPECT_EQ(card->localizedTerm(), expectedTerms[card->cardIdentifier()]) << card->cardIdentifier();

    // On disk: the last save wrote it all, and the order file is the set's order.
    EXPECT_FALSE(ZEQDeckTest::save(deck)) << "a quiet save to wait for the ones still running";
    EXPECT_EQ(readTable(builder.path() + "/UserContents/Cards.strings"), expectedTable);
    EXPECT_EQ(readOrder(builder.path()), order);
    // Reading the folder into a new deck shows that the saved files are enough to bring back both
    // the order and the terms.
    auto reloaded = builder.makeLoadedDeck();
    auto reloadedCards = loadCards(reloaded);
    EXPECT_EQ(identifiers(reloadedCards), order);
    for (const auto& card : *reloadedCards)
        EXPECT_EQ(card->localizedTerm(), expectedTerms[card->cardIdentifier()]);
}
