/*
 * Connects a video view to a capture session by giving it the session's frame slot.
 */
#include "ZEQCamPreviewView.h"

#include "ZEQCamCaptureSession.h"

std::shared_ptr<ZEQCamPreviewView> ZEQCamPreviewView::make(const ui::Rect& frame)
{
    return std::make_shared<ZEQCamPreviewView>(frame);
}

ZEQCamPreviewView::ZEQCamPreviewView(const ui::Rect& frame)
    : ui::VideoView(frame)
{
}

void ZEQCamPreviewView::setSession(std::shared_ptr<ZEQCamCaptureSession> session)
{
    m_session = std::move(session);
    // A null session takes the slot away, so the view has no source to pull from.
    setFrameSlot(m_session ? m_session->frameSlot() : nullptr);
    setVideoGravity(ui::VideoGravity::ResizeAspectFill);
}
