#pragma once

#include "UIVideoView.h"

#include <memory>

class ZEQCamCaptureSession;

// The live camera picture of the still camera: the session's newest frame, filling the view.
class ZEQCamPreviewView : public ui::VideoView {
public:
    static std::shared_ptr<ZEQCamPreviewView> make(const ui::Rect& frame = {});
    explicit ZEQCamPreviewView(const ui::Rect& frame = {});

    const std::shared_ptr<ZEQCamCaptureSession>& session() const { return m_session; }
    // Shows the session's frames, aspect-filled.
    void setSession(std::shared_ptr<ZEQCamCaptureSession> session);

private:
    std::shared_ptr<ZEQCamCaptureSession> m_session;
};
