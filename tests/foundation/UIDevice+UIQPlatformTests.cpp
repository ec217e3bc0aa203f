/*
 * Checks what UIDevice derives from the current device profile, such as model, system version and
 * screen size, and also camera availability and free disk space. Some answers are cached between
 * calls, so ScopedDevice installs a profile in a temporary container and resets the cache at both
 * ends of its life. Without that reset a table row could get the answer of the row before it.
 */
#include "UIDevice+UIQPlatform.h"

#include "ZEQTestSupport.h"

#include <filesystem>
#include <glob.h>

namespace {

ZEQDeviceProfile profileWith(const std::string& machineIdentifier, const std::string& systemVersion = "10.3",
                             double screenHeightPoints = 568)
{
    ZEQDeviceProfile profile;
    profile.machineIdentifier = machineIdentifier;
    profile.systemVersion = systemVersion;
    profile.screenHeightPoints = screenHeightPoints;
    return profile;
}

// A container with the given device, and fresh cached answers before and after.
class ScopedDevice {
public:
    explicit ScopedDevice(ZEQDeviceProfile profile)
        : m_container(ZEQEdition::Word, std::move(profile))
    {
        // The container is a member and is built before this body runs, so the new profile is
        // already in place when the old answers are dropped.
        UIDevice::resetCachedValues();
    }
    ~ScopedDevice() { UIDevice::resetCachedValues(); }
    ZEQTest::TemporaryContainer& container() { return m_container; }

private:
    ZEQTest::TemporaryContainer m_container;
};

} // namespace

TEST(UIDevicePlatform, MachineIdentifierGivesModelNameNumberAndWeakness)
{
    struct Case {
        const char* identifier;
        const char* name;
        int number;
        bool nerfed;
    };
    // The name is the text before the first digit and the number is the first run of digits:
    // iPhone10,3 gives iPhone and 10, x86_64 gives x and 86, and Laptop keeps its whole text and
    // gets 0. The nerfed flag depends on more than the model number, as iPad1,1 has it and iPad1,2
    // doesn't.
    const Case cases[] = {
        {"iPhone2,1", "iPhone", 2, true},  {"iPod3,1", "iPod", 3, true},
        {"iPad1,1", "iPad", 1, true},      {"iPad1,2", "iPad", 1, false},
        {"iPhone2,2", "iPhone", 2, false}, {"iPhone10,3", "iPhone", 10, false},
        {"iPhone6,1", "iPhone", 6, false}, {"x86_64", "x", 86, false},
        {"Laptop", "Laptop", 0, false},    {"", "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        ScopedDevice device(profileWith(c.identifier));
        EXPECT_EQ(UIDevice::platform(), c.identifier);
        EXPECT_EQ(UIDevice::ze_platform(), c.identifier);
        EXPECT_EQ(UIDevice::modelName(), c.name);
        EXPECT_EQ(UIDevice::modelNumber(), c.number);
        EXPECT_EQ(UIDevice::ze_nerfedDevice(), c.nerfed);
    }
}

TEST(UIDevicePlatform, CachedAnswersStayWhileTheFreshOneFollowsTheDevice)
{
    ScopedDevice device(profileWith("iPhone2,1", "8.0"));
    EXPECT_TRUE(UIDevice::ze_nerfedDevice());
    EXPECT_TRUE(UIDevice::ze_isOS8OrGreater());
    // The profile changes here without a cache reset. platform() reads the new one, while the
    // cached calls keep the answers for iPhone2,1 and 8.0, although 7.1 would fail the OS 8 test.
    device.container().environment().setDeviceProfile(profileWith("iPhone9,1", "7.1"));
    EXPECT_EQ(UIDevice::platform(), "iPhone9,1");
    EXPECT_EQ(UIDevice::ze_platform(), "iPhone2,1");
    EXPECT_TRUE(UIDevice::ze_nerfedDevice());
    EXPECT_TRUE(UIDevice::ze_isOS8OrGreater());
}

TEST(UIDevicePlatform, SystemVersionTestsCompareNumerically)
{
    struct Case {
        const char* version;
        bool os7;
        bool os8;
    };
    // A text comparison would get 10.3 and 12 wrong, since "1" sorts before "7" and "8". The row
    // 12 also shows that a version without a minor part is accepted.
    const Case cases[] = {
        {"8.0.2", true, true},   {"8.0", true, true},  {"7.1", true, false}, {"7.0", true, false},
        {"6.1.6", false, false}, {"10.3", true, true}, {"12", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        ScopedDevice device(profileWith("iPhone6,1", c.version));
        EXPECT_EQ(UIDevice::ze_isOS7OrGreater(), c.os7);
        EXPECT_EQ(UIDevice::ze_isOS8OrGreater(), c.os8);
    }
}

TEST(UIDevicePlatform, ScreenSizeTests)
{
    struct Case {
        double height;
        bool fourInch;
        bool tablet;
    };
    // Tablets begin at 1024 points. The 4-inch test isn't an exact match on 568: it also holds for
    // 667 and 1023, and stops where tablets begin.
    const Case cases[] = {{480, false, false}, {568, true, false},  {667, true, false},
                          {1023, true, false}, {1024, false, true}, {1366, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        ScopedDevice device(profileWith("iPhone6,1", "10.3", c.height));
        EXPECT_EQ(UIDevice::is4InchScreen(), c.fourInch);
        EXPECT_EQ(UIDevice::isTablet(), c.tablet);
        EXPECT_FALSE(UIDevice::isSimulator());
    }
}

TEST(UIDevicePlatform, CameraIsDisabledWithoutAVideoDeviceOrWhenSetSo)
{
    glob_t found{};
    // The expected answer depends on the machine that runs the test. glob returns a non-zero code
    // when nothing matches, so a zero result and a path count above zero together mean that a
    // video device exists.
    bool hasVideoDevice = ::glob("/dev/video*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    ::globfree(&found);
    EXPECT_EQ(UIDevice::ze_cameraDisabled(), !hasVideoDevice);

    ScopedDevice strong(profileWith("iPhone6,1"));
    UIDevice::ze_setCameraDisabledOverride(true);
    EXPECT_TRUE(UIDevice::ze_cameraDisabled());
    EXPECT_TRUE(UIDevice::ze_nerfedDeviceOrCameraDisabled());
    // An override of false makes the camera count as enabled even on a machine with no video
    // device.
    UIDevice::ze_setCameraDisabledOverride(false);
    EXPECT_FALSE(UIDevice::ze_cameraDisabled());
    EXPECT_FALSE(UIDevice::ze_nerfedDeviceOrCameraDisabled());
    {
        // A nerfed device is enough by itself for the combined answer to be true.
        ScopedDevice weak(profileWith("iPod3,1"));
        EXPECT_TRUE(UIDevice::ze_nerfedDeviceOrCameraDisabled());
    }
    // With no override the answer follows the machine again. Setting it back also keeps this
    // test's override from reaching later tests.
    UIDevice::ze_setCameraDisabledOverride(std::nullopt);
    EXPECT_EQ(UIDevice::ze_cameraDisabled(), !hasVideoDevice);
}

TEST(UIDevicePlatform, FreeDiskSpaceOfTheDocumentsFolder)
{
    ZEQTest::TemporaryContainer container;
    EXPECT_GT(UIDevice::freeDiskSpace(), 0u);

    // Removing the folder makes the query fail. The failure must come out as 0 bytes and a log
    // line, where code 2 is ENOENT, no such file or directory.
    std::filesystem::remove_all(container.environment().documentsPath());
    ZEQTest::LogCapture log;
    EXPECT_EQ(UIDevice::freeDiskSpace(), 0u);
    EXPECT_TRUE(log.contains("Error Obtaining System Memory Info: Domain = NSPOSIXErrorDomain, Code = 2"));
}
