/*
 * Shows live pictures from a frame slot. While the view has both a slot and a window, a display
 * link ticks and displayTick moves the newest picture into the view's own layer. The layer
 * converts it when drawn, straight to the size needed, and reuses the result until the picture,
 * the visible part, the size or the mirroring changes. Null for both the frame and the image means
 * a blank view.
 */
#include "UIVideoView.h"

#include "UIDisplayLink.h"
#include "UIWeakCall.h"
#include "UIWindow.h"
#include "ZEQImageQt.h"
#include "ZEQQueue.h"
#include "ZEQVideoFrameScaler.h"
#include "private/UIQt.h"
#include "private/UIRenderState.h"
#include "private/UIRenderer.h"

#include <cassert>
#include <cmath>
#include <tuple>

namespace ui {

// The picture of a video view. It is converted straight from the frame to the device pixels it
// covers, and the conversion is kept only until the next picture or the next size.
class VideoView::VideoLayer final : public Layer {
public:
    bool hasLiveContents() const override { return !m_frame.isNull() || !m_image.isNull(); }

    void show(ZEQVideoFrame frame, ZEQImage image)
    {
        m_frame = std::move(frame);
        m_image = std::move(image);
        // Marks the scaled copy as out of date even if the new picture has the same size as the
        // last.
        ++m_generation;
        changed();
    }

    void setMirrored(bool mirrored)
    {
        m_mirrored = mirrored;
        changed();
    }

    ZEQImage currentImage() const
    {
        // A frame takes precedence over an image, here as in drawing. Mirroring is applied to a
        // copy, so the result matches what the view shows.
        ZEQImage picture = m_frame.isNull() ? m_image : m_frame.toImage();
        if (picture.isNull() || !m_mirrored)
            return picture;
        return ZEQImageQt::fromQImage(ZEQImageQt::toQImage(picture).mirrored(true, false), picture.scale());
    }

    void drawLiveContents(GraphicsContext& context, const LayerState& s) override
    {
        QPainter& painter = *context.impl().painter;
        const int sourceWidth = m_frame.isNull() ? m_image.pixelWidth() : m_frame.width();
        const int sourceHeight = m_frame.isNull() ? m_image.pixelHeight() : m_frame.height();
        const QRectF content = detail::contentsRect(s, QSizeF(sourceWidth, sourceHeight));
        // With an aspect fill the content reaches beyond the bounds, and just the part inside is
        // converted.
        const QRectF visible = content.intersected(detail::toQRectF(s.bounds));
        if (visible.isEmpty() || content.isEmpty())
            return;

        // The part of the picture that shows, in its pixels (mirrored pictures from the other side).
        const double kx = sourceWidth / content.width();
        const double ky = sourceHeight / content.height();
        // A 1920 x 1080 frame filling a 540 x 540 view has its content from -210 to 750, so kx is
        // 2, left is 210 * 2 = 420 and right is 750 * 2 = 1500.
        double left = (visible.left() - content.left()) * kx;
        double right = (visible.right() - content.left()) * kx;
        if (m_mirrored)
            std::tie(left, right) = std::pair(sourceWidth - right, sourceWidth - left);
        // The region is rounded outwards to whole pixels. The small margin absorbs floating-point
        // error: 419.9999999 starts at pixel 420 instead of pulling in 419.
        const int x = static_cast<int>(std::floor(left + 1e-6));
        const int y = static_cast<int>(std::floor((visible.top() - content.top()) * ky + 1e-6));
        const ZEQPixelRegion source{x, y, static_cast<int>(std::ceil(right - 1e-6)) - x,
                                    static_cast<int>(std::ceil((visible.bottom() - content.top()) * ky - 1e-6)) - y};

        // Moved and scaled only, or mirrored from left to right on the way (as the front camera is
        // shown): converted to exactly the device pixels covered, mirrored as the device shows
        // them, and copied. Turned or in perspective: converted to at most its own size, and
        // drawn through the transform.
        const QTransform t = painter.transform();
        // A negative m11 is a left-right flip, which the conversion can do itself; a vertical flip
        // has a negative m22 and takes the general path.
        const bool axisAligned = t.type() <= QTransform::TxScale && t.m11() != 0 && t.m22() > 0;
        // Two flips cancel out: a mirrored view under a flipping transform is converted
        // unmirrored.
        const bool mirrored = axisAligned ? m_mirrored != (t.m11() < 0) : m_mirrored;
        const QRectF device = t.mapRect(visible);
        QRect pixels;
        QSize size;
        if (axisAligned) {
            // The edges are rounded, not the width, so pictures that share an edge leave no gap.
            // QRect's second corner is inclusive, hence the -1: edges 10.4 and 20.6 give pixels 10
            // to 20, a width of 11.
            pixels = QRect(QPoint(qRound(device.left()), qRound(device.top())),
                           QPoint(qRound(device.right()) - 1, qRound(device.bottom()) - 1));
            size = pixels.size();
        } else {
            // More pixels than the source region has would add work without detail.
            size = QSize(std::min(static_cast<int>(std::ceil(device.width())), source.width),
                         std::min(static_cast<int>(std::ceil(device.height())), source.height));
        }
        if (size.isEmpty())
            return;
        if (m_scaledGeneration != m_generation || m_scaledSource != source || m_scaledSize != size || m_scaledMirrored != mirrored) {
            // Let go of the last picture first, so that its pixels can take the new one.
            m_scaled = {};
            m_scaled = m_frame.isNull() ? m_scaler.scale(m_image, source, size.width(), size.height(), mirrored)
                                        : m_scaler.scale(m_frame, source, size.width(), size.height(), mirrored);
            // The key is stored even if the conversion gave a null image, so a failed one is not
            // repeated until something in the key changes.
            m_scaledGeneration = m_generation;
            m_scaledSource = source;
            m_scaledSize = size;
            m_scaledMirrored = mirrored;
            detail::countResampledPixels(qint64(size.width()) * size.height());
        }
        if (m_scaled.isNull())
            return;
        const QImage image = ZEQImageQt::toQImage(m_scaled);
        painter.save();
        if (axisAligned) {
            // The rectangle is already in device coordinates, so the painter's transform must not
            // apply to it again; restore brings it back.
            detail::useDevicePixels(painter);
            painter.drawImage(pixels.topLeft(), image);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            detail::countDrawnPicture(painter, visible, image.size());
            painter.drawImage(visible, image, QRectF(image.rect()));
        }
        painter.restore();
    }

private:
    ZEQVideoFrame m_frame;
    ZEQImage m_image;
    bool m_mirrored = false;
    std::uint64_t m_generation = 0;
    ZEQVideoFrameScaler m_scaler;
    ZEQImage m_scaled;
    // Differs from the initial m_generation, so the first draw can't mistake the empty copy for a
    // match.
    std::uint64_t m_scaledGeneration = ~0ull;
    ZEQPixelRegion m_scaledSource;
    QSize m_scaledSize;
    bool m_scaledMirrored = false;
};

std::shared_ptr<VideoView> VideoView::make(const Rect& frame)
{
    return std::make_shared<VideoView>(frame);
}

// The layer passed here is what makes the downcast in videoLayer valid.
VideoView::VideoView(const Rect& frame)
    : View(frame, std::make_shared<VideoLayer>())
{
    setUserInteractionEnabled(false);
    setClipsToBounds(true);
    layer().setContentsGravity(ContentsGravity::ResizeAspect);
}

VideoView::~VideoView()
{
    if (m_link)
        m_link->invalidate();
}

VideoView::VideoLayer& VideoView::videoLayer() const
{
    return static_cast<VideoLayer&>(layer());
}

void VideoView::setFrameSlot(std::shared_ptr<VideoFrameSlot> slot)
{
    assert(ZEQQueue::isMainThread());
    m_slot = std::move(slot);
    // Blanks the view, so that the last picture of the former slot does not linger until the new
    // one delivers.
    videoLayer().show({}, {});
    updateDisplayLink();
}

void VideoView::setVideoGravity(VideoGravity gravity)
{
    m_gravity = gravity;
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

void VideoView::setMirrored(bool mirrored)
{
    m_mirrored = mirrored;
    videoLayer().setMirrored(mirrored);
}

ZEQImage VideoView::currentImage() const
{
    return videoLayer().currentImage();
}

void VideoView::didMoveToWindow()
{
    View::didMoveToWindow();
    updateDisplayLink();
}

void VideoView::updateDisplayLink()
{
    // Called after a change of slot or window. It compares what is wanted with what runs, so
    // repeated calls neither start a second link nor stop one twice.
    bool wanted = m_slot && window();
    if (wanted && !m_link) {
        m_link = DisplayLink::make(weakCall(this, [](VideoView& self, DisplayLink&) { self.displayTick(); }));
        m_link->start();
    } else if (!wanted && m_link) {
        m_link->invalidate();
        m_link = nullptr;
    }
}

void VideoView::displayTick()
{
    ZEQVideoFrame frame;
    ZEQImage image;
    // With nothing new in the slot the current picture stays.
    if (!m_slot || !m_slot->takeLatest(&frame, &image))
        return;
    // Has to be worked out before the two are moved into the layer.
    bool picture = !frame.isNull() || !image.isNull();
    videoLayer().show(std::move(frame), std::move(image));
    if (picture) {
        // Counts pictures handed over while the window is showing; clears are left out. In a
        // hidden window the slot is still emptied, so old pictures don't wait there.
        Window* w = window();
        if (w && !w->isHidden())
            ++m_framesShown;
    }
}

} // namespace ui
