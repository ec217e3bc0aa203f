/*
 * Decodes a sound held in memory in one pass: FFmpeg pulls the bytes through callbacks, splits the
 * container into packets, decodes those of one audio stream into frames, and the frames are
 * resampled into interleaved 16-bit samples. Input, reader, container and decoder are opened in
 * that order, since each rests on the one before. The FFmpeg objects are held by unique_ptrs with
 * matching deleters, so an early return releases what was already opened. A failure at any stage
 * ends the whole decode with an error that is also logged.
 */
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
    // Stays between 0 and the data's size: read advances by no more than what is left, and seek
    // refuses targets outside.
    std::int64_t position = 0;

    // Hands over at most the bytes that are left. With 10 left and 16384 asked for, it copies 10,
    // and the next call reports the end. The end has to be AVERROR_EOF, because FFmpeg does not
    // take a count of 0 as the end of the data.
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
        // With AVSEEK_SIZE FFmpeg asks for the total length and expects the position to stay where
        // it is.
        if (whence & AVSEEK_SIZE)
            return size;
        std::int64_t target;
        // AVSEEK_FORCE is a flag that may be combined with the origin, so it is masked out before
        // comparing.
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
        // A target equal to the size is allowed; the next read then reports the end. A refused
        // seek leaves the position unchanged.
        if (target < 0 || target > size)
            return AVERROR(EINVAL);
        input->position = target;
        return target;
    }
};

struct IOContextDeleter {
    void operator()(AVIOContext* context) const
    {
        // Freeing the context does not free its buffer. The buffer is taken from the context
        // because FFmpeg may have replaced the one it was created with.
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};
struct FormatDeleter {
    // With AVFMT_FLAG_CUSTOM_IO set, closing the container leaves its AVIOContext alone, so that
    // is freed once, by its own deleter.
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

// Logs FFmpeg's code and reason, while the caller's error carries only the short description. The
// code has to be an FFmpeg status for av_strerror to find its text.
ZEQError decodeError(const std::string& what, int code)
{
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, reason, sizeof reason);
    ZEQLogf("Could not decode the sound: %s (FFmpeg error %d: %s)", what.c_str(), code, reason);
    return ZEQError::make(ZEQCocoaErrorDomain, ZEQFileReadCorruptFileError, "The sound could not be decoded: " + what);
}

// FFmpeg's reader over the bytes that input points at; input must outlive it.
ZEQResult<std::unique_ptr<AVIOContext, IOContextDeleter>> openSoundInput(MemoryInput& input)
{
    constexpr int kBufferSize = 16 * 1024;
    // Must come from av_malloc, as FFmpeg may free or replace this buffer itself.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer)
        return decodeError("out of memory", AVERROR(ENOMEM));
    // The 0 makes the context read-only, which is why no write callback is given. The address of
    // input comes back to both callbacks as opaque.
    std::unique_ptr<AVIOContext, IOContextDeleter> io(
        avio_alloc_context(buffer, kBufferSize, 0, &input, &MemoryInput::read, nullptr, &MemoryInput::seek));
    if (!io) {
        // Without a context there is no owner for the buffer yet.
        av_free(buffer);
        return decodeError("out of memory", AVERROR(ENOMEM));
    }
    return io;
}

// Whether the header already tells an audio stream's codec, rate and channels.
bool soundStreamsDescribed(const AVFormatContext& format)
{
    bool described = false;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVCodecParameters* parameters = format.streams[i]->codecpar;
        // One fully described audio stream is enough; other streams, such as an embedded picture,
        // do not force a probe.
        described = described
                    || (parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->sample_rate > 0 && parameters->ch_layout.nb_channels > 0
                        && parameters->codec_id != AV_CODEC_ID_NONE);
    }
    return described;
}

// The container read from io, its streams known.
ZEQResult<std::unique_ptr<AVFormatContext, FormatDeleter>> openSoundFormat(AVIOContext* io)
{
    AVFormatContext* rawFormat = avformat_alloc_context();
    if (!rawFormat)
        return decodeError("out of memory", AVERROR(ENOMEM));
    // Set before opening, so that FFmpeg recognises the format from these bytes; no file name is
    // passed to avformat_open_input.
    rawFormat->pb = io;
    rawFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure avformat_open_input frees the context itself.
    int result = avformat_open_input(&rawFormat, nullptr, nullptr, nullptr);
    if (result < 0)
        return decodeError("unknown format", result);
    std::unique_ptr<AVFormatContext, FormatDeleter> format(rawFormat);
    // Most sound files describe their samples in the header. Probing the stream is only needed
    // when they do not (and it logs guesses about the duration that mean nothing for a whole file).
    if (!soundStreamsDescribed(*format) && (result = avformat_find_stream_info(format.get(), nullptr)) < 0)
        return decodeError("no stream information", result);
    return format;
}

// The opened decoder of the best audio stream; streamIndex tells which stream that is.
ZEQResult<std::unique_ptr<AVCodecContext, CodecDeleter>> openSoundDecoder(AVFormatContext* format, int& streamIndex)
{
    const AVCodec* codec = nullptr;
    streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    // A negative index is itself FFmpeg's error code and is passed on as the reason.
    if (streamIndex < 0 || !codec)
        return decodeError("no audio stream", streamIndex < 0 ? streamIndex : AVERROR_DECODER_NOT_FOUND);
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        return decodeError("out of memory", AVERROR(ENOMEM));
    int result;
    // A new context holds only the codec's defaults. The stream's rate, layout and codec-specific
    // data must be copied in before avcodec_open2, which sets the decoder up from them.
    if ((result = avcodec_parameters_to_context(decoder.get(), format->streams[streamIndex]->codecpar)) < 0)
        return decodeError("unusable stream parameters", result);
    if ((result = avcodec_open2(decoder.get(), codec, nullptr)) < 0)
        return decodeError("the decoder did not open", result);
    return decoder;
}

// The decoder's frames converted to the audio's rate and channels and appended to its samples.
// The resampler is made at the first frame: only then does the decoder know the input's layout.
// The functions answer FFmpeg's status codes.
struct SoundPCMConversion {
    SoundPCMConversion(AVCodecContext* openDecoder, ZEQPCMAudio& output)
        : decoder(openDecoder)
        , audio(output)
    {
    }

    AVCodecContext* decoder;
    ZEQPCMAudio& audio;
    AVChannelLayout outputLayout{}; // set by the caller before the first frame
    // Null until the first frame is converted, which also tells the final flush whether there is
    // anything to flush.
    std::unique_ptr<SwrContext, ResamplerDeleter> resampler;

    int makeResampler()
    {
        SwrContext* context = nullptr;
        AVChannelLayout inputLayout;
        // Some streams give a channel count without saying which speaker each channel is. They get
        // FFmpeg's usual layout for the count, such as stereo for 2, and a count of 0 is taken as
        // mono.
        if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoder->ch_layout.nb_channels == 0)
            av_channel_layout_default(&inputLayout, std::max(1, decoder->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&inputLayout, &decoder->ch_layout);
        int status = swr_alloc_set_opts2(&context, &outputLayout, AV_SAMPLE_FMT_S16, audio.sampleRate, &inputLayout, decoder->sample_fmt,
                                         decoder->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inputLayout);
        if (status < 0)
            return status;
        // Owned before swr_init, so the context is released even when initialising fails.
        resampler.reset(context);
        return swr_init(resampler.get());
    }

    // Converts straight into the end of the samples; a null source flushes what the resampler holds.
    int convert(const AVFrame* source)
    {
        if (!resampler) {
            int status = makeResampler();
            if (status < 0)
                return status;
        }
        const int channelCount = audio.channelCount;
        // An upper bound in samples per channel, counting what the resampler still holds from
        // earlier frames. For a flush the new input counts as 0, leaving just the held part.
        int capacity = swr_get_out_samples(resampler.get(), source ? source->nb_samples : 0);
        if (capacity <= 0)
            return 0;
        std::size_t offset = audio.samples.size();
        // Grown to the bound first and cut back to the real count after converting. If the bound
        // is 2100 and 2048 come out in stereo, the vector grows by 4200 values and ends 4096
        // longer than before.
        audio.samples.resize(offset + static_cast<std::size_t>(capacity * channelCount));
        auto* out = reinterpret_cast<std::uint8_t*>(audio.samples.data() + offset);
        // The output is interleaved, so a single plane pointer is enough. The input may have one
        // plane per channel, and extended_data reaches them all even when there are more than the
        // frame's data array holds.
        int converted = swr_convert(resampler.get(), &out, capacity,
                                    source ? const_cast<const std::uint8_t**>(source->extended_data) : nullptr,
                                    source ? source->nb_samples : 0);
        if (converted < 0)
            return converted;
        audio.samples.resize(offset + static_cast<std::size_t>(converted * channelCount));
        return 0;
    }

    // Converts every frame the decoder has ready, through the one frame given.
    int drain(AVFrame* frame)
    {
        for (;;) {
            int status = avcodec_receive_frame(decoder, frame);
            // EAGAIN means the decoder wants another packet, and EOF that it has been flushed
            // completely. Both are the normal end of a drain.
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return 0;
            if (status < 0)
                return status;
            status = convert(frame);
            // Released before the status is checked, so the frame lets go of its data on failure
            // too.
            av_frame_unref(frame);
            if (status < 0)
                return status;
        }
    }
};

// Feeds the audio stream's packets to the decoder and converts what comes out, then flushes the
// decoder and the resampler.
std::optional<ZEQError> decodeSoundPackets(AVFormatContext* format, int streamIndex, AVPacket* packet, AVFrame* frame,
                                           SoundPCMConversion& conversion)
{
    int result;
    // Each packet read holds a reference to its data, so both branches release it before the next
    // read.
    while ((result = av_read_frame(format, packet)) >= 0) {
        if (packet->stream_index == streamIndex) {
            result = avcodec_send_packet(conversion.decoder, packet);
            av_packet_unref(packet);
            if (result < 0 && result != AVERROR(EAGAIN))
                return decodeError("a damaged packet", result);
            // Emptying the decoder after each packet makes room for the next one.
            if ((result = conversion.drain(frame)) < 0)
                return decodeError("a damaged frame", result);
        } else {
            av_packet_unref(packet);
        }
    }
    // The loop stops on any negative status, and only the end of the file counts as success.
    if (result != AVERROR_EOF)
        return decodeError("a read error", result);
    // A null packet tells the decoder that the input has ended, so it gives out the frames it was
    // holding back.
    avcodec_send_packet(conversion.decoder, nullptr);
    if ((result = conversion.drain(frame)) < 0)
        return decodeError("a damaged frame", result);
    // Changing the rate keeps some samples back until later input arrives; this collects the last
    // of them. It has to follow the decoder's own flush, which may still add frames.
    if (conversion.resampler && (result = conversion.convert(nullptr)) < 0)
        return decodeError("the conversion failed", result);
    return std::nullopt;
}

} // namespace

ZEQResult<ZEQPCMAudio> ZEQDecodeAudio(const ZEQData& file, int sampleRate, int channelCount)
{
    if (file.empty())
        return decodeError("the file is empty", AVERROR_INVALIDDATA);
    MemoryInput input{&file, 0};
    // Input, reader, container and decoder are locals in this order, so they are destroyed in
    // reverse: the container is closed while its reader and the bytes behind it still exist.
    auto io = openSoundInput(input);
    if (!io)
        return io.error();
    auto format = openSoundFormat(io.value().get());
    if (!format)
        return format.error();
    int streamIndex = -1;
    auto decoder = openSoundDecoder(format.value().get(), streamIndex);
    if (!decoder)
        return decoder.error();

    ZEQPCMAudio audio;
    audio.sampleRate = sampleRate;
    audio.channelCount = channelCount;
    SoundPCMConversion conversion(decoder.value().get(), audio);
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!frame || !packet)
        return decodeError("out of memory", AVERROR(ENOMEM));
    // Has to be set before the packets are decoded, since the first frame builds the resampler
    // from it. A count of 2 gives stereo.
    av_channel_layout_default(&conversion.outputLayout, channelCount);

    // A failure midway drops the samples gathered so far; the caller gets a complete sound or an
    // error.
    if (auto failure = decodeSoundPackets(format.value().get(), streamIndex, packet.get(), frame.get(), conversion))
        return *failure;
    av_channel_layout_uninit(&conversion.outputLayout);
    // Streams that open but yield nothing are an error as well, so a successful result holds at
    // least one sample.
    if (audio.samples.empty())
        return decodeError("no samples", AVERROR_INVALIDDATA);
    return audio;
}
