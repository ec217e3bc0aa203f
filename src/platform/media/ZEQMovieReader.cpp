/*
 * Opens a movie once for each kind of track, so video and sound are demuxed and decoded from
 * separate positions. A read goes through nextFrame to decodeNext, which feeds packets to the
 * decoder until a frame comes out, and the frame is then turned into an image or 16-bit samples.
 * Seeking and looping share rewind, which moves one track and sets a skip mark that decodeNext
 * obeys. An empty read can mean the end or a failure; failures are kept in m_lastError, which
 * nothing here clears.
 */
#include "ZEQMovieReader.h"

#include "ZEQVideoFrameInternal.h"

#include <cmath>

// Owns what is needed to decode one stream. A missing track is a null pointer, not an empty Track,
// and only a sound track gets a resampler.
struct ZEQMovieReader::Track {
    ZEQFFmpeg::InputContextPtr context;
    ZEQFFmpeg::CodecContextPtr decoder;
    ZEQFFmpeg::SwrPtr resampler;
    int streamIndex = -1;
    AVRational timeBase{1, 1};
    // Counts the restarts made by looping; a seek leaves it unchanged.
    int loop = 0;
    bool demuxerEnded = false;
    double skipUntil = -1; // after a seek: frames before this time are decoded and dropped

    // Timestamps count in timeBase units: at 1/90000, a timestamp of 180000 gives 2.0 s. Missing
    // and negative timestamps both come out as 0.
    double timeOf(std::int64_t timestamp) const { return timestamp == AV_NOPTS_VALUE ? 0 : std::max(0.0, timestamp * av_q2d(timeBase)); }
};

namespace {

// Success has two forms: a Track, or a null pointer when the file has no usable stream of this
// type. open relies on this to accept movies with only one track.
ZEQResult<std::unique_ptr<ZEQMovieReader::Track>> openTrack(const std::string& path, AVMediaType type)
{
    AVFormatContext* raw = nullptr;
    int code = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (code < 0)
        return ZEQFFmpeg::makeError("Could not open the movie " + path, code);
    auto track = std::make_unique<ZEQMovieReader::Track>();
    // From here the context belongs to the track, so the early returns below close it.
    track->context.reset(raw);
    code = avformat_find_stream_info(raw, nullptr);
    if (code < 0)
        return ZEQFFmpeg::makeError("Could not read the tracks of " + path, code);
    const AVCodec* codec = nullptr;
    track->streamIndex = av_find_best_stream(raw, type, -1, -1, &codec, 0);
    // Also reached when a stream exists but no decoder for it is available; the track then counts
    // as absent.
    if (track->streamIndex < 0)
        return std::unique_ptr<ZEQMovieReader::Track>();
    AVStream* stream = raw->streams[track->streamIndex];
    track->timeBase = stream->time_base;
    track->decoder.reset(avcodec_alloc_context3(codec));
    if (!track->decoder)
        return ZEQFFmpeg::makeError("Could not allocate a decoder for " + path, AVERROR(ENOMEM));
    code = avcodec_parameters_to_context(track->decoder.get(), stream->codecpar);
    if (code >= 0) {
        track->decoder->thread_count = 1;
        track->decoder->pkt_timebase = stream->time_base;
        code = avcodec_open2(track->decoder.get(), codec, nullptr);
    }
    if (code < 0)
        return ZEQFFmpeg::makeError("Could not open the decoder for " + path, code);
    // Only this track's packets are read from this context.
    for (unsigned index = 0; index < raw->nb_streams; ++index)
        raw->streams[index]->discard = static_cast<int>(index) == track->streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return track;
}

// Moves one track. The file position, the decoder's state and the skip mark have to change
// together, or frames from the old position would mix with the new ones.
ZEQStatus rewind(ZEQMovieReader::Track& track, double seconds)
{
    // At a time base of 1/90000, 2.5 s becomes 225000.
    std::int64_t timestamp = std::llround(seconds / av_q2d(track.timeBase));
    // Seeking backward lands on a point at or before the target from which decoding can start,
    // usually a keyframe; skipUntil deals with the frames in between.
    int code = av_seek_frame(track.context.get(), track.streamIndex, timestamp, AVSEEK_FLAG_BACKWARD);
    if (code < 0)
        return ZEQFFmpeg::makeError("Could not move to " + std::to_string(seconds) + " s in the movie", code);
    // Drops frames held from the old position and lets a decoder drained at the end accept packets
    // again. Without it a looping track would keep answering AVERROR_EOF.
    avcodec_flush_buffers(track.decoder.get());
    track.demuxerEnded = false;
    track.skipUntil = seconds > 0 ? seconds : -1;
    return {};
}

// The next decoded frame of the track; null at its end. Loops when asked.
ZEQResult<ZEQFFmpeg::FramePtr> decodeNext(ZEQMovieReader::Track& track, bool looping)
{
    ZEQFFmpeg::FramePtr frame = ZEQFFmpeg::allocFrame();
    ZEQFFmpeg::PacketPtr packet = ZEQFFmpeg::allocPacket();
    // True between a restart and the next decoded frame.
    bool restartedEmpty = false;
    for (;;) {
        // Finished frames are taken before more is fed, since one packet may give several frames
        // or none.
        int code = avcodec_receive_frame(track.decoder.get(), frame.get());
        if (code >= 0) {
            restartedEmpty = false;
            double time = track.timeOf(frame->best_effort_timestamp);
            if (track.skipUntil >= 0) {
                double end = time;
                if (frame->nb_samples > 0)
                    end += static_cast<double>(frame->nb_samples) / frame->sample_rate;
                else
                    end += frame->pkt_duration > 0 ? frame->pkt_duration * av_q2d(track.timeBase) : 0;
                // The end of the frame is compared, not its start, so the frame on show at the
                // target is kept. At 25 frames per second and a target of 1.01 s, the frame at
                // 0.96 ends at 1.00 and is dropped, while the one at 1.00 ends at 1.04 and is
                // returned. A sound frame is kept whole, so its first samples may lie before the
                // target.
                if (end <= track.skipUntil) {
                    av_frame_unref(frame.get());
                    continue;
                }
                track.skipUntil = -1;
            }
            return frame;
        }
        if (code == AVERROR_EOF) {
            if (!looping)
                return ZEQFFmpeg::FramePtr();
            // A track that gives no frame at all would loop for ever.
            if (restartedEmpty)
                return ZEQFFmpeg::FramePtr();
            ZEQStatus status = rewind(track, 0);
            if (!status)
                return status.error();
            ++track.loop;
            restartedEmpty = true;
            continue;
        }
        // EAGAIN means the decoder needs another packet; other codes left at this point are real
        // failures.
        if (code != AVERROR(EAGAIN))
            return ZEQFFmpeg::makeError("Could not decode the movie", code);
        if (track.demuxerEnded)
            return ZEQFFmpeg::makeError("The decoder wants more than the movie holds", code);
        code = av_read_frame(track.context.get(), packet.get());
        if (code == AVERROR_EOF) {
            track.demuxerEnded = true;
            // The null packet starts draining: the decoder gives out the frames it still holds and
            // only then answers AVERROR_EOF.
            avcodec_send_packet(track.decoder.get(), nullptr);
            continue;
        }
        if (code < 0)
            return ZEQFFmpeg::makeError("Could not read the movie", code);
        if (packet->stream_index != track.streamIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        code = avcodec_send_packet(track.decoder.get(), packet.get());
        av_packet_unref(packet.get());
        // A damaged packet is passed over and reading goes on with the next one.
        if (code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_INVALIDDATA)
            return ZEQFFmpeg::makeError("Could not decode the movie", code);
    }
}

// The track's next decoded frame; null at its end, without the track or after an error (kept).
ZEQFFmpeg::FramePtr nextFrame(ZEQMovieReader::Track* track, bool looping, std::optional<ZEQError>& lastError)
{
    if (!track)
        return nullptr;
    auto decoded = decodeNext(*track, looping);
    if (!decoded) {
        lastError = decoded.error();
        return nullptr;
    }
    return std::move(decoded).value();
}

} // namespace

ZEQMovieReader::~ZEQMovieReader() = default;

// A track that is absent leaves its pointer null, but one that fails to open fails the whole
// movie.
ZEQResult<std::unique_ptr<ZEQMovieReader>> ZEQMovieReader::open(const std::string& path, Options options)
{
    ZEQFFmpeg::initialize();
    std::unique_ptr<ZEQMovieReader> reader(new ZEQMovieReader());
    reader->m_path = path;
    reader->m_options = options;
    auto video = openTrack(path, AVMEDIA_TYPE_VIDEO);
    if (!video)
        return video.error();
    auto audio = openTrack(path, AVMEDIA_TYPE_AUDIO);
    if (!audio)
        return audio.error();
    reader->m_video = std::move(video).value();
    reader->m_audio = std::move(audio).value();
    if (!reader->m_video && !reader->m_audio)
        return ZEQError::make(ZEQFFmpeg::kErrorDomain, AVERROR_STREAM_NOT_FOUND, "The movie " + path + " holds no tracks");

    // Both contexts read the same file, so either can give the duration. It counts microseconds:
    // 12500000 gives 12.5 s. An unknown duration leaves m_duration at 0.
    const Track* any = reader->m_video ? reader->m_video.get() : reader->m_audio.get();
    if (any->context->duration != AV_NOPTS_VALUE)
        reader->m_duration = static_cast<double>(any->context->duration) / AV_TIME_BASE;
    if (reader->m_video) {
        reader->m_videoSize = {reader->m_video->decoder->width, reader->m_video->decoder->height};
        // Probing guesses a raw stream in almost any file; one without a picture size is no movie.
        if (reader->m_videoSize.isEmpty())
            return ZEQError::make(ZEQFFmpeg::kErrorDomain, AVERROR_INVALIDDATA, "The movie " + path + " has no picture size");
    }
    if (reader->m_audio) {
        Track& track = *reader->m_audio;
        AVChannelLayout layout;
        // The resampler changes rate, channel layout and sample format in one step, from whatever
        // the decoder gives to interleaved 16-bit samples.
        av_channel_layout_default(&layout, options.audioChannelCount);
        SwrContext* raw = nullptr;
        int code = swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_S16, options.audioSampleRate, &track.decoder->ch_layout,
                                       track.decoder->sample_fmt, track.decoder->sample_rate, 0, nullptr);
        track.resampler.reset(raw);
        if (code >= 0)
            code = swr_init(track.resampler.get());
        if (code < 0)
            return ZEQFFmpeg::makeError("Could not prepare the sound of " + path, code);
    }
    return reader;
}

bool ZEQMovieReader::hasVideo() const
{
    return m_video != nullptr;
}

bool ZEQMovieReader::hasAudio() const
{
    return m_audio != nullptr;
}

std::optional<ZEQMovieReader::VideoFrame> ZEQMovieReader::readNextVideoFrame()
{
    ZEQFFmpeg::FramePtr frame = nextFrame(m_video.get(), m_looping, m_lastError);
    if (!frame)
        return std::nullopt;
    VideoFrame result;
    result.image = ZEQFFmpeg::imageFromFrame(frame.get());
    result.time = m_video->timeOf(frame->best_effort_timestamp);
    // Read after decoding, so a restart made during this very call is already counted.
    result.loop = m_video->loop;
    return result;
}

std::optional<ZEQMovieReader::AudioSamples> ZEQMovieReader::readNextAudioSamples()
{
    ZEQFFmpeg::FramePtr frame = nextFrame(m_audio.get(), m_looping, m_lastError);
    if (!frame)
        return std::nullopt;
    AudioSamples result;
    result.time = m_audio->timeOf(frame->best_effort_timestamp);
    result.loop = m_audio->loop;
    // An upper bound per channel that includes samples the resampler still holds from earlier
    // calls.
    int capacity = swr_get_out_samples(m_audio->resampler.get(), frame->nb_samples);
    result.samples.resize(static_cast<std::size_t>(std::max(capacity, 0) * m_options.audioChannelCount));
    auto* out = reinterpret_cast<uint8_t*>(result.samples.data());
    int produced = swr_convert(m_audio->resampler.get(), &out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                               frame->nb_samples);
    if (produced < 0) {
        m_lastError = ZEQFFmpeg::makeError("Could not convert the sound of " + m_path, produced);
        return std::nullopt;
    }
    // The count is per channel: 940 produced with two channels leaves 1880 values.
    result.samples.resize(static_cast<std::size_t>(produced * m_options.audioChannelCount));
    return result;
}

// Only positions change here; frames before the target are decoded and dropped by the next read.
// Video moves first, and the first failure returns at once.
ZEQStatus ZEQMovieReader::seekToTime(double seconds)
{
    seconds = std::max(0.0, seconds);
    for (Track* track : {m_video.get(), m_audio.get()}) {
        if (!track)
            continue;
        ZEQStatus status = rewind(*track, seconds);
        if (!status) {
            m_lastError = status.error();
            return status;
        }
        // Initialising the resampler again empties it; samples held from the old position would
        // otherwise come out ahead of the new ones.
        if (m_audio.get() == track)
            swr_init(track->resampler.get());
    }
    return {};
}
