/*
 * Loads font files through the shared font manager and compares two records: the manager's map
 * from path to family name, and the fonts known to ZEQFonts. Both are shared between tests, so a
 * test that loads a font also unloads it before it ends.
 */
#include "ZEQFontManager.h"
#include "ZEQFonts.h"
#include "ZEQTestSupport.h"

#include <filesystem>

namespace {

const std::string kBlockFamily = "Brovix Test Blocks";

// A copy of the block font under a path of its own, so that each test registers its own file.
std::string copyOfBlockFont()
{
    std::string path = ZEQTest::makeTemporaryFolder("fonts") + "/Blocks.ttf";
    // One test deletes its font file, so working on a copy also keeps the fixture in place.
    std::filesystem::copy_file(ZEQTest::fixturesPath() + "/platform/fixtures/fonts/BrovixTestBlocks.ttf", path);
    return path;
}

} // namespace

TEST(ZEQFontManager, RegistersAFileOnceAndUnregistersIt)
{
    auto& manager = ZEQFontManager::sharedManager();
    const std::string path = copyOfBlockFont();

    std::string first;
    ASSERT_TRUE(manager.loadFontWithURL(path, &first));
    EXPECT_EQ(first, kBlockFamily);
    std::string second;
    // A repeated load succeeds and gives the name again, so its result looks just like that of the
    // first.
    ASSERT_TRUE(manager.loadFontWithURL(path, &second));
    EXPECT_EQ(second, first);
    EXPECT_EQ(manager.fontNamesDictionary().count(path), 1u);
    EXPECT_EQ(manager.fontNamesDictionary().at(path), kBlockFamily);
    EXPECT_TRUE(ZEQFonts::hasFont(kBlockFamily));

    // One unregistration removes the font: the second load did not register it again.
    EXPECT_TRUE(manager.unloadFontWithURL(path));
    EXPECT_FALSE(ZEQFonts::hasFont(kBlockFamily));
    EXPECT_EQ(manager.fontNamesDictionary().count(path), 0u);
    EXPECT_FALSE(manager.unloadFontWithURL(path)) << "a file no longer recorded";
}

TEST(ZEQFontManager, UnregistersAFileThatWasDeletedMeanwhile)
{
    auto& manager = ZEQFontManager::sharedManager();
    const std::string path = copyOfBlockFont();
    // A null name pointer is accepted when the caller does not need the family name.
    ASSERT_TRUE(manager.loadFontWithURL(path, nullptr));
    std::filesystem::remove(path);

    // Unloading goes by the recorded path and needs no file on disk; otherwise a deleted font
    // would stay registered.
    EXPECT_TRUE(manager.unloadFontWithURL(path));
    EXPECT_FALSE(ZEQFonts::hasFont(kBlockFamily));
}

TEST(ZEQFontManager, FilesWithoutAUsableFontAreLoggedAndNotRecorded)
{
    auto& manager = ZEQFontManager::sharedManager();
    const std::string folder = ZEQTest::makeTemporaryFolder("fonts");
    ZEQTest::writeBytes(folder + "/NotAFont.ttf", "plain text");
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {{"missing", folder + "/Missing.ttf"}, {"not-a-font", folder + "/NotAFont.ttf"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::LogCapture log;
        // Preset so that a write on failure would show: the string may be filled only when a load
        // succeeds.
        std::string name = "untouched";
        EXPECT_FALSE(manager.loadFontWithURL(c.path, &name));
        EXPECT_EQ(name, "untouched");
        EXPECT_TRUE(log.contains("ZEQFontManager::loadFontWithURL:"));
        EXPECT_TRUE(log.contains(" - Failed to load font: "));
        EXPECT_EQ(manager.fontNamesDictionary().count(c.path), 0u);
        EXPECT_FALSE(manager.unloadFontWithURL(c.path));
    }
}
