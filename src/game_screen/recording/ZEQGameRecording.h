#pragma once

// The recording of one round on the game screen, as far as camera and microphone access allow:
// the camera with its preview chain into the screen's video view, the movie writer with its
// record chain, and the overlay that shows the round's card in the movie. The overlay is drawn on
// the main thread whenever it changes and handed to the record chain as a finished picture.
// Main thread only; capture starts and stops on a queue of its own, the writer finishes on its own.

#include "ZEQCardResult.h"
#include "ZEQImage.h"
#include "ZEQQueue.h"
#include "ZEQVideoFrame.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ZEQGameFilterPipeline;
class ZEQGameVideoCamera;
class ZEQMovieWriter;
class ZEQRecordedMovie;
class ZEQRecordFilterPipeline;
class ZEQVideoOverlayViewController;
class ZEQVideoSlotTarget;

namespace ui {
class VideoView;
}

class ZEQGameRecording {
public:
    // Makes the objects that the access allows: the camera with video; the writer and the overlay
    // with both.
    ZEQGameRecording();
    ~ZEQGameRecording();
    ZEQGameRecording(const ZEQGameRecording&) = delete;
    ZEQGameRecording& operator=(const ZEQGameRecording&) = delete;

    // Sizes the overlay for the camera's video and connects the chains: the preview into
    // `cameraView`, the record chain into the writer.
    void connect(ui::VideoView& cameraView, bool widescreenOverlay);
    // The camera runs while the screen is up; every change brings it to what was wanted last.
    void setCaptureWanted(bool wanted);
    void startRecording();

    // What the movie's overlay shows.
    void showCountDownNumber(unsigned long number);
    void showCard(const std::string& term, const ZEQImage& picture);
    void showGuessedState(ZEQGuessedState state);
    // Takes the overlay out of the window.
    void removeOverlay();

    // Finishes the movie; `completion` gets the finished movie on the main queue, or none when
    // there is no finished movie (a failed one is removed).
    void finishRecording(std::function<void(std::shared_ptr<ZEQRecordedMovie> movie)> completion);
    // Drops the movie: its file goes once the writer has let it go, whether or not the screen is
    // still there.
    void removeMovieFileLater();

    const std::shared_ptr<ZEQGameVideoCamera>& camera() const { return m_camera; }
    const std::shared_ptr<ZEQMovieWriter>& recorder() const { return m_recorder; }
    const std::shared_ptr<ZEQRecordFilterPipeline>& recordFilterPipeline() const { return m_recordFilterPipeline; }
    const std::shared_ptr<ZEQGameFilterPipeline>& gameFilterPipeline() const { return m_gameFilterPipeline; }
    const std::shared_ptr<ZEQVideoOverlayViewController>& videoOverlayViewController() const { return m_videoOverlayViewController; }

private:
    std::shared_ptr<ZEQGameVideoCamera> m_camera;
    std::shared_ptr<ZEQMovieWriter> m_recorder;
    std::shared_ptr<ZEQGameFilterPipeline> m_gameFilterPipeline;
    std::shared_ptr<ZEQRecordFilterPipeline> m_recordFilterPipeline;
    std::shared_ptr<ZEQVideoOverlayViewController> m_videoOverlayViewController;
    std::shared_ptr<ZEQVideoSlotTarget> m_previewTarget;
    // Capture is started and stopped one after the other on this queue, and always to what was
    // wanted last, so that a quick dismissal never leaves the camera on.
    ZEQQueue m_captureQueue{"ZEQGameViewController.CaptureQueue"};
    std::shared_ptr<std::atomic<bool>> m_captureWanted = std::make_shared<std::atomic<bool>>(false);
};
