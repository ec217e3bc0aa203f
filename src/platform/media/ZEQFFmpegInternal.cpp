/*
 * Wraps FFmpeg's C objects for the media code: owners that release contexts, frames and packets,
 * helpers that turn negative codes into logged errors, one-time library set-up, and a filter graph
 * with one video input and one output. The graph is built by configure, which runs the set-up
 * itself, and is then fed one frame at a time by process. A counter kept per thread decides
 * whether FFmpeg's messages are passed on.
 */
#include "ZEQFFmpegInternal.h"

#include "ZEQLog.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <cstdarg>
#include <mutex>

#include <dlfcn.h>

namespace ZEQFFmpeg {

void OutputContextDeleter::operator()(AVFormatContext* context) const
{
    if (!context)
        return;
    // avformat_free_context does not close pb, so an open file has to be closed first. Formats
    // flagged AVFMT_NOFILE handle their own output and leave no pb for us to close.
    if (context->pb && !(context->oformat->flags & AVFMT_NOFILE))
        avio_closep(&context->pb);
    avformat_free_context(context);
}

FramePtr allocFrame()
{
    return FramePtr(av_frame_alloc());
}

PacketPtr allocPacket()
{
    return PacketPtr(av_packet_alloc());
}

// For a reference-counted frame this shares the pixel buffers and copies no pixels. Null means
// that the frame or the reference could not be made.
FramePtr referenceFrame(const AVFrame* frame)
{
    FramePtr copy = allocFrame();
    if (!copy || av_frame_ref(copy.get(), frame) < 0)
        return nullptr;
    return copy;
}

FramePtr makeVideoFrame(AVPixelFormat format, int width, int height)
{
    FramePtr frame = allocFrame();
    if (!frame)
        return nullptr;
    // av_frame_get_buffer works out the buffer sizes from these three fields, so they must be set
    // before it.
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The FFmpeg text goes to the log only; the returned error carries the code and `what`.
ZEQError makeError(const std::string& what, int code)
{
    ZEQLogf("%s (FFmpeg code %d: %s)", what.c_str(), code, errorText(code).c_str());
    return ZEQError::make(kErrorDomain, code, what);
}

namespace {

// How many quiet scopes the calling thread is in.
thread_local int t_quietDepth = 0;

// The depth read here is that of the thread FFmpeg logs from, so a quiet scope does not mute
// messages from other threads. The default callback applies the level set in initialize().
void forwardLibraryMessage(void* context, int level, const char* format, va_list arguments)
{
    // Probing a device that is not there makes FFmpeg and its device libraries complain; the
    // caller reports what it means for the game.
    if (t_quietDepth > 0)
        return;
    av_log_default_callback(context, level, format, arguments);
}

// ALSA prints every failure to open a device ("ALSA lib ...") unless a handler takes its
// messages. libavdevice brings libasound into the process, so its handler is looked up there
// rather than linked; without ALSA there is nothing to silence.
extern "C" void ZEQFFmpegIgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaMessages()
{
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
        set(&ZEQFFmpegIgnoreAlsaMessage);
}

} // namespace

// Scopes nest: leaving the inner of two takes the depth from 2 to 1, and the thread stays quiet. A
// scope must end on the thread it began on.
QuietScope::QuietScope()
{
    ++t_quietDepth;
}

QuietScope::~QuietScope()
{
    --t_quietDepth;
}

void initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        avdevice_register_all();
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(&forwardLibraryMessage);
        silenceAlsaMessages();
    });
}

ZEQStatus VideoFilterGraph::configure(const std::string& description, int width, int height, AVPixelFormat format,
                                      AVPixelFormat outputFormat)
{
    initialize();
    m_graph.reset(avfilter_graph_alloc());
    // Both filters belong to the graph, so the reset above has freed the old ones and their
    // pointers are dead.
    m_source = nullptr;
    m_sink = nullptr;
    // A width of 0 keeps matches() from accepting a graph whose set-up fails further down; the
    // real width is stored only after the last step.
    m_width = 0;
    if (!m_graph)
        return makeError("Could not allocate a filter graph", AVERROR(ENOMEM));
    // One thread per graph: the pipeline already runs its stages side by side.
    m_graph->nb_threads = 1;

    char arguments[256];
    // For 640 by 360 this begins "video_size=640x360". The time base makes frame timestamps count
    // in microseconds.
    std::snprintf(arguments, sizeof arguments, "video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=1/1", width, height,
                  static_cast<int>(format));
    int code = avfilter_graph_create_filter(&m_source, avfilter_get_by_name("buffer"), "in", arguments, nullptr, m_graph.get());
    if (code < 0)
        return makeError("Could not create the filter input for " + description, code);
    code = avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, m_graph.get());
    if (code < 0)
        return makeError("Could not create the filter output for " + description, code);
    const AVPixelFormat formats[] = {outputFormat, AV_PIX_FMT_NONE};
    code = av_opt_set_int_list(m_sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    if (code < 0)
        return makeError("Could not set the output format for " + description, code);

    // The names are seen from outside the parsed chain: our source is an output that feeds the
    // chain's "in", and our sink is an input that takes its "out".
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = m_source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = m_sink;
    code = avfilter_graph_parse_ptr(m_graph.get(), description.c_str(), &inputs, &outputs, nullptr);
    // Parsing leaves what it did not link in these lists, so they are freed before the code is
    // checked, on success and failure alike.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (code < 0)
        return makeError("Could not parse the filters " + description, code);
    code = avfilter_graph_config(m_graph.get(), nullptr);
    if (code < 0)
        return makeError("Could not configure the filters " + description, code);
    m_width = width;
    m_height = height;
    m_format = format;
    return {};
}

// The description and the output format are not compared; a caller that changes either must
// configure again.
bool VideoFilterGraph::matches(int width, int height, AVPixelFormat format) const
{
    return m_graph && m_width == width && m_height == height && m_format == format;
}

// Expects one frame out for each frame in. A chain that holds a frame back makes the sink answer
// with a negative code, which is returned as an error.
ZEQResult<FramePtr> VideoFilterGraph::process(const AVFrame* frame)
{
    FramePtr input = referenceFrame(frame);
    if (!input)
        return makeError("Could not reference a frame for filtering", AVERROR(ENOMEM));
    // With KEEP_REF the graph takes a reference of its own, and `input` still releases ours.
    int code = av_buffersrc_add_frame_flags(m_source, input.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
    if (code < 0)
        return makeError("Could not hand a frame to the filters", code);
    FramePtr output = allocFrame();
    code = av_buffersink_get_frame(m_sink, output.get());
    if (code < 0)
        return makeError("The filters produced no frame", code);
    return output;
}

} // namespace ZEQFFmpeg
