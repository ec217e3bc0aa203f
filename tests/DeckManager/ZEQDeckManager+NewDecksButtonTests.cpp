/*
 * Checks how the deck manager installs, keeps and removes the image of its new decks button. The
 * catalogue tests publish an archive on the test server, run an update and wait for the
 * notification or log line that follows it, because the artwork may still be on its way when the
 * update reports success. The archive test skips the catalogue and hands files straight to the
 * manager. Results are read from the image file, the image the manager returns and the source kept
 * in the user defaults, which have to agree.
 */
#include "ZEQContentHostTestSupport.h"

#include "NSError+ZEQAdditions.h"
#include "ZEQImage.h"
#include "ZEQUserDefaults.h"

#include <filesystem>

using namespace ZEQContentHostTest;
namespace fs = std::filesystem;

namespace {

constexpr const char* kSourceKey = "CurrentNewDecksButtonArtworkSourceURL";

// ASSERT_TRUE leaves only this helper, which therefore has to return void; the calling test
// carries on without the file.
void writePNG(const std::string& path, int width, int height)
{
    auto png = ZEQImage::make(width, height, 1, 0xFF3A7BD5).pngData();
    ASSERT_TRUE(png.ok());
    fs::create_directories(fs::path(path).parent_path());
    ZEQTest::writeBytes(path, std::string(png.value().begin(), png.value().end()));
}

class ZEQDeckManagerNewDecksButton : public ContentHost {
protected:
    // An archive of the files (name, pixel width or 0 for text) made by Python's zipfile.
    std::string makeArtworkArchive(const std::string& archive, const std::vector<std::pair<std::string, int>>& files,
                                   const std::vector<std::pair<std::string, std::string>>& extraEntries = {})
    {
        std::string folder = ZEQTest::makeTemporaryFolder("artwork");
        for (const auto& [name, width] : files) {
            if (width > 0)
                writePNG(folder + "/" + name, width, width / 2);
            else
                ZEQTest::writeBytes(folder + "/" + name, "not an image");
        }
        // Extra entries are passed by name and content, so an archive can hold a name such as
        // "../escaped.png" that does not come from a file in the folder.
        makeZip(archive, folder, extraEntries);
        return archive;
    }

    struct Outcome {
        bool done = false;
        bool success = false;
        std::optional<ZEQError> error;
    };
    // Turns the callback into a return value by running the main queue until it has fired. No
    // archive (nullopt) asks for the removal of the installed image.
    Outcome install(const std::optional<std::string>& archive)
    {
        Outcome outcome;
        manager->updateNewDecksButtonArtworkWithDownloadedContentURL(archive, [&](bool success, std::optional<ZEQError> error) {
            EXPECT_TRUE(ZEQQueue::isMainThread());
            outcome = {true, success, error};
        });
        EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return outcome.done; }, 20.0));
        return outcome;
    }

    int installedWidth() const
    {
        // Pixels are compared, so the image named @2x that was written 40 wide has to come back as
        // 40. A missing image counts as 0.
        ZEQImage image = manager->decksButtonImage();
        return image.isNull() ? 0 : image.pixelWidth();
    }
    ZEQValue storedSource() const { return ZEQUserDefaults::standardUserDefaults().objectForKey(kSourceKey); }
};

} // namespace

TEST_F(ZEQDeckManagerNewDecksButton, CatalogueArtworkIsFetchedOnceAndRemovedWithItsEntry)
{
    startUp();
    makeArtworkArchive(hostFolder() + "/brovix/artwork/NewDecksButton.zip", {{"NewDecksButton@2x.png", 40}});
    const std::string artworkURL = server().url("brovix/artwork/NewDecksButton.zip");
    writeCatalogue({{"Decks", ZEQArray{}}, {"NewDecksArtworkURL", artworkURL}});

    ASSERT_TRUE(runUpdate().success);
    ZEQ_WAIT_UNTIL(recorder->count(ZEQDeckManagerNewDecksButtonImageDidUpdateNotification) == 1);
    EXPECT_EQ(installedWidth(), 40);
    // Only the path of the address is stored, without the server's scheme, host and port.
    EXPECT_EQ(storedSource(), ZEQValue("/brovix/artwork/NewDecksButton.zip"));

    ASSERT_TRUE(runUpdate().success);
    EXPECT_EQ(server().requestCount("/brovix/artwork/NewDecksButton.zip"), 1) << "the installed artwork is not fetched again";

    writeCatalogue({{"Decks", ZEQArray{}}});
    ASSERT_TRUE(runUpdate().success);
    ZEQ_WAIT_UNTIL(recorder->count(ZEQDeckManagerNewDecksButtonImageDidUpdateNotification) == 2);
    EXPECT_FALSE(fs::exists(manager->decksButtonImageURL()));
    EXPECT_TRUE(manager->decksButtonImage().isNull());
    EXPECT_TRUE(storedSource().isNull());

    ASSERT_TRUE(runUpdate().success);
    // The condition is never true, so this runs the main queue for the full 0.2 seconds and gives
    // a wrongly posted third notification time to arrive before the count is checked.
    ZEQQueue::runMainUntil([] { return false; }, 0.2);
    EXPECT_EQ(recorder->count(ZEQDeckManagerNewDecksButtonImageDidUpdateNotification), 2u) << "nothing to remove, nothing to tell";
}

// What an archive holds decides the outcome; every failure leaves the installed image in place.
TEST_F(ZEQDeckManagerNewDecksButton, ArchiveContentsDecideTheInstalledImage)
{
    const std::string folder = ZEQTest::makeTemporaryFolder("archives");
    struct Case {
        const char* name;
        std::function<std::string()> make;
        bool success;
        // Empty on success, but also for failures that are reported without an error and show up
        // only in the log.
        std::optional<std::int64_t> errorCode;
        int width; // of the image installed afterwards
        const char* logged;
    };
    const Case cases[] = {
        {"scale suffix on the first image",
         [&] {
             return makeArtworkArchive(folder + "/a.zip", {{"A@2x.png", 40}, {"B.png", 10}});
         },
         true, std::nullopt, 40, nullptr},
        {"plain name",
         [&] {
             // The dot file is a valid image, 30 wide, and its name sorts first, so a result of 12
             // proves it was passed over.
             return makeArtworkArchive(folder + "/b.zip", {{".hidden.png", 30}, {"Button.png", 12}});
         },
         true, std::nullopt, 12, nullptr},
        {"entry leaving the folder",
         [&] {
             // One bad entry fails the whole archive: the good 12 wide image beside it must not be
             // installed.
             return makeArtworkArchive(folder + "/c.zip", {{"Button.png", 12}}, {{"../escaped.png", "x"}});
         },
         false, ZEQDeckErrorCodeUnarchiveFailure, 7, nullptr},
        {"not an archive",
         [&] {
             ZEQTest::writeBytes(folder + "/d.zip", "plain text");
             return folder + "/d.zip";
         },
         false, std::nullopt, 7, "Error updating new decks button artwork: archive invalid"},
        {"no image",
         [&] {
             return makeArtworkArchive(folder + "/e.zip", {{"readme.txt", 0}});
         },
         false, std::nullopt, 7, "Error updating new decks button artwork: No image file in archive\t"},
        {"image that does not decode",
         [&] {
             // The name passes the search for an image, so this case gets as far as decoding the
             // text and ends with an error code instead of a log line.
             return makeArtworkArchive(folder + "/f.zip", {{"Button.png", 0}});
         },
         false, ZEQImageErrorCodeUnknownFormat, 7, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No archive holds an image 7 wide, so 7 afterwards means untouched, while 40 or 12 means
        // replaced.
        writePNG(manager->decksButtonImageURL(), 7, 3);
        const std::string archive = c.make();
        ZEQTest::LogCapture log;
        auto outcome = install(archive);
        EXPECT_EQ(outcome.success, c.success);
        EXPECT_EQ(outcome.error.has_value(), c.errorCode.has_value()) << (outcome.error ? outcome.error->description() : "");
        if (outcome.error && c.errorCode) {
            EXPECT_EQ(outcome.error->code, *c.errorCode) << outcome.error->description();
        }
        EXPECT_EQ(installedWidth(), c.width);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        EXPECT_TRUE(fs::exists(archive)) << "the archive is the caller's";
    }
    EXPECT_FALSE(fs::exists(fs::path(ZEQAppEnvironment::shared().temporaryPath()).parent_path() / "escaped.png"));
    // Checked after all cases, so the failed ones must have tidied up as well.
    EXPECT_TRUE(fs::is_empty(ZEQAppEnvironment::shared().temporaryPath())) << "the unpacked files are gone";

    auto removal = install(std::nullopt);
    EXPECT_TRUE(removal.success);
    EXPECT_FALSE(fs::exists(manager->decksButtonImageURL()));
    // With the image already gone there is nothing to remove, which counts as no success but
    // carries no error either.
    auto nothing = install(std::nullopt);
    EXPECT_FALSE(nothing.success);
    EXPECT_FALSE(nothing.error);
}

// The image cannot be written: that is a failure, and the stored source does not claim an image.
TEST_F(ZEQDeckManagerNewDecksButton, FailedWriteIsAFailure)
{
    startUp();
    makeArtworkArchive(hostFolder() + "/brovix/artwork/NewDecksButton.zip", {{"NewDecksButton.png", 20}});
    writeCatalogue({{"Decks", ZEQArray{}}, {"NewDecksArtworkURL", server().url("brovix/artwork/NewDecksButton.zip")}});
    // With a plain file in place of the folder, the download and unpacking can still work but
    // nothing can be written below that path.
    fs::remove_all(manager->resourcesDirectoryURL());
    ZEQTest::writeBytes(manager->resourcesDirectoryURL(), "a file where the folder belongs");

    ZEQTest::LogCapture log;
    // The update itself still succeeds; the artwork failure is seen only in the log, which is why
    // the next line waits for it.
    ASSERT_TRUE(runUpdate().success);
    ZEQ_WAIT_UNTIL(log.contains("Error Updating new decks button artwork: "));
    EXPECT_TRUE(storedSource().isNull());
    EXPECT_EQ(recorder->count(ZEQDeckManagerNewDecksButtonImageDidUpdateNotification), 0u);
}
