#pragma once

#include "ZEQVideoPipeline.h"

#include <memory>

namespace ui {
class VideoFrameSlot;
}

// The end of the preview chain: every frame is handed, as it is, to the latest-frame slot that
// the game screen's video view reads once per display tick; no frame is copied on the way.
class ZEQVideoSlotTarget : public ZEQVideoTarget {
public:
    explicit ZEQVideoSlotTarget(std::shared_ptr<ui::VideoFrameSlot> slot);

    const std::shared_ptr<ui::VideoFrameSlot>& slot() const { return m_slot; }

    void receiveVideoFrame(const ZEQVideoFrame& frame, int inputIndex) override;

private:
    std::shared_ptr<ui::VideoFrameSlot> m_slot;
};
