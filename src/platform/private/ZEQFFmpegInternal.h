#pragma once

// FFmpeg helpers shared by the platform's capture, filter, writer and reader sources. This header
// includes FFmpeg and is for src/platform .cpp files only; public headers never include it.

#include "ZEQError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace ZEQFFmpeg {

// Every FFmpeg object lives in a unique_ptr whose deleter is its own free function.
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct InputContextDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct OutputContextDeleter {
    void operator()(AVFormatContext* context) const; // closes the file it opened, then frees
};
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct SwsDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct SwrDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

FramePtr allocFrame();
PacketPtr allocPacket();
// A new reference to the same buffers (frames are shared read-only between pipeline stages).
FramePtr referenceFrame(const AVFrame* frame);
// A frame with buffers of its own, allocated for the format and size; null when allocation fails.
FramePtr makeVideoFrame(AVPixelFormat format, int width, int height);

// FFmpeg's text for an AVERROR code.
std::string errorText(int code);
// The error domain of failures that come from FFmpeg; the FFmpeg code goes to the log.
inline constexpr const char* kErrorDomain = "ZEQMediaErrorDomain";
ZEQError makeError(const std::string& what, int code);

// Registers libavdevice's inputs and quietens FFmpeg's own log (errors only) and ALSA's once.
void initialize();

// While one lives on a thread, FFmpeg's messages from that thread are dropped: probing devices
// that may be missing, whose outcome the caller reports in its own words.
class QuietScope {
public:
    QuietScope();
    ~QuietScope();
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;
};

// A chain "buffer -> <description> -> buffersink" for one video input. Rebuilt by its owner when the
// input's size or format changes.
class VideoFilterGraph {
public:
    // Answers an error when the description cannot be parsed or configured.
    ZEQStatus configure(const std::string& description, int width, int height, AVPixelFormat format, AVPixelFormat outputFormat);
    bool matches(int width, int height, AVPixelFormat format) const;
    // Pushes one frame and pulls the one it produces (the filters used here produce exactly one).
    ZEQResult<FramePtr> process(const AVFrame* frame);

private:
    FilterGraphPtr m_graph;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    int m_width = 0;
    int m_height = 0;
    AVPixelFormat m_format = AV_PIX_FMT_NONE;
};

} // namespace ZEQFFmpeg
