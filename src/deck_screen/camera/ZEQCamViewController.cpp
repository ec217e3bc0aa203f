/*
 * Drives a live camera screen from two queues: session work goes to m_sessionQueue, and its
 * results hop back to the main queue, where the flags and buttons change. loadView builds the
 * views, viewDidLoad creates the session and asks for access, viewWillAppear starts the camera and
 * viewDidDisappear stops it. Access and start may finish in either order, so each stores its own
 * flag and updateRunningAndAuthorized combines them; photos and camera switches are refused until
 * both hold. Lasting failures end in cameraLost, which stops the session until the view appears
 * again.
 */
#include "ZEQCamViewController.h"

#include "NSError+ZEQAdditions.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UIStoryboard.h"
#include "UITapGestureRecognizer.h"
#include "UIWeakCall.h"
#include "ZEQAppDelegate.h"
#include "ZEQCamCaptureSession.h"
#include "ZEQCamPreviewView.h"
#include "ZEQImageNamed.h"
#include "ZEQLocalization.h"
#include "ZEQLog.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQUserDefaults.h"

namespace {
constexpr double kJPEGQuality = 0.9;

// Replaces each marker in the text, so "%1$@ needs access" with the name "App" becomes "App needs
// access". A text without the marker comes back unchanged.
std::string withDisplayName(std::string text)
{
    const std::string marker = "%1$@";
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
        text.replace(at, marker.size(), ZEQAppDisplayName());
    return text;
}

// The one error for every failed photo, whether it was refused, had no frame or could not be
// encoded and decoded.
ZEQError captureError()
{
    return NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeImageCaptureError);
}
} // namespace

std::shared_ptr<ZEQCamViewController> ZEQCamViewController::make()
{
    return std::make_shared<ZEQCamViewController>();
}

void ZEQCamViewController::registerInterfaceFile()
{
    ui::Storyboard::registerViewController(
        kInterfaceFileName, kStoryboardIdentifier, [] { return make(); }, true);
}

ZEQCamViewController::ZEQCamViewController()
    : m_sessionQueue(ZEQQueue::withOwnThread("session queue"))
{
}

ZEQCamViewController::~ZEQCamViewController()
{
    if (m_watchdog)
        m_watchdog->invalidate();
    // The session stops on its own queue, after whatever work is still queued there.
    auto session = m_session;
    // sync makes the destructor wait until the camera has stopped. The blocks queued there hold
    // the controller only weakly and lock it on the main queue, so they cannot drop its last
    // reference on the session queue.
    if (session)
        m_sessionQueue.sync([session] { session->stopRunning(); });
}

bool ZEQCamViewController::alreadyShowedCameraPermissionsAlertAfterDenial()
{
    return ZEQUserDefaults::standardUserDefaults().boolForKey(kDeniedAlertShownKey);
}

// The flag lives in the user defaults and not in the controller, so a new controller does not
// repeat the alert.
void ZEQCamViewController::setAlreadyShowedCameraPermissionsAlertAfterDenial(bool shown)
{
    ZEQUserDefaults::standardUserDefaults().setBool(shown, kDeniedAlertShownKey);
}

unsigned ZEQCamViewController::supportedInterfaceOrientations() const
{
    return ui::OrientationMaskAll;
}

void ZEQCamViewController::loadView()
{
    ui::ViewController::loadView();
    auto& root = view();
    root.setBackgroundColor(ZEQColor::black());
    const ui::Rect bounds = root.bounds();
    m_previewView = ZEQCamPreviewView::make(bounds);
    m_previewView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_cameraViewFinderImageView = std::make_shared<ui::ImageView>(bounds);
    m_cameraViewFinderImageView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_cameraViewFinderImageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    // The card frame is the default until setViewFinderType chooses another.
    m_cameraViewFinderImageView->setImage(ZEQImageNamed("CameraViewFinderCard"));
    // The view is laid out at the screen's size and then given the size of wherever it is shown
    // (the deck screen's content area): the buttons keep to their corners and edges of it.
    // Only buttons that do something show: the switch while there is a second camera (see
    // `viewWillAppear`); photos are taken with the deck screen's bar, and no flow records movies,
    // so the still and record buttons stay hidden.
    m_cameraButton = std::make_shared<ui::Button>(ui::Rect{bounds.width() - 64, 16, 48, 48});
    m_cameraButton->setImage(ZEQImageNamed("CameraSwitchIcon"));
    m_cameraButton->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleBottomMargin);
    m_cameraButton->setHidden(true);
    // On a 320 by 480 view this gives x 128 and y 400: the 64-point button is centred and ends 16
    // points above the bottom edge.
    m_stillButton = std::make_shared<ui::Button>(ui::Rect{bounds.width() / 2 - 32, bounds.height() - 80, 64, 64});
    m_stillButton->setImage(ZEQImageNamed("CameraIcon"));
    m_stillButton->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin);
    m_stillButton->setHidden(true);
    m_recordButton = std::make_shared<ui::Button>(ui::Rect{16, bounds.height() - 64, 80, 40});
    m_recordButton->setAutoresizingMask(ui::FlexibleRightMargin | ui::FlexibleTopMargin);
    m_recordButton->setTitle(ZEQLocalizedString("CameraSessionRecordButtonTitleRecord", "Record"));
    m_recordButton->setHidden(true);
    // The order of adding is the stacking order: the picture at the bottom, the view-finder frame
    // over it and the buttons on top.
    root.addSubview(m_previewView);
    root.addSubview(m_cameraViewFinderImageView);
    root.addSubview(m_cameraButton);
    root.addSubview(m_stillButton);
    root.addSubview(m_recordButton);
    // The controller owns the views that keep these callbacks, so a strong pointer in them would
    // form a cycle and neither would be freed.
    std::weak_ptr<ZEQCamViewController> weak = ui::weakFrom(this);
    m_cameraButton->addTarget(ui::weakCall(weak, [](ZEQCamViewController& self, ui::Control&) { self.changeCamera(); }),
                              ui::ControlEventTouchUpInside);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget(ui::weakCall(weak, [](ZEQCamViewController& self, ui::GestureRecognizer& recognizer) {
        self.focusAndExposeTap(static_cast<ui::TapGestureRecognizer&>(recognizer));
    }));
    m_previewView->addGestureRecognizer(tap);
    // Stays so until both the access answer and the camera's start have come in.
    setButtonsEnabled(false);
}

void ZEQCamViewController::viewDidLoad()
{
    m_session = std::make_shared<ZEQCamCaptureSession>();
    m_previewView->setSession(m_session);
    std::weak_ptr<ZEQCamViewController> weak = ui::weakFrom(this);
    // The answer may come after the controller is gone, hence the weak pointer. It is taken to the
    // main queue because the flags and buttons are changed there.
    ZEQMediaAuthorization::requestAccessForMediaType(ZEQMediaType::Video, [weak](bool granted) {
        ZEQQueue::main().async([weak, granted] {
            auto self = weak.lock();
            if (!self)
                return;
            self->m_deviceAuthorized = granted;
            self->updateRunningAndAuthorized();
            if (!granted)
                self->showDeniedAlertOnce();
        });
    });
    auto session = m_session;
    // Queued before viewWillAppear queues its start, so on the serial queue the error handler and
    // the input are in place when the camera starts.
    m_sessionQueue.async([weak, session] {
        session->setRuntimeErrorHandler([weak](const ZEQError& error) {
            ZEQQueue::main().async(ui::weakCall(weak, [error](ZEQCamViewController& self) { self.sessionRuntimeError(error); }));
        });
        // A missing camera is only logged here; whether the session counts as running is decided
        // by the result of startRunning.
        if (!session->setInputPosition(ZEQCameraPosition::Back))
            ZEQ_LOG_ERROR("No camera to take photos with");
    });
}

void ZEQCamViewController::showDeniedAlertOnce()
{
    if (alreadyShowedCameraPermissionsAlertAfterDenial())
        return;
    const std::string title = withDisplayName(
        ZEQLocalizedString("CameraSessionPrivacyCameraNotGrantedAlertTitle", "%1$@ doesn't have permission to access the camera."));
    const std::string message = withDisplayName(ZEQLocalizedString(
        "CameraSessionPrivacyCameraNotGrantedAlertMessage",
        "%1$@ needs permission to access you camera in order to take photos in the app. You can turn this on in your Settings under Privacy and then Camera."));
    ui::AlertView::showWithTitle(title, message, ZEQLocalizedString("OKButtonTitle", "OK"), {}, [](ui::AlertView&, long) {});
    setAlreadyShowedCameraPermissionsAlertAfterDenial(true);
}

void ZEQCamViewController::viewWillAppear(bool)
{
    std::weak_ptr<ZEQCamViewController> weak = ui::weakFrom(this);
    auto session = m_session;
    if (!session)
        return;
    // Forgets the restarts of an earlier appearance, so the first runtime error after this one
    // gets a restart of its own.
    m_framesAtRestart.reset();
    m_sessionQueue.async([weak, session] {
        const bool running = session->startRunning();
        const bool secondCamera = ZEQCamCaptureSession::availablePositions().size() > 1;
        ZEQQueue::main().async([weak, running, secondCamera] {
            if (auto self = weak.lock()) {
                self->m_sessionRunning = running;
                self->m_cameraButton->setHidden(!secondCamera);
                self->updateRunningAndAuthorized();
            }
        });
    });
    // The watchdog may tick before the start has finished; it ignores the missing frames until
    // m_sessionRunning is set.
    watchForLostCamera();
}

void ZEQCamViewController::viewDidDisappear(bool)
{
    if (m_watchdog)
        m_watchdog->invalidate();
    m_watchdog.reset();
    // Cleared before the stop is queued, so that runtime errors still on their way to the main
    // queue are ignored and do not start the camera again.
    m_sessionRunning = false;
    updateRunningAndAuthorized();
    if (auto session = m_session)
        m_sessionQueue.async([session] { session->stopRunning(); });
}

// Each change of m_sessionRunning or m_deviceAuthorized is followed by this call, which keeps the
// combined flag and the buttons current. Access granted while the camera is still starting gives
// false, for example.
void ZEQCamViewController::updateRunningAndAuthorized()
{
    m_sessionRunningAndDeviceAuthorized = m_sessionRunning && m_deviceAuthorized;
    setButtonsEnabled(m_sessionRunningAndDeviceAuthorized);
}

// Buttons that loadView has not made yet are skipped. Hidden buttons are switched too, but stay
// hidden.
void ZEQCamViewController::setButtonsEnabled(bool enabled)
{
    for (const auto& button : {m_cameraButton, m_recordButton, m_stillButton})
        if (button)
            button->setEnabled(enabled);
}

// Replaces any earlier timer, so only one watchdog runs. It looks once a second, so a loss shows
// up to about a second after the limit: with the last frame 4.7 seconds old a tick does nothing,
// and the next one sees 5.7 and ends the preview.
void ZEQCamViewController::watchForLostCamera()
{
    if (m_watchdog)
        m_watchdog->invalidate();
    std::weak_ptr<ZEQCamViewController> weak = ui::weakFrom(this);
    m_watchdog = ZEQTimer::scheduled(1.0, true, ZEQQueue::main(), [weak] {
        auto self = weak.lock();
        if (self && self->m_sessionRunning && self->m_session->secondsSinceLastFrame() > kCameraLostSeconds)
            self->cameraLost();
    });
}

void ZEQCamViewController::sessionRuntimeError(const ZEQError& error)
{
    if (!m_sessionRunning)
        return;
    m_recordButton->setTitle(ZEQLocalizedString("CameraSessionRecordButtonTitleRecord", "Record"));
    // A restart that brought no frame before failing again means the camera is gone for good.
    const std::uint64_t frames = m_session->frameCount();
    // An empty m_framesAtRestart equals no count, so the first error leads to a restart. If that
    // happens at 120 frames, a second error still at 120 ends the preview, while one at 150 earns
    // another restart and stores 150.
    if (m_framesAtRestart == frames) {
        cameraLost();
        return;
    }
    ZEQ_LOG_ERROR("Starting the camera again after: " + error.localizedDescription);
    m_framesAtRestart = frames;
    std::weak_ptr<ZEQCamViewController> weak = ui::weakFrom(this);
    auto session = m_session;
    m_sessionQueue.async([weak, session] {
        session->stopRunning();
        // A successful start proves little yet: the next runtime error or the watchdog finds out
        // whether frames really arrive.
        if (session->startRunning())
            return;
        ZEQQueue::main().async(ui::weakCall(weak, &ZEQCamViewController::cameraLost));
    });
}

// The watchdog, a repeated error and a failed restart can all report the same loss. The first to
// arrive clears m_sessionRunning, and the others return here without logging or stopping again.
void ZEQCamViewController::cameraLost()
{
    if (!m_sessionRunning)
        return;
    ZEQ_LOG_ERROR("The camera stopped delivering pictures; the preview ends");
    if (m_watchdog)
        m_watchdog->invalidate();
    m_watchdog.reset();
    m_sessionRunning = false;
    updateRunningAndAuthorized();
    auto session = m_session;
    m_sessionQueue.async([session] { session->stopRunning(); });
}

void ZEQCamViewController::snapStillImageWithCompletionHandler(StillCompletion completion)
{
    // With nobody to receive the picture, nothing is taken and the preview does not flash.
    if (!completion)
        return;
    // Answered at once, so that whoever asked can offer the button again.
    if (!m_sessionRunningAndDeviceAuthorized) {
        completion(ZEQImage(), captureError());
        return;
    }
    flash();
    // The block holds the session itself and not the controller, so a photo already asked for is
    // still answered when the controller goes away.
    auto session = m_session;
    m_sessionQueue.async([session, completion] {
        ZEQImage image;
        std::optional<ZEQError> error;
        const ZEQVideoFrame frame = session->latestFrame();
        // The photo is the newest preview frame, not a separate capture. A missing frame becomes
        // an error result, so it takes the same path as a failed encoding.
        auto jpeg = frame.isNull() ? ZEQResult<ZEQData>(captureError()) : frame.toImage().jpegData(kJPEGQuality);
        if (jpeg.ok()) {
            // The caller gets the picture as it looks after JPEG compression, since it is decoded
            // again from the encoded data.
            auto decoded = ZEQImage::decode(jpeg.value());
            if (decoded.ok())
                image = decoded.value();
        }
        // Every failure above leaves the image null, so this one check covers them all. The
        // completion gets either an image or an error, not both.
        if (image.isNull())
            error = captureError();
        ZEQQueue::main().async([completion, image, error] { completion(image, error); });
    });
}

// Makes the preview transparent at once, which lets the black root view show through, and fades it
// back in over a quarter of a second.
void ZEQCamViewController::flash()
{
    if (!m_previewView)
        return;
    m_previewView->setAlpha(0);
    std::weak_ptr<ui::View> preview = m_previewView;
    ui::View::animate(0.25, [preview] {
        if (auto view = preview.lock())
            view->setAlpha(1);
    });
}

void ZEQCamViewController::setViewFinderType(int type)
{
    // The image view exists only once the view is loaded; asking for the view loads it, so the
    // type can be set before the screen is shown.
    if (!m_cameraViewFinderImageView)
        view();
    if (type == ZEQCamViewFinderTypeCard)
        m_cameraViewFinderImageView->setImage(ZEQImageNamed("CameraViewFinderCard"));
    else if (type == ZEQCamViewFinderTypeCover)
        m_cameraViewFinderImageView->setImage(ZEQImageNamed("CameraViewFinderCover"));
}

void ZEQCamViewController::changeCamera()
{
    if (!m_sessionRunningAndDeviceAuthorized)
        return;
    ZEQInterfaceSounds::playSoundForKey("ButtonUp");
    // Keeps a second tap from queueing another switch while this one is under way.
    setButtonsEnabled(false);
    std::weak_ptr<ZEQCamViewController> weak = ui::weakFrom(this);
    auto session = m_session;
    m_sessionQueue.async([weak, session] {
        const auto current = session->inputPosition();
        // Only Back leads to Front; anything else leads to Back.
        const ZEQCameraPosition next = current == ZEQCameraPosition::Back ? ZEQCameraPosition::Front : ZEQCameraPosition::Back;
        // A position without a camera keeps the camera in use.
        if (!session->setInputPosition(next))
            ZEQ_LOG_ERROR("The camera could not be switched");
        // Restores the buttons from the flag as it is by then and not simply to enabled, because
        // the camera may have been stopped during the switch.
        ZEQQueue::main().async(
            ui::weakCall(weak, [](ZEQCamViewController& self) { self.setButtonsEnabled(self.m_sessionRunningAndDeviceAuthorized); }));
    });
}

void ZEQCamViewController::focusAndExposeTap(ui::TapGestureRecognizer&) {}
