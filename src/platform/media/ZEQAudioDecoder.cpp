#include "ZEQAudioDecoder.h"

#include "ZEQLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The file's bytes as FFmpeg's input: reads and seeks over memory.
struct MemoryInput {
    const ZEQData* data = nullptr;
    std::int64_t position = 0;

    static int read(void* opaque, std::uint8_t* buffer, int size)
    {
        auto* input = static_cast<MemoryInput*>(opaque);
        auto available = static_cast<std::int64_t>(input->data->size()) - input->position;
        if (available <= 0)
            return AVERROR_EOF;
        int count = static_cast<int>(std::min<std::int64_t>(available, size));
        std::memcpy(buffer, input->data->data() + input->position, static_cast<std::size_t>(count));
        input->position += count;
        return count;
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence)
    {
        auto* input = static_cast<MemoryInput*>(opaque);
        auto size = static_cast<std::int64_t>(input->data->size());
        if (whence & AVSEEK_SIZE)
            return size;
        std::int64_t target;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = input->position + offset;
            break;
        case SEEK_END:
            target = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (target < 0 || target > size)
            return AVERROR(EINVAL);
        input->position = target;
        return target;
    }
};

struct IOContextDeleter {
    void operator()(AVIOContext* context) const
    {
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};
struct FormatDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ResamplerDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

ZEQError decodeError(const std::string& what, int code)
{
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, reason, sizeof reason);
    ZEQLogf("Could not decode the sound: %s (FFmpeg error %d: %s)", what.c_str(), code, reason);
    return ZEQError::make(ZEQCocoaErrorDomain, ZEQFileReadCorruptFileError, "The sound could not be decoded: " + what);
}

} // namespace

ZEQResult<ZEQPCMAudio> ZEQDecodeAudio(const ZEQData& file, int sampleRate, int channelCount)
{
    if (file.empty())
        return decodeError("the file is empty", AVERROR_INVALIDDATA);
    MemoryInput input{&file, 0};
    constexpr int kBufferSize = 16 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer)
        return decodeError("out of memory", AVERROR(ENOMEM));
    std::unique_ptr<AVIOContext, IOContextDeleter> io(
        avio_alloc_context(buffer, kBufferSize, 0, &input, &MemoryInput::read, nullptr, &MemoryInput::seek));
    if (!io) {
        av_free(buffer);
        return decodeError("out of memory", AVERROR(ENOMEM));
    }

    AVFormatContext* rawFormat = avformat_alloc_context();
    if (!rawFormat)
        return decodeError("out of memory", AVERROR(ENOMEM));
    rawFormat->pb = io.get();
    rawFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure avformat_open_input frees the context itself.
    int result = avformat_open_input(&rawFormat, nullptr, nullptr, nullptr);
    if (result < 0)
        return decodeError("unknown format", result);
    std::unique_ptr<AVFormatContext, FormatDeleter> format(rawFormat);
    // Most sound files describe their samples in the header. Probing the stream is only needed
    // when they do not (and it logs guesses about the duration that mean nothing for a whole file).
    bool described = false;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* parameters = format->streams[i]->codecpar;
        described = described || (parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->sample_rate > 0 &&
                                   parameters->ch_layout.nb_channels > 0 && parameters->codec_id != AV_CODEC_ID_NONE);
    }
    if (!described && (result = avformat_find_stream_info(format.get(), nullptr)) < 0)
        return decodeError("no stream information", result);

    const AVCodec* codec = nullptr;
    int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        return decodeError("no audio stream", streamIndex < 0 ? streamIndex : AVERROR_DECODER_NOT_FOUND);
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        return decodeError("out of memory", AVERROR(ENOMEM));
    if ((result = avcodec_parameters_to_context(decoder.get(), format->streams[streamIndex]->codecpar)) < 0)
        return decodeError("unusable stream parameters", result);
    if ((result = avcodec_open2(decoder.get(), codec, nullptr)) < 0)
        return decodeError("the decoder did not open", result);

    ZEQPCMAudio audio;
    audio.sampleRate = sampleRate;
    audio.channelCount = channelCount;
    std::unique_ptr<SwrContext, ResamplerDeleter> resampler;
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!frame || !packet)
        return decodeError("out of memory", AVERROR(ENOMEM));

    AVChannelLayout outputLayout;
    av_channel_layout_default(&outputLayout, channelCount);

    auto convert = [&](const AVFrame* source) -> int {
        if (!resampler) {
            SwrContext* context = nullptr;
            AVChannelLayout inputLayout;
            if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoder->ch_layout.nb_channels == 0)
                av_channel_layout_default(&inputLayout, std::max(1, decoder->ch_layout.nb_channels));
            else
                av_channel_layout_copy(&inputLayout, &decoder->ch_layout);
            int status = swr_alloc_set_opts2(&context, &outputLayout, AV_SAMPLE_FMT_S16, sampleRate, &inputLayout,
                                             decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&inputLayout);
            if (status < 0)
                return status;
            resampler.reset(context);
            if ((status = swr_init(resampler.get())) < 0)
                return status;
        }
        int capacity = swr_get_out_samples(resampler.get(), source ? source->nb_samples : 0);
        if (capacity <= 0)
            return 0;
        std::size_t offset = audio.samples.size();
        audio.samples.resize(offset + static_cast<std::size_t>(capacity * channelCount));
        auto* out = reinterpret_cast<std::uint8_t*>(audio.samples.data() + offset);
        int converted = swr_convert(resampler.get(), &out, capacity,
                                    source ? const_cast<const std::uint8_t**>(source->extended_data) : nullptr,
                                    source ? source->nb_samples : 0);
        if (converted < 0)
            return converted;
        audio.samples.resize(offset + static_cast<std::size_t>(converted * channelCount));
        return 0;
    };

    auto drain = [&]() -> int {
        for (;;) {
            int status = avcodec_receive_frame(decoder.get(), frame.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return 0;
            if (status < 0)
                return status;
            status = convert(frame.get());
            av_frame_unref(frame.get());
            if (status < 0)
                return status;
        }
    };

    while ((result = av_read_frame(format.get(), packet.get())) >= 0) {
        if (packet->stream_index == streamIndex) {
            result = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (result < 0 && result != AVERROR(EAGAIN))
                return decodeError("a damaged packet", result);
            if ((result = drain()) < 0)
                return decodeError("a damaged frame", result);
        } else {
            av_packet_unref(packet.get());
        }
    }
    if (result != AVERROR_EOF)
        return decodeError("a read error", result);
    avcodec_send_packet(decoder.get(), nullptr);
    if ((result = drain()) < 0)
        return decodeError("a damaged frame", result);
    if (resampler && (result = convert(nullptr)) < 0)
        return decodeError("the conversion failed", result);
    av_channel_layout_uninit(&outputLayout);
    if (audio.samples.empty())
        return decodeError("no samples", AVERROR_INVALIDDATA);
    return audio;
}
