/*
 * Checks how a list of words given to a deck decides the cards it plays. In the Word edition the
 * words are stored as they are in a file under OnAirWords and stand in for the cards while the
 * on-air flag is set. In the Tamlo edition each word is looked up among the deck's English terms,
 * and the identifiers found go to UserContents/CustomCardsOrder.plist, after which the content
 * version is raised and the cards are reloaded. Tamlo updates answer through a callback on the
 * main thread, so the helpers run the main queue until it arrives. A temporary container has to
 * exist before a deck is built, because it sets the edition and the folders. The last test covers
 * a separate step, making a custom deck playable.
 */
#include "ZEQDeckCardsTestSupport.h"

#include "NSError+ZEQAdditions.h"
#include "ZEQArtworkTestSupport.h"
#include "ZEQWordCardFace.h"

#include <filesystem>

namespace fs = std::filesystem;

using ZEQCardsTest::DeckBuilder;
using ZEQCardsTest::identifiers;
using ZEQCardsTest::loadCards;
using ZEQCardsTest::ScopedOnAir;
using ZEQCardsTest::terms;

using Strings = std::vector<std::string>;

namespace {

// The largest unsigned 64-bit number, 2^64 - 1, which a deck takes as its content version once a
// Tamlo list has matched a card. It is text because contentVersion() is compared as text.
const std::string kLargestVersion = "18446744073709551615";

// What the completion handler delivered. An absent unmatched list means that every word matched,
// that the list was removed or that the update failed, so check error first.
struct WordListAnswer {
    std::optional<Strings> unmatched;
    std::optional<ZEQError> error;
};

// Turns the asynchronous update into a plain call by running the main queue until the handler has
// set done. After a timeout both fields of the answer are empty, just as after a full match, and
// the failed expectation is what tells the two apart.
WordListAnswer updateTamloList(const std::shared_ptr<ZEQDeck>& deck, const std::optional<Strings>& words)
{
    bool done = false;
    WordListAnswer answer;
    deck->updateTamloCustomWordListWithWords(words, [&](std::optional<Strings> unmatched, std::optional<ZEQError> error) {
        EXPECT_TRUE(ZEQQueue::isMainThread());
        answer = {std::move(unmatched), std::move(error)};
        done = true;
    });
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return done; }, 20.0)) << "the word list update never completed";
    return answer;
}

// Reads the card identifiers that a Tamlo update wrote to disk. No value means that the file could
// not be read or is not an array, which keeps that case apart from an order with no entries.
std::optional<Strings> readOrder(const std::string& deckFolder)
{
    auto value = ZEQPropertyList::readFile(deckFolder + "/UserContents/CustomCardsOrder.plist");
    if (!value.ok() || !value.value().isArray())
        return std::nullopt;
    Strings order;
    for (const auto& item : value.value().asArray())
        order.push_back(item.asString());
    return order;
}

// A deck of the Tamlo edition with five cards, each with its image, and English terms that
// differ from their identifiers.
DeckBuilder tamloDeck()
{
    DeckBuilder builder(ZEQDeckTypeDefault, "Wumbleford");
    // c2 and c5 share the term "Pear", so that a list naming it has two candidates to choose from.
    builder.contentsTerms({{"c1", "Apple"}, {"c2", "Pear"}, {"c3", "Plum"}, {"c4", "Fig"}, {"c5", "Pear"}});
    // The image files are named after the identifiers, not after the terms.
    for (const char* name : {"c1.jpg", "c2.jpg", "c3.jpg", "c4.jpg", "c5.jpg"})
        builder.cardFile(name);
    // Spanish terms must not be matched: the lists always name English terms.
    ZEQDeckTest::writeText(builder.path() + "/Contents/es.lproj/Cards.strings", "\"c1\" = \"Manzana\";\n");
    return builder;
}

// The Tamlo deck, loaded, after a list that chose its card "c4".
std::shared_ptr<ZEQDeck> tamloDeckWithList()
{
    // The builder is gone after this line, so a test that needs its path() has to call tamloDeck()
    // itself. The container must already be of the Tamlo edition, or the update below is refused.
    auto deck = tamloDeck().makeLoadedDeck();
    EXPECT_FALSE(updateTamloList(deck, Strings{"Fig"}).error);
    return deck;
}

} // namespace

TEST(ZEQDeckOnAirWords, AWordEditionListIsStoredAndReplacesTheCardsOnlyOnADaRudDevice)
{
    ZEQTest::TemporaryContainer container;
    DeckBuilder builder;
    builder.contentsTerms({{"cat", "Cat"}, {"dog", "Dog"}});
    auto deck = builder.makeLoadedDeck();

    // This first list is there to be overwritten: if lists were joined, "Old" would turn up in the
    // stored file.
    deck->setBrovixOnAirEnglishWords({"Old"});
    // The leading space and the unsorted order would reveal any trimming or sorting on the way to
    // the file.
    deck->setBrovixOnAirEnglishWords({"Zebra", " apple", "Mango"});

    auto stored = ZEQPropertyList::readFile(container.environment().applicationSupportPath() + "/OnAirWords/Animals");
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value(), ZEQValue(ZEQArray{"Zebra", " apple", "Mango"})) << "a new list replaces the old one";

    struct Case {
        const char* name;
        bool onAir;
        Strings identifiers;
        Strings terms;
    };
    const Case cases[] = {
        {"da-rud-device", true, {"Zebra", " apple", "Mango"}, {"Zebra", " apple", "Mango"}},
        {"flag-off", false, {"cat", "dog"}, {"Cat", "Dog"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored list is the same in both passes and just the flag differs. With the flag off,
        // the deck's own cards must come back although the list file still exists.
        ScopedOnAir onAir(c.onAir);
        auto cards = loadCards(deck);
        EXPECT_EQ(identifiers(cards), c.identifiers);
        EXPECT_EQ(terms(cards), c.terms);
        if (c.onAir) {
            // The fallback to an empty set keeps the loop harmless after a failed load, which the
            // identifier check above has already reported.
            for (const auto& card : cards.value_or(ZEQCardSet()))
                EXPECT_FALSE(card->imageURL()) << "a Da Rud word has no image";
        }
    }
}

// A word of a list comes from the content host: the card shows at most a thousand characters of it,
// and the list keeps the whole word.
TEST(ZEQDeckOnAirWords, AWordIsShownCutToAThousandCharactersAndTheListKeepsIt)
{
    ZEQTest::TemporaryContainer container;
    // One character that takes four bytes in UTF-8, which shows that the limit counts characters:
    // 1000 of them are 4000 bytes, while a cut at 1000 bytes would leave 250.
    const std::string grin = "\U0001F600";
    std::string fourByteWord;
    for (int i = 0; i < 5000; ++i)
        fourByteWord += grin;
    std::string fourByteShown;
    for (int i = 0; i < 1000; ++i)
        fourByteShown += grin;
    // "Cat" and zero-width spaces fill the first thousand characters and take no room, so that what
    // follows them would show on a face that drew more than a thousand characters.
    std::string catAndSpaces = "Cat";
    // The three letters of "Cat" and 997 spaces make exactly 1000 characters. The 4000 letters W
    // added in the case table begin right behind the cut and bring the word to 5000.
    for (int i = 0; i < 997; ++i)
        catAndSpaces += "\u200B";
    struct Case {
        const char* name;
        std::string word;
        std::string shown;
        // Guards the face comparison itself: where this is true, the whole word must draw
        // differently, so a missing cut could not go unnoticed. It has to be false for "Zebra",
        // whose shown text is the whole word.
        bool restWouldShow; // drawing the whole word gives another face
    };
    const Case cases[] = {
        {"5000-characters", catAndSpaces + std::string(4000, 'W'), catAndSpaces, true},
        {"5000-four-byte-characters", fourByteWord, fourByteShown, false},
        {"short", "Zebra", "Zebra", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The position in the table gives the decks the names Words0, Words1 and Words2, so that
        // each case has its own list file in the shared container.
        DeckBuilder builder(ZEQDeckTypeDefault, std::string("Words") + std::to_string(&c - cases));
        builder.contentsTerms({{"cat", "Cat"}});
        auto deck = builder.makeLoadedDeck();
        deck->setBrovixOnAirEnglishWords({c.word});
        // Taken before the cards are loaded and drawn, so that the comparison at the end can show
        // that displaying a shortened word does not write the list again.
        const auto listFile = ZEQTest::readBytes(deck->onAirWordsPath());
        ScopedOnAir onAir(true);

        auto cards = loadCards(deck);

        // An assertion rather than an expectation, because front() below needs a set with a card
        // in it.
        ASSERT_EQ(identifiers(cards), Strings{c.word}) << "the identifier keeps the whole word";
        const auto& card = cards->front();
        EXPECT_EQ(card->localizedTerm(), c.shown);
        auto [face, error] = ZEQArtworkTest::waitForImage([&](auto done) { deck->cardLoadImageWithCompletionHandler(card, done); });
        EXPECT_FALSE(error);
        ASSERT_FALSE(face.isNull());
        EXPECT_TRUE(face == ZEQWordCardFace::draw(c.shown, ZEQWordCardFace::Colors{}, false)) << "the face draws the shown word";
        if (c.restWouldShow)
            EXPECT_FALSE(face == ZEQWordCardFace::draw(c.word, ZEQWordCardFace::Colors{}, false));
        EXPECT_EQ(ZEQTest::readBytes(deck->onAirWordsPath()), listFile) << "the list file is unchanged";
        EXPECT_EQ(deck->brovixOnAirEnglishWords(), Strings{c.word});
    }
}

TEST(ZEQDeckOnAirWords, TheWordEditionListIsStoredNeitherInTheTamloEditionNorUnderANameThatIsNoFileName)
{
    struct Case {
        const char* name;
        ZEQEdition edition;
        std::string deckName;
    };
    const Case cases[] = {
        {"tamlo-edition", ZEQEdition::Tamlo, "Animals"},
        {"identifier-ending-in-a-dot", ZEQEdition::Word, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::TemporaryContainer container(c.edition);
        ZEQTest::LogCapture log;
        auto deck = ZEQDeckTestAccess::makeDeck(ZEQDeckTest::makeDecksFolder() + "/" + container.environment().bundleIdentifier() + ".Deck."
                                                + c.deckName);
        ASSERT_TRUE(deck);

        deck->setBrovixOnAirEnglishWords({"Zebra"});

        const std::string root = container.environment().applicationSupportPath() + "/OnAirWords";
        // The folder may exist as long as it is empty. The order of the two checks matters, since
        // is_empty throws for a path that does not exist.
        EXPECT_TRUE(!fs::exists(root) || fs::is_empty(root)) << "nothing may be written";
        // The refused list must not live on in the deck object either.
        EXPECT_FALSE(deck->brovixOnAirEnglishWords());
    }
}

TEST(ZEQDeckOnAirWords, ATamloListChoosesAndOrdersTheDecksOwnCardsByTheirEnglishTerms)
{
    struct Case {
        const char* name;
        Strings words;
        Strings order;
        std::optional<Strings> unmatched;
    };
    // In the last case "Plum " fails on its trailing space, "apple" on its case and "Manzana"
    // because it is a Spanish term. That leaves "Fig", so the order is c4, and the three others
    // come back in the order of the list.
    const Case cases[] = {
        {"all-match-in-list-order", {"Plum", "Apple", "Fig"}, {"c3", "c1", "c4"}, std::nullopt},
        {"shared-term-takes-the-first-card", {"Pear"}, {"c2"}, std::nullopt},
        {"word-twice-gives-its-card-twice", {"Fig", "Apple", "Fig"}, {"c4", "c1", "c4"}, std::nullopt},
        {"spaces-and-case-count", {"Plum ", "apple", "Fig", "Manzana"}, {"c4"}, Strings{"Plum ", "apple", "Manzana"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::TemporaryContainer container(ZEQEdition::Tamlo);
        DeckBuilder builder = tamloDeck();
        auto deck = builder.makeLoadedDeck();
        // The update is refused for a deck that is not playable, so this has to hold before the
        // list is sent.
        ASSERT_EQ(deck->deckState(), ZEQDeckStatePlayable);

        auto answer = updateTamloList(deck, c.words);

        // Words without a card are no error as long as the update itself could be carried out.
        EXPECT_FALSE(answer.error);
        EXPECT_EQ(answer.unmatched, c.unmatched);
        EXPECT_EQ(readOrder(builder.path()), c.order);
        EXPECT_TRUE(deck->hasCustomWordOrder());
        EXPECT_EQ(deck->contentVersion(), kLargestVersion);
        EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
        // Read from disk without waiting, so the new version has to be saved by the time the
        // handler is called.
        auto saved = ZEQPropertyList::readFile(builder.path() + "/Info.plist");
        ASSERT_TRUE(saved.ok());
        EXPECT_EQ(saved.value().asDictionary().at("ContentVersion").asString(), kLargestVersion) << "the version is saved";
        EXPECT_TRUE(deck->cardSet()) << "the update reloads the cards";
    }
}

TEST(ZEQDeckOnAirWords, TheTamloListDecidesWhatADaRudDevicePlaysAndOnlyLeadsWhenTheFlagIsOff)
{
    ZEQTest::TemporaryContainer container(ZEQEdition::Tamlo);
    DeckBuilder builder = tamloDeck();
    auto deck = builder.makeLoadedDeck();
    // Both cases rest on this one list, so a failure here ends the test. "Fig" and "Apple" give c4
    // and c1; with the flag off the remaining cards follow in their own order, c2, c3, c5.
    ASSERT_FALSE(updateTamloList(deck, Strings{"Fig", "Apple"}).error);

    struct Case {
        const char* name;
        bool onAir;
        Strings cards;
    };
    const Case cases[] = {
        {"da-rud-device", true, {"c4", "c1"}},
        {"flag-off", false, {"c4", "c1", "c2", "c3", "c5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedOnAir onAir(c.onAir);
        EXPECT_EQ(identifiers(loadCards(deck)), c.cards);
        if (c.onAir) {
            // Checked just with the flag on, because otherwise the stack is shuffled and has no
            // fixed order to compare with.
            deck->loadShuffledCardsStack();
            EXPECT_EQ(identifiers(deck->cardsShuffled()), c.cards) << "a Da Rud device plays the list unshuffled";
        }
    }
}

TEST(ZEQDeckOnAirWords, AnUpdateWithoutWordsRemovesTheListAndKeepsTheVersion)
{
    ZEQTest::TemporaryContainer container(ZEQEdition::Tamlo);
    ScopedOnAir onAir(true);
    auto deck = tamloDeckWithList();
    // Shows that the list was in force, so that the five cards expected later prove a real change.
    ASSERT_EQ(identifiers(deck->cards()), (Strings{"c4"}));

    // The passes share one deck. The second one starts with the list already removed, so it also
    // shows that an update with nothing to remove succeeds.
    for (const auto& words : {std::optional<Strings>(), std::optional<Strings>(Strings{})}) {
        SCOPED_TRACE(words ? "empty-list" : "no-list");
        auto answer = updateTamloList(deck, words);

        EXPECT_FALSE(answer.error);
        EXPECT_FALSE(answer.unmatched);
        EXPECT_FALSE(deck->hasCustomWordOrder());
        // Nothing here calls loadCards, so the update itself must have replaced the single card
        // c4.
        EXPECT_EQ(identifiers(deck->cards()), (Strings{"c1", "c2", "c3", "c4", "c5"})) << "the cards are reloaded";
        // The version set by the earlier list stays; removing the list does not bring back the one
        // the deck had before.
        EXPECT_EQ(deck->contentVersion(), kLargestVersion);
    }
}

TEST(ZEQDeckOnAirWords, ATamloListThatMatchesNoCardLeavesTheDeckWithItsOwnCards)
{
    ZEQTest::TemporaryContainer container(ZEQEdition::Tamlo);
    ScopedOnAir onAir(true);
    auto deck = tamloDeckWithList();
    // Starts after the first list was applied, so the messages checked below come from the second
    // update.
    ZEQTest::LogCapture log;

    auto answer = updateTamloList(deck, Strings{"Kiwi", "apple"});

    EXPECT_FALSE(answer.error);
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(answer.unmatched, (Strings{"Kiwi", "apple"}));
    EXPECT_FALSE(deck->hasCustomWordOrder()) << "the old list is gone and no empty one replaced it";
    EXPECT_EQ(identifiers(deck->cards()), (Strings{"c1", "c2", "c3", "c4", "c5"}));
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
    EXPECT_TRUE(log.contains("No matches found for word 'Kiwi'. Skipping. "));
    EXPECT_TRUE(log.contains("keeps its own cards"));
}

// Contents without an English card table name no card: every word comes back unmatched.
TEST(ZEQDeckOnAirWords, ContentsWithoutAnEnglishCardTableMatchNoWord)
{
    ZEQTest::TemporaryContainer container(ZEQEdition::Tamlo);
    DeckBuilder builder(ZEQDeckTypeDefault, "Wumbleford");
    builder.contentsTerms({{"c1", "Apple"}});
    // Removes the table that contentsTerms wrote. The Spanish one below holds the very word asked
    // for, so falling back to another language would show up as a match.
    fs::remove(builder.path() + "/Contents/en.lproj/Cards.strings");
    ZEQDeckTest::writeText(builder.path() + "/Contents/es.lproj/Cards.strings", "\"c1\" = \"Apple\";\n");
    auto deck = builder.makeLoadedDeck();
    const std::string version = deck->contentVersion();

    auto answer = updateTamloList(deck, Strings{"Apple", "Pear"});

    EXPECT_FALSE(answer.error);
    EXPECT_EQ(answer.unmatched, (Strings{"Apple", "Pear"}));
    EXPECT_FALSE(deck->hasCustomWordOrder());
    // The raised version goes with a list that matched something. This deck never had one, so its
    // version must be the one read before the update.
    EXPECT_EQ(deck->contentVersion(), version);
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
}

TEST(ZEQDeckOnAirWords, TamloUpdatesAreRefusedWhereTheyCannotApplyAndChangeNothing)
{
    struct Case {
        const char* name;
        ZEQEdition edition;
        ZEQDeckType type;
        std::string deckName;
        bool playable;
        bool withContents;
        int code;
        // The text expected in the log, or null where none is checked. Three of the cases share
        // one error code, and this text is what tells their reasons apart.
        const char* log;
    };
    const Case cases[] = {
        {"word-edition", ZEQEdition::Word, ZEQDeckTypeDefault, "Wumbleford", true, true, ZEQDeckErrorCodeWrongAppError, nullptr},
        {"not-playable", ZEQEdition::Tamlo, ZEQDeckTypeDefault, "Wumbleford", false, true, ZEQDeckErrorCodeGenericUpdateError,
         "since deck's not playable (state: ZEQDeckStateInstallingContent)"},
        {"custom-deck", ZEQEdition::Tamlo, ZEQDeckTypeCustom, "BuildYourOwn1", true, true, ZEQDeckErrorCodeGenericUpdateError,
         "since it's a custom deck"},
        {"no-contents-folder", ZEQEdition::Tamlo, ZEQDeckTypeDefault, "Wumbleford", true, false, ZEQDeckErrorCodeGenericUpdateError,
         "No card strings for deck"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::TemporaryContainer container(c.edition);
        DeckBuilder builder(c.type, c.deckName);
        builder.contentsTerms({{"c1", "Apple"}});
        auto deck = builder.makeLoadedDeck();
        // The contents and the state are changed after loading, so that the deck starts out
        // complete and each case breaks a single condition.
        if (!c.withContents)
            fs::remove_all(builder.path() + "/Contents");
        if (!c.playable)
            deck->setDeckState(ZEQDeckStateInstallingContent);
        // Read after the setup, so that the comparison below covers the update alone.
        const std::string version = deck->contentVersion();
        ZEQTest::LogCapture log;

        auto answer = updateTamloList(deck, Strings{"Apple"});

        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->domain, kZEQDeckErrorDomain);
        EXPECT_EQ(answer.error->code, c.code);
        EXPECT_FALSE(answer.unmatched);
        EXPECT_FALSE(deck->hasCustomWordOrder());
        EXPECT_EQ(deck->contentVersion(), version);
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log));
        }
    }
}

TEST(ZEQDeckOnAirWords, AnOrderFileThatCannotBeWrittenPutsTheDeckIntoTheErrorState)
{
    struct Case {
        const char* name;
        // In the first case a file takes the place of the UserContents folder, so the folder
        // cannot be created. In the second the path goes one level deeper, which turns
        // CustomCardsOrder.plist into a folder that no file can be written over.
        const char* blocker; // a file that stands in the way
        const char* domain;
        // No value where the test leaves the exact code open and checks the domain alone.
        std::optional<std::int64_t> code;
        const char* log;
    };
    const Case cases[] = {
        {"user-contents-is-a-file", "UserContents", ZEQPOSIXErrorDomain, std::nullopt,
         "Error creating directory for custom card order for deck '"},
        {"order-file-is-a-folder", "UserContents/CustomCardsOrder.plist/x", kZEQDeckErrorDomain, ZEQDeckErrorCodeFileWritingFailed,
         "Error writing custom cards order file for deck: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::TemporaryContainer container(ZEQEdition::Tamlo);
        DeckBuilder builder = tamloDeck();
        auto deck = builder.makeLoadedDeck();
        // The cards have to be there first, or their absence at the end would prove nothing.
        ASSERT_TRUE(loadCards(deck));
        ZEQDeckTest::writeText(builder.path() + "/" + c.blocker, "in the way");
        ZEQTest::LogCapture log;

        bool done = false;
        std::optional<ZEQError> error;
        // Filled beforehand, so that the check for no value passes only if the handler really
        // delivered none.
        std::optional<Strings> unmatched = Strings{"sentinel"};
        // "Apple" matches c1, so there is an order to write, and "Kiwi" matches nothing, so there
        // is an unmatched word that the error must suppress.
        deck->writeTamloCustomWordListWithWords({"Apple", "Kiwi"}, [&](std::optional<Strings> words, std::optional<ZEQError> e) {
            unmatched = std::move(words);
            error = std::move(e);
            done = true;
        });
        ZEQ_WAIT_UNTIL(done);

        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, c.domain);
        if (c.code) {
            EXPECT_EQ(error->code, *c.code);
        }
        EXPECT_FALSE(unmatched) << "the unmatched words are dropped on an error";
        EXPECT_EQ(deck->deckState(), ZEQDeckStateError);
        EXPECT_EQ(deck->error(), error);
        EXPECT_FALSE(deck->cardSet()) << "the cards must be loaded again";
        EXPECT_TRUE(log.contains(c.log));
    }
}

TEST(ZEQDeckOnAirWords, MakingACustomDeckPlayableSavesItAsVersionOneAndLeavesOtherDecksAlone)
{
    struct Case {
        const char* name;
        std::string deckName;
        bool changed;
    };
    const Case cases[] = {
        {"custom", "BuildYourOwn03", true},
        {"default", "Animals", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::TemporaryContainer container;
        const std::string folder = ZEQDeckTest::makeDecksFolder() + "/" + ZEQCardsTest::bundleIdentifier() + ".Deck." + c.deckName;
        auto deck = ZEQDeckTestAccess::makeDeck(folder);
        // Registered before the call, so that no state change can be missed.
        ZEQDeckTest::NotificationCounter states(ZEQDeckStateDidChangeNotification, deck);

        deck->makeCustomDeckPlayable();

        if (!c.changed) {
            // Lets work already queued on the main thread run first; a notification still waiting
            // there would otherwise escape the count.
            ZEQQueue::drainMain();
            EXPECT_EQ(states.count(), 0);
            EXPECT_EQ(deck->contentVersion(), "0.0");
            EXPECT_EQ(deck->deckState(), ZEQDeckStateUnknown);
            EXPECT_FALSE(fs::exists(folder)) << "nothing is saved";
            continue;
        }
        EXPECT_EQ(deck->contentVersion(), "1.0");
        EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
        // Gives an empty string while the file cannot be read, so that it can be polled until the
        // save has reached the disk.
        auto savedVersion = [&] {
            auto saved = ZEQPropertyList::readFile(folder + "/Info.plist");
            return saved.ok() ? saved.value().asDictionary().at("ContentVersion").asString() : std::string();
        };
        // Version and state are expected right after the call, but the file and the notification
        // may come later and are waited for.
        ZEQ_WAIT_UNTIL(savedVersion() == "1.0");
        ZEQ_WAIT_UNTIL(states.count() >= 1);
        EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable) << "the save keeps the state";
    }
}
