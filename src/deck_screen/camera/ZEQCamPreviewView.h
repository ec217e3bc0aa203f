#pragma once

#include "UIVideoView.h"

#include <atomic>
#include <memory>

class ZEQCamCaptureSession;

// The live camera picture of the still camera: the session's newest frame, filling the view. A
// frame is drawn as soon as it arrives rather than at the next display tick, which would add half
// a screen frame on average to the time from capture to the screen.
class ZEQCamPreviewView : public ui::VideoView {
public:
    static std::shared_ptr<ZEQCamPreviewView> make(const ui::Rect& frame = {});
    explicit ZEQCamPreviewView(const ui::Rect& frame = {});
    ~ZEQCamPreviewView() override;

    const std::shared_ptr<ZEQCamCaptureSession>& session() const { return m_session; }
    // Shows the session's frames, aspect-filled.
    void setSession(std::shared_ptr<ZEQCamCaptureSession> session);

private:
    std::shared_ptr<ZEQCamCaptureSession> m_session;
    // Set while a draw for an arrived frame waits on the main queue, so that draws never pile up.
    std::shared_ptr<std::atomic<bool>> m_drawPending = std::make_shared<std::atomic<bool>>(false);
};
