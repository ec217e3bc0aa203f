/*
 * Checks which localized texts a deck picks, how it keeps them whole but shows them bounded, and
 * which Deck.plist keys it obeys. Most tests lay out a deck folder on disk, open it through
 * ZEQDeckTestAccess::makeDeck, run one of the loads, and compare the deck's tables, titles and
 * properties with a row of expected values. The title and description rules are tested without
 * files, by setting the tables directly. Each test creates its temporary container or resources
 * before it makes any folder or deck. The last test changes the language setting and follows an
 * open deck through the change.
 */
#include "NSDate+ZEQAdditions.h"
#include "UIColor+ZEQColor.h"
#include "ZEQDeckLanguage.h"
#include "ZEQDeckStringTable.h"
#include "ZEQDeckCardsTestSupport.h"
#include "ZEQDeckManagerTestSupport.h"
#include "ZEQDeckTestAccess.h"
#include "ZEQUserDefaults.h"

namespace {

// The prefix of the deck folder names. The log tests expect the whole folder name in the messages,
// and a deck without any title shows the part after the prefix and ".Deck.", here "Animals".
const std::string kBundle = "net.brovix.Brovix";

// Holds the paths of one deck folder. Members are initialised in declaration order and each path
// is built from an earlier one, so decks has to stay first and path has to precede contents and
// userContents. Nothing here creates the deck folder itself; a test that writes no files opens a
// deck on a path without contents.
struct DeckFolder {
    std::string decks = ZEQDeckTest::makeDecksFolder();
    std::string path = decks + "/" + kBundle + ".Deck.Animals";
    std::string contents = path + "/Contents";
    std::string userContents = path + "/UserContents";
};

// Builds the text of a .strings file, one line for each pair: {"A1", "Cat"} becomes "A1" = "Cat";
// and a newline. Nothing is escaped, so a key or value with a quotation mark or backslash would
// produce a different or unreadable table.
std::string table(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    std::string text;
    for (const auto& [key, value] : entries)
        text += std::string("\"") + key + "\" = \"" + value + "\";\n";
    return text;
}

// Gives nullopt both for a null table and for a missing key, while a stored empty text comes back
// as "". The cases depend on that difference. The count check comes first because at() throws for
// a missing key.
std::optional<std::string> entry(const ZEQStringTable& strings, const std::string& key)
{
    if (!strings || !strings->count(key))
        return std::nullopt;
    return strings->at(key).toString();
}

// Opens a copy of the fixture, so whatever the deck writes stays out of the fixtures folder. The
// copy options do not allow overwriting, so each call needs a decks folder that does not hold this
// fixture yet; otherwise std::filesystem::copy throws.
std::shared_ptr<ZEQDeck> copyFixture(const std::string& name, const std::string& language)
{
    std::string decks = ZEQDeckTest::makeDecksFolder();
    std::filesystem::copy(ZEQTest::fixturesPath() + "/DeckManager/fixtures/" + name, decks + "/" + name,
                          std::filesystem::copy_options::recursive);
    return ZEQDeckTestAccess::makeDeck(decks + "/" + name, language);
}

} // namespace

// One folder serves both tables: the selected language's .lproj folder if it holds a table, then
// en.lproj, and Contents itself when there are no language folders.
TEST(ZEQDeckLocalization, ChoosesOneFolderForBothTables)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        const char* selected;
        std::vector<std::pair<std::string, std::string>> files; // path below Contents, text
        std::optional<std::string> title;
        std::optional<std::string> term;
    };
    // The last two rows mark the limits of the fallback. An es.lproj with just Deck.strings is
    // chosen, so A1 stays absent although en.lproj has it. An es.lproj with just Other.txt holds
    // neither table and is passed over; en.lproj then serves the term and leaves the title absent.
    const Case cases[] = {
        {"selected-language",
         "es",
         {{"es.lproj/Deck.strings", table({{"DeckTitle", "Animales"}})},
          {"es.lproj/Cards.strings", table({{"A1", "Gato"}})},
          {"en.lproj/Deck.strings", table({{"DeckTitle", "Animals"}})}},
         "Animales",
         "Gato"},
        {"english-when-the-language-is-missing",
         "es",
         {{"en.lproj/Deck.strings", table({{"DeckTitle", "Animals"}})}, {"en.lproj/Cards.strings", table({{"A1", "Cat"}})}},
         "Animals",
         "Cat"},
        {"root-without-language-folders",
         "en",
         {{"Deck.strings", table({{"DeckTitle", "Root"}})}, {"Cards.strings", table({{"A1", "Cat"}})}},
         "Root",
         "Cat"},
        {"languages-are-not-mixed-table-by-table",
         "es",
         {{"es.lproj/Deck.strings", table({{"DeckTitle", "Animales"}})}, {"en.lproj/Cards.strings", table({{"A1", "Cat"}})}},
         "Animales",
         std::nullopt},
        {"empty-language-folder-is-skipped",
         "es",
         {{"es.lproj/Other.txt", "x"}, {"en.lproj/Cards.strings", table({{"A1", "Cat"}})}},
         std::nullopt,
         "Cat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, since a leftover es.lproj from one row would change which
        // folder the next row chooses.
        DeckFolder folder;
        for (const auto& [path, text] : c.files)
            ZEQDeckTest::writeText(folder.contents + "/" + path, text);
        auto deck = ZEQDeckTestAccess::makeDeck(folder.path, c.selected);
        deck->loadLocalizations();
        // Reads the tables instead of localizedTitle(), which falls back to the folder name and
        // would hide a missing table.
        EXPECT_EQ(entry(deck->deckLocalizations(), "DeckTitle"), c.title);
        EXPECT_EQ(entry(deck->cardsLocalizations(), "A1"), c.term);
    }
}

TEST(ZEQDeckLocalization, ListsLanguagesAndLogsWhenNoTableServes)
{
    ZEQTest::TemporaryContainer container;
    DeckFolder folder;
    std::filesystem::create_directories(folder.contents + "/en.lproj");
    std::filesystem::create_directories(folder.contents + "/es.lproj");
    // A folder without the .lproj suffix, which must not turn up among the languages.
    std::filesystem::create_directories(folder.contents + "/Cards");
    auto deck = ZEQDeckTestAccess::makeDeck(folder.path);
    EXPECT_EQ(deck->localizationsAtURL(folder.contents), (std::vector<std::string>{"en", "es"}));
    // An existing language folder is enough to support a language, even when it is empty as here.
    // Loading asks for more: the same two folders yield no table below.
    EXPECT_TRUE(deck->supportsLocalization("es"));
    EXPECT_FALSE(deck->supportsLocalization("de"));

    ZEQTest::LogCapture log;
    deck->loadLocalizations();
    EXPECT_FALSE(deck->deckLocalizations());
    EXPECT_TRUE(log.contains(": No localizations found for deck '" + kBundle + ".Deck.Animals'"));

    // The deck is opened on a folder that was never created. contentsURL() must still hold a
    // value, because the next line dereferences it.
    auto missing = ZEQDeckTestAccess::makeDeck(ZEQDeckTest::makeDecksFolder() + "/" + kBundle + ".Deck.Missing");
    // A folder that cannot be listed gives an empty list and a log entry, not an exception.
    EXPECT_TRUE(missing->localizationsAtURL(*missing->contentsURL()).empty());
    EXPECT_TRUE(log.contains(" - Error loading localizations for deck '" + kBundle + ".Deck.Missing': "));

    // Loading the tables of a contents folder that is not there says why, then that none served.
    ZEQTest::LogCapture loadLog;
    // Needs its own capture: the direct call above has already put the same error into the first
    // log, so that log could not show that loadLocalizations() reports it too.
    missing->loadLocalizations();
    EXPECT_TRUE(loadLog.contains(" - Error loading localizations for deck '" + kBundle + ".Deck.Missing': "));
    EXPECT_TRUE(loadLog.contains(": No localizations found for deck '" + kBundle + ".Deck.Missing'"));
}

// A custom text counts only for a custom deck and only when it is not empty. Next comes the text
// from the contents table, where an empty title does count, and for the title finally the name
// from the folder. customDescription() skips the fallback: it returns "" where
// localizedDescription() returns "Template".
TEST(ZEQDeckLocalization, ChoosesTitleAndDescriptionByTheTableRules)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        ZEQDeckType type;
        std::optional<ZEQDictionary> contents;
        std::optional<ZEQDictionary> custom;
        std::string title;
        std::optional<std::string> description;
        std::optional<std::string> customDescription;
    };
    const Case cases[] = {
        {"contents", ZEQDeckTypeDefault, ZEQDictionary{{"DeckTitle", "Animals"}, {"DeckDescription", "Furry"}}, std::nullopt, "Animals",
         "Furry", std::nullopt},
        {"no-tables", ZEQDeckTypeDefault, std::nullopt, std::nullopt, "Animals", std::nullopt, std::nullopt},
        {"empty-contents-title-is-shown", ZEQDeckTypeDefault, ZEQDictionary{{"DeckTitle", ""}}, std::nullopt, "", std::nullopt,
         std::nullopt},
        {"custom-texts-of-a-default-deck-are-ignored", ZEQDeckTypeDefault, ZEQDictionary{{"DeckTitle", "Animals"}},
         ZEQDictionary{{"DeckTitle", "Mine"}, {"DeckDescription", "My own"}}, "Animals", std::nullopt, std::nullopt},
        {"custom", ZEQDeckTypeCustom, ZEQDictionary{{"DeckTitle", "Build your own"}, {"DeckDescription", "Template"}},
         ZEQDictionary{{"DeckTitle", "Mine"}, {"DeckDescription", "My own"}}, "Mine", "My own", "My own"},
        {"empty-custom-texts-fall-back", ZEQDeckTypeCustom, ZEQDictionary{{"DeckTitle", "Build your own"}, {"DeckDescription", "Template"}},
         ZEQDictionary{{"DeckTitle", ""}, {"DeckDescription", ""}}, "Build your own", "Template", ""},
        {"custom-without-any-title", ZEQDeckTypeCustom, std::nullopt, ZEQDictionary{}, "Animals", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeckFolder folder;
        auto deck = ZEQDeckTestAccess::makeDeck(folder.path);
        deck->setDeckType(c.type);
        // A row with nullopt leaves the table unset, which differs from setting an empty
        // dictionary as the last row does for the custom table. Both must lead to the fallback.
        if (c.contents)
            deck->setDeckLocalizations(std::make_shared<const ZEQDictionary>(*c.contents));
        if (c.custom)
            deck->setCustomDeckLocalizations(std::make_shared<const ZEQDictionary>(*c.custom));
        EXPECT_EQ(deck->localizedTitle(), c.title);
        EXPECT_EQ(deck->localizedDescription(), c.description);
        EXPECT_EQ(deck->customDescription(), c.customDescription);
    }
}

// A deck's texts may be longer than any screen shows. The tables keep them whole, and a save
// writes a custom deck's own texts back whole; only what the screens lay out is cut: the title,
// the description, and the card terms of a deck the user cannot edit ("é" is two bytes and "🙂"
// four, so a cut falls between characters, never inside one). Nor does a cut split what a reader
// sees as one character: a letter and its combining accent, an emoji joined of several, a flag's
// two letters; such a character at the bound is left out whole.
TEST(ZEQDeckLocalization, KeepsLongTextsWholeAndShowsThemBounded)
{
    ZEQTest::TemporaryContainer container;
    using ZEQDeckStringTable::kMaximumDescriptionLength;
    using ZEQDeckStringTable::kMaximumTitleLength;
    // The "é" takes the last place within the bound, and the emoji is the first character beyond
    // it.
    const std::string longTitle = std::string(kMaximumTitleLength - 1, 'a') + "\u00e9\U0001F642" + std::string(499, 't');
    // Counted in bytes, hence the + 2: the letters take one byte each and the "é" two. A cut that
    // counted bytes would end in the middle of the "é".
    const std::string shownTitle = longTitle.substr(0, kMaximumTitleLength - 1 + 2);
    const std::string longDescription = std::string(25000, 'd');
    const std::string longTerm = std::string(1500, 'w');
    const std::string title = "Road Trip";
    // Exactly as long as the bound allows, as is the term below. Both must come back unchanged,
    // which catches a cut that is one character too early.
    const std::string description = std::string(kMaximumDescriptionLength, 'e');
    const std::string term = std::string(kMaximumTitleLength, 'f');
    // The 1,000th code point is the accent of an "e", the second of the five of a family joined
    // with zero-width joiners, the second letter of a flag; or the flag ends there.
    const std::string accentAtTheCut = std::string(kMaximumTitleLength - 1, 'g') + "e\u0301" + "tail";
    // The letters stop two short of the bound, so the first person and the joiner would still fit.
    // A plain cut there would show one person and a dangling joiner; the expected text ends with
    // the letters instead.
    const std::string joinedEmojiAtTheCut = std::string(kMaximumTitleLength - 2, 'h') + "\U0001F468\u200D\U0001F469\u200D\U0001F467"
                                            + "tail";
    // The flag's first letter would take the last place and its second would fall outside, so the
    // whole flag is left out.
    const std::string flagAtTheCut = std::string(kMaximumTitleLength - 1, 'i') + "\U0001F1EB\U0001F1F7" + "tail";
    // One letter fewer than above, so both halves of the flag fit and it must stay. Without this
    // row, a cut that dropped any flag near the bound would pass.
    const std::string flagEndingAtTheCut = std::string(kMaximumTitleLength - 2, 'j') + "\U0001F1EB\U0001F1F7" + "tail";
    struct Case {
        const char* name;
        ZEQDeckType type;
        std::string title, description, term;
        std::string shownTitle, shownDescription, shownTerm;
    };
    // The expected lengths are bytes. In the last row the + 8 covers the flag, two code points of
    // four bytes each. The custom deck over the bounds expects its term whole, while the
    // downloaded deck with the same term expects it cut at the title bound.
    const Case cases[] = {
        {"custom deck over the bounds", ZEQDeckTypeCustom, longTitle, longDescription, longTerm, shownTitle,
         longDescription.substr(0, kMaximumDescriptionLength), longTerm},
        {"custom deck at the bounds", ZEQDeckTypeCustom, title, description, term, title, description, term},
        {"downloaded deck over the bounds", ZEQDeckTypeDefault, longTitle, longDescription, longTerm, shownTitle,
         longDescription.substr(0, kMaximumDescriptionLength), longTerm.substr(0, kMaximumTitleLength)},
        {"downloaded deck at the bounds", ZEQDeckTypeDefault, title, description, term, title, description, term},
        {"an accent at the cut", ZEQDeckTypeDefault, accentAtTheCut, description, accentAtTheCut,
         accentAtTheCut.substr(0, kMaximumTitleLength - 1), description, accentAtTheCut.substr(0, kMaximumTitleLength - 1)},
        {"a joined emoji at the cut", ZEQDeckTypeDefault, joinedEmojiAtTheCut, description, joinedEmojiAtTheCut,
         joinedEmojiAtTheCut.substr(0, kMaximumTitleLength - 2), description, joinedEmojiAtTheCut.substr(0, kMaximumTitleLength - 2)},
        {"a flag at the cut", ZEQDeckTypeCustom, flagAtTheCut, description, flagAtTheCut, flagAtTheCut.substr(0, kMaximumTitleLength - 1),
         description, flagAtTheCut},
        {"a flag ending at the cut", ZEQDeckTypeDefault, flagEndingAtTheCut, description, flagEndingAtTheCut,
         flagEndingAtTheCut.substr(0, kMaximumTitleLength - 2 + 8), description, flagEndingAtTheCut.substr(0, kMaximumTitleLength - 2 + 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool custom = c.type == ZEQDeckTypeCustom;
        ZEQCardsTest::DeckBuilder builder(c.type, custom ? ZEQCardsTest::customDeckName() : "Animals");
        // The two kinds keep their texts in different places: a custom deck under UserContents, a
        // downloaded one in en.lproj. The same paths are read again after the save.
        const std::string deckTable = builder.path() + (custom ? "/UserContents/Deck.strings" : "/Contents/en.lproj/Deck.strings");
        const std::string cardsTable = builder.path() + (custom ? "/UserContents/Cards.strings" : "/Contents/en.lproj/Cards.strings");
        // For a custom deck this is the title that would show if its own table were ignored. For a
        // downloaded deck it is the same path as deckTable, which is written again below.
        ZEQDeckTest::writeText(builder.path() + "/Contents/en.lproj/Deck.strings", table({{"DeckTitle", "Animals"}}));
        if (custom) {
            ZEQDeckTest::writePropertyList(deckTable, ZEQValue(ZEQDictionary{{"DeckTitle", c.title}, {"DeckDescription", c.description}}));
            builder.customTerms({{"A1", c.term}});
        } else {
            // The pointers from c_str() belong to the case row, which outlives the call.
            ZEQDeckTest::writeText(deckTable, table({{"DeckTitle", c.title.c_str()}, {"DeckDescription", c.description.c_str()}}));
            builder.contentsTerms({{"A1", c.term}});
        }
        // Taken before the deck is loaded, so the comparison at the end covers the load as well as
        // the save.
        const std::string deckFileBefore = ZEQManagerTest::readText(deckTable);
        const std::string cardsFileBefore = ZEQManagerTest::readText(cardsTable);
        auto deck = builder.makeLoadedDeck();

        // From here the whole texts are expected in the tables, and the bounded ones from the
        // title, the description and the loaded cards.
        const ZEQStringTable texts = custom ? deck->customDeckLocalizations() : deck->deckLocalizations();
        const ZEQStringTable terms = custom ? deck->customCardsLocalizations() : deck->cardsLocalizations();
        EXPECT_EQ(entry(texts, "DeckTitle"), c.title);
        EXPECT_EQ(entry(texts, "DeckDescription"), c.description);
        EXPECT_EQ(entry(terms, "A1"), c.term);
        EXPECT_EQ(deck->localizedTitle(), c.shownTitle);
        EXPECT_EQ(deck->localizedDescription(), c.shownDescription);
        EXPECT_EQ(ZEQCardsTest::terms(ZEQCardsTest::loadCards(deck)), std::vector<std::string>{c.shownTerm});

        // A save, and edits that store the current title and description, write the whole texts.
        EXPECT_FALSE(ZEQDeckTest::save(deck));
        if (custom) {
            // With nullopt the deck stores its current title. If it took that from
            // localizedTitle(), the cut text would replace the whole one in the file.
            deck->storeDeckTitle(std::nullopt);
            bool described = false;
            deck->updateCustomDescription(std::nullopt, [&](std::optional<ZEQError> error) {
                EXPECT_FALSE(error);
                described = true;
            });
            // The completion may arrive later on the main queue, so the test runs that queue until
            // the flag is set or 20 seconds have passed. The file is read only after that.
            EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return described; }, 20.0));
            // Reads the file again instead of asking the deck, whose tables in memory could still
            // be whole after a shortened write.
            EXPECT_EQ(entry(ZEQDeckStringTable::readFile(deckTable), "DeckTitle"), c.title);
            EXPECT_EQ(entry(ZEQDeckStringTable::readFile(deckTable), "DeckDescription"), c.description);
            EXPECT_EQ(entry(ZEQDeckStringTable::readFile(cardsTable), "A1"), c.term);
        } else {
            // A downloaded deck's files must stay the same byte for byte, not merely hold equal
            // entries.
            EXPECT_EQ(ZEQManagerTest::readText(deckTable), deckFileBefore);
            EXPECT_EQ(ZEQManagerTest::readText(cardsTable), cardsFileBefore);
        }
        // Saving must not replace the table in memory with the shown text either.
        EXPECT_EQ(entry(custom ? deck->customDeckLocalizations() : deck->deckLocalizations(), "DeckTitle"), c.title);
    }
}

// A value of the wrong type is passed over and the property keeps what it had. From the user's
// Deck.plist just the text colour is taken.
TEST(ZEQDeckLocalization, AppliesDeckPlistKeysOfTheRightTypeOnly)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        ZEQDictionary contents;
        std::optional<ZEQDictionary> user;
        // Each row brings its own checks, since the rows look at different properties.
        std::function<void(const ZEQDeck&)> check;
    };
    const Case cases[] = {
        {"every-key",
         {{"ZEQDeckTextColor", "255,128,0"},
          {"ZEQDarkShadow", true},
          {"ZEQCardAspectRatio", 1},
          {"ZEQDeckType", -1},
          {"AllowPlayingUntilDate", "2099-12-31"},
          {"AllowInstallingUntilDate", "2098-01-01"},
          {"DisplayAfterDate", "2015-06-01T18:00:00Z"}},
         std::nullopt,
         [](const ZEQDeck& deck) {
             EXPECT_EQ(deck.textColor(), ZEQColor::fromRGBA255(255, 128, 0));
             EXPECT_TRUE(deck.hasDarkShadow());
             EXPECT_EQ(deck.cardAspectRatio(), 1);
             EXPECT_EQ(deck.deckType(), ZEQDeckTypeUnknown);
             // Turned back into text so that the check compares the calendar day, whatever moment
             // of that day the deck stores.
             EXPECT_EQ(NSDate::expirationDateStringRepresentation(*deck.allowPlayingUntilDate()), "2099-12-31");
             EXPECT_EQ(NSDate::expirationDateStringRepresentation(*deck.allowInstallationUntilDate()), "2098-01-01");
             // 18:00 UTC on 1 June 2015 in seconds since 1970: 1433116800 for midnight plus 64800
             // for the 18 hours.
             EXPECT_EQ(deck.displayAfterDate()->secondsSince1970, 1433181600.0);
         }},
        {"dark-shadow-as-a-number", {{"ZEQDarkShadow", 1}}, std::nullopt, [](const ZEQDeck& deck) { EXPECT_TRUE(deck.hasDarkShadow()); }},
        {"mistyped-keys-change-nothing",
         {{"ZEQDeckTextColor", 255},
          {"ZEQDarkShadow", "YES"},
          {"ZEQCardAspectRatio", "1"},
          {"ZEQDeckType", "2"},
          {"AllowPlayingUntilDate", "2020-1-5"},
          {"DisplayAfterDate", ""}},
         std::nullopt,
         [](const ZEQDeck& deck) {
             // These are the values of a deck that has read nothing. The number 1 switches the
             // dark shadow on in the row above, but the string "YES" does not, and "2020-1-5" has
             // eight characters instead of the ten of a full date.
             EXPECT_FALSE(deck.textColor());
             EXPECT_FALSE(deck.hasDarkShadow());
             EXPECT_EQ(deck.cardAspectRatio(), 0);
             EXPECT_EQ(deck.deckType(), ZEQDeckTypeDefault);
             EXPECT_FALSE(deck.allowPlayingUntilDate());
             EXPECT_FALSE(deck.displayAfterDate());
         }},
        {"only-the-user-text-colour-counts",
         {{"ZEQDeckTextColor", "0,0,255"}, {"ZEQDeckType", 1}},
         ZEQDictionary{
             {"ZEQDeckTextColor", "255,0,0"}, {"ZEQDeckType", 2}, {"ZEQDarkShadow", true}, {"AllowPlayingUntilDate", "2020-01-05"}},
         [](const ZEQDeck& deck) {
             EXPECT_EQ(deck.textColor(), ZEQColor::fromRGBA255(255, 0, 0));
             // The type comes from the contents, where it is 1; the 2 in the user's file has no
             // effect. The user's shadow and date are ignored as well, although the contents do
             // not set them.
             EXPECT_EQ(deck.deckType(), ZEQDeckTypeScavengerHunt);
             EXPECT_FALSE(deck.hasDarkShadow());
             EXPECT_FALSE(deck.allowPlayingUntilDate());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeckFolder folder;
        ZEQDeckTest::writePropertyList(folder.contents + "/Deck.plist", ZEQValue(c.contents));
        if (c.user)
            ZEQDeckTest::writePropertyList(folder.userContents + "/Deck.plist", ZEQValue(*c.user));
        auto deck = ZEQDeckTestAccess::makeDeck(folder.path);
        deck->loadDecksPropertyList();
        c.check(*deck);
    }

    // A date string of the right length that names no day clears the date; a missing key leaves it.
    DeckFolder folder;
    auto deck = ZEQDeckTestAccess::makeDeck(folder.path);
    // Arbitrary dates that are set beforehand, so that a cleared date can be told from one that
    // was never there.
    deck->setAllowPlayingUntilDate(ZEQDate{1.0});
    deck->setDisplayAfterDate(ZEQDate{1.0});
    ZEQDeckTest::writePropertyList(folder.contents + "/Deck.plist", ZEQValue(ZEQDictionary{{"ZEQDarkShadow", false}}));
    deck->loadDecksPropertyList();
    EXPECT_TRUE(deck->allowPlayingUntilDate());
    // "2020-99-99" has ten characters but no such month or day, and "soon" is no timestamp.
    // Loading the same deck again must remove both dates set above.
    ZEQDeckTest::writePropertyList(folder.contents + "/Deck.plist",
                                   ZEQValue(ZEQDictionary{{"AllowPlayingUntilDate", "2020-99-99"}, {"DisplayAfterDate", "soon"}}));
    deck->loadDecksPropertyList();
    EXPECT_FALSE(deck->allowPlayingUntilDate());
    EXPECT_FALSE(deck->displayAfterDate());
}

// Loads whole deck folders from the fixtures, one with binary and one with XML property lists, so
// the reader is not tested only on files that the test helpers wrote.
TEST(ZEQDeckLocalization, LoadsDeckFoldersWrittenByOtherTools)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* fixture;
        const char* language;
        ZEQDeckState state;
        std::string title;
        std::optional<std::string> description;
        std::string termKey;
        std::optional<std::string> term;
        // Looked up separately from term, because the same key can be in either table. In the XML
        // fixture A1 has a text only in the user's table.
        std::optional<std::string> customTerm;
        ZEQColor textColor;
    };
    const Case cases[] = {
        {"deck-written-by-plistlib-binary", "en", ZEQDeckStatePlayable, "Seventies Fever",
         "Disco, flares & \"platform\" shoes \u2013 1970\u20131979", "c", "Mood ring", std::nullopt, ZEQColor::fromRGBA255(255, 128, 0)},
        {"deck-written-by-plistlib-binary", "es", ZEQDeckStatePlayable, "Fiebre de los setenta",
         "Bolas de discoteca y pantalones acampanados", "b", "L\u00e1mpara de lava", std::nullopt, ZEQColor::fromRGBA255(255, 128, 0)},
        {"deck-written-by-plistlib-xml", "en", ZEQDeckStatePlayable, "Gartenparty", "Your photos, your words", "A1", std::nullopt,
         "Gie\u00dfkanne", ZEQColor::fromRGBA255(255, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + "/" + c.language);
        auto deck = copyFixture(c.fixture, c.language);
        // load() hands back an error if there is one, so false means that the deck loaded.
        EXPECT_FALSE(ZEQDeckTest::load(deck));
        EXPECT_EQ(deck->deckState(), c.state);
        EXPECT_EQ(deck->localizedTitle(), c.title);
        EXPECT_EQ(deck->localizedDescription(), c.description);
        EXPECT_EQ(entry(deck->cardsLocalizations(), c.termKey), c.term);
        EXPECT_EQ(entry(deck->customCardsLocalizations(), c.termKey), c.customTerm);
        EXPECT_EQ(deck->textColor(), c.textColor);
    }

    auto binary = copyFixture("deck-written-by-plistlib-binary", "en");
    EXPECT_FALSE(ZEQDeckTest::load(binary));
    // The stored order must survive the load as it is; sorting the cards would give a, b, c.
    EXPECT_EQ(binary->cardIDsShuffled(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(binary->cardLastIndex(), 2u);
    EXPECT_TRUE(binary->hasDarkShadow());
    EXPECT_EQ(binary->cardAspectRatio(), 1);
    // Stops the test when the date is missing, because the next line dereferences it.
    ASSERT_TRUE(binary->displayAfterDate());
    EXPECT_EQ(binary->displayAfterDate()->secondsSince1970, 1433181600.0);

    auto xml = copyFixture("deck-written-by-plistlib-xml", "en");
    EXPECT_FALSE(ZEQDeckTest::load(xml));
    EXPECT_EQ(xml->deckType(), ZEQDeckTypeCustom);
    EXPECT_TRUE(xml->playInOrder());
    // The user's description is empty, yet the same fixture shows "Your photos, your words" above:
    // the fallback applies to the shown description, not to this one.
    EXPECT_EQ(xml->customDescription(), "");
    // The placement keeps fractions, whole numbers and negative numbers.
    EXPECT_EQ(xml->customImagePlacementDict(), (ZEQDictionary{{"scale", 1.5}, {"x", 10}, {"y", -4}}));
}

TEST(ZEQDeckLanguage, FollowsTheSpanishSwitchAndMovesEveryDeck)
{
    ZEQDeckTest::TemporaryResources resources;
    // Only Spanish gets a folder, so the selected bundle is absent for English and appears after
    // the switch.
    std::filesystem::create_directories(resources.path() + "/es.lproj");
    EXPECT_FALSE(ZEQDeckLanguage::isSpanishLocalizationEnabled());
    EXPECT_EQ(ZEQDeckLanguage::selectedLocalization(), "en");
    EXPECT_FALSE(ZEQDeckLanguage::selectedLocalizationBundle()) << "the resources have no en.lproj";

    DeckFolder folder;
    ZEQDeckTest::writeText(folder.contents + "/en.lproj/Deck.strings", table({{"DeckTitle", "Animals"}}));
    ZEQDeckTest::writeText(folder.contents + "/es.lproj/Deck.strings", table({{"DeckTitle", "Animales"}}));
    auto deck = ZEQDeckTestAccess::makeDeck(folder.path, ZEQDeckLanguage::selectedLocalization());
    deck->loadLocalizations();
    auto card = ZEQCard::cardWithImageURL(std::nullopt, "Cat", "A1", ZEQDeckTypeDefault);
    // Serves as a marker: the set must survive a call that changes nothing and be gone after a
    // real change of language.
    deck->setCardSet(ZEQCardSet{card});

    // The same flag again does nothing.
    ZEQDeckLanguage::setSpanishLocalizationEnabled(false, {deck});
    EXPECT_EQ(deck->localizedTitle(), "Animals");
    EXPECT_TRUE(deck->cardSet());

    // The switch acts on the decks it is given. It stores the setting, gives the deck the new
    // language, drops its cards, whose terms were in the old one, and loads the tables again: the
    // title below is Spanish without another call to loadLocalizations().
    ZEQDeckLanguage::setSpanishLocalizationEnabled(true, {deck});
    EXPECT_TRUE(ZEQDeckLanguage::isSpanishLocalizationEnabled());
    // The choice must reach the persistent domain, not just a value in memory.
    EXPECT_TRUE(ZEQUserDefaults::standardUserDefaults().persistentDomain().count("Spanish Enabled"));
    EXPECT_EQ(ZEQDeckLanguage::selectedLocalization(), "es");
    EXPECT_EQ(ZEQDeckLanguage::selectedLocalizationBundle(), resources.path() + "/es.lproj");
    EXPECT_EQ(deck->selectedLocalization(), "es");
    EXPECT_FALSE(deck->cardSet());
    EXPECT_EQ(deck->localizedTitle(), "Animales");
}
