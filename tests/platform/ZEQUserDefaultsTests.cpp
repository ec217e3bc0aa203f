/*
 * Checks the two layers of the user defaults: stored values, which are written to a property list
 * file, and registered values, which live only in memory and answer when nothing is stored. A
 * second object opened on the same path plays the part of a restarted app and shows what reached
 * the file. The standard defaults are shared by the process, so each test that uses them first
 * sets up a temporary container.
 */
#include "ZEQPropertyList.h"
#include "ZEQTestSupport.h"
#include "ZEQUserDefaults.h"

#include <atomic>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

TEST(ZEQUserDefaults, PersistentValuesOverrideRegisteredOnesAndSurviveARestart)
{
    ZEQTest::TemporaryContainer container;
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    defaults.registerDefaults({{"ZEQShouldDisplayTermsInGamePlay", 0}, {"OnAirGameLength", 60}});
    EXPECT_FALSE(defaults.boolForKey("ZEQShouldDisplayTermsInGamePlay"));
    EXPECT_EQ(defaults.integerForKey("OnAirGameLength"), 60);

    defaults.setBool(true, "ZEQShouldDisplayTermsInGamePlay");
    defaults.setObject(ZEQValue(ZEQArray{"a", "b"}), "ZEQOpenedObtainableDeckIdentifiers");
    defaults.setInteger(-1, "Signed");

    // No synchronize() comes before this, so the setters themselves must have brought the values
    // into the file.
    ZEQUserDefaults reread(container.environment().userDefaultsPath());
    EXPECT_TRUE(reread.boolForKey("ZEQShouldDisplayTermsInGamePlay"));
    EXPECT_EQ(reread.arrayForKey("ZEQOpenedObtainableDeckIdentifiers").size(), 2u);
    EXPECT_EQ(reread.integerForKey("Signed"), -1);
    EXPECT_TRUE(reread.objectForKey("OnAirGameLength").isNull()) << "registered values are not persisted";
    EXPECT_TRUE(fs::exists(container.path() + "/Library/Preferences/net.brovix.Brovix.plist"));
}

TEST(ZEQUserDefaults, RemovingThePersistentDomainKeepsTheRegistrationDomain)
{
    ZEQTest::TemporaryContainer container;
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    defaults.registerDefaults({{"Key", "registered"}});
    defaults.setObject("stored", "Key");
    defaults.setObject("x", "Other");
    defaults.removePersistentDomainForName(container.environment().bundleIdentifier());
    // With the stored value gone the look-up falls through to the registered one, while Other,
    // which was never registered, gives null.
    EXPECT_EQ(defaults.stringForKey("Key"), "registered");
    EXPECT_TRUE(defaults.objectForKey("Other").isNull());
    ZEQUserDefaults reread(defaults.path());
    EXPECT_TRUE(reread.persistentDomain().empty());
}

TEST(ZEQUserDefaults, DefaultsReplacedByAResetStayUsableForAThreadStillWritingThroughThem)
{
    ZEQTest::TemporaryContainer container;
    // This reference is used across all the resets below, so a reset must replace the object
    // without destroying it.
    ZEQUserDefaults& first = ZEQUserDefaults::standardUserDefaults();
    std::atomic<bool> stop = false;
    // A background job of an earlier test, still saving through the defaults it was given.
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            first.setInteger(i, "Late");
            first.synchronize();
        }
    });
    for (int i = 0; i < 50; ++i) {
        ZEQUserDefaults::resetStandardUserDefaults();
        ZEQUserDefaults::standardUserDefaults().setBool(true, "Fresh");
    }
    // The writer must be stopped and joined before the test returns, because it uses the local
    // flag and a joinable thread may not be destroyed.
    stop = true;
    writer.join();
    // The addresses can be compared because the first object is still alive; the memory of a
    // destroyed one could have been used again.
    EXPECT_NE(&first, &ZEQUserDefaults::standardUserDefaults());
    EXPECT_TRUE(ZEQUserDefaults::standardUserDefaults().boolForKey("Fresh"));
}

TEST(ZEQUserDefaults, ACorruptFileIsLoggedKeptAsideAndGivesTheDefaults)
{
    ZEQTest::TemporaryContainer container;
    std::string path = container.environment().userDefaultsPath();
    // Cut off in the middle of a key, as a partly written file would be.
    const std::string corrupt = "<?xml version=\"1.0\"?><plist><dict><key>Broken";
    ZEQTest::writeBytes(path, corrupt);
    ZEQTest::LogCapture log;
    ZEQUserDefaults defaults(path);
    EXPECT_TRUE(defaults.persistentDomain().empty());
    EXPECT_TRUE(log.contains("Error:"));
    // Saving writes to the path the corrupt file had, so the old bytes survive only if they were
    // moved or copied elsewhere.
    defaults.setObject("new", "Key");

    bool keptAside = false;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        if (entry.path().filename().string().find(".unreadable-") != std::string::npos) {
            keptAside = true;
            // The same size shows that the file was kept whole and not shortened to the part that
            // could be read.
            EXPECT_EQ(ZEQTest::readBytes(entry.path()).size(), corrupt.size());
        }
    EXPECT_TRUE(keptAside);
}
