/*
 * Checks the start-up test of the private container: which containers are refused and with what
 * reason, and how that reason reaches the player. The failing containers are built under one
 * temporary root, then a usable one shows what a successful check leaves behind. The report is
 * tested apart from the check, with a callback in place of the dialog.
 */
#include "ZEQContainerCheck.h"

#include "ZEQTestSupport.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

ZEQAppEnvironment environmentAt(const std::string& container)
{
    ZEQAppEnvironment::Options options;
    options.containerPath = container;
    options.resourcesPath = ZEQTest::resourcesPath();
    return ZEQAppEnvironment(options);
}

} // namespace

TEST(ZEQContainerCheck, ContainersThatCannotBeUsedAreNamedWithTheirReason)
{
    const std::string root = ZEQTest::makeTemporaryFolder("container-check");
    ZEQTest::writeBytes(root + "/a-file", "not a folder");
    fs::create_directories(root + "/read-only/Library");
    fs::create_directories(root + "/caches-is-a-file/Library");
    ZEQTest::writeBytes(root + "/caches-is-a-file/Library/Caches", "in the way");

    struct Case {
        const char* name;
        std::string container;
        std::string reason; // a fragment of the answer
        bool needsPermissions = false;
    };
    // The fragments that end in a colon stop where the system's own error text begins, so its
    // wording is not pinned. Nothing can be created under /proc even by the superuser, so that
    // case needs no permission bits and runs for every user.
    const Case cases[] = {
        {"the container is a file", root + "/a-file", root + "/a-file is not a folder"},
        {"the container cannot be made", root + "/a-file/container", "/a-file/container/Library/Application Support cannot be made: "},
        {"a folder inside is a file", root + "/caches-is-a-file", "/caches-is-a-file/Library/Caches cannot be made: "},
        {"the container cannot be made on a read-only system folder", "/proc/self/brovix",
         "/proc/self/brovix/Library/Application Support cannot be made: "},
        {"the container is read-only", root + "/read-only", "cannot be written to: Permission denied", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsPermissions && ::geteuid() == 0)
            continue; // the superuser writes into read-only folders
        if (c.needsPermissions) {
            // The folders have to exist before they are locked. Otherwise the check would stop at
            // making them and never reach the write that this case is about.
            environmentAt(c.container).ensureContainerFolders();
            for (const auto& entry : fs::recursive_directory_iterator(c.container))
                ::chmod(entry.path().c_str(), 0555);
            ::chmod(c.container.c_str(), 0555);
        }
        // The check makes missing folders itself; the usable container below does not exist before
        // this call is made for it.
        const auto problem = ZEQContainerCheck::problemWith(environmentAt(c.container));
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
        // Give the owner full rights to the container's top folder again once the answer is known.
        if (c.needsPermissions)
            fs::permissions(c.container, fs::perms::owner_all, fs::perm_options::add);
    }

    const std::string usable = root + "/usable";
    EXPECT_FALSE(ZEQContainerCheck::problemWith(environmentAt(usable)));
    EXPECT_TRUE(fs::is_directory(usable + "/Library/Preferences"));
    // Comparing all permission bits with the owner's means that group and others must have none.
    EXPECT_EQ(fs::status(usable + "/tmp").permissions() & fs::perms::all, fs::perms::owner_all);
    // The distance between a fresh iterator and the end is the number of entries, so 0 means that
    // no probe file stayed in tmp.
    EXPECT_EQ(std::distance(fs::directory_iterator(usable + "/tmp"), fs::directory_iterator()), 0) << "the write check leaves nothing";
}

TEST(ZEQContainerCheck, TheReasonIsShownInADialogWhenADisplayExistsAndLoggedAlways)
{
    for (bool display : {true, false}) {
        SCOPED_TRACE(display ? "with a display" : "without a display");
        ZEQTest::LogCapture log;
        std::vector<std::pair<std::string, std::string>> shown;
        // The report returns to its caller although the message speaks of quitting, so the loop
        // can go on to the second round. The paths are only text here and need not exist.
        ZEQContainerCheck::report("/home/player/.local/share/net.brovix.Brovix", "/home/player/.local/share is not a folder", display,
                                  [&](const std::string& title, const std::string& text) { shown.emplace_back(title, text); });
        EXPECT_TRUE(log.contains("The private container at /home/player/.local/share/net.brovix.Brovix cannot be used "
                                 "(/home/player/.local/share is not a folder); quitting."));
        if (!display) {
            // Without a display the callback must not be called at all, which leaves the log as
            // the only place for the reason.
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].first, "Brovix cannot start");
        EXPECT_EQ(shown[0].second, "The game keeps its decks and settings in /home/player/.local/share/net.brovix.Brovix, which cannot "
                                   "be used: /home/player/.local/share is not a folder.\n\nMake sure that folder can be written to, "
                                   "or start the game with BROVIX_HOME set to another folder.");
    }
    EXPECT_FALSE(ZEQContainerCheck::displayExists()) << "the tests run on the offscreen platform";
}
