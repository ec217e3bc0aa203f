/*
 * Checks the basic value types and what is built on them: lenient conversions, property list
 * files, errors, log lines and localized strings. Reading a value of the wrong kind gives a
 * neutral result such as null, zero or an empty array, while reading a bad file gives an error
 * with a code. Log output is captured and compared line by line, and localized strings are looked
 * up in a table that the test puts in place itself.
 */
#include "ZEQError.h"
#include "ZEQLog.h"
#include "ZEQLocalization.h"
#include "ZEQPropertyList.h"
#include "ZEQTestSupport.h"

TEST(ZEQValue, LenientReadersConvertNumbersAndNumericStrings)
{
    struct Case {
        const char* name;
        ZEQValue value;
        bool b;
        std::int64_t i;
        double d;
    };
    // The readers judge the same value separately: YES is true as a boolean but 0 as a number,
    // since it has no digits. 2.75 loses its fraction as an integer and gives 2, and -1 is true
    // because it is not zero.
    const Case cases[] = {
        {"true", ZEQValue(true), true, 1, 1.0},        {"integer", ZEQValue(-1), true, -1, -1.0},
        {"real", ZEQValue(2.75), true, 2, 2.75},       {"numeric string", ZEQValue("42"), true, 42, 42.0},
        {"YES string", ZEQValue("YES"), true, 0, 0.0}, {"word", ZEQValue("abc"), false, 0, 0.0},
        {"null", ZEQValue(), false, 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.toBool(), c.b);
        EXPECT_EQ(c.value.toInteger(), c.i);
        EXPECT_DOUBLE_EQ(c.value.toDouble(), c.d);
    }
}

TEST(ZEQValue, DictionaryLookUpsOfMissingKeysAndOtherKindsGiveNull)
{
    ZEQValue dict(ZEQDictionary{{"a", 1}});
    EXPECT_TRUE(dict["missing"].isNull());
    // Looking up a key in a number gives null instead of failing, so chained look-ups need no
    // check of the kind at each step.
    EXPECT_TRUE(ZEQValue(5)["a"].isNull());
    EXPECT_EQ(dict["a"].toInteger(), 1);
    EXPECT_TRUE(ZEQValue("x").asArray().empty());
}

TEST(ZEQPropertyList, RoundTripsNestedValuesAndGivesIdenticalBytesTwice)
{
    ZEQTest::TemporaryContainer container;
    // The keys are not in alphabetical order and the values mix kinds, so the round trip also
    // covers text that XML must escape, raw bytes and a date.
    ZEQValue value(ZEQDictionary{
        {"zeta", -1},
        {"alpha", ZEQArray{1.5, true, "text & <tags>", ZEQData{1, 2, 3}}},
        {"date", ZEQDate{1'500'000'000}},
        {"nested", ZEQDictionary{{"k", "v"}}},
    });
    std::string path = container.path() + "/Test.plist";
    ASSERT_TRUE(ZEQPropertyList::writeFile(value, path).ok());
    auto first = ZEQTest::readBytes(path);
    ASSERT_TRUE(ZEQPropertyList::writeFile(value, path).ok());
    // Equal bytes mean that the output depends on the value alone, with nothing such as a time or
    // a changing key order in it.
    EXPECT_EQ(first, ZEQTest::readBytes(path));
    auto read = ZEQPropertyList::readFile(path);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), value);
}

TEST(ZEQPropertyList, MissingAndCorruptFilesAreErrors)
{
    auto missing = ZEQPropertyList::readFile("/nonexistent/brovix/none.plist");
    ASSERT_FALSE(missing.ok());
    // The code tells a file that does not exist from one that cannot be parsed, so callers can
    // treat the two differently.
    EXPECT_EQ(missing.error().code, ZEQFileReadNoSuchFileError);
    auto corrupt = ZEQPropertyList::readData(ZEQData{'n', 'o', 'p', 'e'});
    ASSERT_FALSE(corrupt.ok());
    EXPECT_EQ(corrupt.error().code, ZEQPropertyListReadCorruptError);
}

TEST(ZEQError, DescriptionCarriesDomainCodeTextAndUnderlyingError)
{
    auto error = ZEQError::make("ZEQDeckError", 40960, "Invalid", {{"deckIdentifier", "net.brovix.Brovix.Deck.Animals"}})
                     .withUnderlyingError(ZEQPOSIXError(2, "/x"));
    auto text = error.description();
    EXPECT_NE(text.find("Domain=ZEQDeckError Code=40960 \"Invalid\""), std::string::npos);
    EXPECT_NE(text.find("deckIdentifier=net.brovix.Brovix.Deck.Animals"), std::string::npos);
    // The domain of the inner error must appear in the outer description, so that one log line
    // shows the cause as well.
    EXPECT_NE(text.find("NSPOSIXErrorDomain"), std::string::npos);
    EXPECT_EQ(error.userInfoString("deckIdentifier"), "net.brovix.Brovix.Deck.Animals");
}

TEST(ZEQLog, ErrorLinesKeepTheirTwoForms)
{
    ZEQTest::LogCapture log;
    // With a line number the name is followed by a colon and the number; the call below has none
    // and leaves both out.
    ZEQLogError("ZEQDeck::loadCardsWithCompletionHandler", 42, "boom");
    ZEQLogError("ZEQDeck::saveWithCompletionHandler", "bang");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ZEQDeck::loadCardsWithCompletionHandler:42 - Error: boom");
    EXPECT_EQ(lines[1], "ZEQDeck::saveWithCompletionHandler - Error: bang");
    EXPECT_EQ(ZEQShortFunctionName("void ZEQDeck::load(std::function<void(int)>) const"), "ZEQDeck::load");
    // The return type contains a space inside its angle brackets, so cutting at the first space
    // would leave a part of it. The template argument of the class belongs to the name and stays.
    EXPECT_EQ(ZEQShortFunctionName("std::map<int, int> ns::Foo<int>::bar(int)"), "ns::Foo<int>::bar");
}

TEST(ZEQLocalization, TablesAnswerBeforeDefaultsAndEmptyDefaultsGiveTheKey)
{
    ZEQLocalization::setTableOverride("Localizable", ZEQLocalization::Table{{"Known", "From table"}});
    EXPECT_EQ(ZEQLocalizedString("Known", "Default"), "From table");
    EXPECT_EQ(ZEQLocalizedString("Unknown", "Default"), "Default");
    // An empty default counts as none, so the key itself is shown instead of blank text.
    EXPECT_EQ(ZEQLocalizedString("Unknown", ""), "Unknown");
    // The override applies to the whole process; without removing it, later tests would get their
    // strings from this table.
    ZEQLocalization::setTableOverride("Localizable", std::nullopt);
}
