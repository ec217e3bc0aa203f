/*
 * Drives the camera screen with a synthetic camera and a scripted access status, and checks
 * stills, camera switches, loss of the camera, the access alert and the view finder frame.
 * CameraStage sets up the capture settings, holds the screen and undoes the settings afterwards.
 * Most tests show the screen, wait until the session runs with access granted, act, and then
 * compare buttons, frames, sounds or the recorded still. Without a running camera a still is
 * answered inside the call itself, so those tests check the answer without waiting.
 */
#include "NSError+ZEQAdditions.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILayer.h"
#include "UIStage.h"
#include "UITesting.h"
#include "ZEQCamCaptureSession.h"
#include "ZEQCamPreviewView.h"
#include "ZEQCamViewController.h"
#include "ZEQCaptureDevices.h"
#include "ZEQImageNamed.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The camera screen on a window, with the synthetic camera (or none) and scripted access.
struct CameraStage {
    // The members, the camera screen among them, are built before this body runs, so the settings
    // are in place before the screen is shown but not before it is made. The previous mode is
    // saved ahead of setMode, for the destructor.
    explicit CameraStage(ZEQAuthorizationStatus access = ZEQAuthorizationStatusAuthorized,
                         ZEQCaptureDevices::Mode mode = ZEQCaptureDevices::Mode::Synthetic, int cameras = 1)
        : previousMode(ZEQCaptureDevices::mode())
    {
        ZEQCaptureDevices::setMode(mode);
        ZEQCaptureDevices::setSyntheticCameraCount(cameras);
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Video, access);
    }
    // Takes the screen down before changing the settings, so that it does not see them change.
    // Alerts left open are dismissed, and both synthetic cameras deliver again, because a test may
    // have stopped either; otherwise the next test would start with a dead camera.
    ~CameraStage()
    {
        if (screenStage)
            screenStage->hide();
        for (const auto& alert : ui::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        camera.reset();
        ZEQCaptureDevices::setMode(previousMode);
        ZEQCaptureDevices::setSyntheticCameraCount(1);
        for (int index = 0; index < 2; ++index)
            ZEQCaptureDevices::setSyntheticBehaviour(index, ZEQCaptureDevices::SyntheticBehaviour::Delivering);
    }
    // Puts the screen on the library's stage; some tests look at the screen before it shows.
    void show() { screenStage.emplace(camera); }
    bool buttonsEnabled() const
    {
        return camera->cameraButton().isEnabled() && camera->stillButton().isEnabled() && camera->recordButton().isEnabled();
    }
    // Not the opposite of buttonsEnabled: both ask for all three buttons, so a mixed state fails
    // either check.
    bool buttonsDisabled() const
    {
        return !camera->cameraButton().isEnabled() && !camera->stillButton().isEnabled() && !camera->recordButton().isEnabled();
    }

    // Declared first and so destroyed last, after the camera screen.
    ZEQTest::TemporaryContainer container;
    ZEQCaptureDevices::Mode previousMode;
    std::shared_ptr<ZEQCamViewController> camera = ZEQCamViewController::make();
    // Empty until show(), which lets a test check the screen before it appears.
    std::optional<ui::Testing::Stage> screenStage;
    std::vector<std::string> sounds;
    // Declared after sounds, so listening ends before the list it writes to is destroyed.
    ZEQInterfaceSounds::ScopedListener soundListener{[this](const std::string& key) { sounds.push_back(key); }};
};

// Starts as not called, which lets a test tell an answer given inside the call from one that comes
// later.
struct StillAnswer {
    bool called = false;
    bool onMainThread = false;
    ZEQImage image;
    std::optional<ZEQError> error;
};

// The completion keeps a reference to the answer, so the answer has to outlive it.
ZEQCamViewController::StillCompletion recordInto(StillAnswer& answer)
{
    return [&answer](ZEQImage image, std::optional<ZEQError> error) {
        answer.called = true;
        answer.onMainThread = ZEQQueue::isMainThread();
        answer.image = std::move(image);
        answer.error = std::move(error);
    };
}

} // namespace

TEST(ZEQCamViewController, WithTheSyntheticCameraAStillOfTheCamerasSizeArrivesOnTheMainQueue)
{
    CameraStage stage;
    stage.show();
    ZEQ_WAIT_UNTIL(stage.camera->sessionRunningAndDeviceAuthorized());
    EXPECT_TRUE(stage.buttonsEnabled());
    // Waits for frames from the session and in the preview, since a running session alone does not
    // show that pictures arrive.
    ZEQ_WAIT_UNTIL(stage.camera->session()->frameCount() > 2 && stage.camera->previewView()->framesShown() > 0);

    StillAnswer answer;
    stage.camera->snapStillImageWithCompletionHandler(recordInto(answer));
    // Read straight after the call, before any waiting, so the flash must start within the call
    // and not when the still arrives.
    EXPECT_LT(stage.camera->previewView()->layer().presentation().opacity, 1) << "the flash of a taken photo";
    ZEQ_WAIT_UNTIL(answer.called);
    EXPECT_TRUE(answer.onMainThread);
    EXPECT_FALSE(answer.error);
    EXPECT_EQ(answer.image.pixelWidth(), 640);
    EXPECT_EQ(answer.image.pixelHeight(), 480);
    ZEQ_WAIT_UNTIL(stage.camera->previewView()->layer().presentation().opacity == 1);
    // Written for people to look at; nothing compares it.
    ui::Testing::writePNG(ui::Testing::renderScreen(1), ZEQTest::makeTemporaryFolder("camera") + "/camera.png");
}

// Each row names the device expected after the first switch; the second must always end on
// synthetic:0. With one camera, or a front camera that fails to open, the first switch also ends
// there, but the buttons still go off and come back.
TEST(ZEQCamViewController, TwoSwitchesEndOnTheStartCameraWithTheButtonsOffDuringEach)
{
    struct Case {
        const char* name;
        int cameras;
        bool frontUnplugged;
        const char* afterFirstSwitch;
    };
    const Case cases[] = {
        {"back and front camera", 2, false, "synthetic:1"},
        {"one camera keeps it", 1, false, "synthetic:0"},
        {"a front camera that does not open keeps the back one", 2, true, "synthetic:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraStage stage(ZEQAuthorizationStatusAuthorized, ZEQCaptureDevices::Mode::Synthetic, c.cameras);
        // Index 1 is the front camera. It is made to fail before the screen shows, while the back
        // one keeps working.
        if (c.frontUnplugged)
            ZEQCaptureDevices::setSyntheticBehaviour(1, ZEQCaptureDevices::SyntheticBehaviour::Gone);
        stage.show();
        ZEQ_WAIT_UNTIL(stage.camera->sessionRunningAndDeviceAuthorized());
        const auto session = stage.camera->session();
        EXPECT_EQ(session->inputPosition(), ZEQCameraPosition::Back);
        EXPECT_EQ(session->inputDevicePath(), "synthetic:0");
        std::vector<std::optional<std::string>> used;
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            stage.camera->changeCamera();
            // Checked with no wait in between, so changeCamera has to turn the buttons off before
            // it returns.
            EXPECT_TRUE(stage.buttonsDisabled()) << "no second switch or photo while the camera changes";
            ZEQ_WAIT_UNTIL(stage.buttonsEnabled());
            // The counts are taken after the switch has ended, so only frames that come later can
            // satisfy the wait below.
            const auto frames = session->frameCount();
            const auto shown = stage.camera->previewView()->framesShown();
            ZEQ_WAIT_UNTIL(session->frameCount() > frames && stage.camera->previewView()->framesShown() > shown) << "the preview goes on";
            used.push_back(session->inputDevicePath());
            if (i == 0 && c.cameras == 2 && !c.frontUnplugged)
                ui::Testing::writePNG(ui::Testing::renderScreen(1), ZEQTest::makeTemporaryFolder("camera") + "/front-camera.png");
        }
        EXPECT_EQ(used, (std::vector<std::optional<std::string>>{c.afterFirstSwitch, "synthetic:0"}));
        EXPECT_EQ(session->inputPosition(), ZEQCameraPosition::Back);
        // One sound for each switch, even where the device stays the same.
        EXPECT_EQ(stage.sounds, (std::vector<std::string>{"ButtonUp", "ButtonUp"}));
    }
}

// The screen must give the camera up both when it fails and when it merely falls silent. Either
// way the buttons go off, the error is logged and the session stops.
TEST(ZEQCamViewController, ACameraThatGoesAwayEndsThePreviewWithALoggedError)
{
    struct Case {
        const char* name;
        ZEQCaptureDevices::SyntheticBehaviour behaviour;
        bool triedAgain; // a failing camera is started again once; a silent one is not
    };
    const Case cases[] = {
        {"unplugged", ZEQCaptureDevices::SyntheticBehaviour::Gone, true},
        {"no more frames", ZEQCaptureDevices::SyntheticBehaviour::Stalled, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the stage and destroyed after it, so the screen lives wholly on virtual
        // time.
        ZEQScopedVirtualClock clock;
        ZEQTest::LogCapture log;
        CameraStage stage;
        stage.show();
        ZEQ_WAIT_UNTIL(stage.camera->sessionRunningAndDeviceAuthorized());
        const auto session = stage.camera->session();
        ZEQ_WAIT_UNTIL(session->frameCount() > 0);

        ZEQCaptureDevices::setSyntheticBehaviour(0, c.behaviour);
        // Time passes a second at a time until the screen has given the camera up.
        for (int second = 0; second < 10 && stage.camera->sessionRunningAndDeviceAuthorized(); ++second) {
            clock->advance(1.0);
            ui::Testing::waitUntil([&] { return !stage.camera->sessionRunningAndDeviceAuthorized(); }, 0.5);
        }
        ZEQ_WAIT_UNTIL(!stage.camera->sessionRunningAndDeviceAuthorized());
        EXPECT_TRUE(stage.buttonsDisabled());
        EXPECT_TRUE(log.contains("The camera stopped delivering pictures; the preview ends"));
        EXPECT_EQ(log.contains("Starting the camera again"), c.triedAgain);
        ZEQ_WAIT_UNTIL(!session->isRunning());

        StillAnswer answer;
        stage.camera->snapStillImageWithCompletionHandler(recordInto(answer));
        // No wait comes before this, so the completion must already have run inside the call.
        ASSERT_TRUE(answer.called);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->code, 45060);
        stage.camera->changeCamera();
        // The list is still empty after changeCamera, so the request was dropped before its button
        // sound.
        EXPECT_TRUE(stage.sounds.empty()) << "no switch without a running camera";
    }
}

TEST(ZEQCamViewController, AStillWithoutARunningOrAllowedCameraAnswersAtOnceWithACaptureError)
{
    struct Case {
        const char* name;
        ZEQAuthorizationStatus access;
        ZEQCaptureDevices::Mode mode;
        bool shown;
    };
    const Case cases[] = {
        {"not shown yet", ZEQAuthorizationStatusAuthorized, ZEQCaptureDevices::Mode::Synthetic, false},
        {"access denied", ZEQAuthorizationStatusDenied, ZEQCaptureDevices::Mode::Synthetic, true},
        {"no camera", ZEQAuthorizationStatusAuthorized, ZEQCaptureDevices::Mode::None, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraStage stage(c.access, c.mode);
        // Loads the view in every row, so the buttons can be checked even where the screen is
        // never shown.
        stage.camera->view();
        if (c.shown) {
            stage.show();
            // There is no event to wait for when a camera must not start, so a fixed half second
            // gives it the time to do so wrongly.
            ZEQQueue::runMainUntil([] { return false; }, 0.5);
        }
        StillAnswer answer;
        stage.camera->snapStillImageWithCompletionHandler(recordInto(answer));
        ASSERT_TRUE(answer.called) << "answered at once";
        EXPECT_TRUE(answer.image.isNull());
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->code, 45060);
        EXPECT_TRUE(stage.buttonsDisabled());
    }
}

TEST(ZEQCamViewController, TheDeniedAlertIsShownOnceEver)
{
    {
        CameraStage stage(ZEQAuthorizationStatusDenied);
        // The stage's fresh container holds no record of an earlier alert.
        EXPECT_FALSE(ZEQCamViewController::alreadyShowedCameraPermissionsAlertAfterDenial());
        stage.show();
        ZEQ_WAIT_UNTIL(!ui::AlertView::visibleAlerts().empty());
        auto alert = ui::AlertView::visibleAlerts().back();
        // The game's one display name, as the deck screen's own access alert gives it.
        EXPECT_EQ(alert->title(), "Tamlo doesn't have permission to access the camera.");
        // A result of 0 from rfind at position 0 means the message begins with this text; what
        // follows is left open.
        EXPECT_EQ(alert->message().rfind("Tamlo needs permission to access you camera", 0), 0u) << alert->message();
        // The record is already set while the alert is open, so it does not depend on the alert
        // being dismissed.
        EXPECT_TRUE(ZEQCamViewController::alreadyShowedCameraPermissionsAlertAfterDenial());
        alert->dismissWithClickedButtonIndex(0, false);

        // Another camera screen of the same installation stays quiet.
        auto second = ZEQCamViewController::make();
        second->view();
        ZEQQueue::runMainUntil([] { return false; }, 0.5);
        EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    }
}

TEST(ZEQCamViewController, OnlyTheTwoViewFinderTypesChangeTheFrame)
{
    CameraStage stage;
    stage.camera->view();
    auto& finder = stage.camera->cameraViewFinderImageView();
    EXPECT_EQ(finder.image(), ZEQImageNamed("CameraViewFinderCard"));
    stage.camera->setViewFinderType(ZEQCamViewFinderTypeCover);
    EXPECT_EQ(finder.image(), ZEQImageNamed("CameraViewFinderCover"));
    // 2 is neither of the two known types, so the cover frame set before it stays.
    stage.camera->setViewFinderType(2);
    EXPECT_EQ(finder.image(), ZEQImageNamed("CameraViewFinderCover"));
    stage.camera->setViewFinderType(ZEQCamViewFinderTypeCard);
    EXPECT_EQ(finder.image(), ZEQImageNamed("CameraViewFinderCard"));
    // Guards the comparisons above, which could also hold if both images were missing.
    EXPECT_FALSE(finder.image().isNull()) << "the frame is drawn into the resources";
}
