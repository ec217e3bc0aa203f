/*
 * Records live video frames and mono sound into one QuickTime movie, H.264 and optionally AAC,
 * without making the capture threads wait for encoding or the disk. Producers put frames and
 * buffers into two short queues under a mutex. An encoding thread takes them out, turns capture
 * times into movie positions, encodes, and passes packets through a bounded queue to a writing
 * thread. Finishing records the end time, lets the encoder reach it or give up after a short wait,
 * then drains both encoders, joins the writing thread and writes the trailer. Recording must be
 * started before frames count, and a writer makes one movie.
 */
#include "ZEQVideoMovieWriter.h"

#include "ZEQClock.h"
#include "ZEQLog.h"
#include "ZEQQueue.h"
#include "ZEQShutdown.h"
#include "ZEQThreadPriority.h"
#include "ZEQVideoFrameInternal.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
}

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

// When this many frames wait, the oldest is dropped for the newest. At 30 frames a second, four
// frames bridge a stall of the encoder of about 0.13 seconds.
constexpr std::size_t kVideoQueueFrames = 4;
constexpr std::size_t kAudioQueueBuffers = 64;
// Unlike the two queues above, a full packet queue drops nothing: the encoding thread waits for
// room, because a lost packet would damage the frames predicted from it.
constexpr std::size_t kPacketQueuePackets = 64;
// A tick of 1/90000 second gives whole numbers for common frame rates: a frame lasts 3000 ticks at
// 30 frames a second and 3600 at 25.
constexpr AVRational kVideoTimeBase = {1, 90000};
constexpr int kInputSampleRate = ZEQAudioBuffer::kSampleRate;
// How long the end of a recording waits for the frame that shows the capture has passed the end.
constexpr double kEndFrameWaitSeconds = 1.0;

struct AudioFifoDeleter {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

ZEQError writerError(int code, const std::string& description)
{
    return ZEQError::make(ZEQVideoMovieWriter::kErrorDomain, code, description);
}

// Encoded packets on their way to the writing thread. Pushing waits while it is full: the encoder
// may wait for the disk, the camera never waits for the encoder.
class PacketQueue {
public:
    // Takes the packet in every case. False means the queue has failed and the packet is gone, so
    // the caller should stop encoding. Closing is not checked here: close() has to come after the
    // last push.
    bool push(ZEQFFmpeg::PacketPtr packet)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failed || m_packets.size() < kPacketQueuePackets; });
        if (m_failed)
            return false;
        m_packets.push_back(std::move(packet));
        m_changed.notify_all();
        return true;
    }

    // Null tells the writing thread to end. After close() the packets still queued are handed out
    // first; after fail() null comes at once, even with packets left.
    ZEQFFmpeg::PacketPtr pop()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failed || m_closed || !m_packets.empty(); });
        if (m_failed || m_packets.empty())
            return nullptr;
        ZEQFFmpeg::PacketPtr packet = std::move(m_packets.front());
        m_packets.pop_front();
        // One condition variable serves both directions, so everyone is woken: a pusher may be
        // waiting for the room just made.
        m_changed.notify_all();
        return packet;
    }

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

    // Wakes both sides and makes them give up: a waiting push() returns false and a waiting pop()
    // returns null. Without this an encoder blocked on a full queue would never learn that the
    // writing thread has gone.
    void fail()
    {
        std::lock_guard lock(m_mutex);
        m_failed = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ZEQFFmpeg::PacketPtr> m_packets;
    bool m_closed = false;
    bool m_failed = false;
};

} // namespace

// Held by shared pointer so that it can outlive the writer: the job that completes a finishing
// recording holds a reference of its own. The encoding thread has only a raw pointer, so it must
// be joined before the last reference goes.
struct ZEQVideoMovieWriter::Impl {
    // Settings, fixed when the recording starts.
    std::string path;
    ZEQPixelSize size;
    bool hasAudio = false;
    ZEQMovieAudioSettings audioSettings;
    int encoderThreads = 0;
    ZEQQueue completionQueue{"ZEQVideoMovieWriter"};

    // Shared with the producers; guarded by the mutex.
    std::mutex mutex;
    std::condition_variable changed;
    // Moves forward only, and Done never leads back to Idle, which is why a writer cannot be used
    // for a second movie. An abandoned recording stays in Recording until somebody asks it to
    // finish.
    enum class State { Idle, Recording, Finishing, Done } state = State::Idle;
    // Both times are seconds of the monotonic clock, the same scale the stamps of frames and sound
    // buffers are measured against. The end time means something only once the state is Finishing.
    double startTime = 0;
    double endTime = 0;
    std::deque<ZEQVideoFrame> videoQueue;
    bool videoPastEndQueued = false; // a frame taken at or after the end has been queued
    std::deque<ZEQAudioBuffer> audioQueue;
    std::function<void(std::optional<ZEQError>)> completion;
    // Kept so that a later request to finish reports why the start was refused, instead of only
    // saying that nothing is being recorded. It also blocks a second attempt to start.
    std::optional<ZEQError> startError;
    // Set only while the state is Recording. The encoding thread then stops without completing the
    // movie and deletes it.
    bool abandon = false;
    std::thread encoderThread;
    std::atomic<bool> encoderEnded{false};
    ZEQShutdown::Token quitting; // abandons a recording that the process quits in the middle of

    // The counters are atomic so that statistics() can read them without the mutex while the
    // threads run.
    std::atomic<std::uint64_t> videoReceived{0};
    std::atomic<std::uint64_t> videoEncoded{0};
    std::atomic<std::uint64_t> videoDropped{0};
    std::atomic<std::uint64_t> audioDropped{0};

    // The encoding thread's own.
    std::optional<ZEQError> error;
    ZEQFFmpeg::OutputContextPtr output;
    ZEQFFmpeg::CodecContextPtr videoEncoder;
    ZEQFFmpeg::CodecContextPtr audioEncoder;
    // Both streams belong to the output context and dangle once it is reset.
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    ZEQFFmpeg::SwrPtr resampler;
    AudioFifoPtr audioFifo;
    std::int64_t audioPosition = 0; // input samples placed so far
    // Counts samples at the movie's rate, after conversion, while audioPosition counts them at the
    // input rate. The two must not be compared directly.
    std::int64_t audioEncodedSamples = 0;
    bool audioStarted = false;
    bool finishing = false; // the encoding thread's copy of state == Finishing
    bool videoEnded = false;
    bool audioEnded = false;
    // Starts below zero so that a first frame at position 0 passes the test for rising positions.
    std::int64_t lastVideoPts = -1;
    // The newest video packet waits here because its duration is known only when the next packet,
    // or the end of the recording, arrives.
    ZEQFFmpeg::PacketPtr heldVideoPacket;
    PacketQueue packetQueue;
    std::thread muxThread;
    // The writing thread reports through muxError under this mutex rather than through fail(),
    // which belongs to the encoding thread.
    std::mutex muxErrorMutex;
    std::optional<ZEQError> muxError;

    // Later failures are usually consequences of the first, so the first one is kept and reported.
    void fail(ZEQError failure)
    {
        if (!error)
            error = std::move(failure);
    }

    ZEQStatus open();
    ZEQStatus openVideoEncoder();
    ZEQStatus openAudioEncoder();
    void run();
    void encodeVideo(const ZEQVideoFrame& frame);
    void placeAudio(const ZEQAudioBuffer& buffer);
    void appendAudio(const float* samples, std::int64_t count);
    void encodeAudioFrames(bool flush);
    void drainEncoder(AVCodecContext* encoder, AVStream* stream, bool video);
    void sendPacket(ZEQFFmpeg::PacketPtr packet, AVCodecContext* encoder, AVStream* stream);
    void finish();
    // The encoders and their buffers (the largest part of a recording's memory) go as soon as the
    // movie is complete, not when the writer does: a finished writer may be kept for a long time.
    void releaseEncoders()
    {
        heldVideoPacket.reset();
        videoEncoder.reset();
        audioEncoder.reset();
        resampler.reset();
        audioFifo.reset();
    }
    // The length of the recording in input samples, comparable with audioPosition. Valid only
    // after the end time has been set.
    std::int64_t endSample() const { return std::llround((endTime - startTime) * kInputSampleRate); }
    // Whether a frame of this capture time lies at or after the end (in the movie's time base,
    // as the encoder compares them).
    bool isAtOrAfterEnd(double time) const
    {
        return std::llround((time - startTime) * kVideoTimeBase.den) >= std::llround((endTime - startTime) * kVideoTimeBase.den);
    }
};

// Needs the output context to exist already, since the container's flags decide how the encoder is
// set up and the new stream is added to it.
ZEQStatus ZEQVideoMovieWriter::Impl::openVideoEncoder()
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return ZEQFFmpeg::makeError("No H.264 encoder (libx264) is available", AVERROR_ENCODER_NOT_FOUND);
    videoEncoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* encoder = videoEncoder.get();
    encoder->width = size.width;
    encoder->height = size.height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = kVideoTimeBase;
    // A nominal rate for the encoder's decisions. The real timing comes from each frame's pts, so
    // the camera may deliver frames unevenly.
    encoder->framerate = {30, 1};
    // At most 60 frames lie between key frames, about two seconds at 30 frames a second. A larger
    // value makes seeking coarser, a smaller one makes the file bigger.
    encoder->gop_size = 60;
    // Without B-frames packets leave the encoder in presentation order, which lets each packet's
    // duration run to the next one and the last one end exactly at the end of the recording.
    encoder->max_b_frames = 0;
    // With 0, libx264 chooses the number of threads itself.
    encoder->thread_count = encoderThreads;
    // The container keeps the codec's parameter sets in its header instead of in the packets. The
    // flag has to be set before the encoder is opened, because that is when they are produced.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    // The fastest preset keeps a round's encoding well ahead of the camera on one core.
    av_dict_set(&options, "preset", "ultrafast", 0);
    // Constant quality instead of a fixed bit rate: the size of the file follows how much the
    // picture changes.
    av_dict_set(&options, "crf", "23", 0);
    int code = avcodec_open2(encoder, codec, &options);
    av_dict_free(&options);
    if (code < 0)
        return ZEQFFmpeg::makeError("Could not open the H.264 encoder for " + path, code);
    videoStream = avformat_new_stream(output.get(), nullptr);
    if (!videoStream)
        return ZEQFFmpeg::makeError("Could not add the video track to " + path, AVERROR(ENOMEM));
    videoStream->time_base = kVideoTimeBase;
    // Copied only after the encoder is open, so that the header data it has just produced goes
    // along.
    code = avcodec_parameters_from_context(videoStream->codecpar, encoder);
    if (code < 0)
        return ZEQFFmpeg::makeError("Could not describe the video track of " + path, code);
    return {};
}

// Sets up the whole sound path: mono float input is resampled to the track's rate and channels,
// collected in a FIFO, and cut there into frames of the length the AAC encoder demands.
ZEQStatus ZEQVideoMovieWriter::Impl::openAudioEncoder()
{
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec)
        return ZEQFFmpeg::makeError("No AAC encoder is available", AVERROR_ENCODER_NOT_FOUND);
    audioEncoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* encoder = audioEncoder.get();
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = audioSettings.sampleRate;
    av_channel_layout_default(&encoder->ch_layout, audioSettings.channelCount);
    // 64 kbit/s for each channel, so a stereo track gets 128 kbit/s.
    encoder->bit_rate = 64000 * audioSettings.channelCount;
    encoder->time_base = {1, audioSettings.sampleRate};
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(encoder, codec, nullptr);
    if (code < 0)
        return ZEQFFmpeg::makeError("Could not open the AAC encoder for " + path, code);
    audioStream = avformat_new_stream(output.get(), nullptr);
    if (!audioStream)
        return ZEQFFmpeg::makeError("Could not add the audio track to " + path, AVERROR(ENOMEM));
    audioStream->time_base = encoder->time_base;
    code = avcodec_parameters_from_context(audioStream->codecpar, encoder);
    if (code < 0)
        return ZEQFFmpeg::makeError("Could not describe the audio track of " + path, code);

    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* raw = nullptr;
    code = swr_alloc_set_opts2(&raw, &encoder->ch_layout, AV_SAMPLE_FMT_FLTP, encoder->sample_rate, &mono, AV_SAMPLE_FMT_FLT,
                               kInputSampleRate, 0, nullptr);
    // Taken over before the result is checked, so that a converter whose setup fails is still
    // freed.
    resampler.reset(raw);
    if (code >= 0)
        code = swr_init(resampler.get());
    if (code < 0)
        return ZEQFFmpeg::makeError("Could not prepare the sound conversion for " + path, code);
    // The frame size is known only once the encoder is open. Four frames are just the starting
    // capacity: writing to the FIFO enlarges it when needed.
    audioFifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, audioSettings.channelCount, encoder->frame_size * 4));
    if (!audioFifo)
        return ZEQFFmpeg::makeError("Could not allocate the sound buffer", AVERROR(ENOMEM));
    return {};
}

// The order matters: the encoders read the container's flags, so the context comes first, and both
// tracks must have been added before the header is written. A failure leaves the cleaning up to
// finish().
ZEQStatus ZEQVideoMovieWriter::Impl::open()
{
    ZEQFFmpeg::initialize();
    AVFormatContext* raw = nullptr;
    // QuickTime through the "mov" muxer: guessing from ".m4v" would pick another one.
    int code = avformat_alloc_output_context2(&raw, nullptr, "mov", path.c_str());
    output.reset(raw);
    if (code < 0)
        return ZEQFFmpeg::makeError("Could not create the movie " + path, code);
    ZEQStatus status = openVideoEncoder();
    if (status && hasAudio)
        status = openAudioEncoder();
    if (!status)
        return status;
    code = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (code < 0)
        return ZEQFFmpeg::makeError("Could not open " + path + " for writing", code);
    code = avformat_write_header(output.get(), nullptr);
    if (code < 0)
        return ZEQFFmpeg::makeError("Could not write the header of " + path, code);
    return {};
}

// After a failure packets are silently discarded, so callers need not check first. Otherwise this
// waits while the packet queue is full, which is how a slow disk slows the encoder down.
void ZEQVideoMovieWriter::Impl::sendPacket(ZEQFFmpeg::PacketPtr packet, AVCodecContext* encoder, AVStream* stream)
{
    if (error)
        return;
    // Writing the header may give the stream another time base than the one asked for, so the
    // conversion reads the stream's present value instead of assuming they are equal.
    av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (!packetQueue.push(std::move(packet))) {
        // The queue refuses packets once the writing thread has failed. That thread stores its
        // error before failing the queue, so the actual cause can be reported here.
        std::lock_guard lock(muxErrorMutex);
        fail(muxError.value_or(writerError(0, "Could not write " + path)));
    }
}

// Called after every frame sent, and again after the null frame that flushes an encoder. It takes
// packets until the encoder wants more input (EAGAIN) or has given its last one (EOF); neither is
// an error.
void ZEQVideoMovieWriter::Impl::drainEncoder(AVCodecContext* encoder, AVStream* stream, bool video)
{
    for (;;) {
        ZEQFFmpeg::PacketPtr packet = ZEQFFmpeg::allocPacket();
        int code = avcodec_receive_packet(encoder, packet.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return;
        if (code < 0) {
            std::string what = video ? "Could not encode the video of " : "Could not encode the sound of ";
            fail(ZEQFFmpeg::makeError(what.append(path), code));
            return;
        }
        if (!video) {
            sendPacket(std::move(packet), encoder, stream);
            continue;
        }
        if (heldVideoPacket) {
            // With packets at 0 and 3000, the first gets a duration of 3000 ticks, 1/30 second,
            // and is sent; the second is held in its place.
            heldVideoPacket->duration = packet->pts - heldVideoPacket->pts;
            sendPacket(std::move(heldVideoPacket), encoder, stream);
        }
        heldVideoPacket = std::move(packet);
    }
}

// Turns the capture time into ticks since the start: a frame taken 0.1 seconds in gets pts 9000.
// Frames from before the start are ignored without being counted as dropped.
void ZEQVideoMovieWriter::Impl::encodeVideo(const ZEQVideoFrame& frame)
{
    if (error || videoEnded || frame.time() < startTime)
        return;
    // Compared in the movie's time base, so that a frame taken at the very end is not kept for a
    // tick of the clock.
    std::int64_t pts = std::llround((frame.time() - startTime) * kVideoTimeBase.den);
    if (finishing && pts >= std::llround((endTime - startTime) * kVideoTimeBase.den)) {
        videoEnded = true;
        return;
    }
    // The encoder needs strictly rising positions. Two frames that round to the same tick, or a
    // frame that arrives out of order, would break that, so the later arrival is dropped.
    if (pts <= lastVideoPts) {
        videoDropped.fetch_add(1);
        return;
    }
    const AVFrame* source = frame.impl()->frame.get();
    ZEQFFmpeg::FramePtr input;
    // A frame that already has the movie's size and format skips the conversion and its cost.
    if (source->width == size.width && source->height == size.height && source->format == AV_PIX_FMT_YUV420P)
        input = ZEQFFmpeg::referenceFrame(source);
    else
        input = ZEQFFmpeg::convertFrame(source, AV_PIX_FMT_YUV420P, size.width, size.height);
    if (!input) {
        fail(ZEQFFmpeg::makeError("Could not prepare a frame for " + path, AVERROR(ENOMEM)));
        return;
    }
    input->pts = pts;
    // Clears a picture type the source frame may carry, which libx264 would otherwise take as a
    // demand for that type.
    input->pict_type = AV_PICTURE_TYPE_NONE;
    int code = avcodec_send_frame(videoEncoder.get(), input.get());
    if (code < 0) {
        fail(ZEQFFmpeg::makeError("Could not encode a frame of " + path, code));
        return;
    }
    // Advanced only after the encoder has accepted the frame, so a rejected one does not take up
    // its position.
    lastVideoPts = pts;
    videoEncoded.fetch_add(1);
    drainEncoder(videoEncoder.get(), videoStream, true);
}

// Cuts the FIFO into encoder frames. With a frame size of 1024 and 2500 samples waiting, two
// frames go out at 0 and 1024 and 452 samples stay. With flush they follow as a short frame at
// 2048. Only the last frame of a track may be short, so flush belongs to the end.
void ZEQVideoMovieWriter::Impl::encodeAudioFrames(bool flush)
{
    int frameSize = audioEncoder->frame_size;
    while (!error && (av_audio_fifo_size(audioFifo.get()) >= frameSize || (flush && av_audio_fifo_size(audioFifo.get()) > 0))) {
        int count = std::min(frameSize, av_audio_fifo_size(audioFifo.get()));
        ZEQFFmpeg::FramePtr frame = ZEQFFmpeg::allocFrame();
        frame->nb_samples = count;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = audioEncoder->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &audioEncoder->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            fail(ZEQFFmpeg::makeError("Could not allocate sound for " + path, AVERROR(ENOMEM)));
            return;
        }
        av_audio_fifo_read(audioFifo.get(), reinterpret_cast<void**>(frame->data), count);
        // The encoder's time base is one sample, so the number of samples sent so far is the
        // position of this frame.
        frame->pts = audioEncodedSamples;
        audioEncodedSamples += count;
        int code = avcodec_send_frame(audioEncoder.get(), frame.get());
        if (code < 0) {
            fail(ZEQFFmpeg::makeError("Could not encode the sound of " + path, code));
            return;
        }
        drainEncoder(audioEncoder.get(), audioStream, false);
    }
}

// Adds input samples at the current position, or silence when samples is null; the count must not
// be negative then. The sound is converted in chunks and encoded as it goes: 20000 samples run as
// 8192, 8192 and 3616, which keeps the conversion buffers small for long gaps.
void ZEQVideoMovieWriter::Impl::appendAudio(const float* samples, std::int64_t count)
{
    std::vector<float> silence;
    if (!samples) {
        silence.assign(static_cast<std::size_t>(count), 0.0f);
        samples = silence.data();
    }
    while (count > 0 && !error) {
        int chunk = static_cast<int>(std::min<std::int64_t>(count, 8192));
        // An upper bound that includes samples still held inside the converter. The number
        // actually produced may be smaller, and only that many go into the FIFO.
        int capacity = swr_get_out_samples(resampler.get(), chunk);
        ZEQFFmpeg::FramePtr converted = ZEQFFmpeg::allocFrame();
        converted->nb_samples = capacity;
        converted->format = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_copy(&converted->ch_layout, &audioEncoder->ch_layout);
        if (av_frame_get_buffer(converted.get(), 0) < 0) {
            fail(ZEQFFmpeg::makeError("Could not allocate sound for " + path, AVERROR(ENOMEM)));
            return;
        }
        const auto* in = reinterpret_cast<const uint8_t*>(samples);
        int produced = swr_convert(resampler.get(), converted->data, capacity, &in, chunk);
        if (produced < 0) {
            fail(ZEQFFmpeg::makeError("Could not convert the sound of " + path, produced));
            return;
        }
        av_audio_fifo_write(audioFifo.get(), reinterpret_cast<void**>(converted->data), produced);
        // Counts what went in, not what came out, so that the position stays comparable with the
        // capture stamps whatever the converter holds back.
        audioPosition += chunk;
        samples += chunk;
        count -= chunk;
        encodeAudioFrames(false);
    }
}

// Puts a buffer where its time stamp says. The first one is always aligned exactly: if it starts
// at sample 500, 500 samples of silence come first; if it starts at -300 with 1024 samples, 300
// are cut and 724 remain. Later buffers simply follow one another unless they are more than 1/20
// second off.
void ZEQVideoMovieWriter::Impl::placeAudio(const ZEQAudioBuffer& buffer)
{
    if (error || audioEnded || buffer.samples.empty())
        return;
    // Small differences between the stamps and the samples counted so far are the device's jitter;
    // larger ones are gaps (filled with silence) or overlaps (cut).
    const std::int64_t tolerance = kInputSampleRate / 20;
    std::int64_t start = std::llround((buffer.time - startTime) * kInputSampleRate);
    const float* samples = buffer.samples.data();
    std::int64_t count = static_cast<std::int64_t>(buffer.samples.size());
    std::int64_t skip = 0;
    if (!audioStarted || start > audioPosition + tolerance) {
        if (start > audioPosition)
            appendAudio(nullptr, start - audioPosition);
        else
            skip = audioPosition - start;
        audioStarted = true;
    } else if (start < audioPosition - tolerance) {
        skip = audioPosition - start;
    }
    if (skip >= count)
        return;
    samples += skip;
    count -= skip;
    if (finishing) {
        // Cuts the sound exactly at the end. With the end at sample 10000 and 9600 placed, a
        // buffer of 1024 gives only 400 and closes the track. Room can be negative when sound past
        // the end was placed before the end was known; nothing is added then.
        std::int64_t room = endSample() - audioPosition;
        if (count >= room) {
            count = std::max<std::int64_t>(room, 0);
            audioEnded = true;
        }
    }
    appendAudio(samples, count);
}

// The body of the encoding thread. The mutex is released while an item is encoded, so the
// producers never wait for the encoder. After each item the loop starts over, since the state may
// have changed meanwhile.
void ZEQVideoMovieWriter::Impl::run()
{
    ZEQStatus opened = open();
    // A failure to open does not end the thread. The loop keeps emptying the queues until the
    // recording is finished or abandoned, and the error reaches the caller through the completion
    // handler.
    if (!opened)
        fail(opened.error());
    else
        muxThread = std::thread([this] {
            ZEQThreadPriority::runAsTimedWork();
            while (ZEQFFmpeg::PacketPtr packet = packetQueue.pop()) {
                int code = av_interleaved_write_frame(output.get(), packet.get());
                if (code < 0) {
                    std::lock_guard lock(muxErrorMutex);
                    muxError = ZEQFFmpeg::makeError("Could not write to " + path, code);
                    packetQueue.fail();
                    return;
                }
            }
        });
    // Without a sound track the end depends on the video alone.
    audioEnded = !hasAudio;

    auto deadline = std::chrono::steady_clock::time_point::max();
    std::unique_lock lock(mutex);
    for (;;) {
        if (abandon)
            break;
        // Copied under the mutex. Once it is true the end time no longer changes, so the encoding
        // methods may read both without the lock.
        finishing = state == State::Finishing;
        // The greatest time point stands for "not set yet", so the wait is measured once, from the
        // first pass that sees the request to finish.
        if (finishing && deadline == std::chrono::steady_clock::time_point::max())
            deadline = std::chrono::steady_clock::now()
                       + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(kEndFrameWaitSeconds));
        if (!audioQueue.empty()) {
            ZEQAudioBuffer buffer = std::move(audioQueue.front());
            audioQueue.pop_front();
            lock.unlock();
            if (hasAudio)
                placeAudio(buffer);
            lock.lock();
            continue;
        }
        if (!videoQueue.empty()) {
            ZEQVideoFrame frame = std::move(videoQueue.front());
            videoQueue.pop_front();
            lock.unlock();
            encodeVideo(frame);
            lock.lock();
            continue;
        }
        // Reached only with both queues empty, so whatever was queued is handled before the
        // recording ends, even past the deadline. The deadline covers a camera or microphone that
        // has stopped delivering.
        if (finishing && (error || (videoEnded && audioEnded) || std::chrono::steady_clock::now() >= deadline))
            break;
        if (finishing)
            changed.wait_until(lock, deadline, [&] { return abandon || !audioQueue.empty() || !videoQueue.empty(); });
        else
            changed.wait(lock, [&] { return abandon || !audioQueue.empty() || !videoQueue.empty() || state == State::Finishing; });
    }
    bool abandoned = abandon;
    lock.unlock();

    if (abandoned) {
        fail(writerError(ErrorCodeNotRecording, "The recording of " + path + " was abandoned"));
        // Releases the writing thread without waiting for the queued packets to reach the disk, as
        // the file is deleted anyway.
        packetQueue.fail();
        if (muxThread.joinable())
            muxThread.join();
        output.reset();
        releaseEncoders();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return;
    }
    finish();
}

// Completes the movie, or cleans up after a failure; each step up to the trailer is skipped once
// an error is set. The order is fixed: flush the encoders, close the packet queue, join the
// writing thread, write the trailer.
void ZEQVideoMovieWriter::Impl::finish()
{
    if (!error) {
        // A null frame tells the encoder that no more input comes, so the drain that follows
        // yields what it still holds.
        avcodec_send_frame(videoEncoder.get(), nullptr);
        drainEncoder(videoEncoder.get(), videoStream, true);
        std::int64_t endPts = std::llround((endTime - startTime) * kVideoTimeBase.den);
        // A frame taken at the end itself (before the end was known) would last no time; being the
        // last packet, nothing refers to it and it can go.
        if (heldVideoPacket && heldVideoPacket->pts >= endPts && videoEncoded.load() > 1) {
            heldVideoPacket.reset();
            videoEncoded.fetch_sub(1);
        }
        if (heldVideoPacket) {
            // With the last frame at 6000 and the end at 8000, it lasts 2000 ticks. The minimum of
            // 1 covers a single frame taken at the end itself, which is kept so that the movie has
            // a picture.
            heldVideoPacket->duration = std::max<std::int64_t>(endPts - heldVideoPacket->pts, 1);
            sendPacket(std::move(heldVideoPacket), videoEncoder.get(), videoStream);
        }
    }
    if (!error && hasAudio) {
        // Sound that stopped early is filled up with silence, so that the track reaches the end of
        // the recording.
        if (audioPosition < endSample())
            appendAudio(nullptr, endSample() - audioPosition);
        // The converter holds back some samples while it filters. They are fetched with a null
        // input before the FIFO is flushed; otherwise the last moments of sound would be missing.
        int delayed = swr_get_out_samples(resampler.get(), 0);
        if (delayed > 0) {
            ZEQFFmpeg::FramePtr tail = ZEQFFmpeg::allocFrame();
            tail->nb_samples = delayed;
            tail->format = AV_SAMPLE_FMT_FLTP;
            av_channel_layout_copy(&tail->ch_layout, &audioEncoder->ch_layout);
            if (av_frame_get_buffer(tail.get(), 0) >= 0) {
                int produced = swr_convert(resampler.get(), tail->data, delayed, nullptr, 0);
                if (produced > 0)
                    av_audio_fifo_write(audioFifo.get(), reinterpret_cast<void**>(tail->data), produced);
            }
        }
        encodeAudioFrames(true);
        if (!error) {
            avcodec_send_frame(audioEncoder.get(), nullptr);
            drainEncoder(audioEncoder.get(), audioStream, false);
        }
    }
    // The writing thread first writes what is still queued. It must be joined before the trailer,
    // because both use the output context, and before its error is read for the last time.
    packetQueue.close();
    if (muxThread.joinable())
        muxThread.join();
    {
        std::lock_guard lock(muxErrorMutex);
        if (muxError)
            fail(*muxError);
    }
    if (!error && videoEncoded.load() == 0)
        fail(writerError(ErrorCodeNoFrames, "No video frames were recorded into " + path));
    if (!error) {
        int code = av_write_trailer(output.get());
        if (code < 0)
            fail(ZEQFFmpeg::makeError("Could not complete " + path, code));
    }
    output.reset();
    releaseEncoders();
    // A failed recording leaves no partial file behind. The output context is let go before the
    // file is removed.
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::uint64_t dropped = videoDropped.load();
    std::uint64_t droppedAudio = audioDropped.load();
    if (dropped > 0 || droppedAudio > 0)
        ZEQLogf("ZEQVideoMovieWriter: %llu video frames and %llu sound buffers dropped while recording %s",
                static_cast<unsigned long long>(dropped), static_cast<unsigned long long>(droppedAudio), path.c_str());
}

ZEQVideoMovieWriter::ZEQVideoMovieWriter(std::string path, ZEQPixelSize size)
    : m_impl(std::make_shared<Impl>())
    , m_path(std::move(path))
    , m_size(size)
{
}

// While recording, this stops the encoder and waits for it, and the movie is lost. After a request
// to finish, the thread already belongs to the completion job, which also keeps the shared state
// alive, so nothing is waited for here.
ZEQVideoMovieWriter::~ZEQVideoMovieWriter()
{
    std::thread encoder;
    {
        std::lock_guard lock(m_impl->mutex);
        // A recording that was asked to finish completes even when its writer goes away first.
        if (m_impl->state == Impl::State::Recording)
            m_impl->abandon = true;
        encoder = std::move(m_impl->encoderThread);
    }
    m_impl->changed.notify_all();
    if (encoder.joinable())
        encoder.join();
}

// Has to be called before startRecording(), which copies these settings for the encoding thread.
void ZEQVideoMovieWriter::setHasAudioTrack(bool hasAudio, ZEQMovieAudioSettings settings)
{
    m_hasAudio = hasAudio;
    m_audioSettings = settings;
}

// Reports only a refused start. The file and the encoders are opened on the encoding thread, so
// their failures arrive through the completion handler instead.
ZEQStatus ZEQVideoMovieWriter::startRecording()
{
    ZEQStatus status = [this]() -> ZEQStatus {
        std::lock_guard lock(m_impl->mutex);
        if (m_impl->state != Impl::State::Idle || m_impl->startError)
            return writerError(ErrorCodeAlreadyStarted, "The recording of " + m_path + " was already started");
        // The movie's pixel format keeps one colour sample for each 2 x 2 pixels, so both sides
        // must be even: 1280 x 720 is accepted, 1279 x 720 is not.
        if (m_size.isEmpty() || (m_size.width % 2) != 0 || (m_size.height % 2) != 0) {
            m_impl->startError = writerError(ErrorCodeEmptyVideoSize, "Cannot record " + m_path + " at a video size of "
                                                                          + std::to_string(m_size.width) + " x "
                                                                          + std::to_string(m_size.height));
            return *m_impl->startError;
        }
        Impl* impl = m_impl.get();
        impl->path = m_path;
        impl->size = m_size;
        impl->hasAudio = m_hasAudio;
        impl->audioSettings = m_audioSettings;
        impl->encoderThreads = m_encoderThreads;
        // Position 0 of the movie. Frames and sound stamped earlier than this are left out.
        impl->startTime = ZEQClock::shared().monotonicSeconds();
        impl->state = Impl::State::Recording;
        impl->encoderThread = std::thread([impl] {
            ZEQThreadPriority::runAsTimedWork();
            impl->run();
            impl->encoderEnded.store(true);
        });
        return {};
    }();
    if (!status)
        return status;
    // Weak, because the registration token is stored in the Impl itself: a strong reference in
    // these callbacks could keep the state alive through its own member.
    std::weak_ptr<Impl> weakImpl = m_impl;
    // Registered outside the lock: a process that is quitting already stops the recording at once.
    m_impl->quitting = ZEQShutdown::registerParticipant({
        "the movie writer's encoder thread (" + m_path + ")",
        [weakImpl] {
            auto strong = weakImpl.lock();
            if (!strong)
                return;
            {
                std::lock_guard lock(strong->mutex);
                // A recording that is already finishing is left to complete; the callback below
                // reports when its thread has ended.
                if (strong->state == Impl::State::Recording)
                    strong->abandon = true;
            }
            strong->changed.notify_all();
        },
        [weakImpl] {
            auto strong = weakImpl.lock();
            return !strong || strong->encoderEnded.load();
        },
    });
    return {};
}

// Returns without waiting for the encoder. A given handler is called on the completion queue in
// either case: with an error when nothing is being recorded, otherwise after the encoding thread
// has ended, with no value if the movie is complete.
void ZEQVideoMovieWriter::finishRecordingWithCompletionHandler(std::function<void(std::optional<ZEQError>)> completion)
{
    std::unique_lock lock(m_impl->mutex);
    if (m_impl->state != Impl::State::Recording) {
        ZEQError error = m_impl->startError.value_or(writerError(ErrorCodeNotRecording, "The movie " + m_path + " is not being recorded"));
        lock.unlock();
        if (completion)
            m_impl->completionQueue.async([completion, error] { completion(error); });
        return;
    }
    m_impl->state = Impl::State::Finishing;
    // Marks the end of the movie. Frames and sound taken before this moment are still accepted
    // when they arrive later, until the encoder has what it needs or the deadline passes.
    m_impl->endTime = ZEQClock::shared().monotonicSeconds();
    m_impl->completion = std::move(completion);
    // Moved out under the mutex, so that exactly one of this method and the destructor joins the
    // thread.
    std::thread encoder = std::move(m_impl->encoderThread);
    lock.unlock();
    m_impl->changed.notify_all();

    // The encoder thread is joined off the caller's thread; the completion follows on the queue.
    std::shared_ptr<Impl> impl = m_impl;
    // A std::thread can only be moved, so a shared pointer carries it into the lambda and keeps
    // the lambda copyable.
    auto joiner = std::make_shared<std::thread>(std::move(encoder));
    impl->completionQueue.async([impl, joiner] {
        if (joiner->joinable())
            joiner->join();
        std::function<void(std::optional<ZEQError>)> done;
        std::optional<ZEQError> error;
        {
            std::lock_guard lock(impl->mutex);
            impl->state = Impl::State::Done;
            // Taken out under the lock but called after it is released, so the handler may use the
            // writer without a deadlock.
            done = std::move(impl->completion);
            error = impl->error;
        }
        if (done)
            done(error);
    });
}

// Called by the capture side. It holds the mutex only to queue the frame and never waits for
// encoding; if the encoder falls behind, frames are lost instead.
void ZEQVideoMovieWriter::receiveVideoFrame(const ZEQVideoFrame& frame, int)
{
    if (frame.isNull())
        return;
    {
        std::lock_guard lock(m_impl->mutex);
        if (m_impl->state == Impl::State::Idle || m_impl->state == Impl::State::Done)
            return;
        m_impl->videoReceived.fetch_add(1);
        // One frame at or after the end shows the encoder that the capture has passed it. The
        // frames after that one belong to no movie: they are let go, not counted as dropped, and
        // take no room from the frames before the end, however long the finishing takes while
        // the camera runs on.
        if (m_impl->state == Impl::State::Finishing && m_impl->isAtOrAfterEnd(frame.time())) {
            if (m_impl->videoPastEndQueued)
                return;
            m_impl->videoPastEndQueued = true;
        }
        // With four frames waiting, a fifth pushes out the first, so the movie skips older
        // pictures and stays close to the present.
        if (m_impl->videoQueue.size() >= kVideoQueueFrames) {
            m_impl->videoQueue.pop_front();
            m_impl->videoDropped.fetch_add(1);
        }
        m_impl->videoQueue.push_back(frame);
    }
    m_impl->changed.notify_all();
}

// Works like the video side, dropping the oldest buffer when full. There is no test for the end
// here: placeAudio() cuts the sound at the end and ignores what follows. A dropped buffer leaves a
// gap in the stamps, which is filled with silence when it exceeds the tolerance.
void ZEQVideoMovieWriter::receiveAudioBuffer(const ZEQAudioBuffer& buffer)
{
    {
        std::lock_guard lock(m_impl->mutex);
        if (!m_hasAudio || m_impl->state == Impl::State::Idle || m_impl->state == Impl::State::Done)
            return;
        if (m_impl->audioQueue.size() >= kAudioQueueBuffers) {
            m_impl->audioQueue.pop_front();
            m_impl->audioDropped.fetch_add(1);
        }
        m_impl->audioQueue.push_back(buffer);
    }
    m_impl->changed.notify_all();
}

// Each counter is read on its own, so during a recording the numbers may stem from slightly
// different moments and need not add up.
ZEQVideoMovieWriter::Statistics ZEQVideoMovieWriter::statistics() const
{
    Statistics statistics;
    statistics.videoFramesReceived = m_impl->videoReceived.load();
    statistics.videoFramesEncoded = m_impl->videoEncoded.load();
    statistics.videoFramesDropped = m_impl->videoDropped.load();
    statistics.audioBuffersDropped = m_impl->audioDropped.load();
    return statistics;
}
