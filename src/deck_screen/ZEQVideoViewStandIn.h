/*
 * Passes pictures from a producer to the view that shows them, through a slot both can share. The
 * producer publishes a frame or an image, and takeLatest hands the newest out through its two
 * pointers. The view holds its slot by shared pointer, so neither side has to know the other or
 * outlive it.
 */
#pragma once

// FIXME: a stand-in for the view layer's video view until it lands; same names, pictures only.

#include "UIView.h"
#include "ZEQImage.h"
#include "ZEQVideoFrame.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace ui {

class DisplayLink;

class VideoFrameSlot {
public:
    void publish(const ZEQVideoFrame& frame);
    void publish(const ZEQImage& image);
    void clear();
    uint64_t publishedCount() const;
    uint64_t droppedCount() const;
    bool takeLatest(ZEQVideoFrame* frame, ZEQImage* image);

private:
    // Mutable, so that const members such as the two counters can lock it too.
    mutable std::mutex m_mutex;
    ZEQImage m_image;
    bool m_fresh = false;
    bool m_cleared = false;
    uint64_t m_published = 0;
    uint64_t m_dropped = 0;
};

enum class VideoGravity { ResizeAspect, ResizeAspectFill, Resize };

class VideoView : public View {
public:
    static std::shared_ptr<VideoView> make(const Rect& frame = {});
    explicit VideoView(const Rect& frame = {});
    ~VideoView() override;
    // Only stores the pointer: the view becomes a co-owner of the slot, and null leaves it without
    // one.
    void setFrameSlot(std::shared_ptr<VideoFrameSlot> slot) { m_slot = std::move(slot); }
    const std::shared_ptr<VideoFrameSlot>& frameSlot() const { return m_slot; }
    void setVideoGravity(VideoGravity gravity);
    VideoGravity videoGravity() const { return m_gravity; }
    void setMirrored(bool mirrored) { m_mirrored = mirrored; }
    uint64_t framesShown() const { return m_framesShown; }
    ZEQImage currentImage() const { return m_current; }
    void didMoveToWindow() override;

private:
    void pull();
    std::shared_ptr<VideoFrameSlot> m_slot;
    std::shared_ptr<DisplayLink> m_link;
    VideoGravity m_gravity = VideoGravity::ResizeAspect;
    bool m_mirrored = false;
    uint64_t m_framesShown = 0;
    ZEQImage m_current;
};

} // namespace ui
