#include "ZEQVideoFrameScaler.h"

#include "ZEQImageQt.h"
#include "ZEQVideoFrameInternal.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

// The pixels of the results, shared between the scaler and the images made on them: a buffer is
// written again only when the scaler is its one holder.
using PixelBuffer = std::shared_ptr<std::vector<unsigned char>>;

void releaseBuffer(void* info)
{
    delete static_cast<PixelBuffer*>(info);
}

} // namespace

struct ZEQVideoFrameScaler::Impl {
    SwsContext* scaler = nullptr; // sws_getCachedContext keeps reusing it while the sizes hold
    PixelBuffer buffer;

    ~Impl() { sws_freeContext(scaler); }

    ZEQImage run(const uint8_t* const planes[4], const int strides[4], AVPixelFormat format, int sourceWidth, int sourceHeight, int width,
                 int height, bool mirrored)
    {
        // The fast bilinear filter is well within what a moving picture needs, at a fraction of
        // the cost of the exact one.
        scaler = sws_getCachedContext(scaler, sourceWidth, sourceHeight, format, width, height, AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr,
                                      nullptr, nullptr);
        if (!scaler)
            return {};
        QImage image = target(width, height);
        uint8_t* out[4] = {image.bits(), nullptr, nullptr, nullptr};
        int outStrides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
        sws_scale(scaler, planes, strides, 0, sourceHeight, out, outStrides);
        if (mirrored) {
            for (int y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
                for (int left = 0, right = width - 1; left < right; ++left, --right)
                    std::swap(row[left], row[right]);
            }
        }
        return finish(std::move(image));
    }

    // An image of the size on the reused pixels (or new ones while the last result is still held).
    // swscale's vector code writes whole blocks of pixels past the end of a row whose width is no
    // multiple of the block, and past the last row: rows are padded to 64 pixels and a spare row
    // lies below. BGRA in memory is QImage's ARGB32 on little-endian machines, and video is
    // opaque, so it is premultiplied as it stands.
    QImage target(int width, int height)
    {
        const int bytesPerLine = ((width + 63) & ~63) * 4;
        const std::size_t bytes = static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height + 1);
        if (!buffer || buffer.use_count() > 1 || buffer->size() < bytes)
            buffer = std::make_shared<std::vector<unsigned char>>(bytes);
        return QImage(buffer->data(), width, height, bytesPerLine, QImage::Format_ARGB32_Premultiplied, releaseBuffer,
                      new PixelBuffer(buffer));
    }

    static ZEQImage finish(QImage image)
    {
        ZEQImage result = ZEQImageQt::fromQImage(std::move(image));
        result.impl()->hasAlphaChannel = false;
        return result;
    }
};

ZEQVideoFrameScaler::ZEQVideoFrameScaler()
    : m_impl(std::make_unique<Impl>())
{
}

ZEQVideoFrameScaler::~ZEQVideoFrameScaler() = default;

ZEQImage ZEQVideoFrameScaler::scale(const ZEQVideoFrame& frame, ZEQPixelRegion source, int pixelWidth, int pixelHeight, bool mirrored)
{
    if (frame.isNull() || pixelWidth <= 0 || pixelHeight <= 0)
        return {};
    const AVFrame* f = frame.impl()->frame.get();
    const auto format = static_cast<AVPixelFormat>(f->format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (!descriptor)
        return {};
    // The part starts on the chroma grid, so that every plane can start at a whole sample.
    const int alignX = 1 << descriptor->log2_chroma_w;
    const int alignY = 1 << descriptor->log2_chroma_h;
    int x = std::clamp(source.x, 0, f->width) / alignX * alignX;
    int y = std::clamp(source.y, 0, f->height) / alignY * alignY;
    int width = std::min(source.x + source.width, f->width) - x;
    int height = std::min(source.y + source.height, f->height) - y;
    if (width <= 0 || height <= 0)
        return {};
    int steps[4] = {};
    av_image_fill_max_pixsteps(steps, nullptr, descriptor);
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    for (int p = 0; p < 4 && f->data[p]; ++p) {
        bool chroma = p == 1 || p == 2;
        int px = chroma ? x >> descriptor->log2_chroma_w : x;
        int py = chroma ? y >> descriptor->log2_chroma_h : y;
        planes[p] = f->data[p] + static_cast<std::ptrdiff_t>(py) * f->linesize[p] + static_cast<std::ptrdiff_t>(px) * steps[p];
        strides[p] = f->linesize[p];
    }
    return m_impl->run(planes, strides, format, width, height, pixelWidth, pixelHeight, mirrored);
}

ZEQImage ZEQVideoFrameScaler::scale(const ZEQImage& image, ZEQPixelRegion source, int pixelWidth, int pixelHeight, bool mirrored)
{
    if (image.isNull() || pixelWidth <= 0 || pixelHeight <= 0)
        return {};
    const QImage pixels = ZEQImageQt::toQImage(image);
    int x = std::clamp(source.x, 0, pixels.width());
    int y = std::clamp(source.y, 0, pixels.height());
    int width = std::min(source.x + source.width, pixels.width()) - x;
    int height = std::min(source.y + source.height, pixels.height()) - y;
    if (width <= 0 || height <= 0)
        return {};
    // Pictures that are RGB already are scaled by Qt's smooth filter (swscale would take them
    // through YUV), mirrored on the way when asked.
    QImage result = m_impl->target(pixelWidth, pixelHeight);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (mirrored)
        painter.setTransform(QTransform(-1, 0, 0, 1, pixelWidth, 0));
    painter.drawImage(QRectF(0, 0, pixelWidth, pixelHeight), pixels, QRectF(x, y, width, height));
    painter.end();
    return Impl::finish(std::move(result));
}
