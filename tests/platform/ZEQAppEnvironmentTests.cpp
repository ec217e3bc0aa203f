/*
 * Checks how the app environment turns its options into identifiers, versions, folders and
 * resource paths. Most tests take a ready environment from a temporary container; the one with a
 * corrupt property list builds its own from options, because it needs different resources. The
 * last test covers device profiles and the command line that selects them.
 */
#include "ZEQAppEnvironment.h"
#include "ZEQTestSupport.h"

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(ZEQAppEnvironment, EditionChoosesTheBundleIdentifier)
{
    ZEQTest::TemporaryContainer word;
    EXPECT_EQ(word.environment().bundleIdentifier(), "net.brovix.Brovix");
    EXPECT_FALSE(word.environment().isTamloEdition());
    // The second container lives beside the first, so the edition has to belong to each
    // environment and not to the process.
    ZEQTest::TemporaryContainer tamlo(ZEQEdition::Tamlo);
    EXPECT_EQ(tamlo.environment().bundleIdentifier(), "net.brovix.BrovixTamlo");
    EXPECT_TRUE(tamlo.environment().isTamloEdition());
    EXPECT_EQ(tamlo.environment().userDefaultsPath(), tamlo.path() + "/Library/Preferences/net.brovix.BrovixTamlo.plist");
}

TEST(ZEQAppEnvironment, ReadsVersionsFromTheResourcesInfoPlist)
{
    ZEQTest::TemporaryContainer container;
    EXPECT_EQ(container.environment().shortVersionString(), "1.0.0");
    EXPECT_EQ(container.environment().bundleVersion(), "1");
    EXPECT_EQ(container.environment().objectForInfoDictionaryKey("CFBundleIdentifier").asString(), "net.brovix.Brovix");
}

TEST(ZEQAppEnvironment, ACorruptInfoPlistGivesLoggedDefaults)
{
    std::string resources = ZEQTest::makeTemporaryFolder("resources");
    const std::string corrupt = "<plist><dict><key>CFBundleVersion</key>";
    ZEQTest::writeBytes(resources + "/Info.plist", corrupt);
    // Capturing starts before the environment is built, so an error logged during construction is
    // caught as well.
    ZEQTest::LogCapture log;
    ZEQAppEnvironment::Options options;
    options.containerPath = ZEQTest::makeTemporaryFolder("container");
    options.resourcesPath = resources;
    ZEQAppEnvironment environment(options);
    // The intact list gives 1.0.0, so 1.0 shows that the default was used. The bundle version is 1
    // either way and cannot show the difference.
    EXPECT_EQ(environment.shortVersionString(), "1.0");
    EXPECT_EQ(environment.bundleVersion(), "1");
    EXPECT_TRUE(log.contains("Error:"));
    // Falling back to defaults must not rewrite or cut the damaged file.
    EXPECT_EQ(ZEQTest::readBytes(resources + "/Info.plist").size(), corrupt.size());
}

TEST(ZEQAppEnvironment, ContainerFoldersLiveInsideTheContainerWithAPrivateTmp)
{
    ZEQTest::TemporaryContainer container;
    auto& environment = container.environment();
    for (const auto& folder :
         {environment.applicationSupportPath(), environment.documentsPath(), environment.cachesPath(), environment.temporaryPath()}) {
        // A search that may match only at position 0 is a test for a prefix: the result is 0 when
        // the folder starts with the container's path.
        EXPECT_EQ(folder.rfind(container.path(), 0), 0u) << folder;
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }
    struct stat info {};
    ASSERT_EQ(::stat(environment.temporaryPath().c_str(), &info), 0);
    // The mask removes the file type bits that st_mode also holds. What remains must be exactly
    // 0700, with no rights for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(ZEQAppEnvironment, ResourceLookUpsStayInsideTheResources)
{
    ZEQTest::TemporaryContainer container;
    auto& environment = container.environment();
    EXPECT_TRUE(environment.pathForResource("Info", "plist").has_value());
    EXPECT_FALSE(environment.pathForResource("Missing", "plist").has_value());
    // Neither the name nor the subfolder may climb out with two dots.
    EXPECT_FALSE(environment.pathForResource("../Info", "plist").has_value());
    EXPECT_FALSE(environment.pathForResource("Info", "plist", "../..").has_value());
}

TEST(ZEQAppEnvironment, DeviceProfilesByName)
{
    EXPECT_FALSE(ZEQDeviceProfile::named("phone").isTablet());
    EXPECT_TRUE(ZEQDeviceProfile::named("tablet").isTablet());
    // An unknown name falls back to a profile with the phone's height instead of failing.
    EXPECT_DOUBLE_EQ(ZEQDeviceProfile::named("anything").screenHeightPoints, 568);
    const char* argv[] = {"brovix", "--edition", "tamlo", "--device", "tablet"};
    // The count of 5 includes the program's name at index 0; the two options follow as pairs of
    // name and value.
    auto options = ZEQAppEnvironment::optionsFromProcess(5, argv);
    EXPECT_EQ(options.edition, ZEQEdition::Tamlo);
    EXPECT_TRUE(options.deviceProfile.isTablet());
}
