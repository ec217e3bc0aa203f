/*
 * Packs real folders with writeZipArchiveOfFolder and checks the result from three sides: the
 * entry names our own reader lists, the verdict of the system's unzip tool, and the files
 * extractArchiveSafely puts back on disk. The reading helpers open the file afresh at each call,
 * so a check sees what is on disk at that moment. The second test writes to one archive path
 * throughout, so its steps build on one another and cannot be reordered.
 */
#include "ZEQTestSupport.h"
#include "ZEQZipArchive.h"
#include "ZEQZipWriter.h"

#include <cstdlib>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

void writeFile(const std::string& path, const std::string& bytes)
{
    // Makes the parents first, so that a test can name a nested path such as Cards/a.png without
    // creating Cards itself.
    fs::create_directories(fs::path(path).parent_path());
    ZEQTest::writeBytes(path, bytes);
}

std::string readText(const std::string& path)
{
    auto bytes = ZEQTest::readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> entryNames(const std::string& archivePath)
{
    auto archive = ZEQZipArchive::open(archivePath);
    // Not fatal: an archive that cannot be opened gives an empty list, but the test still fails
    // here, even where the caller expects no entries.
    EXPECT_TRUE(archive.ok()) << (archive.ok() ? "" : archive.error().localizedDescription);
    std::vector<std::string> names;
    if (archive.ok()) {
        for (const auto& entry : archive.value()->entries())
            names.push_back(entry.name);
    }
    return names;
}

} // namespace

TEST(ZEQZipWriter, PacksAFolderThatInfoZipAndOurReaderUnpackAlikeLeavingLinksOut)
{
    std::string folder = ZEQTest::makeTemporaryFolder("packed");
    writeFile(folder + "/info.plist", "<plist/>");
    // The length is explicit because a zero byte follows "PNG": built from the bare literal, the
    // string would end after 4 of its 7 bytes.
    writeFile(folder + "/Cards/a.png", std::string("\x89PNG\0\x01\x02", 7));
    fs::create_directories(folder + "/Empty");
    fs::create_symlink("/etc/passwd", folder + "/link");
    std::string archive = ZEQTest::makeTemporaryFolder("archives") + "/Road Trip.deck";

    ASSERT_TRUE(writeZipArchiveOfFolder(folder, archive).ok());

    // Compares the order as well: a folder's entry ends in a slash and comes before its contents,
    // and the empty folder has an entry of its own.
    EXPECT_EQ(entryNames(archive), (std::vector<std::string>{"Cards/", "Cards/a.png", "Empty/", "info.plist"}));
    std::string test = "unzip -tq '" + archive + "' >/dev/null";
    EXPECT_EQ(std::system(test.c_str()), 0) << "Info-ZIP finds the archive sound";
    std::string unpacked = ZEQTest::makeTemporaryFolder("unpacked") + "/deck";
    ASSERT_TRUE(extractArchiveSafely(archive, unpacked).ok());
    EXPECT_EQ(readText(unpacked + "/info.plist"), "<plist/>");
    EXPECT_EQ(readText(unpacked + "/Cards/a.png"), std::string("\x89PNG\0\x01\x02", 7));
    EXPECT_TRUE(fs::is_directory(unpacked + "/Empty"));
    // symlink_status looks at the link itself; a plain exists would follow it and miss a link
    // whose target is absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(unpacked + "/link")));
}

TEST(ZEQZipWriter, ReplacesAnEarlierArchiveOnlyWithAWholeOne)
{
    std::string archives = ZEQTest::makeTemporaryFolder("archives");
    std::string archive = archives + "/deck.deck";
    std::string first = ZEQTest::makeTemporaryFolder("first");
    writeFile(first + "/one.txt", "1");
    ASSERT_TRUE(writeZipArchiveOfFolder(first, archive).ok());

    std::string second = ZEQTest::makeTemporaryFolder("second");
    writeFile(second + "/two.txt", "2");
    ASSERT_TRUE(writeZipArchiveOfFolder(second, archive).ok());
    EXPECT_EQ(entryNames(archive), (std::vector<std::string>{"two.txt"}));

    auto missing = writeZipArchiveOfFolder(second + "/missing", archive);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().domain, ZEQZipErrorDomain);
    EXPECT_EQ(missing.error().code, ZEQZipErrorCodeWriteFailed);
    EXPECT_EQ(entryNames(archive), (std::vector<std::string>{"two.txt"})) << "the earlier archive stays";

    std::string empty = ZEQTest::makeTemporaryFolder("empty");
    ASSERT_TRUE(writeZipArchiveOfFolder(empty, archive).ok());
    EXPECT_TRUE(entryNames(archive).empty());

    std::size_t files = 0;
    // Counts whatever lies beside the archive after three successful writes and a failed one; only
    // deck.deck may remain.
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(archives))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}
