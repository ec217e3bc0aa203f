/*
 * Publishes each incoming frame to the slot whatever its input index; without a slot the frame is
 * dropped.
 */
#include "ZEQVideoSlotTarget.h"

#include "UIVideoView.h"

ZEQVideoSlotTarget::ZEQVideoSlotTarget(std::shared_ptr<ui::VideoFrameSlot> slot)
    : m_slot(std::move(slot))
{
}

void ZEQVideoSlotTarget::receiveVideoFrame(const ZEQVideoFrame& frame, int)
{
    if (m_slot)
        m_slot->publish(frame);
}
