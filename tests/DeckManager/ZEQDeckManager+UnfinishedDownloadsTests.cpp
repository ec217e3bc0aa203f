// What a killed process leaves of its downloads in the temporary folder, and the next start.

#include "ZEQContentHostTestSupport.h"

#include "ZEQHTTPClient.h"

#include <filesystem>

using namespace ZEQContentHostTest;
namespace fs = std::filesystem;

namespace {

class ZEQDeckManagerUnfinishedDownloads : public ContentHost {};

} // namespace

TEST_F(ZEQDeckManagerUnfinishedDownloads, StartRemovesTheFilesOfDownloadsThatNeverEndedAndNothingElse)
{
    const std::string tmp = ZEQAppEnvironment::shared().temporaryPath();
    struct Case {
        const char* name;
        bool folder;
        bool removed;
    };
    const Case cases[] = {
        {"Download-5C1B9E0A-3F2D-4E8B-9A71-0D6C2B4F8E13.tmp", false, true},
        {"Download-1.tmp", false, true},
        {"Download-.tmp", false, false},
        {"Download-5C1B9E0A.tmp.part", false, false},
        {"Download-notes.txt", false, false},
        {"download-lowercase.tmp", false, false},
        {"ZEQWebManager-5C1B9E0A.tmp", false, false},
        {"Recording.m4v", false, false},
        {"Other.tmp", false, false},
        {"Download-folder.tmp", true, false},
    };
    for (const auto& c : cases) {
        if (c.folder) {
            fs::create_directories(tmp + "/" + c.name);
            ZEQTest::writeBytes(tmp + "/" + c.name + "/inside", "kept");
        } else {
            ZEQTest::writeBytes(tmp + "/" + c.name, "PK\x03\x04 half an archive");
        }
    }
    fs::create_directories(tmp + "/nested");
    ZEQTest::writeBytes(tmp + "/nested/Download-2.tmp", "not ours to judge");

    // Served decks download after the start, so its clean-up has not taken their files.
    writeDeckArchive("Animals-Preview.zip", 2);
    writeDeckArchive("Animals.zip", 4);
    writeCatalogueEntries({entryFor("Animals", "1.0")});
    startUp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(tmp + "/" + c.name), !c.removed);
    }
    EXPECT_TRUE(fs::exists(tmp + "/Download-folder.tmp/inside"));
    EXPECT_TRUE(fs::exists(tmp + "/nested/Download-2.tmp")) << "only the folder itself is cleaned";

    auto deck = manager->deckWithIdentifier(identifierFor("Animals"));
    ASSERT_TRUE(deck);
    bool done = false;
    bool updated = false;
    manager->downloadDeck(deck, nullptr, [&](bool didUpdate, std::optional<ZEQError>) {
        updated = didUpdate;
        done = true;
    });
    ZEQ_WAIT_UNTIL(done);
    EXPECT_TRUE(updated);
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
}
