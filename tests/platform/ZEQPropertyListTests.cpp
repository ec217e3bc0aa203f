/*
 * Reads property lists in XML and binary form, writes them as XML, and compares the values, the
 * files left on disk and the errors. Good input comes from fixtures and from values written and
 * read back; bad input is mostly built in memory and passed as bytes with a name for messages.
 * Reading gives a value or an error, so each test checks `ok` before it touches either one.
 * Malformed content must end in the one error code for corrupt lists, whichever form it has.
 */
#include "ZEQPropertyList.h"
#include "ZEQTestSupport.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name)
{
    return ZEQTest::fixturesPath() + "/platform/fixtures/plist/" + name;
}

std::vector<std::string> folderListing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared.
    // Hidden files are included, which lets a leftover temporary file show.
    std::sort(names.begin(), names.end());
    return names;
}

ZEQData bytesOf(const std::string& text)
{
    return ZEQData(text.begin(), text.end());
}

} // namespace

// The fixtures were written by Python's plistlib, in XML and in binary form, from one dictionary.
TEST(ZEQPropertyList, ReadsWhatPythonWritesInBothForms)
{
    for (const char* name : {"python-xml.plist", "python-binary.plist"}) {
        SCOPED_TRACE(name);
        auto read = ZEQPropertyList::readFile(fixture(name));
        ASSERT_TRUE(read.ok()) << read.error().description();
        const ZEQValue& value = read.value();
        EXPECT_EQ(value["String"].asString(), "Grüße \u2603 <&>");
        EXPECT_EQ(value["Negative"], ZEQValue(-1));
        // This is 2^53 + 1, the first whole number a double cannot hold. A reader that went
        // through a double would give 9007199254740992.
        EXPECT_EQ(value["Large"], ZEQValue(9007199254740993LL));
        EXPECT_EQ(value["Real"], ZEQValue(0.1));
        EXPECT_EQ(value["True"], ZEQValue(true));
        EXPECT_EQ(value["False"], ZEQValue(false));
        // `ZEQDate` counts seconds from 1970 while the binary form counts from 2001, so the stored
        // 478359015 needs 978307200 added to give this value.
        EXPECT_EQ(value["Date"], ZEQValue(ZEQDate{1456666215}));
        EXPECT_EQ(value["Old"], ZEQValue(ZEQDate{-5364662400})); // 1800-01-01
        // Beyond 32 bits, signed or unsigned, so the seconds must be kept in a wider type
        // throughout.
        EXPECT_EQ(value["Far"], ZEQValue(ZEQDate{7271208000}));  // 2200-06-01 12:00
        EXPECT_EQ(value["Data"], ZEQValue(ZEQData{0x00, 0x01, 0xFE, 0xFF}));
        EXPECT_EQ(value["Array"], ZEQValue(ZEQArray{"a", 2, ZEQDictionary{{"Nested", ZEQArray{true}}}}));
        EXPECT_EQ(value["Empty"], ZEQValue(ZEQDictionary{}));
    }
}

// The XML form keeps dates to the second, so the cases are whole seconds.
TEST(ZEQPropertyList, DatesOfAnyYearAndSignedIntegersSurviveWritingAndReading)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        ZEQValue value;
    };
    // Year 1 needs its leading zeros in the XML date. The magnitude of the smallest integer is one
    // more than the largest, so reading the digits as a positive number and then negating it would
    // overflow.
    const Case cases[] = {
        {"year 1", ZEQDate{-62135596800}},  {"year 1800", ZEQDate{-5364662400}},
        {"year 2200", ZEQDate{7271208000}}, {"smallest integer", ZEQValue(static_cast<long long>(INT64_MIN))},
        {"minus one", ZEQValue(-1)},        {"largest integer", ZEQValue(static_cast<long long>(INT64_MAX))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is the same for all cases, so from the second one on the write must also
        // replace an existing file.
        std::string path = container.path() + "/Value.plist";
        ZEQValue value(ZEQDictionary{{"v", c.value}});
        ASSERT_TRUE(ZEQPropertyList::writeFile(value, path).ok());
        auto read = ZEQPropertyList::readFile(path);
        ASSERT_TRUE(read.ok()) << read.error().description();
        EXPECT_EQ(read.value(), value);
    }
}

TEST(ZEQPropertyList, WritingLeavesOnlyTheTargetAndKeepsKeysInOrder)
{
    std::string folder = ZEQTest::makeTemporaryFolder("plist-write");
    // The keys are given out of order at both levels; the order expected in the file is the sorted
    // one, also inside the nested dictionary.
    ZEQValue value(ZEQDictionary{{"b", 2}, {"a", 1}, {"c", ZEQDictionary{{"z", 1}, {"y", 2}}}});
    ASSERT_TRUE(ZEQPropertyList::writeFile(value, folder + "/Info.plist").ok());
    // A temporary file used while writing would show up here if it stayed behind.
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"Info.plist"});
    auto bytes = ZEQTest::readBytes(folder + "/Info.plist");
    std::string text(bytes.begin(), bytes.end());
    EXPECT_LT(text.find("<key>a</key>"), text.find("<key>b</key>"));
    EXPECT_LT(text.find("<key>b</key>"), text.find("<key>c</key>"));
    EXPECT_LT(text.find("<key>y</key>"), text.find("<key>z</key>"));

    // Writing does not create missing folders. The listing afterwards must be unchanged, with
    // neither a new folder nor a partial file in it.
    auto failed = ZEQPropertyList::writeFile(value, folder + "/missing-folder/Info.plist");
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"Info.plist"});
}

TEST(ZEQPropertyList, ADanglingKeyIsAnErrorThatNamesItsLine)
{
    auto read = ZEQPropertyList::readFile(fixture("dangling-key.plist"));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code, ZEQPropertyListReadCorruptError);
    EXPECT_NE(read.error().localizedDescription.find("dangling-key.plist"), std::string::npos);
    // The line number belongs to the fixture's layout, so adding or removing lines above the key
    // there changes what is expected here.
    EXPECT_NE(read.error().localizedDescription.find("line 7"), std::string::npos) << read.error().localizedDescription;
}

TEST(ZEQPropertyList, MalformedDocumentsAreErrors)
{
    const std::string head = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">";
    struct Case {
        const char* name;
        std::string text;
    };
    // The shared head is valid, so in the cases that use it the fault lies in what follows. The
    // last two go without it: plain text, and data that starts with the binary form's marker but
    // breaks off before its structure is complete.
    const Case cases[] = {
        {"two keys in a row", head + "<dict><key>a</key><key>b</key><string>x</string></dict></plist>"},
        {"value without key", head + "<dict><string>x</string></dict></plist>"},
        {"key in an array", head + "<array><key>a</key></array></plist>"},
        {"two root values", head + "<string>a</string><string>b</string></plist>"},
        {"empty plist", head + "</plist>"},
        {"unclosed dictionary", head + "<dict><key>a</key><string>x</string></plist>"},
        {"element inside a string", head + "<string><true/></string></plist>"},
        {"unknown element", head + "<dict><key>a</key><float>1</float></dict></plist>"},
        {"text beside values", head + "<array>loose<string>a</string></array></plist>"},
        {"cut off", head + "<array><string>a</str"},
        {"not a property list", "hello"},
        {"truncated binary", "bplist00\xd1\x01\x02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = ZEQPropertyList::readData(bytesOf(c.text), "case.plist");
        // The name stands in for a file path, as the data comes from memory. If a case is wrongly
        // accepted, the message shows the value that was read.
        ASSERT_FALSE(read.ok()) << read.value().description();
        EXPECT_EQ(read.error().code, ZEQPropertyListReadCorruptError);
    }
}

TEST(ZEQPropertyList, AcceptsCommentsDeclarationsAndAByteOrderMark)
{
    // The first three bytes are the UTF-8 byte order mark and must be skipped before the
    // declaration. The `<dict>` inside the comment must not open a dictionary, the CDATA text
    // keeps its bare `<`, and `<dict/>` counts as an empty dictionary.
    std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<!-- a comment with <dict> in it -->\n"
                       "<plist version=\"1.0\"><dict><key>a</key><string><![CDATA[x<y]]></string>"
                       "<key>e</key><dict/></dict></plist>\n";
    auto read = ZEQPropertyList::readData(bytesOf(text), "case.plist");
    ASSERT_TRUE(read.ok()) << read.error().description();
    EXPECT_EQ(read.value(), ZEQValue(ZEQDictionary{{"a", "x<y"}, {"e", ZEQDictionary{}}}));
}

// Inputs that once crashed a reader under the fuzzers (tools/run-fuzzers.sh) are kept in
// fixtures/fuzz; every reader must turn each of them into a result or an error.
TEST(ZEQPropertyList, FuzzerFindingsAreReadWithoutCrashing)
{
    // Results are thrown away in the loop, since either outcome will do and only a crash or a hang
    // fails it.
    std::string folder = ZEQTest::fixturesPath() + "/platform/fixtures/fuzz";
    int files = 0;
    for (const auto& item : fs::directory_iterator(folder)) {
        SCOPED_TRACE(item.path().filename().string());
        auto bytes = ZEQTest::readBytes(item.path().string());
        (void)ZEQPropertyList::readData(bytes, "fuzz").ok();
        ++files;
    }
    // Without this, an empty folder would let the test pass with nothing read.
    EXPECT_GT(files, 0);

    // This input has a fixed outcome: a string holding a NUL is refused, and the error says so.
    auto withNul = ZEQPropertyList::readFile(folder + "/plist-binary-string-with-nul.plist");
    ASSERT_FALSE(withNul.ok());
    EXPECT_NE(withNul.error().localizedDescription.find("NUL"), std::string::npos);
}
