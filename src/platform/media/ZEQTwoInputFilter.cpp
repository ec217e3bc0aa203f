/*
 * Combines two video inputs by drawing the second over the first with an FFmpeg overlay graph, and
 * provides a source that sends a still image as a frame. receiveVideoFrame pairs the inputs and
 * calls render, which sets up a RenderPass, lets renderToFrame draw into it and delivers the
 * result with the first frame's time. Rendering runs on whichever thread's frame completes the
 * pair. The mutex in Impl guards the stored frames, the flags and the graph, which has no lock of
 * its own.
 */
#include "ZEQTwoInputFilter.h"

#include "ZEQLog.h"
#include "ZEQVideoFrameInternal.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <mutex>
#include <tuple>

namespace {

// "main + overlay -> overlay filter -> sink", built again whenever a size, a format or the
// placement changes (a few times per round, never per frame).
class OverlayGraph {
public:
    using Key = std::tuple<int, int, int, int, int, int, long, long, long, long>;

    ZEQResult<ZEQFFmpeg::FramePtr> draw(const AVFrame* main, const AVFrame* overlay, long x, long y, long width, long height)
    {
        // Everything the graph is built from is in the key, so a change of size, format or
        // placement rebuilds it. A new value used by configure must be added here too, or an
        // outdated graph would go on being used.
        Key key{main->width, main->height, main->format, overlay->width, overlay->height, overlay->format, x, y, width, height};
        if (!m_graph || key != m_key) {
            ZEQStatus status = configure(main, overlay, x, y, width, height);
            if (!status)
                return status.error();
            m_key = key;
        }
        // The overlay filter pairs its inputs by timestamp, so both frames get the same number,
        // and it rises with each draw. The frames' own times play no part here.
        ++m_pts;
        // The buffer source takes over the reference it is given, and the pts is rewritten.
        // Working on new references leaves the caller's frames as they were.
        ZEQFFmpeg::FramePtr mainCopy = ZEQFFmpeg::referenceFrame(main);
        ZEQFFmpeg::FramePtr overlayCopy = ZEQFFmpeg::referenceFrame(overlay);
        if (!mainCopy || !overlayCopy)
            return ZEQFFmpeg::makeError("Could not reference the frames to draw", AVERROR(ENOMEM));
        mainCopy->pts = m_pts;
        overlayCopy->pts = m_pts;
        int code = av_buffersrc_add_frame(m_main, mainCopy.get());
        if (code >= 0)
            code = av_buffersrc_add_frame(m_overlay, overlayCopy.get());
        if (code < 0)
            return ZEQFFmpeg::makeError("Could not hand the frames to the overlay", code);
        ZEQFFmpeg::FramePtr output = ZEQFFmpeg::allocFrame();
        code = av_buffersink_get_frame(m_sink, output.get());
        if (code < 0)
            return ZEQFFmpeg::makeError("The overlay produced no frame", code);
        return output;
    }

private:
    ZEQStatus configure(const AVFrame* main, const AVFrame* overlay, long x, long y, long width, long height)
    {
        ZEQFFmpeg::initialize();
        m_graph.reset(avfilter_graph_alloc());
        if (!m_graph)
            return ZEQFFmpeg::makeError("Could not allocate the overlay graph", AVERROR(ENOMEM));
        m_graph->nb_threads = 1;
        auto source = [&](AVFilterContext** context, const char* name, const AVFrame* frame) {
            char arguments[160];
            std::snprintf(arguments, sizeof arguments, "video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=1/1", frame->width,
                          frame->height, frame->format);
            return avfilter_graph_create_filter(context, avfilter_get_by_name("buffer"), name, arguments, nullptr, m_graph.get());
        };
        int code = source(&m_main, "main", main);
        if (code >= 0)
            code = source(&m_overlay, "overlay", overlay);
        if (code >= 0)
            code = avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, m_graph.get());
        if (code < 0)
            return ZEQFFmpeg::makeError("Could not create the overlay graph's ends", code);
        const AVPixelFormat formats[] = {static_cast<AVPixelFormat>(main->format), AV_PIX_FMT_NONE};
        // Holds the output to the main frame's pixel format, so the result can stand in for the
        // first frame.
        av_opt_set_int_list(m_sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);

        char description[256];
        // An overlay of 320x180 placed at 1280x720 gets "scale=1280:720"; at its own size the
        // "null" filter passes it through unchanged.
        bool scaled = width != overlay->width || height != overlay->height;
        std::snprintf(description, sizeof description,
                      "[overlay]%s[placed];[main][placed]overlay=x=%ld:y=%ld:format=yuv420:alpha=straight:"
                      "eof_action=repeat[out]",
                      scaled ? ("scale=" + std::to_string(width) + ":" + std::to_string(height)).c_str() : "null", x, y);
        // The names are seen from the described graph: its open inputs are fed by the outputs of
        // the two sources, and its open output feeds the sink. The labels must match those in the
        // description.
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* second = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        outputs->name = av_strdup("main");
        outputs->filter_ctx = m_main;
        outputs->next = second;
        second->name = av_strdup("overlay");
        second->filter_ctx = m_overlay;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = m_sink;
        code = avfilter_graph_parse_ptr(m_graph.get(), description, &inputs, &outputs, nullptr);
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (code >= 0)
            code = avfilter_graph_config(m_graph.get(), nullptr);
        if (code < 0) {
            // Without a graph the next draw configures again instead of using a half-built one.
            m_graph.reset();
            return ZEQFFmpeg::makeError(std::string("Could not build the overlay graph ") + description, code);
        }
        return {};
    }

    ZEQFFmpeg::FilterGraphPtr m_graph;
    AVFilterContext* m_main = nullptr;
    AVFilterContext* m_overlay = nullptr;
    AVFilterContext* m_sink = nullptr;
    Key m_key{};
    std::int64_t m_pts = 0;
};

} // namespace

// Lives for one render call. The graph pointer is borrowed from Impl, which keeps the graph, and
// so its built state, between renders.
struct ZEQTwoInputFilter::RenderPass::State {
    ZEQVideoFrame first;
    ZEQVideoFrame second;
    ZEQFFmpeg::FramePtr output;
    OverlayGraph* overlayGraph = nullptr;
    bool failed = false;
};

struct ZEQTwoInputFilter::Impl {
    std::mutex mutex; // guards everything below; rendering happens under it, on the first input's thread
    ZEQVideoFrame second;
    bool secondIsNew = false;
    // The newest first frame still waiting for a second one; null when none waits.
    ZEQVideoFrame pendingFirst;
    bool waitForSecondFrame = true;
    bool preventRendering = false;
    OverlayGraph overlayGraph;
};

ZEQTwoInputFilter::ZEQTwoInputFilter()
    : m_impl(std::make_unique<Impl>())
{
}

ZEQTwoInputFilter::~ZEQTwoInputFilter() = default;

// From then on a first frame is rendered as it arrives, with the latest second frame, or alone if
// there is none.
void ZEQTwoInputFilter::disableSecondFrameCheck()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->waitForSecondFrame = false;
}

// Frames are still accepted and paired while rendering is prevented, but nothing is delivered.
void ZEQTwoInputFilter::setPreventRendering(bool prevent)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->preventRendering = prevent;
}

// Forgetting the second frame keeps it from being drawn over later first frames. The first input
// needs no such step, and a first frame already waiting stays so.
void ZEQTwoInputFilter::inputRemoved(int inputIndex)
{
    if (inputIndex != 1)
        return;
    std::lock_guard lock(m_impl->mutex);
    m_impl->second = {};
    m_impl->secondIsNew = false;
}

void ZEQTwoInputFilter::receiveVideoFrame(const ZEQVideoFrame& frame, int inputIndex)
{
    if (frame.isNull())
        return;
    ZEQVideoFrame toRender;
    {
        std::lock_guard lock(m_impl->mutex);
        // Index 1 is the second input; any other index counts as the first.
        if (inputIndex == 1) {
            m_impl->second = frame;
            m_impl->secondIsNew = true;
            // A second frame alone renders nothing; it is stored for the next first frame.
            if (m_impl->pendingFirst.isNull())
                return;
            toRender = std::move(m_impl->pendingFirst);
            m_impl->pendingFirst = {};
        } else if (m_impl->waitForSecondFrame && !m_impl->secondIsNew) {
            // Only one first frame waits. If those at 1.0 s and 1.1 s arrive before a second
            // frame, the later one replaces the earlier, and only 1.1 s is rendered.
            m_impl->pendingFirst = frame;
            return;
        } else {
            toRender = frame;
        }
    }
    // Called after the block has released the mutex, because render locks it again and std::mutex
    // cannot be locked twice by one thread.
    render(toRender);
}

// Holds the mutex while drawing, so code reached from renderToFrame must not call the filter's
// methods that lock it.
void ZEQTwoInputFilter::render(const ZEQVideoFrame& first)
{
    ZEQVideoFrame output;
    {
        std::lock_guard lock(m_impl->mutex);
        RenderPass::State state;
        state.first = first;
        state.second = m_impl->second;
        state.overlayGraph = &m_impl->overlayGraph;
        // Marks the second frame as used. While waiting is on, the next first frame needs a newer
        // one, though this one stays stored.
        m_impl->secondIsNew = false;
        RenderPass pass(state, m_impl->preventRendering);
        renderToFrame(pass);
        if (m_impl->preventRendering || state.failed || !state.output)
            return;
        output = ZEQFFmpeg::wrapFrame(std::move(state.output), first.time());
    }
    // Delivered outside the lock, so targets can take their time or call back into the filter
    // without blocking on it.
    deliverFrame(output);
}

// Stretches the second input over the whole output, whatever its own size. The first input must be
// drawn before the second, which does nothing without an output to draw on.
void ZEQTwoInputFilter::renderToFrame(RenderPass& pass)
{
    if (pass.isRenderingPrevented())
        return;
    pass.drawFirstInput();
    ZEQPixelSize size = pass.outputSize();
    pass.drawSecondInput({0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});
}

ZEQPixelSize ZEQTwoInputFilter::RenderPass::outputSize() const
{
    return m_state.first.size();
}

ZEQPixelSize ZEQTwoInputFilter::RenderPass::secondInputSize() const
{
    return m_state.second.size();
}

void ZEQTwoInputFilter::RenderPass::drawFirstInput()
{
    if (m_prevented || m_state.failed)
        return;
    // Only a reference is taken, so with no second frame the first one's picture goes out without
    // being copied.
    m_state.output = ZEQFFmpeg::referenceFrame(m_state.first.impl()->frame.get());
}

void ZEQTwoInputFilter::RenderPass::drawSecondInput(const ZEQPixelRect& rect)
{
    if (m_prevented || m_state.failed || !m_state.output || m_state.second.isNull())
        return;
    long width = std::lround(rect.width);
    // Sizes are rounded first: a width of 0.4 becomes 0 and nothing is drawn, while 0.5 becomes 1.
    // An empty rectangle is no failure; the first input goes out unchanged.
    long height = std::lround(rect.height);
    if (width <= 0 || height <= 0)
        return;
    ZEQResult<ZEQFFmpeg::FramePtr> drawn = m_state.overlayGraph->draw(m_state.output.get(), m_state.second.impl()->frame.get(),
                                                                      std::lround(rect.x), std::lround(rect.y), width, height);
    if (!drawn) {
        // A frame that cannot be drawn is not passed on half-made; the error is in the log.
        m_state.failed = true;
        ZEQ_LOG_ERROR(drawn.error());
        return;
    }
    m_state.output = std::move(drawn).value();
}

// Converted once, to a format with an alpha plane so that transparent parts survive, and stamped
// with time 0.
ZEQStillImageSource::ZEQStillImageSource(const ZEQImage& image)
    : m_frame(ZEQFFmpeg::wrapFrame(ZEQFFmpeg::frameFromImage(image, AV_PIX_FMT_YUVA420P), 0))
{
}

// A new target gets the image at once and does not have to wait for processImage.
void ZEQStillImageSource::addTarget(const std::shared_ptr<ZEQVideoTarget>& target, int inputIndex)
{
    ZEQVideoOutput::addTarget(target, inputIndex);
    if (target && !m_frame.isNull())
        target->receiveVideoFrame(m_frame, inputIndex);
}

// Sends the same frame again. A filter that waits for its second input needs this for each first
// frame, since a render uses up the newness of the image.
void ZEQStillImageSource::processImage()
{
    if (!m_frame.isNull())
        deliverFrame(m_frame);
}
