/*
 * Passes pictures from a publisher to the screen through a slot that holds only the newest one.
 * Publishing overwrites the slot, and each tick of the display link takes what is new and puts it
 * into the view's layer, so a slow display skips pictures instead of queueing them. A mutex guards
 * the slot, so publishing and taking may happen on different threads. The view ticks only while it
 * is in a window.
 */
#include "UIVideoView.h"

#include "UIDisplayLink.h"
#include "UIWindow.h"

namespace ui {

void VideoFrameSlot::publish(const ZEQVideoFrame& frame)
{
    std::lock_guard lock(m_mutex);
    // A picture still fresh was never taken and counts as dropped. Three publishes between two
    // ticks add 3 to published and 2 to dropped, and the third picture is shown.
    if (m_fresh)
        ++m_dropped;
    m_frame = frame;
    m_image = {};
    m_fresh = true;
    // A new picture overrides a clear that has not been taken yet, so the view goes straight to it
    // without a blank in between.
    m_cleared = false;
    ++m_published;
}

void VideoFrameSlot::publish(const ZEQImage& image)
{
    std::lock_guard lock(m_mutex);
    if (m_fresh)
        ++m_dropped;
    // The old frame must go, because displayTick() prefers a frame to an image and would show it
    // instead.
    m_frame = {};
    m_image = image;
    m_fresh = true;
    m_cleared = false;
    ++m_published;
}

// The next take reports one change with empty pictures, which blanks the view. A picture waiting
// here is discarded without counting as dropped.
void VideoFrameSlot::clear()
{
    std::lock_guard lock(m_mutex);
    m_frame = {};
    m_image = {};
    m_fresh = false;
    m_cleared = true;
}

uint64_t VideoFrameSlot::publishedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_published;
}

uint64_t VideoFrameSlot::droppedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

// Returns false and leaves the outputs untouched when nothing changed since the last take. Either
// pointer may be null.
bool VideoFrameSlot::takeLatest(ZEQVideoFrame* frame, ZEQImage* image)
{
    std::lock_guard lock(m_mutex);
    if (m_cleared) {
        m_cleared = false;
        if (frame)
            *frame = {};
        if (image)
            *image = {};
        return true;
    }
    if (!m_fresh)
        return false;
    m_fresh = false;
    if (frame)
        *frame = m_frame;
    if (image)
        *image = m_image;
    return true;
}

VideoView::VideoView(const Rect& frame)
    : View(frame)
{
    setVideoGravity(VideoGravity::ResizeAspect);
}

VideoView::~VideoView()
{
    if (m_link)
        m_link->invalidate();
}

void VideoView::setVideoGravity(VideoGravity gravity)
{
    switch (gravity) {
    case VideoGravity::ResizeAspect:
        layer().setContentsGravity(ContentsGravity::ResizeAspect);
        break;
    case VideoGravity::ResizeAspectFill:
        layer().setContentsGravity(ContentsGravity::ResizeAspectFill);
        break;
    case VideoGravity::Resize:
        layer().setContentsGravity(ContentsGravity::Resize);
        break;
    }
}

// A move from one window straight to another matches neither branch and keeps the running link.
void VideoView::didMoveToWindow()
{
    if (window() && !m_link) {
        // The link holds the view weakly, so ticking does not keep it alive.
        std::weak_ptr<View> weak = weak_from_this();
        m_link = DisplayLink::make([weak](DisplayLink&) {
            if (auto self = std::static_pointer_cast<VideoView>(weak.lock()))
                self->displayTick();
        });
        m_link->start();
    } else if (!window() && m_link) {
        m_link->invalidate();
        m_link = nullptr;
    }
}

void VideoView::displayTick()
{
    if (!m_slot)
        return;
    ZEQVideoFrame frame;
    ZEQImage image;
    if (!m_slot->takeLatest(&frame, &image))
        return;
    // After a clear both are empty, so the layer gets a null image and the count below stays as it
    // is.
    m_current = !frame.isNull() ? frame.toImage() : image;
    layer().setContents(m_current);
    if (!m_current.isNull() && window() && !window()->isHidden())
        ++m_framesShown;
}

} // namespace ui
