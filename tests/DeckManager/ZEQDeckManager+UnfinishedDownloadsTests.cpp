// What a killed process leaves of its downloads in the temporary folder and of its installations
// in the decks folder, and the next start.

#include "ZEQContentHostTestSupport.h"

#include "ZEQHTTPClient.h"

#include <filesystem>

using namespace ZEQContentHostTest;
namespace fs = std::filesystem;

namespace {

// Both classes add nothing to ContentHost. The test framework names a suite after its fixture
// class, so they only give downloads and installations separate suites.
class ZEQDeckManagerUnfinishedDownloads : public ContentHost {};
class ZEQDeckManagerUnfinishedInstallations : public ContentHost {};

} // namespace

TEST_F(ZEQDeckManagerUnfinishedDownloads, StartRemovesTheFilesOfDownloadsThatNeverEndedAndNothingElse)
{
    const std::string tmp = ZEQAppEnvironment::shared().temporaryPath();
    const std::string outside = ZEQTest::makeTemporaryFolder("outside");
    ZEQTest::writeBytes(outside + "/kept.tmp", "not ours");
    enum Kind { File, Folder, Link };
    struct Case {
        const char* name;
        Kind kind;
        bool removed;
    };
    // Taken together the rows give the rule: a regular file directly in the folder, named
    // "Download-" or "ZEQWebManager-" in exactly that case, then at least one character, then
    // ".tmp" at the very end. "Download-1.tmp" fits; "Download-.tmp" has nothing in the middle,
    // and "Download-5C1B9E0A.tmp.part" ends differently.
    const Case cases[] = {
        {"Download-5C1B9E0A-3F2D-4E8B-9A71-0D6C2B4F8E13.tmp", File, true},
        {"Download-1.tmp", File, true},
        {"Download-.tmp", File, false},
        {"Download-5C1B9E0A.tmp.part", File, false},
        {"Download-notes.txt", File, false},
        {"download-lowercase.tmp", File, false},
        {"ZEQWebManager-5C1B9E0A-3F2D-4E8B-9A71-0D6C2B4F8E13.tmp", File, true},
        {"ZEQWebManager-1.tmp", File, true},
        {"ZEQWebManager-.tmp", File, false},
        {"ZEQWebManager-5C1B9E0A.tmp.part", File, false},
        {"zeqwebmanager-lowercase.tmp", File, false},
        {"Recording.m4v", File, false},
        {"Other.tmp", File, false},
        {"Download-folder.tmp", Folder, false},
        {"ZEQWebManager-folder.tmp", Folder, false},
        {"ZEQWebManager-link.tmp", Link, false},
    };
    for (const auto& c : cases) {
        const std::string path = tmp + "/" + c.name;
        if (c.kind == Folder) {
            fs::create_directories(path);
            // The file inside shows afterwards that the folder was neither removed nor emptied.
            ZEQTest::writeBytes(path + "/inside", "kept");
        } else if (c.kind == Link) {
            fs::create_symlink(outside + "/kept.tmp", path);
        } else {
            ZEQTest::writeBytes(path, "PK\x03\x04 half an archive");
        }
    }
    // These names would match in the temporary folder itself, so they test that the clean-up does
    // not go down into subfolders.
    fs::create_directories(tmp + "/nested");
    ZEQTest::writeBytes(tmp + "/nested/Download-2.tmp", "not ours to judge");
    ZEQTest::writeBytes(tmp + "/nested/ZEQWebManager-2.tmp", "not ours to judge");

    // Served decks download after the start, so its clean-up has not taken their files.
    writeDeckArchive("Animals-Preview.zip", 2);
    writeDeckArchive("Animals.zip", 4);
    writeCatalogueEntries({entryFor("Animals", "1.0")});
    startUp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // symlink_status() looks at the link and not at its target, so the link's row tells
        // whether the link itself is still there. The target is checked separately below.
        EXPECT_EQ(fs::exists(fs::symlink_status(tmp + "/" + c.name)), !c.removed);
    }
    EXPECT_TRUE(fs::exists(tmp + "/Download-folder.tmp/inside"));
    EXPECT_TRUE(fs::exists(tmp + "/ZEQWebManager-folder.tmp/inside"));
    EXPECT_TRUE(fs::exists(outside + "/kept.tmp")) << "a link's target is never touched";
    EXPECT_TRUE(fs::exists(tmp + "/nested/Download-2.tmp")) << "only the folder itself is cleaned";
    EXPECT_TRUE(fs::exists(tmp + "/nested/ZEQWebManager-2.tmp")) << "only the folder itself is cleaned";

    auto deck = manager->deckWithIdentifier(identifierFor("Animals"));
    ASSERT_TRUE(deck);
    bool done = false;
    bool updated = false;
    // The callback writes to locals by reference, so the test has to wait for it before they go
    // out of scope. done is set last, so updated already holds its value when the wait ends.
    manager->downloadDeck(deck, nullptr, [&](bool didUpdate, std::optional<ZEQError>) {
        updated = didUpdate;
        done = true;
    });
    ZEQ_WAIT_UNTIL(done);
    EXPECT_TRUE(updated);
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
}

// A process killed while it installed contents leaves the folders it put them together in: inside
// the deck folder beside "Contents" (with the unpacking folder of an archive inside), or beside the
// deck folders. The next start removes those and nothing that only looks like them.
TEST_F(ZEQDeckManagerUnfinishedInstallations, StartRemovesTheStagingFoldersOfInstallationsThatNeverEndedAndNothingElse)
{
    // A working deck with 4 cards surrounds the leftovers, so the end of the test can show that
    // removing them did not harm the contents beside them.
    const std::string deckFolder = ZEQManagerTest::writeInstalledDeck(decks(), identifierFor("Animals"), {{"ContentVersion", "1.0"}},
                                                                      ZEQDeckTypeDefault, 4);
    const std::string outside = ZEQTest::makeTemporaryFolder("outside");
    ZEQTest::writeBytes(outside + "/kept.txt", "not ours");
    enum Kind { File, Folder, Link };
    struct Case {
        std::string path;
        Kind kind;
        bool removed;
    };
    const std::string tmp = ZEQAppEnvironment::shared().temporaryPath();
    // A folder goes when its name is ".install-" or ".unpack-" plus at least one character and it
    // lies in the decks folder or in a deck folder. What follows the prefix is free, as the ".old"
    // row shows. Files, links, other spellings, folders inside "Contents" and the temporary folder
    // stay.
    const Case cases[] = {
        {deckFolder + "/.install-Ab12Cd", Folder, true},
        {deckFolder + "/.install-Ef34Gh/.unpack-Ij56Kl", Folder, true},
        {deckFolder + "/.unpack-Mn78Op", Folder, true},
        {deckFolder + "/.unpack-Qr90St.old", Folder, true},
        {decks() + "/.install-Uv12Wx", Folder, true},
        {decks() + "/.unpack-Yz34Ab", Folder, true},
        {deckFolder + "/.install-", Folder, false},
        {deckFolder + "/.install-notes", File, false},
        {deckFolder + "/.unpack-link", Link, false},
        {deckFolder + "/install-Ab12Cd", Folder, false},
        {deckFolder + "/.installer-Ab12Cd", Folder, false},
        {deckFolder + "/.Unpack-Ab12Cd", Folder, false},
        {deckFolder + "/Contents/.install-Ab12Cd", Folder, false},
        {tmp + "/.install-Ab12Cd", Folder, false},
        {tmp + "/.unpack-Ab12Cd", Folder, false},
    };
    for (const auto& c : cases) {
        if (c.kind == Folder) {
            // Also makes missing parents: ".install-Ef34Gh" comes into being only through its
            // ".unpack-" row, which is why its removal is checked on its own after the loop.
            fs::create_directories(c.path);
            // Each folder gets a file, so removing it takes a recursive deletion; one that handles
            // only empty folders would leave it standing.
            ZEQTest::writeBytes(c.path + "/Deck.plist", "half of it");
        } else if (c.kind == Link) {
            fs::create_symlink(outside, c.path);
        } else {
            ZEQTest::writeBytes(c.path, "a note");
        }
    }

    startUp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fs::exists(fs::symlink_status(c.path)), !c.removed);
    }
    EXPECT_TRUE(fs::exists(outside + "/kept.txt")) << "a link's target is never touched";
    EXPECT_FALSE(fs::exists(deckFolder + "/.install-Ef34Gh")) << "with all it held";
    auto deck = manager->deckWithIdentifier(identifierFor("Animals"));
    ASSERT_TRUE(deck);
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
    // The deck still loads its 4 cards, even with a folder named like a leftover inside its
    // "Contents".
    EXPECT_TRUE(cardsLoad(deck, 4));
}
