#include "ZEQVideoFrame.h"

#include "ZEQImageQt.h"
#include "ZEQVideoFrameInternal.h"

int ZEQVideoFrame::width() const
{
    return m_impl ? m_impl->frame->width : 0;
}

int ZEQVideoFrame::height() const
{
    return m_impl ? m_impl->frame->height : 0;
}

double ZEQVideoFrame::time() const
{
    return m_impl ? m_impl->time : 0;
}

ZEQImage ZEQVideoFrame::toImage() const
{
    return m_impl ? ZEQFFmpeg::imageFromFrame(m_impl->frame.get()) : ZEQImage();
}

ZEQVideoFrame ZEQVideoFrame::fromImage(const ZEQImage& image, double time)
{
    ZEQFFmpeg::FramePtr frame = ZEQFFmpeg::frameFromImage(image, AV_PIX_FMT_YUV420P);
    return frame ? ZEQFFmpeg::wrapFrame(std::move(frame), time) : ZEQVideoFrame();
}

namespace ZEQFFmpeg {

ZEQVideoFrame wrapFrame(FramePtr frame, double time)
{
    if (!frame)
        return {};
    auto impl = std::make_shared<ZEQVideoFrame::Impl>();
    impl->frame = std::move(frame);
    impl->time = time;
    return ZEQVideoFrame(std::move(impl));
}

FramePtr convertFrame(const AVFrame* frame, AVPixelFormat format, int width, int height)
{
    SwsPtr scaler(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width, height, format,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr));
    FramePtr output = makeVideoFrame(format, width, height);
    if (!scaler || !output)
        return nullptr;
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, output->data, output->linesize);
    return output;
}

ZEQImage imageFromFrame(const AVFrame* frame)
{
    // BGRA in memory is QImage's ARGB32 on little-endian machines; video is opaque, so it is
    // premultiplied as it stands. swscale's vector code writes whole blocks of pixels, past the
    // end of a row whose width is no multiple of the block and past the end of the last row: it
    // scales into rows padded to 64 pixels with a spare row below, and the picture is cut out.
    const int paddedWidth = (frame->width + 63) & ~63;
    QImage image(paddedWidth, frame->height + 1, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    SwsPtr scaler(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                 AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler)
        return {};
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    return ZEQImageQt::fromQImage(image.copy(0, 0, frame->width, frame->height));
}

FramePtr frameFromImage(const ZEQImage& image, AVPixelFormat format)
{
    if (image.isNull())
        return nullptr;
    // 4:2:0 formats need even sizes: an odd image gets a transparent extra row or column. swscale
    // takes straight alpha, while ZEQImage keeps it premultiplied.
    QImage source = ZEQImageQt::toQImage(image);
    int outWidth = (source.width() + 1) & ~1;
    int outHeight = (source.height() + 1) & ~1;
    QImage straight = source.copy(0, 0, outWidth, outHeight).convertToFormat(QImage::Format_RGBA8888);
    FramePtr output = makeVideoFrame(format, outWidth, outHeight);
    SwsPtr scaler(sws_getContext(outWidth, outHeight, AV_PIX_FMT_RGBA, outWidth, outHeight, format, SWS_POINT, nullptr, nullptr, nullptr));
    if (!scaler || !output)
        return nullptr;
    const uint8_t* planes[4] = {straight.constBits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(straight.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler.get(), planes, strides, 0, outHeight, output->data, output->linesize);
    return output;
}

} // namespace ZEQFFmpeg
