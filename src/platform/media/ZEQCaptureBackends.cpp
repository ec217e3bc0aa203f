#include "ZEQCaptureBackends.h"

#include "ZEQCaptureDevices.h"
#include "ZEQClock.h"
#include "ZEQFFmpegInternal.h"
#include "ZEQLog.h"
#include "ZEQVideoFrameInternal.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ZEQCaptureBackends {

namespace {

struct ClockWaiter {
    std::mutex mutex;
    std::condition_variable woken;
};

} // namespace

bool waitForClock(double time, const std::atomic<bool>& stop)
{
    // Held for the whole wait: a test may put another clock in place meanwhile.
    const std::shared_ptr<ZEQClock> clockHeld = ZEQClock::sharedPointer();
    ZEQClock& clock = *clockHeld;
    auto waiter = std::make_shared<ClockWaiter>();
    bool scheduled = false;
    for (;;) {
        if (stop.load())
            return false;
        // A microsecond of slack absorbs the rounding of a clock advanced in fractions of a second.
        double remaining = time - clock.monotonicSeconds();
        if (remaining <= 1e-6)
            return true;
        if (!scheduled) {
            std::weak_ptr<ClockWaiter> weak = waiter;
            clock.schedule(remaining, [weak] {
                if (auto strong = weak.lock())
                    strong->woken.notify_all();
            });
            scheduled = true;
        }
        // A virtual clock may jump at any moment, so the wait is short and the clock is read again.
        std::unique_lock lock(waiter->mutex);
        waiter->woken.wait_for(lock, std::chrono::duration<double>(std::min(remaining, 0.005)));
    }
}

namespace {

class SyntheticCamera final : public ZEQVideoCaptureBackend {
public:
    SyntheticCamera(int index, ZEQPixelSize size, int framesPerSecond, double startTime)
        : m_index(index)
        , m_size(size)
        , m_framesPerSecond(framesPerSecond > 0 ? framesPerSecond : 30)
        , m_startTime(startTime)
    {
    }

    ZEQPixelSize size() const override { return m_size; }

    ZEQVideoFrame nextFrame(const std::atomic<bool>& stop) override
    {
        using Behaviour = ZEQCaptureDevices::SyntheticBehaviour;
        Behaviour behaviour = ZEQCaptureDevices::syntheticBehaviour(m_index);
        while (behaviour == Behaviour::Stalled) {
            if (stop.load())
                return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            behaviour = ZEQCaptureDevices::syntheticBehaviour(m_index);
        }
        if (behaviour == Behaviour::Gone) {
            ZEQLogf("The synthetic camera %d is gone", m_index);
            return {};
        }
        const ZEQPixelSize wanted = behaviour == Behaviour::Oversized ? ZEQPixelSize{m_size.width * 2, m_size.height * 2} : m_size;
        if ((!m_graph || !(m_graphSize == wanted)) && !open(wanted))
            return {};
        double time = m_startTime + static_cast<double>(m_frameIndex) / m_framesPerSecond;
        if (!waitForClock(time, stop))
            return {};
        ZEQFFmpeg::FramePtr frame = ZEQFFmpeg::allocFrame();
        int code = av_buffersink_get_frame(m_sink, frame.get());
        if (code < 0) {
            ZEQFFmpeg::makeError("The synthetic camera produced no picture", code);
            return {};
        }
        ++m_frameIndex;
        return ZEQFFmpeg::wrapFrame(std::move(frame), time);
    }

private:
    bool open(ZEQPixelSize size)
    {
        // FFmpeg's own moving test picture, so that the benchmark can feed the ffmpeg command the
        // very same input; the second camera shows it mirrored, as a camera facing the player would.
        m_graph.reset(avfilter_graph_alloc());
        if (!m_graph)
            return false;
        m_graph->nb_threads = 1;
        std::string description = "testsrc2=size=" + std::to_string(size.width) + "x" + std::to_string(size.height)
                                  + ":rate=" + std::to_string(m_framesPerSecond) + (m_index > 0 ? ",hflip" : "") + ",format=yuv420p";
        int code = avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, m_graph.get());
        AVFilterInOut* inputs = avfilter_inout_alloc();
        inputs->name = av_strdup("out");
        inputs->filter_ctx = m_sink;
        if (code >= 0)
            code = avfilter_graph_parse_ptr(m_graph.get(), description.c_str(), &inputs, nullptr, nullptr);
        avfilter_inout_free(&inputs);
        if (code >= 0)
            code = avfilter_graph_config(m_graph.get(), nullptr);
        if (code < 0) {
            ZEQFFmpeg::makeError("Could not start the synthetic camera", code);
            m_graph.reset();
            return false;
        }
        m_graphSize = size;
        return true;
    }

    int m_index;
    ZEQPixelSize m_size;
    int m_framesPerSecond;
    ZEQFFmpeg::FilterGraphPtr m_graph;
    ZEQPixelSize m_graphSize{0, 0};
    AVFilterContext* m_sink = nullptr;
    double m_startTime;
    std::int64_t m_frameIndex = 0;
};

ZEQFFmpeg::InputContextPtr openDevice(const char* formatName, const std::string& url, AVDictionary** options, bool nonBlocking,
                                      bool logFailure = true)
{
    ZEQFFmpeg::initialize();
    const AVInputFormat* format = av_find_input_format(formatName);
    if (!format)
        return nullptr;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return nullptr;
    if (nonBlocking)
        raw->flags |= AVFMT_FLAG_NONBLOCK;
    int code = 0;
    {
        ZEQFFmpeg::QuietScope quiet;
        code = avformat_open_input(&raw, url.c_str(), format, options);
    }
    if (code < 0) {
        if (logFailure)
            ZEQLogf("Could not open %s capture device %s: %s", formatName, url.c_str(), ZEQFFmpeg::errorText(code).c_str());
        return nullptr;
    }
    return ZEQFFmpeg::InputContextPtr(raw);
}

ZEQFFmpeg::InputContextPtr openCamera(const std::string& path, ZEQPixelSize size, int framesPerSecond)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "video_size", (std::to_string(size.width) + "x" + std::to_string(size.height)).c_str(), 0);
    if (framesPerSecond > 0)
        av_dict_set(&options, "framerate", std::to_string(framesPerSecond).c_str(), 0);
    // A camera is read without blocking, so that one that stops delivering cannot hold up a stop
    // (and with it the screen that waits for the stop).
    ZEQFFmpeg::InputContextPtr context = openDevice("video4linux2", path, &options, true);
    av_dict_free(&options);
    return context;
}

// A capture device opened through libavdevice with the decoder of its one stream.
struct DeviceStream {
    ZEQFFmpeg::InputContextPtr context;
    ZEQFFmpeg::CodecContextPtr decoder;

    // Reads until the device gives a decoded frame (true, with the clock's time of its arrival),
    // or until stopped or failed (false; a failure is logged as `what`).
    bool readFrame(AVFrame* decoded, double& arrival, const std::atomic<bool>& stop, const char* what)
    {
        ZEQFFmpeg::PacketPtr packet = ZEQFFmpeg::allocPacket();
        while (!stop.load()) {
            int code = av_read_frame(context.get(), packet.get());
            if (code == AVERROR(EAGAIN)) {
                // Nothing yet from a non-blocking device; an arrival is stamped at most 2 ms late.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (code < 0) {
                ZEQFFmpeg::makeError(what, code);
                return false;
            }
            arrival = ZEQClock::sharedPointer()->monotonicSeconds();
            code = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (code >= 0 && avcodec_receive_frame(decoder.get(), decoded) >= 0)
                return true;
        }
        return false;
    }
};

class DeviceCamera final : public ZEQVideoCaptureBackend {
public:
    explicit DeviceCamera(DeviceStream stream)
        : m_stream(std::move(stream))
        , m_size{m_stream.decoder->width, m_stream.decoder->height}
    {
    }

    ZEQPixelSize size() const override { return m_size; }

    ZEQVideoFrame nextFrame(const std::atomic<bool>& stop) override
    {
        ZEQFFmpeg::FramePtr decoded = ZEQFFmpeg::allocFrame();
        // The capture time is when the frame arrived, on the same clock as the microphone's.
        double time = 0;
        while (m_stream.readFrame(decoded.get(), time, stop, "The camera stopped delivering frames")) {
            // A picture larger than the agreed format is dropped before it costs a conversion.
            if (decoded->width > m_size.width || decoded->height > m_size.height) {
                av_frame_unref(decoded.get());
                continue;
            }
            if (decoded->format == AV_PIX_FMT_YUV420P)
                return ZEQFFmpeg::wrapFrame(std::move(decoded), time);
            ZEQFFmpeg::FramePtr converted = ZEQFFmpeg::convertFrame(decoded.get(), AV_PIX_FMT_YUV420P, decoded->width & ~1,
                                                                    decoded->height & ~1);
            av_frame_unref(decoded.get());
            if (converted)
                return ZEQFFmpeg::wrapFrame(std::move(converted), time);
        }
        return {};
    }

private:
    DeviceStream m_stream;
    ZEQPixelSize m_size;
};

ZEQFFmpeg::CodecContextPtr openDecoder(AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    ZEQFFmpeg::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return nullptr;
    decoder->thread_count = 1;
    // A camera's picture (a JPEG of a compressed stream, say) that declares more pixels than the
    // agreed format is refused by the decoder instead of being allocated.
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && parameters->width > 0 && parameters->height > 0)
        decoder->max_pixels = static_cast<std::int64_t>(parameters->width) * parameters->height;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;
    return decoder;
}

// The device with the decoder of its first stream; none when either is missing.
std::optional<DeviceStream> withDecoder(ZEQFFmpeg::InputContextPtr context)
{
    if (!context || context->nb_streams == 0)
        return std::nullopt;
    ZEQFFmpeg::CodecContextPtr decoder = openDecoder(context->streams[0]);
    if (!decoder)
        return std::nullopt;
    return DeviceStream{std::move(context), std::move(decoder)};
}

constexpr int kSilentBufferSamples = 1024;

class SilentMicrophone final : public ZEQAudioCaptureBackend {
public:
    explicit SilentMicrophone(double startTime)
        : m_startTime(startTime)
    {
    }

    std::optional<ZEQAudioBuffer> nextBuffer(const std::atomic<bool>& stop) override
    {
        double time = m_startTime + static_cast<double>(m_bufferIndex) * kSilentBufferSamples / ZEQAudioBuffer::kSampleRate;
        double end = time + static_cast<double>(kSilentBufferSamples) / ZEQAudioBuffer::kSampleRate;
        // A buffer is handed on once all of its samples have been "heard".
        if (!waitForClock(end, stop))
            return std::nullopt;
        ++m_bufferIndex;
        ZEQAudioBuffer buffer;
        buffer.time = time;
        buffer.samples.assign(kSilentBufferSamples, 0.0f);
        return buffer;
    }

private:
    double m_startTime;
    std::int64_t m_bufferIndex = 0;
};

class DeviceMicrophone final : public ZEQAudioCaptureBackend {
public:
    DeviceMicrophone(DeviceStream stream, ZEQFFmpeg::SwrPtr resampler)
        : m_stream(std::move(stream))
        , m_resampler(std::move(resampler))
    {
    }

    std::optional<ZEQAudioBuffer> nextBuffer(const std::atomic<bool>& stop) override
    {
        ZEQFFmpeg::FramePtr decoded = ZEQFFmpeg::allocFrame();
        double arrival = 0;
        while (m_stream.readFrame(decoded.get(), arrival, stop, "The microphone stopped delivering sound")) {
            ZEQAudioBuffer buffer;
            int capacity = swr_get_out_samples(m_resampler.get(), decoded->nb_samples);
            buffer.samples.resize(static_cast<std::size_t>(std::max(capacity, 0)));
            auto* out = reinterpret_cast<uint8_t*>(buffer.samples.data());
            int converted = swr_convert(m_resampler.get(), &out, capacity, const_cast<const uint8_t**>(decoded->extended_data),
                                        decoded->nb_samples);
            av_frame_unref(decoded.get());
            if (converted <= 0)
                continue;
            buffer.samples.resize(static_cast<std::size_t>(converted));
            // The samples were captured just before they arrived.
            buffer.time = arrival - static_cast<double>(converted) / ZEQAudioBuffer::kSampleRate;
            return buffer;
        }
        return std::nullopt;
    }

private:
    DeviceStream m_stream;
    ZEQFFmpeg::SwrPtr m_resampler;
};

std::unique_ptr<ZEQAudioCaptureBackend> openMicrophone(const char* formatName, const std::string& url)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "sample_rate", std::to_string(ZEQAudioBuffer::kSampleRate).c_str(), 0);
    av_dict_set(&options, "channels", "1", 0);
    // Which microphone there is, or that there is none, is said once (makeDeviceMicrophone).
    std::optional<DeviceStream> stream = withDecoder(openDevice(formatName, url, &options, false, false));
    av_dict_free(&options);
    if (!stream)
        return nullptr;
    AVCodecContext* decoder = stream->decoder.get();
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, ZEQAudioBuffer::kSampleRate, &decoder->ch_layout, decoder->sample_fmt,
                            decoder->sample_rate, 0, nullptr)
        < 0)
        return nullptr;
    ZEQFFmpeg::SwrPtr resampler(raw);
    if (swr_init(resampler.get()) < 0)
        return nullptr;
    return std::make_unique<DeviceMicrophone>(std::move(*stream), std::move(resampler));
}

} // namespace

std::unique_ptr<ZEQVideoCaptureBackend> makeCamera(const std::string& path, ZEQPixelSize size, int framesPerSecond, double startTime)
{
    if (!ZEQCaptureDevices::isListedVideoDevice(path)) {
        ZEQ_LOG_ERROR("Not a camera of the system's device list: " + path);
        return nullptr;
    }
    if (auto index = ZEQCaptureDevices::syntheticCameraIndex(path)) {
        if (ZEQCaptureDevices::syntheticBehaviour(*index) == ZEQCaptureDevices::SyntheticBehaviour::Gone) {
            ZEQ_LOG_ERROR("Could not open the synthetic camera " + path);
            return nullptr;
        }
        return std::make_unique<SyntheticCamera>(*index, size, framesPerSecond, startTime);
    }
    std::optional<DeviceStream> stream = withDecoder(openCamera(path, size, framesPerSecond));
    if (!stream)
        return nullptr;
    return std::make_unique<DeviceCamera>(std::move(*stream));
}

std::optional<ZEQPixelSize> probeDeviceCamera(const std::string& path, ZEQPixelSize size)
{
    ZEQFFmpeg::InputContextPtr context = openCamera(path, size, 0);
    if (!context || context->nb_streams == 0)
        return std::nullopt;
    const AVCodecParameters* parameters = context->streams[0]->codecpar;
    return ZEQPixelSize{parameters->width & ~1, parameters->height & ~1};
}

std::unique_ptr<ZEQAudioCaptureBackend> makeSilentMicrophone(double startTime)
{
    return std::make_unique<SilentMicrophone>(startTime);
}

std::unique_ptr<ZEQAudioCaptureBackend> makeDeviceMicrophone()
{
    if (auto pulse = openMicrophone("pulse", "default"))
        return pulse;
    auto alsa = openMicrophone("alsa", "default");
    // A machine without a microphone is told once, in plain words, not at every round.
    static std::once_flag toldMissing;
    if (!alsa)
        std::call_once(toldMissing, [] { ZEQLog("no microphone: rounds are recorded without sound"); });
    return alsa;
}

} // namespace ZEQCaptureBackends
