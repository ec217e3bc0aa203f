#pragma once

// Live video in a view: the camera preview, the movie players and the still camera show their
// pictures through a VideoView fed from a VideoFrameSlot (UIVideoFrameSlot.h).
//
// How a producer uses it: make one slot, hand it to the view on the main thread, and publish from
// the producing thread as pictures come:
//
//     auto slot = std::make_shared<ui::VideoFrameSlot>();
//     auto preview = ui::VideoView::make({0, 0, 320, 240});
//     preview->setFrameSlot(slot);                  // main thread
//     preview->setVideoGravity(ui::VideoGravity::ResizeAspectFill);
//     ...
//     slot->publish(frame);                         // capture thread: each ZEQVideoFrame
//     slot->publish(image);                         // decoder thread: each decoded ZEQImage
//     slot->clear();                                // any thread: the view goes blank
//
// The producer never waits and never touches the view; the view takes the newest picture once per
// display tick while it is in a window and draws it at the size it is shown at. Pictures that are
// replaced before a tick took them are counted as dropped.

#include "UIVideoFrameSlot.h"
#include "UIView.h"
#include "ZEQImage.h"
#include "ZEQVideoFrame.h"

#include <cstdint>
#include <memory>

namespace ui {

class DisplayLink;

enum class VideoGravity { ResizeAspect, ResizeAspectFill, Resize };

// Shows the newest picture of its slot, placed in its bounds by its gravity and always clipped to
// them. Pictures are converted straight to the pixels they cover on the screen (no full-size copy
// of a camera frame is made); nothing of them is kept by the renderer between frames.
class VideoView : public View {
public:
    static std::shared_ptr<VideoView> make(const Rect& frame = {});
    explicit VideoView(const Rect& frame = {});
    ~VideoView() override;

    // Read once per display tick while the view is in a window.
    void setFrameSlot(std::shared_ptr<VideoFrameSlot> slot);
    const std::shared_ptr<VideoFrameSlot>& frameSlot() const { return m_slot; }
    VideoGravity videoGravity() const { return m_gravity; }
    void setVideoGravity(VideoGravity gravity);
    bool isMirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored); // flipped horizontally (front-camera preview)

    // Frames taken while the view was in a visible window (each is drawn on that window's next
    // repaint), since creation.
    std::uint64_t framesShown() const { return m_framesShown; }
    // The frame currently shown, as an image at its own pixel size (mirrored when the view is);
    // the null image when nothing is shown. For tests and snapshots.
    ZEQImage currentImage() const;

    void didMoveToWindow() override;

private:
    class VideoLayer;
    void updateDisplayLink();
    void displayTick();

    VideoLayer& videoLayer() const;
    std::shared_ptr<VideoFrameSlot> m_slot;
    std::shared_ptr<DisplayLink> m_link;
    VideoGravity m_gravity = VideoGravity::ResizeAspect;
    bool m_mirrored = false;
    std::uint64_t m_framesShown = 0;
};

} // namespace ui
