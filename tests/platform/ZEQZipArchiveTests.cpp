/*
 * Reads and unpacks fixture archives and checks both the result and what is left on disk.
 * extractArchiveSafely() either replaces the target folder as a whole or returns an error and
 * changes nothing, which the tests check by comparing snapshot() of the parent folder before and
 * after. ZEQZipArchive::open() gives the list of entries and extractEntry() writes a single one.
 * An archive with an unsafe name or a symbolic link can still be opened and listed; it is refused
 * when it is unpacked.
 */
#include "ZEQPropertyList.h"
#include "ZEQStringsFile.h"
#include "ZEQTestSupport.h"
#include "ZEQZipArchive.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name)
{
    return ZEQTest::fixturesPath() + "/platform/fixtures/zip/" + name;
}

// Every path below `folder` with the bytes of each file, so that a test can tell that nothing
// changed.
std::map<std::string, std::string> snapshot(const std::string& folder)
{
    std::map<std::string, std::string> items;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        // Relative paths leave the temporary folder's own name out, so a snapshot can be compared
        // with a fixed list.
        auto relative = fs::relative(item.path(), folder).string();
        if (item.is_regular_file()) {
            auto bytes = ZEQTest::readBytes(item.path().string());
            items[relative] = std::string(bytes.begin(), bytes.end());
        } else {
            // Folders get a marker as their value, so an empty folder left behind shows up as
            // well.
            items[relative] = "<folder>";
        }
    }
    return items;
}

std::string readText(const std::string& path)
{
    auto bytes = ZEQTest::readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A deck-like folder whose "Contents" already holds older contents.
struct Target {
    // Has to stay above contents, which is built from it: members are initialised in the order of
    // their declaration.
    std::string parent = ZEQTest::makeTemporaryFolder("deck");
    std::string contents = parent + "/Contents";
    Target()
    {
        fs::create_directories(contents + "/Cards");
        ZEQTest::writeBytes(contents + "/Old.txt", "old contents");
    }
};

} // namespace

TEST(ZEQZipArchive, SignatureTestLooksAtTheFirstBytes)
{
    std::string folder = ZEQTest::makeTemporaryFolder("signature");
    // An archive without entries is just the end record, four signature bytes and 18 zero bytes,
    // so it starts differently from one with files and has to be accepted too.
    ZEQTest::writeBytes(folder + "/empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    // Two bytes are fewer than the signature needs, which has to give false.
    ZEQTest::writeBytes(folder + "/short.zip", "PK");
    struct Case {
        std::string path;
        bool expected;
    };
    // A missing file and a folder count as no archive, without an error of their own.
    const Case cases[] = {
        {fixture("infozip-deflated.zip"), true},
        {fixture("python-zipfile.zip"), true},
        {fixture("truncated.zip"), true}, // only opening finds the damage
        {folder + "/empty.zip", true},
        {folder + "/short.zip", false},
        {ZEQTest::fixturesPath() + "/platform/fixtures/plist/python-xml.plist", false},
        {folder + "/missing.zip", false},
        {folder, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ZEQZipArchive::hasZipSignature(c.path), c.expected);
    }
}

TEST(ZEQZipArchive, ListsTheCentralDirectoryInOrder)
{
    auto archive = ZEQZipArchive::open(fixture("infozip-deflated.zip"));
    ASSERT_TRUE(archive.ok()) << archive.error().description();
    std::vector<std::string> names;
    for (const auto& entry : archive.value()->entries())
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Deck.plist", "Cards/", "Cards/12.png", "en.lproj/", "en.lproj/Cards.strings"}));
    const auto& entries = archive.value()->entries();
    // Folders are entries of their own, with a name that ends in a slash.
    EXPECT_TRUE(entries[1].isDirectory);
    EXPECT_FALSE(entries[2].isDirectory);
    EXPECT_EQ(entries[4].uncompressedSize, 640u);
    EXPECT_EQ(entries[4].compressionMethod, 8); // deflate
    // The index is the entry's place in the list, counted from 0.
    EXPECT_EQ(entries[4].index, 4u);

    auto symlinks = ZEQZipArchive::open(fixture("symlink.zip"));
    ASSERT_TRUE(symlinks.ok());
    auto link = std::find_if(symlinks.value()->entries().begin(), symlinks.value()->entries().end(),
                             [](const ZEQZipEntry& e) { return e.name == "Cards/13.png"; });
    // Has to stop the test here, since the next line would otherwise dereference the end iterator.
    ASSERT_NE(link, symlinks.value()->entries().end());
    EXPECT_TRUE(link->isSymbolicLink);
}

TEST(ZEQZipArchive, UnpacksArchivesMadeByOtherToolsAndReplacesTheOldContents)
{
    // Stored and compressed entries go through the same checks, so both methods have to give the
    // same files.
    for (const char* name : {"infozip-stored.zip", "infozip-deflated.zip"}) {
        SCOPED_TRACE(name);
        Target target;
        ASSERT_TRUE(extractArchiveSafely(fixture(name), target.contents).ok());
        auto deck = ZEQPropertyList::readFile(target.contents + "/Deck.plist");
        ASSERT_TRUE(deck.ok());
        EXPECT_EQ(deck.value()["ZEQDeckType"], ZEQValue(-1));
        auto cards = ZEQStringsFile::readFile(target.contents + "/en.lproj/Cards.strings");
        ASSERT_TRUE(cards.ok());
        EXPECT_EQ(cards.value().at("12"), "Disco");
        EXPECT_EQ(fs::file_size(target.contents + "/Cards/12.png"), 75u);
        // The old contents are replaced, not merged: Old.txt is not in the archive and has to be
        // gone.
        EXPECT_FALSE(fs::exists(target.contents + "/Old.txt"));
        // Nothing but the contents is left beside them: no staging folder, no old copy.
        EXPECT_EQ(snapshot(target.parent).count("Contents"), 1u);
        EXPECT_EQ(std::distance(fs::directory_iterator(target.parent), fs::directory_iterator()), 1);
    }

    // Neither "new" nor "Contents" exists yet, so unpacking has to create the folders above the
    // target as well.
    std::string fresh = ZEQTest::makeTemporaryFolder("fresh") + "/new/Contents";
    ASSERT_TRUE(extractArchiveSafely(fixture("python-zipfile.zip"), fresh).ok());
    // 100 times "one" is 300 bytes. With 3 for "two" and 21 for Deck.strings the archive unpacks
    // to 324 bytes, the number the free space test uses.
    std::string ones;
    for (int i = 0; i < 100; ++i)
        ones += "one";
    EXPECT_EQ(snapshot(fresh), (std::map<std::string, std::string>{
                                   {"Cards", "<folder>"},
                                   {"Cards/1.txt", ones},
                                   {"Cards/2.txt", "two"},
                                   {"Deck.strings", "\"DeckTitle\" = \"Zip\";\n"},
                               }));
}

// Each bad archive ends in an error; the old contents stay exactly as they were and nothing is
// written anywhere else, the staging folder included.
TEST(ZEQZipArchive, BadArchivesChangeNothing)
{
    struct Case {
        const char* archive;
        ZEQZipErrorCode code;
        const char* message;
    };
    const Case cases[] = {
        {"zip-slip.zip", ZEQZipErrorCodeUnsafeEntry, "Could not unpack ../escaped.txt from "},
        {"absolute-name.zip", ZEQZipErrorCodeUnsafeEntry, "Could not unpack /tmp/brovix-absolute.txt from "},
        {"backslash-name.zip", ZEQZipErrorCodeUnsafeEntry, "Could not unpack \\escaped.txt from "},
        {"nul-name.zip", ZEQZipErrorCodeUnsafeEntry, "NUL"},
        {"symlink.zip", ZEQZipErrorCodeUnsafeEntry, "Could not unpack Cards/13.png from "},
        {"lzma.zip", ZEQZipErrorCodeUnsupportedMethod, "method 14"},
        {"crc-flipped.zip", ZEQZipErrorCodeCorruptEntry, "Could not unpack Cards/2.txt from "},
        {"size-lie.zip", ZEQZipErrorCodeCorruptEntry, "more data than its declared size"},
        {"truncated.zip", ZEQZipErrorCodeNotAnArchive, "could not be opened"},
        {"missing.zip", ZEQZipErrorCodeNotAnArchive, "could not be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        // Each archive gets a folder of its own, so whatever one leaves behind cannot affect the
        // next.
        Target target;
        auto before = snapshot(target.parent);
        ZEQZipExtractionOptions options;
        // This name has to turn up in each message, so that the user can tell which archive
        // failed.
        options.nameForErrors = "Deck.Disco";
        auto status = extractArchiveSafely(fixture(c.archive), target.contents, options);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().domain, ZEQZipErrorDomain);
        EXPECT_EQ(status.error().code, c.code) << status.error().localizedDescription;
        EXPECT_NE(status.error().localizedDescription.find(c.message), std::string::npos) << status.error().localizedDescription;
        EXPECT_NE(status.error().localizedDescription.find("Deck.Disco"), std::string::npos);
        // Compares the whole parent folder, so a leftover beside Contents is noticed as well as a
        // change inside it.
        EXPECT_EQ(snapshot(target.parent), before);
        // One level above the parent, which the snapshot does not cover.
        EXPECT_FALSE(fs::exists(target.parent + "/../escaped.txt"));
    }
    EXPECT_FALSE(fs::exists("/tmp/brovix-absolute.txt"));
}

TEST(ZEQZipArchive, RefusesArchivesLargerThanTheFreeSpaceBeforeWriting)
{
    Target target;
    auto before = snapshot(target.parent);
    std::string askedFolder;
    ZEQZipExtractionOptions options;
    // Takes the place of the real disk's answer, so the result does not depend on the machine, and
    // notes which folder was asked about.
    options.freeBytes = [&](const std::string& folder) -> std::optional<std::uint64_t> {
        askedFolder = folder;
        return 100;
    };
    auto status = extractArchiveSafely(fixture("python-zipfile.zip"), target.contents, options);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, ZEQZipErrorCodeNotEnoughSpace);
    // The error carries the unpacked size, 300 + 3 + 21 = 324, which is more than the 100 bytes on
    // offer.
    EXPECT_EQ(status.error().userInfo.at("requiredBytes").toInteger(), 324);
    // Space is asked for the folder that holds Contents, not for Contents itself.
    EXPECT_EQ(fs::path(askedFolder), fs::path(target.parent));
    EXPECT_EQ(snapshot(target.parent), before);

    // Exactly as many free bytes as needed are enough; only less is refused.
    options.freeBytes = [](const std::string&) -> std::optional<std::uint64_t> { return 324; };
    EXPECT_TRUE(extractArchiveSafely(fixture("python-zipfile.zip"), target.contents, options).ok());
}

// Entry by entry, as the contents installation walks the directory: entries before a damaged one
// stay, the damaged one leaves no file and no temporary behind.
TEST(ZEQZipArchive, ExtractsSingleEntriesAndStopsAtTheDamagedOne)
{
    std::string folder = ZEQTest::makeTemporaryFolder("entries");
    // Opening succeeds although an entry is damaged, as the damage is found only when that entry's
    // data is unpacked.
    auto archive = ZEQZipArchive::open(fixture("crc-flipped.zip"), "Deck.Disco");
    ASSERT_TRUE(archive.ok());
    const auto& entries = archive.value()->entries();
    ASSERT_EQ(entries.size(), 2u);
    std::uint64_t written = 0;
    EXPECT_TRUE(archive.value()->extractEntry(entries[0], folder, &written).ok());
    auto second = archive.value()->extractEntry(entries[1], folder, &written);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code, ZEQZipErrorCodeCorruptEntry);
    EXPECT_NE(second.error().localizedDescription.find("Could not unpack Cards/2.txt from Deck.Disco"), std::string::npos);
    // Only the first entry counts: the failed one adds nothing to the total.
    EXPECT_EQ(written, 300u);
    // The text is read from the file itself, so this comparison is about which paths exist; the
    // length is checked below.
    EXPECT_EQ(snapshot(folder),
              (std::map<std::string, std::string>{{"Cards", "<folder>"}, {"Cards/1.txt", readText(folder + "/Cards/1.txt")}}));
    EXPECT_EQ(fs::file_size(folder + "/Cards/1.txt"), 300u);

    auto slip = ZEQZipArchive::open(fixture("zip-slip.zip"));
    ASSERT_TRUE(slip.ok());
    // The byte counter is optional and left out here.
    auto refused = slip.value()->extractEntry(slip.value()->entries()[1], folder);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, ZEQZipErrorCodeUnsafeEntry);
    EXPECT_FALSE(fs::exists(folder + "/../escaped.txt"));
}

TEST(ZEQZipEntry, UnsafeNames)
{
    struct Case {
        const char* name;
        bool safe;
    };
    // Only a whole ".." between separators is refused, so "a..b.png" passes. A backslash counts as
    // a separator like the slash, and a leading one makes the name absolute. "./" in front of a
    // name does no harm, but "." alone names no file.
    const Case cases[] = {
        {"Cards/12.png", true}, {"a..b.png", true}, {"./Cards/12.png", true},
        {"Cards/", true},       {"../x", false},    {"Cards/../../x", false},
        {"Cards/..", false},    {"..\\x", false},   {"Cards\\..\\x", false},
        {"/etc/passwd", false}, {"\\x", false},     {"", false},
        {".", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQZipEntry entry;
        entry.name = c.name;
        // Set by hand because no archive fills in the entry here. The test for an empty name comes
        // first, as back() must not be called on an empty string.
        entry.isDirectory = !entry.name.empty() && entry.name.back() == '/';
        // unsafeReason() gives an empty optional for a name that may be unpacked.
        EXPECT_EQ(!entry.unsafeReason().has_value(), c.safe);
    }
}
