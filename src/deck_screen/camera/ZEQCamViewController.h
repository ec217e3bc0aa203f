#pragma once

// The camera of the custom-deck editor: the live picture of the camera with a view-finder frame
// over it, still photos for cards and covers, and the switch between the cameras there are.
// Everything that touches the session runs on its serial queue; buttons, the flash and every
// completion on the main queue. A camera that fails is started again once; when that brings no
// picture, or when no frame arrives for a while, the preview ends with a logged error. Movies are not recorded here: the movie button stays without an
// action.

#include "UIViewController.h"
#include "ZEQError.h"
#include "ZEQImage.h"
#include "ZEQQueue.h"
#include "ZEQTimer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include "ZEQUserDefaultsKeys.h"

class ZEQCamCaptureSession;
class ZEQCamPreviewView;
namespace ui {
class Button;
class ImageView;
class TapGestureRecognizer;
}

enum ZEQCamViewFinderType : int {
    ZEQCamViewFinderTypeCard = 0,
    ZEQCamViewFinderTypeCover = 1,
};

class ZEQCamViewController : public ui::ViewController {
public:
    static constexpr const char* kInterfaceFileName = "ZEQCamViewController";
    static constexpr const char* kStoryboardIdentifier = "ZEQCamViewController";
    static constexpr const char* kDeniedAlertShownKey = ZEQUserDefaultsKey::DidShowVideoRecordingPermissionsAlertAfterDenial;
    // How long without a frame before a running camera counts as gone.
    static constexpr double kCameraLostSeconds = 5.0;

    using StillCompletion = std::function<void(ZEQImage image, std::optional<ZEQError> error)>;

    static std::shared_ptr<ZEQCamViewController> make();
    static void registerInterfaceFile();
    ZEQCamViewController();
    ~ZEQCamViewController() override;

    static bool alreadyShowedCameraPermissionsAlertAfterDenial();
    static void setAlreadyShowedCameraPermissionsAlertAfterDenial(bool shown);

    // Takes one still photo; the completion runs on the main queue with the image or an error.
    // Without a running camera or without access it answers at once with an image-capture error.
    void snapStillImageWithCompletionHandler(StillCompletion completion);
    // Any other value than the two types leaves the frame as it is.
    void setViewFinderType(int type);
    void changeCamera();
    // Focus and exposure at a point; the desktop's cameras offer no such control, so nothing changes.
    void focusAndExposeTap(ui::TapGestureRecognizer& recognizer);

    bool deviceAuthorized() const { return m_deviceAuthorized; }
    bool sessionRunningAndDeviceAuthorized() const { return m_sessionRunningAndDeviceAuthorized; }
    bool lockInterfaceRotation() const { return m_lockInterfaceRotation; }
    const std::shared_ptr<ZEQCamCaptureSession>& session() const { return m_session; }
    const ZEQQueue& sessionQueue() const { return m_sessionQueue; }
    std::shared_ptr<ZEQCamPreviewView> previewView() const { return m_previewView; }
    ui::Button& cameraButton() const { return *m_cameraButton; }
    ui::Button& stillButton() const { return *m_stillButton; }
    ui::Button& recordButton() const { return *m_recordButton; }
    ui::ImageView& cameraViewFinderImageView() const { return *m_cameraViewFinderImageView; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;

private:
    void setButtonsEnabled(bool enabled);
    void updateRunningAndAuthorized();
    void showDeniedAlertOnce();
    void flash();
    void watchForLostCamera();
    void sessionRuntimeError(const ZEQError& error);
    void cameraLost();

    ZEQQueue m_sessionQueue;
    std::shared_ptr<ZEQCamCaptureSession> m_session;
    std::shared_ptr<ZEQCamPreviewView> m_previewView;
    std::shared_ptr<ui::Button> m_cameraButton;
    std::shared_ptr<ui::Button> m_stillButton;
    std::shared_ptr<ui::Button> m_recordButton;
    std::shared_ptr<ui::ImageView> m_cameraViewFinderImageView;
    bool m_deviceAuthorized = false;
    bool m_sessionRunning = false;
    bool m_sessionRunningAndDeviceAuthorized = false;
    bool m_lockInterfaceRotation = false;
    std::shared_ptr<ZEQTimer> m_watchdog;
    // The session's frame count when it was last started again after a runtime error.
    std::optional<std::uint64_t> m_framesAtRestart;
};
