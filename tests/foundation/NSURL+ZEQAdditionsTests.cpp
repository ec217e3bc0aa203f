/*
 * Checks the folder and reachability answers for paths in a temporary folder, with and without an
 * error out.
 */
#include "NSURL+ZEQAdditions.h"

#include "ZEQTestSupport.h"

#include <filesystem>

TEST(NSURLAdditions, FoldersFilesAndMissingItems)
{
    std::string folder = ZEQTest::makeTemporaryFolder("url");
    ZEQTest::writeBytes(folder + "/file.txt", "x");
    std::filesystem::create_directory_symlink(folder, folder + "/link-to-folder");
    struct Case {
        std::string path;
        bool directory;
        bool reachable;
    };
    // A link to a folder answers as a folder, so links are followed. The path file.txt/inside
    // can't exist, because its parent is a plain file, and it must answer false like a missing
    // item.
    const Case cases[] = {
        {folder, true, true},
        {folder + "/", true, true},
        {folder + "/link-to-folder", true, true},
        {folder + "/file.txt", false, true},
        {folder + "/missing", false, false},
        {folder + "/file.txt/inside", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(NSURL::isDirectoryURL(c.path), c.directory);
        // The error out is never touched: a missing item is an answer, not a failure.
        std::optional<ZEQError> error = ZEQError::make("sentinel", 7, "untouched");
        EXPECT_EQ(NSURL::quicklyCheckResourceIsReachableAndReturnError(c.path, &error), c.reachable);
        // The sentinel shows both ways of touching the error: clearing it fails here, replacing it
        // fails on the domain.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain, "sentinel");
        EXPECT_EQ(NSURL::quicklyCheckResourceIsReachableAndReturnError(c.path, nullptr), c.reachable);
    }
}
