/*
 * Passes pictures from a producer to a view through a slot that holds one image. Publishing
 * replaces the image under a mutex, and a display link makes the view take the newest one while it
 * is in a window. Pictures that come faster than the view pulls are dropped, not queued.
 */
#include "ZEQVideoViewStandIn.h"

#include "UIDisplayLink.h"

namespace ui {

void VideoFrameSlot::publish(const ZEQVideoFrame&)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_published;
}

void VideoFrameSlot::publish(const ZEQImage& image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The image before was never taken. Three images published between two pulls count as three
    // published and two dropped.
    if (m_fresh)
        ++m_dropped;
    m_image = image;
    m_fresh = true;
    m_cleared = false;
    ++m_published;
}

void VideoFrameSlot::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_image = ZEQImage();
    m_fresh = false;
    m_cleared = true;
}

uint64_t VideoFrameSlot::publishedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_published;
}

uint64_t VideoFrameSlot::droppedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

bool VideoFrameSlot::takeLatest(ZEQVideoFrame*, ZEQImage* image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A clear is handed over once, as a null image with a true result, so that the view empties
    // its layer. An image published after the clear cancels it.
    if (m_cleared) {
        m_cleared = false;
        if (image)
            *image = ZEQImage();
        return true;
    }
    if (!m_fresh)
        return false;
    m_fresh = false;
    if (image)
        *image = m_image;
    return true;
}

std::shared_ptr<VideoView> VideoView::make(const Rect& frame)
{
    return std::make_shared<VideoView>(frame);
}

VideoView::VideoView(const Rect& frame)
    : View(frame)
{
    setVideoGravity(VideoGravity::ResizeAspect);
    setClipsToBounds(true);
}

VideoView::~VideoView()
{
    if (m_link)
        m_link->invalidate();
}

void VideoView::setVideoGravity(VideoGravity gravity)
{
    m_gravity = gravity;
    layer().setContentsGravity(gravity == VideoGravity::ResizeAspect       ? ContentsGravity::ResizeAspect
                               : gravity == VideoGravity::ResizeAspectFill ? ContentsGravity::ResizeAspectFill
                                                                           : ContentsGravity::Resize);
}

void VideoView::didMoveToWindow()
{
    if (window() && !m_link) {
        // The link's callback holds the view weakly, so a running link does not keep the view
        // alive.
        std::weak_ptr<View> weak = weak_from_this();
        m_link = DisplayLink::make([weak](DisplayLink&) {
            if (auto self = std::static_pointer_cast<VideoView>(weak.lock()))
                self->pull();
        });
        m_link->start();
    } else if (!window() && m_link) {
        // Out of the window there is nothing to draw; the reset lets a later move into a window
        // make a new link.
        m_link->invalidate();
        m_link.reset();
    }
}

void VideoView::pull()
{
    ZEQImage image;
    if (!m_slot || !m_slot->takeLatest(nullptr, &image))
        return;
    m_current = image;
    layer().setContents(image);
    // The null image of a clear empties the layer but is not counted as a shown frame.
    if (!image.isNull())
        ++m_framesShown;
}

} // namespace ui
