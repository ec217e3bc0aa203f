#pragma once

// The hand-over of live pictures to a VideoView (UIVideoView.h): a producer thread (capture,
// decoder) publishes into the slot, and the main thread takes the newest once per display tick.
//
//     auto slot = std::make_shared<ui::VideoFrameSlot>();
//     preview->setFrameSlot(slot);                  // main thread
//     slot->publish(frame);                         // capture thread: each ZEQVideoFrame
//     slot->publish(image);                         // decoder thread: each decoded ZEQImage
//     slot->clear();                                // any thread: the view goes blank

#include "ZEQImage.h"
#include "ZEQVideoFrame.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace ui {

// Thread-safe latest-frame slot: a producer thread (capture, decoder) publishes; the main thread
// takes the newest once per display tick. Holds one frame; a frame replaced before it was taken
// counts as dropped.
class VideoFrameSlot {
public:
    void publish(const ZEQVideoFrame& frame); // any thread (YUV camera frames)
    void publish(const ZEQImage& image);      // any thread (decoded movie frames, RGB)
    void clear();                             // any thread: the view shows nothing after the next tick
    std::uint64_t publishedCount() const { return m_published.load(); }
    std::uint64_t droppedCount() const { return m_dropped.load(); }
    // Main thread: the view calls it; true when a new frame (or a clear) was taken since the last
    // call. A clear answers true with both outputs null.
    bool takeLatest(ZEQVideoFrame* frame, ZEQImage* image);

private:
    void put(ZEQVideoFrame frame, ZEQImage image, bool counts);

    mutable std::mutex m_mutex;
    ZEQVideoFrame m_frame;
    ZEQImage m_image;
    bool m_fresh = false;
    bool m_freshIsFrame = false; // whether the untaken entry is a picture (a clear is not one)
    std::atomic<std::uint64_t> m_published{0};
    std::atomic<std::uint64_t> m_dropped{0};
};

} // namespace ui
