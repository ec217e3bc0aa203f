/*
 * Holds the newest picture, or a request to go blank, until the consumer takes it. Publishing and
 * clearing both go through put under one lock, so whichever came last wins.
 */
#include "UIVideoFrameSlot.h"

#include <utility>

namespace ui {

void VideoFrameSlot::put(ZEQVideoFrame frame, ZEQImage image, bool counts)
{
    std::lock_guard lock(m_mutex);
    // A clear that replaces an untaken picture counts it as dropped too, while replacing an
    // untaken clear counts nothing.
    if (m_fresh && m_freshIsFrame)
        ++m_dropped;
    if (counts)
        ++m_published;
    m_frame = std::move(frame);
    m_image = std::move(image);
    m_fresh = true;
    m_freshIsFrame = counts;
}

void VideoFrameSlot::publish(const ZEQVideoFrame& frame)
{
    if (frame.isNull())
        clear();
    else
        put(frame, {}, true);
}

void VideoFrameSlot::publish(const ZEQImage& image)
{
    if (image.isNull())
        clear();
    else
        put({}, image, true);
}

void VideoFrameSlot::clear()
{
    put({}, {}, false);
}

bool VideoFrameSlot::takeLatest(ZEQVideoFrame* frame, ZEQImage* image)
{
    std::lock_guard lock(m_mutex);
    if (!m_fresh)
        return false;
    m_fresh = false;
    // The slot lets go of the picture: the producer's buffers are not held longer than shown.
    *frame = std::move(m_frame);
    *image = std::move(m_image);
    // A move alone need not leave the members empty.
    m_frame = {};
    m_image = {};
    return true;
}

} // namespace ui
