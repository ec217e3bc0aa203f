/*
 * Checks how strings tables are read and written: the text form and the property list forms must
 * give the same key and value pairs, and broken text must give an error with file and line. Most
 * cases go through readFile or readData and compare the whole table, so an extra or missing key
 * fails too. Writing is checked by reading the file back with both the property list reader and
 * the strings reader. The last test follows a table from a resources folder through the app
 * environment to a localized string.
 */
#include "ZEQLocalization.h"
#include "ZEQPropertyList.h"
#include "ZEQStringsFile.h"
#include "ZEQTestSupport.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name)
{
    return ZEQTest::fixturesPath() + "/platform/fixtures/strings/" + name;
}

// The entries cover what the forms encode differently: quotes, line breaks, tabs and backslashes,
// characters outside ASCII in values and in a key, and a word that needs no quotes.
const ZEQStringsFile::Table kExpected = {
    {"DeckTitle", "Seventies \"Fever\""},
    {"DeckDescription", "Line one\nLine two\tTabbed \\ back"},
    {"Snowman", "\u2603 and \u00e9"},
    {"Unquoted", "Word"},
    {"Grüße", "Straße"},
};

} // namespace

// One table in every form and encoding: the text form with comments and escapes in UTF-8 and
// UTF-16 (both byte orders with a mark, little-endian without), and Python's plistlib output.
TEST(ZEQStringsFile, ReadsEveryFormAndEncodingToTheSameTable)
{
    for (const char* name : {"utf8.strings", "utf16le-bom.strings", "utf16be-bom.strings", "utf16le-no-bom.strings", "plist-xml.strings",
                             "plist-binary.strings"}) {
        SCOPED_TRACE(name);
        auto table = ZEQStringsFile::readFile(fixture(name));
        ASSERT_TRUE(table.ok()) << table.error().description();
        EXPECT_EQ(table.value(), kExpected);
    }
}

TEST(ZEQStringsFile, TextFormDetails)
{
    struct Case {
        const char* name;
        std::string text;
        ZEQStringsFile::Table expected;
    };
    // The surrogate pair is joined into one character: D83D gives 3D x 400 = F400, DE00 adds 200,
    // and with 10000 the result is 1F600, all in hexadecimal. A half without its partner becomes
    // the replacement character FFFD, and the x after it is kept.
    const Case cases[] = {
        {"empty file", "", {}},
        {"only comments", "/* a */ // b\n", {}},
        {"later key wins", "\"a\" = \"1\"; \"a\" = \"2\";", {{"a", "2"}}},
        {"no spaces", "\"a\"=\"1\";b=c;", {{"a", "1"}, {"b", "c"}}},
        {"surrogate pair", "\"a\" = \"\\UD83D\\UDE00\";", {{"a", "\U0001F600"}}},
        {"lone surrogate", "\"a\" = \"\\UD83Dx\";", {{"a", "\uFFFDx"}}},
        {"unknown escape keeps the character", "\"a\" = \"\\q\\'\";", {{"a", "q'"}}},
        {"value over two lines", "\"a\" = \"1\n2\";", {{"a", "1\n2"}}},
        {"comment between parts", "\"a\" /* x */ = // y\n \"1\" ;", {{"a", "1"}}},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF\"a\" = \"1\";", {{"a", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = ZEQStringsFile::readData(c.text, "case.strings");
        ASSERT_TRUE(table.ok()) << table.error().description();
        EXPECT_EQ(table.value(), c.expected);
    }
}

TEST(ZEQStringsFile, ParseErrorsNameTheFileAndTheLine)
{
    auto fromFile = ZEQStringsFile::readFile(fixture("missing-semicolon.strings"));
    ASSERT_FALSE(fromFile.ok());
    EXPECT_NE(fromFile.error().localizedDescription.find("missing-semicolon.strings"), std::string::npos);
    EXPECT_NE(fromFile.error().localizedDescription.find("line 3"), std::string::npos) << fromFile.error().localizedDescription;

    struct Case {
        const char* name;
        std::string text;
        int line;
    };
    const Case cases[] = {
        {"missing equals sign", "\"a\" = \"1\";\n\"b\" \"2\";", 2},
        {"missing value", "\"a\" = ;", 1},
        {"unclosed string", "\n\"a\" = \"1;\n", 2},
        {"unclosed comment", "\"a\" = \"1\";\n/* open\n\n", 2},
        {"stray character", "\"a\" = \"1\";\n\n\n@", 4},
        {"escape without digits", "\"a\" = \"\\Uzz\";", 1},
        {"invalid UTF-8", "\"a\" = \"1\";\n\"b\" = \"\xC3\x28\";", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = ZEQStringsFile::readData(c.text, "case.strings");
        ASSERT_FALSE(table.ok());
        EXPECT_EQ(table.error().userInfoString("NSFilePath"), "case.strings");
        EXPECT_EQ(table.error().userInfo.at("lineNumber").toInteger(), c.line) << table.error().localizedDescription;
    }
}

TEST(ZEQStringsFile, FuzzerFindingsAreReadWithoutCrashing)
{
    std::string folder = ZEQTest::fixturesPath() + "/platform/fixtures/fuzz";
    for (const auto& item : fs::directory_iterator(folder)) {
        SCOPED_TRACE(item.path().filename().string());
        // Whether the data is accepted does not matter here, only that reading returns. Building
        // the string from a range keeps zero bytes, which a C string would cut off.
        auto bytes = ZEQTest::readBytes(item.path().string());
        (void)ZEQStringsFile::readData(std::string(bytes.begin(), bytes.end()), "fuzz").ok();
    }
    EXPECT_FALSE(ZEQStringsFile::readFile(folder + "/strings-binary-string-with-nul.strings").ok());
}

TEST(ZEQStringsFile, WritesAnXMLPropertyListAndKeepsOtherValuesInTheDictionaryReader)
{
    std::string folder = ZEQTest::makeTemporaryFolder("strings-write");
    std::string path = folder + "/Deck.strings";
    ASSERT_TRUE(ZEQStringsFile::writeFile(kExpected, path).ok());
    // Reading with the general reader proves that the file is a real property list and not merely
    // something the strings reader accepts.
    auto asPropertyList = ZEQPropertyList::readFile(path);
    ASSERT_TRUE(asPropertyList.ok());
    EXPECT_EQ(asPropertyList.value()["DeckTitle"].asString(), "Seventies \"Fever\"");
    auto back = ZEQStringsFile::readFile(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), kExpected);
    // Exactly one entry means that writing left no temporary file beside the table.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // A user table may hold a dictionary beside its strings (the cover photo's placement).
    ZEQValue withPlacement(ZEQDictionary{{"DeckTitle", "Mine"}, {"DeckCustomImagePlacementDict", ZEQDictionary{{"x", 1.5}}}});
    ASSERT_TRUE(ZEQPropertyList::writeFile(withPlacement, path).ok());
    auto dictionary = ZEQStringsFile::readDictionaryFile(path);
    ASSERT_TRUE(dictionary.ok());
    EXPECT_EQ(ZEQValue(dictionary.value()), withPlacement);
    // The plain reader skips the nested dictionary instead of failing, so such a table still gives
    // its strings; the dictionary reader above keeps both.
    auto stringsOnly = ZEQStringsFile::readFile(path);
    ASSERT_TRUE(stringsOnly.ok());
    EXPECT_EQ(stringsOnly.value(), (ZEQStringsFile::Table{{"DeckTitle", "Mine"}}));
}

TEST(ZEQLocalization, ReadsTheResourcesTablesInTheTextForm)
{
    ZEQTest::TemporaryContainer container;
    std::string resources = ZEQTest::makeTemporaryFolder("resources");
    fs::copy_file(ZEQTest::resourcesPath() + "/Info.plist", resources + "/Info.plist");
    fs::create_directories(resources + "/en.lproj");
    // FF FE is the little-endian mark, and each ASCII character becomes its own byte followed by a
    // zero byte, so P is written as 50 00. This shortcut holds for ASCII text only.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("/* UTF-16 */ \"Play\" = \"Go!\";"))
        utf16 += std::string{c, '\0'};
    ZEQTest::writeBytes(resources + "/en.lproj/Localizable.strings", utf16);
    ZEQAppEnvironment::Options options;
    options.containerPath = container.path();
    options.resourcesPath = resources;
    ZEQAppEnvironment::setShared(std::make_shared<ZEQAppEnvironment>(options));
    ZEQLocalization::reset();
    // The default differs from the table's value by intent of the check: if the table were not
    // found, the result would be Play! and the test would fail.
    EXPECT_EQ(ZEQLocalizedString("Play", "Play!"), "Go!");
}
