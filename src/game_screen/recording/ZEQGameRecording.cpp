/*
 * Builds the camera, the writer and the overlay, joins them into a preview chain and a record
 * chain, and turns the events of a round into overlay pictures and a movie file. The constructor
 * makes the objects, connect() joins them, and the other methods work on whatever exists: where a
 * piece is missing the call does nothing, except that finishRecording still answers with null.
 * Work given to the capture queue or the writer carries its own references or path, so it does not
 * reach back into this object.
 */
#include "ZEQGameRecording.h"

#include "UIStoryboard.h"
#include "UIVideoView.h"
#include "UIWeakCall.h"
#include "ZEQGameFilterPipeline.h"
#include "ZEQGameVideoCamera.h"
#include "ZEQLog.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQMovieWriter.h"
#include "ZEQRecordFilterPipeline.h"
#include "ZEQRecordedMovie.h"
#include "ZEQVideoOverlayViewController.h"
#include "ZEQVideoSlotTarget.h"

#include <filesystem>

ZEQGameRecording::ZEQGameRecording()
{
    // Access is read once, here: a permission granted later adds nothing to this instance. Each
    // early return leaves the remaining members null, which is what the null checks in the other
    // methods go by.
    if (ZEQMediaAuthorization::authorizationStatus(ZEQMediaType::Video) != ZEQAuthorizationStatusAuthorized)
        return;
    m_camera = std::make_shared<ZEQGameVideoCamera>();
    if (ZEQMediaAuthorization::authorizationStatus(ZEQMediaType::Audio) != ZEQAuthorizationStatusAuthorized)
        return;
    m_recorder = std::make_shared<ZEQMovieWriter>(m_camera->videoSize());
    m_camera->setAudioEncodingTarget(m_recorder);
    auto overlay = ui::Storyboard(ZEQVideoOverlayViewController::kStoryboardName).instantiateInitialViewController();
    // The cast gives null for a controller of another type; the overlay calls are then skipped.
    m_videoOverlayViewController = std::dynamic_pointer_cast<ZEQVideoOverlayViewController>(overlay);
}

ZEQGameRecording::~ZEQGameRecording()
{
    // The queued job shares ownership of the camera and the flag, so it does not need these
    // members to be alive when it runs.
    setCaptureWanted(false);
    removeOverlay();
}

void ZEQGameRecording::connect(ui::VideoView& cameraView, bool widescreenOverlay)
{
    if (m_videoOverlayViewController)
        m_videoOverlayViewController->adjustToVideoSize(m_camera ? m_camera->videoSize() : ZEQPixelSize{}, widescreenOverlay);
    if (!m_camera)
        return;
    cameraView.setVideoGravity(ui::VideoGravity::ResizeAspectFill);
    // One slot joins both ends: the preview target publishes into it and the view reads from it.
    auto slot = std::make_shared<ui::VideoFrameSlot>();
    cameraView.setFrameSlot(slot);
    m_previewTarget = std::make_shared<ZEQVideoSlotTarget>(slot);
    m_gameFilterPipeline = std::make_shared<ZEQGameFilterPipeline>(m_camera, m_previewTarget);
    // The preview chain is complete by now, so it does not depend on the writer.
    if (!m_recorder)
        return;
    m_recordFilterPipeline = ZEQRecordFilterPipeline::create(m_camera, m_recorder);
    // Pictures reach the record chain from here on; until a handler is set, the overlay draws
    // none.
    if (m_videoOverlayViewController)
        m_videoOverlayViewController->setPictureHandler(ui::weakCall(m_recordFilterPipeline, &ZEQRecordFilterPipeline::updateOverlayImage));
}

void ZEQGameRecording::setCaptureWanted(bool wanted)
{
    if (!m_camera)
        return;
    // The flag is set before the job is queued. If true and then false are stored before the first
    // job runs, both jobs read false, and a camera that is off is not started at all.
    m_captureWanted->store(wanted);
    // Every job brings the camera to what was wanted last, so start and stop never overtake
    // each other.
    m_captureQueue.async([camera = m_camera, flag = m_captureWanted] {
        if (flag->load()) {
            if (!camera->isRunning())
                camera->startCameraCapture();
        } else if (camera->isRunning()) {
            camera->stopCameraCapture();
        }
    });
}

void ZEQGameRecording::startRecording()
{
    if (!m_recorder)
        return;
    auto status = m_recorder->startRecording();
    if (!status.ok())
        ZEQ_LOG_ERROR(status.error().description());
}

void ZEQGameRecording::showCountDownNumber(unsigned long number)
{
    if (m_videoOverlayViewController)
        m_videoOverlayViewController->gameStartCountDownTimerFired(number);
}

void ZEQGameRecording::showCard(const std::string& term, const ZEQImage& picture)
{
    if (m_videoOverlayViewController)
        m_videoOverlayViewController->updateCardTerm(term, picture);
}

void ZEQGameRecording::showGuessedState(ZEQGuessedState state)
{
    if (m_videoOverlayViewController)
        m_videoOverlayViewController->showGuessedState(state);
}

void ZEQGameRecording::removeOverlay()
{
    if (m_videoOverlayViewController)
        m_videoOverlayViewController->cleanUp();
}

void ZEQGameRecording::finishRecording(std::function<void(std::shared_ptr<ZEQRecordedMovie> movie)> completion)
{
    // Here the completion runs before this method returns, so the caller must be ready for it when
    // calling.
    if (!m_recorder) {
        completion(nullptr);
        return;
    }
    auto recorder = m_recorder;
    std::string path = recorder->movieURL();
    // The handler holds the writer, which keeps it alive until the handler is done even if this
    // object goes first.
    recorder->finishRecordingWithCompletionHandler([recorder, path, completion = std::move(completion)](std::optional<ZEQError> error) {
        // Only a finished movie whose file is there is kept; anything else is removed.
        std::error_code ignored;
        // This form of exists reports through the error code instead of throwing, and a failed
        // check counts as no file.
        bool exists = std::filesystem::exists(path, ignored);
        // An error with a file removes the file and yields null; no error but no file also yields
        // null.
        bool ok = !error && exists;
        if (error)
            ZEQ_LOG_ERROR(*error);
        if (!ok && exists)
            std::filesystem::remove(path, ignored);
        ZEQQueue::main().async([completion, ok, path] { completion(ok ? ZEQRecordedMovie::make(path) : nullptr); });
    });
}

void ZEQGameRecording::removeMovieFileLater()
{
    if (!m_recorder)
        return;
    // What the writer made of it is not a movie of the round: it goes as a finished one would.
    m_recorder->finishRecordingWithCompletionHandler([path = m_recorder->movieURL()](std::optional<ZEQError>) {
        // The error is not looked at, because the file goes in either case. The path is captured
        // by value, so this works after the recording object is gone.
        ZEQQueue::main().async([path] { ZEQRecordedMovie::make(path)->remove(); });
    });
}
