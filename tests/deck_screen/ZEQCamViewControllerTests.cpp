#include "NSError+ZEQAdditions.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILayer.h"
#include "UITesting.h"
#include "UIWindow.h"
#include "ZEQCamCaptureSession.h"
#include "ZEQCamPreviewView.h"
#include "ZEQCamViewController.h"
#include "ZEQCaptureDevices.h"
#include "ZEQImageNamed.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The camera screen on a window, with the synthetic camera (or none) and scripted access.
struct CameraStage {
    explicit CameraStage(ZEQAuthorizationStatus access = ZEQAuthorizationStatusAuthorized,
                         ZEQCaptureDevices::Mode mode = ZEQCaptureDevices::Mode::Synthetic)
        : previousMode(ZEQCaptureDevices::mode())
    {
        ZEQCaptureDevices::setMode(mode);
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Video, access);
        camera->setSoundPlayer([this](const std::string& key) { sounds.push_back(key); });
    }
    ~CameraStage()
    {
        window->setHidden(true);
        for (const auto& alert : ui::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        camera.reset();
        ZEQCaptureDevices::setMode(previousMode);
    }
    void show()
    {
        window->setRootViewController(camera);
        window->makeKeyAndVisible();
    }
    bool buttonsEnabled() const
    {
        return camera->cameraButton().isEnabled() && camera->stillButton().isEnabled() && camera->recordButton().isEnabled();
    }
    bool buttonsDisabled() const
    {
        return !camera->cameraButton().isEnabled() && !camera->stillButton().isEnabled() && !camera->recordButton().isEnabled();
    }

    ZEQTest::TemporaryContainer container;
    ZEQCaptureDevices::Mode previousMode;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ZEQCamViewController> camera = ZEQCamViewController::make();
    std::vector<std::string> sounds;
};

struct StillAnswer {
    bool called = false;
    bool onMainThread = false;
    ZEQImage image;
    std::optional<ZEQError> error;
};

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
    ZEQ_WAIT_UNTIL(stage.camera->session()->frameCount() > 2 && stage.camera->previewView()->framesShown() > 0);

    StillAnswer answer;
    stage.camera->snapStillImageWithCompletionHandler(recordInto(answer));
    EXPECT_LT(stage.camera->previewView()->layer().presentation().opacity, 1) << "the flash of a taken photo";
    ZEQ_WAIT_UNTIL(answer.called);
    EXPECT_TRUE(answer.onMainThread);
    EXPECT_FALSE(answer.error);
    EXPECT_EQ(answer.image.pixelWidth(), 640);
    EXPECT_EQ(answer.image.pixelHeight(), 480);
    ZEQ_WAIT_UNTIL(stage.camera->previewView()->layer().presentation().opacity == 1);
    ui::Testing::writePNG(ui::Testing::renderScreen(1), ZEQTest::makeTemporaryFolder("camera") + "/camera.png");
}

TEST(ZEQCamViewController, TwoSwitchesEndOnTheStartCameraWithTheButtonsOffDuringEach)
{
    CameraStage stage;
    stage.show();
    ZEQ_WAIT_UNTIL(stage.camera->sessionRunningAndDeviceAuthorized());
    const auto start = stage.camera->session()->inputPosition();
    ASSERT_TRUE(start);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        stage.camera->changeCamera();
        EXPECT_TRUE(stage.buttonsDisabled()) << "no second switch or photo while the camera changes";
        ZEQ_WAIT_UNTIL(stage.buttonsEnabled());
    }
    EXPECT_EQ(stage.camera->session()->inputPosition(), start);
    EXPECT_EQ(stage.sounds, (std::vector<std::string>{"ButtonUp", "ButtonUp"}));
    const auto frames = stage.camera->session()->frameCount();
    ZEQ_WAIT_UNTIL(stage.camera->session()->frameCount() > frames) << "the preview goes on";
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
        stage.camera->view();
        if (c.shown) {
            stage.show();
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
        EXPECT_FALSE(ZEQCamViewController::alreadyShowedCameraPermissionsAlertAfterDenial());
        stage.show();
        ZEQ_WAIT_UNTIL(!ui::AlertView::visibleAlerts().empty());
        auto alert = ui::AlertView::visibleAlerts().back();
        EXPECT_EQ(alert->title(), "Brovix! doesn't have permission to access the camera.");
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
    stage.camera->setViewFinderType(2);
    EXPECT_EQ(finder.image(), ZEQImageNamed("CameraViewFinderCover"));
    stage.camera->setViewFinderType(ZEQCamViewFinderTypeCard);
    EXPECT_EQ(finder.image(), ZEQImageNamed("CameraViewFinderCard"));
    EXPECT_FALSE(finder.image().isNull()) << "the frame is drawn into the resources";
}
