/*
 * Checks which cards a deck ends up with, in what order, and with which terms and picture paths,
 * depending on the files in its folder. A DeckBuilder writes the term tables, the order file and
 * the pictures, makeLoadedDeck opens the folder as a deck, and loadCards loads the set that the
 * tests compare as lists of identifiers and terms. The tables and the order are written before the
 * deck is made. Some outcomes also depend on the edition given to the container, or on
 * ScopedOnAir, which holds only for its own scope.
 */
#include "ZEQDeckCardsTestSupport.h"

#include "NSError+ZEQAdditions.h"

#include <filesystem>

using ZEQCardsTest::DeckBuilder;
using ZEQCardsTest::identifiers;
using ZEQCardsTest::loadCards;
using ZEQCardsTest::terms;

using Strings = std::vector<std::string>;

TEST(ZEQDeckCards, ACustomDeckTakesItsTermsFromTheUsersTableAndItsImagesFromUserContents)
{
    ZEQTest::TemporaryContainer container;
    DeckBuilder builder(ZEQDeckTypeCustom, ZEQCardsTest::customDeckName());
    // The terms are given with B2 first, while the cards are expected by identifier. Only B2 gets
    // a picture file, so the two cards differ in hasImage().
    builder.customTerms({{"B2", "Dog"}, {"A1", "Cat"}}).cardFile("B2.jpg");
    auto deck = builder.makeLoadedDeck();

    auto cards = loadCards(deck);

    EXPECT_EQ(identifiers(cards), (Strings{"A1", "B2"}));
    EXPECT_EQ(terms(cards), (Strings{"Cat", "Dog"}));
    // Stops the test here if the set has another size, since the lines below index into it.
    ASSERT_EQ(cards->size(), 2u);
    // A card without a picture still has a path, the one where its picture would be stored. Use
    // hasImage() to learn whether a file is there; a path alone does not tell.
    EXPECT_EQ((*cards)[0]->imageURL(), builder.cardsFolder() + "/A1.jpg");
    EXPECT_EQ((*cards)[1]->imageURL(), builder.cardsFolder() + "/B2.jpg");
    EXPECT_FALSE((*cards)[0]->hasImage());
    EXPECT_TRUE((*cards)[1]->hasImage());
    EXPECT_EQ((*cards)[0]->deckType(), ZEQDeckTypeCustom);
    // The deck keeps the set it hands out, and the lists with and without image divide that same
    // set.
    EXPECT_EQ(deck->cards(), cards);
    EXPECT_EQ(identifiers(deck->cardsWithImage()), (Strings{"B2"}));
    EXPECT_EQ(identifiers(deck->cardsWithoutImage()), (Strings{"A1"}));
}

TEST(ZEQDeckCards, AUsersTableWithAnEntryThatIsNotUTF8TextKeepsItsOtherCards)
{
    ZEQTest::TemporaryContainer container;
    DeckBuilder builder(ZEQDeckTypeCustom, ZEQCardsTest::customDeckName());
    // This table is overwritten below by one with the same three entries, in which the term of B2
    // is broken.
    builder.customTerms({{"A1", "Cat"}, {"B2", "Dog"}, {"C3", "Owl"}});
    // The table as the game writes it, with one term that a file brought in as bytes that are no
    // UTF-8 text.
    ZEQDeckTest::writeText(builder.path() + "/UserContents/Cards.strings",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n<dict>\n"
                           "\t<key>A1</key>\n\t<string>Cat</string>\n"
                           "\t<key>B2</key>\n\t<string>D\xFF\xFEog</string>\n"
                           "\t<key>C3</key>\n\t<string>Owl</string>\n"
                           "</dict>\n</plist>\n");
    // Capturing starts before the deck is made, so the message is caught whether the table is read
    // with the deck or with the cards.
    ZEQTest::LogCapture log;
    auto deck = builder.makeLoadedDeck();
    auto cards = loadCards(deck);

    // Only the entry with the broken term is dropped. Rejecting the whole table would cost the
    // user every other card.
    EXPECT_EQ(identifiers(cards), (Strings{"A1", "C3"}));
    EXPECT_EQ(terms(cards), (Strings{"Cat", "Owl"}));
    EXPECT_TRUE(log.contains("not UTF-8 text"));
}

TEST(ZEQDeckCards, TheUsersTermsReplaceTheContentsTermsAndImagesFallBackToPNG)
{
    ZEQTest::TemporaryContainer container;
    DeckBuilder builder(ZEQDeckTypeScavengerHunt);
    builder.contentsTerms({{"cat", "Cat"}, {"dog", "Dog"}, {"owl", "Owl"}})
        .customTerms({{"dog", "Puppy"}, {"yak", "Yak"}})
        .cardFile("cat.png")
        .cardFile("dog.jpg")
        .cardFile("dog.png");
    auto deck = builder.makeLoadedDeck();

    auto cards = loadCards(deck);

    // The cards are the union of both tables: "yak" exists only in the user's table and still
    // becomes a card, while "dog" is in both and takes the user's term "Puppy".
    EXPECT_EQ(identifiers(cards), (Strings{"cat", "dog", "owl", "yak"}));
    EXPECT_EQ(terms(cards), (Strings{"Cat", "Puppy", "Owl", "Yak"}));
    const std::string folder = builder.cardsFolder();
    EXPECT_EQ((*cards)[0]->imageURL(), folder + "/cat.png") << "only a png exists";
    EXPECT_EQ((*cards)[1]->imageURL(), folder + "/dog.jpg") << "the jpg wins when both exist";
    EXPECT_EQ((*cards)[2]->imageURL(), folder + "/owl.jpg") << "a missing image is named as jpg";
}

// Cards named in the order file come first, in that order, and the rest follow by identifier. On a
// Da Rud device the rest is dropped, except for a custom deck, which keeps all its cards.
TEST(ZEQDeckCards, TheCustomOrderComesFirstAndADaRudDeviceKeepsOnlyTheNamedCardsOfDecksNotTheUsers)
{
    ZEQTest::TemporaryContainer container;
    // Fifty cards, c0 to c49, of which the order names three, so 47 have to disappear on a Da Rud
    // device.
    Strings fifty;
    std::vector<std::pair<std::string, std::string>> fiftyTerms;
    for (int i = 0; i < 50; ++i) {
        fifty.push_back("c" + std::to_string(i));
        fiftyTerms.emplace_back(fifty.back(), "term " + fifty.back());
    }
    struct Case {
        const char* name;
        ZEQDeckType type;
        std::vector<std::pair<std::string, std::string>> terms;
        // No value means that no order file is written; an empty list means a file that names no
        // card. Both leave the plain sorting by identifier.
        std::optional<Strings> order;
        bool onAir;
        Strings expected;
    };
    // Identifiers are compared character by character, so "10" comes before "2" and "9", and "B"
    // before "a". With the order zz, b, b, a, the name zz matches no card and the second b is
    // ignored, which gives b, a, and then the unnamed c.
    const Case cases[] = {
        {"identifiers-compare-as-text", ZEQDeckTypeDefault, {{"9", "n"}, {"10", "t"}, {"2", "w"}}, std::nullopt, false, {"10", "2", "9"}},
        {"upper-case-first", ZEQDeckTypeDefault, {{"b", "x"}, {"B", "x"}, {"a", "x"}}, std::nullopt, false, {"B", "a", "b"}},
        {"custom-order-naming-one", ZEQDeckTypeCustom, {{"A1", "Cat"}, {"B2", "Dog"}}, Strings{"B2"}, false, {"B2", "A1"}},
        {"custom-deck-on-a-da-rud-device-keeps-the-rest",
         ZEQDeckTypeCustom,
         {{"A1", "Cat"}, {"B2", "Dog"}},
         Strings{"B2"},
         true,
         {"B2", "A1"}},
        {"default-deck-on-a-da-rud-device", ZEQDeckTypeDefault, fiftyTerms, Strings{"c7", "c41", "c3"}, true, {"c7", "c41", "c3"}},
        {"default-deck-elsewhere", ZEQDeckTypeDefault, {{"a", "x"}, {"b", "x"}, {"c", "x"}}, Strings{"c"}, false, {"c", "a", "b"}},
        {"unknown-and-repeated-names-are-skipped",
         ZEQDeckTypeDefault,
         {{"a", "x"}, {"b", "x"}, {"c", "x"}},
         Strings{"zz", "b", "b", "a"},
         false,
         {"b", "a", "c"}},
        {"empty-order", ZEQDeckTypeDefault, {{"b", "x"}, {"a", "x"}}, Strings{}, false, {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the deck is made and kept until the end of the iteration, so the whole load
        // sees the same kind of device.
        ZEQCardsTest::ScopedOnAir onAir(c.onAir);
        DeckBuilder builder(c.type, c.type == ZEQDeckTypeCustom ? ZEQCardsTest::customDeckName() : "Animals");
        // A custom deck gets its terms from the user's table, the other decks from the table in
        // their contents.
        if (c.type == ZEQDeckTypeCustom) {
            std::map<std::string, std::string> table(c.terms.begin(), c.terms.end());
            builder.customTerms(table);
        } else {
            builder.contentsTerms(c.terms);
        }
        if (c.order)
            builder.order(*c.order);
        auto deck = builder.makeLoadedDeck();

        EXPECT_EQ(identifiers(loadCards(deck)), c.expected);
    }
}

TEST(ZEQDeckCards, AnOrderFileThatCannotBeReadCountsAsNone)
{
    ZEQTest::TemporaryContainer container;
    // The first text cannot be parsed at all; the second is a property list whose root is a
    // dictionary instead of a list.
    for (const char* contents : {"not a property list", "<plist><dict/></plist>"}) {
        SCOPED_TRACE(contents);
        DeckBuilder builder;
        // Given as b, a, so the expected a, b shows that the cards were sorted by identifier and
        // the load did not fail.
        builder.contentsTerms({{"b", "B"}, {"a", "A"}});
        ZEQDeckTest::writeText(builder.path() + "/UserContents/CustomCardsOrder.plist", contents);
        EXPECT_EQ(identifiers(loadCards(builder.makeLoadedDeck())), (Strings{"a", "b"}));
    }
}

// An identifier becomes part of a file path, so one with a separator or a parent step could reach
// files outside the cards folder. Such a card is left out and the rest of the deck still loads.
TEST(ZEQDeckCards, IdentifiersThatCouldNameAFileOutsideTheCardsFolderAreSkipped)
{
    ZEQTest::TemporaryContainer container;
    DeckBuilder builder;
    // "../../../escape" would climb three folders up, "sub/dir" would point into a subfolder, and
    // ".." is the parent folder itself. The empty identifier is dropped as well.
    builder.contentsTerms({{"ok", "Fine"}, {"../../../escape", "Out"}, {"sub/dir", "In"}, {"..", "Up"}, {"", "Empty"}});
    auto deck = builder.makeLoadedDeck();
    ZEQTest::LogCapture log;

    auto cards = loadCards(deck);

    EXPECT_EQ(identifiers(cards), (Strings{"ok"}));
    for (const char* identifier : {"../../../escape", "sub/dir", ".."})
        EXPECT_TRUE(log.contains("Skipping card '" + std::string(identifier) + "' of deck " + deck->deckIdentifier())) << identifier;
}

TEST(ZEQDeckCards, ADeckOfUnknownTypeIsRefusedAndGoesToTheErrorState)
{
    ZEQTest::TemporaryContainer container;
    DeckBuilder builder(ZEQDeckTypeUnknown);
    builder.contentsTerms({{"a", "A"}});
    auto deck = builder.makeLoadedDeck();
    // Registered before the load, so the change to the error state is counted.
    ZEQDeckTest::NotificationCounter states(ZEQDeckStateDidChangeNotification, deck);

    std::optional<ZEQError> error;
    auto cards = loadCards(deck, &error);

    // The caller gets an error and no set, and the deck keeps the same error, so code that looks
    // at the deck later finds the reason too.
    EXPECT_FALSE(cards);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, kZEQDeckErrorDomain);
    EXPECT_EQ(error->code, ZEQDeckErrorCodeUnknownDeckTypeIdentifier);
    EXPECT_EQ(error->userInfoString("deckIdentifier"), deck->deckIdentifier());
    EXPECT_EQ(deck->error(), error);
    EXPECT_EQ(deck->deckState(), ZEQDeckStateError);
    // The state is already set when the load answers, but its notification may arrive later, so
    // the test waits for it.
    ZEQ_WAIT_UNTIL(states.count() == 1);
}

TEST(ZEQDeckCards, TablesAreReadAgainWhenOneIsMissingAndAnEmptyDeckHasNoSet)
{
    ZEQTest::TemporaryContainer container;
    DeckBuilder builder;
    builder.contentsTerms({{"a", "A"}});
    auto deck = builder.makeLoadedDeck();
    // The deck's language changed: its tables and cards are gone until the cards load again.
    deck->setSelectedLocalization("en");
    // Capturing starts only after the deck was made and its language changed, so the lines found
    // below come from the tables being read again by the load.
    ZEQTest::LogCapture log;

    EXPECT_EQ(identifiers(loadCards(deck)), (Strings{"a"}));
    EXPECT_TRUE(log.contains("ZEQDeck::loadCardsWithCompletionHandler:"));
    EXPECT_TRUE(log.contains(" - loading cards localization for deck " + deck->deckIdentifier()));

    DeckBuilder empty(ZEQDeckTypeCustom, ZEQCardsTest::customDeckName());
    auto emptyDeck = empty.makeLoadedDeck();
    // A deck without cards answers with no set instead of an empty one, so a caller has to test
    // the optional before using it.
    EXPECT_FALSE(loadCards(emptyDeck));
    EXPECT_FALSE(emptyDeck->cardSet());
}

TEST(ZEQDeckCards, ADaRudWordListReplacesTheCardsOnlyOnADaRudDevice)
{
    ZEQTest::TemporaryContainer container;
    DeckBuilder builder;
    builder.contentsTerms({{"a", "A"}, {"b", "B"}});
    auto deck = builder.makeLoadedDeck();
    // The list lies under application support and not in the deck's own folder; the last part of
    // its path is "Animals".
    EXPECT_EQ(deck->onAirWordsPath(), container.environment().applicationSupportPath() + "/OnAirWords/Animals");
    // Without a file there is no value. Once the file is written, the same deck object returns the
    // list, so it need not be made again.
    EXPECT_FALSE(deck->brovixOnAirEnglishWords());
    ZEQDeckTest::writePropertyList(deck->onAirWordsPath(), ZEQValue(ZEQArray{"Zebra", "apple", "Mango"}));
    EXPECT_EQ(deck->brovixOnAirEnglishWords(), (Strings{"Zebra", "apple", "Mango"}));

    {
        // The inner block limits the setting. After it the list file is still in place, yet the
        // deck's own cards return.
        ZEQCardsTest::ScopedOnAir onAir(true);
        auto cards = loadCards(deck);
        EXPECT_EQ(identifiers(cards), (Strings{"Zebra", "apple", "Mango"})) << "in list order, not sorted";
        // Each word is both identifier and term, and such a card has no picture path.
        EXPECT_EQ(terms(cards), (Strings{"Zebra", "apple", "Mango"}));
        for (const auto& card : *cards)
            EXPECT_FALSE(card->imageURL());
    }
    EXPECT_EQ(identifiers(loadCards(deck)), (Strings{"a", "b"}));

    // An empty list, or a file that holds no list, leaves the deck's own cards.
    ZEQCardsTest::ScopedOnAir onAir(true);
    // Both are readable property lists, one an empty list and one a dictionary. Neither may leave
    // the deck without cards.
    for (const ZEQValue& stored : {ZEQValue(ZEQArray{}), ZEQValue(ZEQDictionary{{"a", "b"}})}) {
        ZEQDeckTest::writePropertyList(deck->onAirWordsPath(), stored);
        EXPECT_EQ(identifiers(loadCards(deck)), (Strings{"a", "b"}));
    }
}

TEST(ZEQDeckCards, TheTamloEditionMakesACustomDecksCardsFromItsImageFiles)
{
    ZEQTest::TemporaryContainer container(ZEQEdition::Tamlo);
    DeckBuilder builder(ZEQDeckTypeCustom, ZEQCardsTest::customDeckName());
    // A term is looked up in the user's table first and then in the contents: "c" is in both and
    // becomes "Custom c", "a" is only in the user's table, and "b" only in the contents.
    builder.contentsTerms({{"b", "From contents"}, {"c", "Contents c"}})
        .customTerms({{"a", "Apple"}, {"c", "Custom c"}})
        .cardFile("c.jpg")
        .cardFile("a.jpg")
        .cardFile("b.png")
        .cardFile("Thumbnails/a-thumb.jpg")
        .order({"c"});
    auto deck = builder.makeLoadedDeck();
    std::filesystem::create_directories(builder.cardsFolder() + "/Empty");

    auto cards = loadCards(deck);

    // The order puts c first, and a and b follow by identifier. The picture under Thumbnails and
    // the folder Empty add no card, so only files directly in the cards folder count.
    EXPECT_EQ(identifiers(cards), (Strings{"c", "a", "b"})) << "folders are no cards";
    EXPECT_EQ(terms(cards), (Strings{"Custom c", "Apple", "From contents"}));
    // The path keeps the extension of the file that was found.
    EXPECT_EQ((*cards)[2]->imageURL(), builder.cardsFolder() + "/b.png");

    // A deck that is not the user's falls back to the identifier, the user's table does not count.
    DeckBuilder other(ZEQDeckTypeScavengerHunt);
    // "y" has a picture, but its term is only in the user's table. That table is ignored for this
    // type, so the card shows its identifier "y" instead of "Why".
    other.contentsTerms({{"x", "Ex"}}).customTerms({{"y", "Why"}}).cardFile("x.jpg").cardFile("y.jpg");
    auto otherDeck = other.makeLoadedDeck();
    bool done = false;
    otherDeck->loadImageBasedCardsFromURL(other.cardsFolder(), [&](std::optional<ZEQCardSet> loaded, std::optional<ZEQError> error) {
        EXPECT_FALSE(error);
        EXPECT_EQ(terms(loaded), (Strings{"Ex", "y"}));
        done = true;
    });
    // The handler writes to a local variable by reference, so the test must not end before it has
    // run.
    ZEQ_WAIT_UNTIL(done);
}

// A single entry in the cards folder is enough, as long as it is not the Thumbnails folder.
// Entries are not checked for being pictures: another folder counts too.
TEST(ZEQDeckCards, HasAnyImageLooksForAnythingButTheThumbnailsFolder)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        Strings files;
        Strings folders;
        bool expected;
    };
    // An empty folder name creates the cards folder itself with nothing in it. A cards folder that
    // does not exist gives the same answer, false.
    const Case cases[] = {
        {"no-cards-folder", {}, {}, false},
        {"empty", {}, {""}, false},
        {"only-thumbnails", {}, {"Thumbnails"}, false},
        {"one-image", {"a.jpg"}, {}, true},
        {"one-other-folder", {}, {"Other"}, true},
        {"thumbnails-and-an-image", {"a.jpg"}, {"Thumbnails"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeckBuilder builder;
        for (const auto& file : c.files)
            builder.cardFile(file);
        for (const auto& folder : c.folders)
            std::filesystem::create_directories(builder.cardsFolder() + "/" + folder);
        EXPECT_EQ(builder.makeLoadedDeck()->hasAnyImage(), c.expected);
    }
}
