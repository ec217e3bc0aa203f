#pragma once

// The FFmpeg side of ZEQVideoFrame, for src/platform .cpp files only.

#include "ZEQFFmpegInternal.h"
#include "ZEQVideoFrame.h"

struct ZEQVideoFrame::Impl {
    ZEQFFmpeg::FramePtr frame; // AV_PIX_FMT_YUV420P unless a source says otherwise
    double time = 0;
};

namespace ZEQFFmpeg {

ZEQVideoFrame wrapFrame(FramePtr frame, double time);

// Converts between ZEQImage (premultiplied ARGB) and frames of other formats.
ZEQImage imageFromFrame(const AVFrame* frame);
// `format` AV_PIX_FMT_YUVA420P keeps the image's alpha (straight); other formats drop it.
FramePtr frameFromImage(const ZEQImage& image, AVPixelFormat format);
// Scales and converts a frame; null when the conversion fails.
FramePtr convertFrame(const AVFrame* frame, AVPixelFormat format, int width, int height);

} // namespace ZEQFFmpeg
