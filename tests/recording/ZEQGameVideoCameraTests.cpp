/*
 * Checks how a camera derives its settings from the machine identifier and the capture mode. The
 * first test calls the static quality rule directly; the second sends an identifier through a
 * device profile and a container, and reads the settings back from a new camera; the third takes
 * the capture device away. The capture mode is shared static state, so the fixture sets it around
 * each test.
 */
#include "ZEQCaptureDevices.h"
#include "ZEQGameVideoCamera.h"
#include "ZEQTestSupport.h"

namespace {

class ZEQGameVideoCameraTest : public ::testing::Test {
protected:
    void SetUp() override { ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic); }
    // Restores the mode after the test that switches to None, so that the setting does not leak
    // into tests outside this fixture.
    void TearDown() override { ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic); }
};

} // namespace

TEST_F(ZEQGameVideoCameraTest, QualityFollowsTheMachineIdentifierComparedNumerically)
{
    using Quality = ZEQGameVideoCamera::Quality;
    struct Case {
        const char* identifier;
        Quality expected;
    };
    // As text, "iPhone10,1" would sort before "iPhone5,1"; as numbers, 10 is above 5 and gives
    // High. The number after the comma counts too: iPad3,4 is High, iPad3,3 Medium. An empty or
    // unfamiliar identifier falls back to Medium.
    const Case cases[] = {
        {"iPhone5,1", Quality::High},   {"iPhone5,2", Quality::High}, {"iPhone10,1", Quality::High}, {"iPhone4,1", Quality::Medium},
        {"iPhone2,1", Quality::Medium}, {"iPad3,4", Quality::High},   {"iPad3,3", Quality::Medium},  {"iPad2,5", Quality::Medium},
        {"iPad13,1", Quality::High},    {"iPod7,1", Quality::Medium}, {"", Quality::Medium},         {"x86_64", Quality::Medium},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(ZEQGameVideoCamera::qualityForMachineIdentifier(c.identifier), c.expected);
    }
}

TEST_F(ZEQGameVideoCameraTest, CreationSetsPresetFrameRateAndLandscapeRight)
{
    struct Case {
        const char* identifier;
        ZEQCaptureSessionPreset preset;
        int framesPerSecond;
        ZEQPixelSize size;
    };
    const Case cases[] = {
        {"iPhone5,1", ZEQCaptureSessionPreset::High, 30, {640, 480}},
        {"iPad3,3", ZEQCaptureSessionPreset::Medium, 15, {480, 360}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        ZEQDeviceProfile profile;
        profile.machineIdentifier = c.identifier;
        // Must exist before the camera, whose constructor is given no identifier and has to find
        // the profile in the surroundings.
        ZEQTest::TemporaryContainer container(ZEQEdition::Word, profile);
        ZEQGameVideoCamera camera;
        EXPECT_EQ(camera.preset(), c.preset);
        EXPECT_EQ(camera.frameRate(), c.framesPerSecond);
        EXPECT_EQ(camera.position(), ZEQCameraPosition::Front);
        EXPECT_EQ(camera.outputImageOrientation(), ZEQInterfaceOrientation::LandscapeRight);
        EXPECT_EQ(camera.videoSize(), c.size);
    }
}

TEST_F(ZEQGameVideoCameraTest, CameraWithoutDeviceHasZeroVideoSize)
{
    // Set before the camera is made, so that it is built without a device; starting it afterwards
    // must leave it stopped.
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::None);
    ZEQGameVideoCamera camera;
    EXPECT_EQ(camera.videoSize(), (ZEQPixelSize{0, 0}));
    camera.startCameraCapture();
    EXPECT_FALSE(camera.isRunning());
}
