/*
 * Checks how deck identifiers are formed, refused and translated, and what a deck derives from the
 * name of its folder. A name is put behind the bundle identifier and ".Deck.", and the result
 * serves as a folder name, so whatever cannot be one is refused with an error in the returned
 * result. Translation swaps names between an internal and an external spelling by means of two
 * tables that mirror each other. The last test checks the same rules on deck objects made from
 * folder paths.
 */
#include "NSError+ZEQAdditions.h"
#include "ZEQDeckTestAccess.h"

namespace {

// Expected identifiers are built from this string, so it must equal the bundle identifier that the
// deck code uses to form its own.
const std::string kBundle = "net.brovix.Brovix";

} // namespace

TEST(ZEQDeckIdentity, FormsIdentifiersAndNamesFromTheBundleIdentifier)
{
    ZEQTest::TemporaryContainer container;
    EXPECT_EQ(ZEQDeck::customDeckNamePrefix(), "BuildYourOwn");
    EXPECT_EQ(ZEQDeck::customDeckIdentifierPrefix(), kBundle + ".Deck.BuildYourOwn");

    auto identifier = ZEQDeck::deckIdentifierForDeckName(std::string("SeventiesFever"));
    ASSERT_TRUE(identifier.ok());
    EXPECT_EQ(identifier.value(), kBundle + ".Deck.SeventiesFever");
    EXPECT_EQ(ZEQDeck::deckNameForDeckIdentifier(identifier.value()), "SeventiesFever");
    // The name is the part after the last dot; without any dot the whole string is the name.
    EXPECT_EQ(ZEQDeck::deckNameForDeckIdentifier("NoDots"), "NoDots");
}

TEST(ZEQDeckIdentity, RefusesNamesAndIdentifiersThatAreNoPlainFolderName)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        // Tried first as a deck name and then, unless it is missing, as a complete identifier. It
        // must be refused in both roles.
        std::optional<std::string> value;
    };
    // The value with a zero byte gives its length, since a string built from a plain literal would
    // end at that byte. Two of the literals are split before the "b" because a hex escape takes in
    // every hex digit that follows and would swallow it.
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty", std::string()},
        {"dot", std::string(".")},
        {"dot-dot", std::string("..")},
        {"slash", std::string("a/b")},
        {"climbs-out", std::string("../../escaped")},
        {"nul", std::string("a\0b", 3)},
        // The name makes an identifier longer than a file name may be.
        {"longer-than-a-file-name", std::string(10000, 'A')},
        {"just-too-long", std::string(256, 'A')},
        {"invalid-utf8", std::string("Bad\xff\xfeName")},
        {"truncated-utf8", std::string("Caf\xc3")},
        {"overlong-slash", std::string("a\xc0\xaf"
                                       "b")},
        {"surrogate", std::string("a\xed\xa0\x80"
                                  "b")},
        {"carriage-return", std::string("Animals\r")},
        {"line-feed", std::string("Ani\nmals")},
        {"tab", std::string("Ani\tmals")},
        {"delete", std::string("Animals\x7f")},
        {"next-line", std::string("Ani\xc2\x85mals")},
        {"line-separator", std::string("Ani\xe2\x80\xa8mals")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto identifier = ZEQDeck::deckIdentifierForDeckName(c.value);
        ASSERT_FALSE(identifier.ok());
        EXPECT_EQ(identifier.error().domain, kZEQDeckErrorDomain);
        EXPECT_EQ(identifier.error().code, ZEQDeckErrorCodeInvalidDeckIdentifier);
        if (c.value) {
            EXPECT_FALSE(ZEQDeck::validateDeckIdentifier(*c.value).ok());
            auto folder = ZEQDeck::deckFolderURLForIdentifier("/decks", *c.value);
            ASSERT_FALSE(folder.ok());
            EXPECT_EQ(folder.error().code, ZEQDeckErrorCodeInvalidDeckIdentifier);
        }
    }
    auto folder = ZEQDeck::deckFolderURLForIdentifier("/decks", kBundle + ".Deck.Animals");
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(folder.value(), "/decks/" + kBundle + ".Deck.Animals");

    // The longest identifier a folder can be named by, and names beyond ASCII, are taken.
    const std::string longest = kBundle + ".Deck." + std::string(255 - (kBundle + ".Deck.").size(), 'A');
    ASSERT_EQ(longest.size(), 255u);
    EXPECT_TRUE(ZEQDeck::validateDeckIdentifier(longest).ok());
    EXPECT_FALSE(ZEQDeck::validateDeckIdentifier(longest + "A").ok());
    EXPECT_FALSE(ZEQDeck::deckIdentifierForDeckName(std::string(256 - (kBundle + ".Deck.").size(), 'A')).ok())
        << "a name that makes the identifier one byte too long";
    // Holds UTF-8 sequences of two, three and four bytes, all well formed, in contrast to the
    // broken ones in the list above.
    auto accented = ZEQDeck::deckIdentifierForDeckName(std::string("Caf\xc3\xa9\xe2\x82\xac\xf0\x9f\x83\x8f"));
    ASSERT_TRUE(accented.ok());
    EXPECT_TRUE(ZEQDeck::deckFolderURLForIdentifier("/decks", accented.value()).ok());

    // A refused identifier is named in its error only by a readable start.
    auto refused = ZEQDeck::validateDeckIdentifier(std::string(10000, 'A') + "\r");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().userInfoString("deckIdentifier"), std::string(64, 'A') + "...");
}

TEST(ZEQDeckIdentity, TranslatesIdentifiersBetweenInternalAndExternalNames)
{
    EXPECT_EQ(ZEQDeck::internalToExternalTranslationsDict(), (ZEQDeckIdentifierTranslationTable{{"SeventiesFever", "70sFever"}}));
    EXPECT_EQ(ZEQDeck::externalToInternalTranslationsDict(), (ZEQDeckIdentifierTranslationTable{{"70sFever", "SeventiesFever"}}));

    struct Case {
        const char* name;
        std::optional<std::string> identifier;
        bool toExternal;
        std::optional<std::string> expected;
    };
    // The last component decides whether anything is translated. If the table has it, every
    // occurrence in the identifier is replaced, as in "x.70sFever.70sFever"; if not, the
    // identifier comes back unchanged even when an earlier component is in the table.
    const Case cases[] = {
        {"from-external", kBundle + ".Deck.70sFever", false, kBundle + ".Deck.SeventiesFever"},
        {"to-external", kBundle + ".Deck.SeventiesFever", true, kBundle + ".Deck.70sFever"},
        {"name-not-in-table", kBundle + ".Deck.Animals", false, kBundle + ".Deck.Animals"},
        {"only-the-last-component-is-looked-up", "SeventiesFever.Deck.Animals", true, "SeventiesFever.Deck.Animals"},
        {"every-occurrence-is-replaced", "x.70sFever.70sFever", false, "x.SeventiesFever.SeventiesFever"},
        {"missing", std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto translated = c.toExternal ? ZEQDeck::translatedDeckIdentifierToExternal(c.identifier)
                                       : ZEQDeck::translatedDeckIdentifierFromExternal(c.identifier);
        EXPECT_EQ(translated, c.expected);
    }
    // Without a table there is no answer at all, not even the identifier as it was given.
    EXPECT_EQ(ZEQDeck::translateDeckIdentifier(kBundle + ".Deck.70sFever", nullptr), std::nullopt);
}

TEST(ZEQDeckIdentity, TranslatesArraysElementByElement)
{
    const std::vector<std::string> empty;
    EXPECT_EQ(ZEQDeck::translatedDeckIdentifiersToExternal(empty), empty);

    const std::vector<std::string> identifiers = {"a.Deck.SeventiesFever", "a.Deck.Animals"};
    EXPECT_EQ(ZEQDeck::translatedDeckIdentifiersToExternal(identifiers), (std::vector<std::string>{"a.Deck.70sFever", "a.Deck.Animals"}));
    EXPECT_EQ(ZEQDeck::translatedDeckIdentifiersFromExternal({"a.Deck.70sFever"}), (std::vector<std::string>{"a.Deck.SeventiesFever"}));
    // An empty table, unlike a null one, is valid: nothing is found in it, so all identifiers come
    // back as they were and in the same order.
    const ZEQDeckIdentifierTranslationTable noTable;
    EXPECT_EQ(ZEQDeck::translateDeckIdentifiers(identifiers, &noTable), identifiers);
}

TEST(ZEQDeckIdentity, InstanceIdentityFollowsTheFolderName)
{
    ZEQTest::TemporaryContainer container;
    std::string decks = ZEQDeckTest::makeDecksFolder();
    struct Case {
        const char* name;
        std::string deckName;
        bool custom;
        std::string reportingName;
        std::string external;
    };
    // The reporting name of a custom deck drops the number, so BuildYourOwn12 is reported as
    // BuildYourOwn, while its external identifier keeps it. For the translated deck both use the
    // external spelling, and only deckName stays internal.
    const Case cases[] = {
        {"default", "Animals", false, "Animals", kBundle + ".Deck.Animals"},
        {"translated", "SeventiesFever", false, "70sFever", kBundle + ".Deck.70sFever"},
        {"custom", "BuildYourOwn12", true, "BuildYourOwn", kBundle + ".Deck.BuildYourOwn12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto deck = ZEQDeckTestAccess::makeDeck(decks + "/" + kBundle + ".Deck." + c.deckName);
        ASSERT_TRUE(deck);
        EXPECT_EQ(deck->deckName(), c.deckName);
        EXPECT_EQ(deck->isCustomDeck(), c.custom);
        EXPECT_EQ(deck->reportingName(), c.reportingName);
        EXPECT_EQ(deck->translatedDeckIdentifierToExternal(), c.external);
    }
}
