#include "ZEQCamPreviewView.h"

#include "UIDisplayLink.h"
#include "ZEQCamCaptureSession.h"
#include "ZEQClock.h"
#include "ZEQQueue.h"

std::shared_ptr<ZEQCamPreviewView> ZEQCamPreviewView::make(const ui::Rect& frame)
{
    return std::make_shared<ZEQCamPreviewView>(frame);
}

ZEQCamPreviewView::ZEQCamPreviewView(const ui::Rect& frame)
    : ui::VideoView(frame)
{
}

ZEQCamPreviewView::~ZEQCamPreviewView()
{
    if (m_session)
        m_session->setFrameArrivalHandler(nullptr);
}

void ZEQCamPreviewView::setSession(std::shared_ptr<ZEQCamCaptureSession> session)
{
    if (m_session)
        m_session->setFrameArrivalHandler(nullptr);
    m_session = std::move(session);
    setFrameSlot(m_session ? m_session->frameSlot() : nullptr);
    setVideoGravity(ui::VideoGravity::ResizeAspectFill);
    if (!m_session)
        return;
    std::weak_ptr<ui::View> weak = weak_from_this();
    m_session->setFrameArrivalHandler([weak, pending = m_drawPending] {
        if (pending->exchange(true))
            return;
        ZEQQueue::main().async([weak, pending] {
            pending->store(false);
            // The display tick is what hands the slot's frame to the view. Under a virtual clock the
            // ticks are the test's own, and the frame waits for them.
            if (weak.lock() && !std::dynamic_pointer_cast<ZEQVirtualClock>(ZEQClock::sharedPointer()))
                ui::AnimationDriver::shared().tick();
        });
    });
}
