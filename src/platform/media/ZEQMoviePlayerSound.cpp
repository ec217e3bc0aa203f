/*
 * Streams decoded sound to the default audio device and derives the movie clock from what the
 * device has consumed. The sink pulls bytes through SoundFeed, which takes samples from the
 * decoder and records the item time of the first ones. playingTime adds the amount played to that
 * anchor. Each start builds a fresh feed and sink, so the anchor and the sink's counters begin
 * together.
 */
#include "ZEQMoviePlayerSound.h"

#include "ZEQAudioPlayer.h"
#include "ZEQMoviePlayerDecoder.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <mutex>

namespace {

QAudioFormat streamFormat()
{
    QAudioFormat format;
    format.setSampleRate(ZEQMoviePlayerSound::kSampleRate);
    format.setChannelCount(ZEQMoviePlayerSound::kChannelCount);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// Two bytes per 16-bit sample: 44100 * 2 * 2 = 176400 bytes for a second of sound.
constexpr double kBytesPerSecond = ZEQMoviePlayerSound::kSampleRate * ZEQMoviePlayerSound::kChannelCount * 2.0;

// The device pulls the samples from here. It remembers the item time of the first byte it handed
// out, which anchors the clock. When the buffer runs dry the device idles, and the player's clock
// goes on from the shared clock until the sound flows again.
class SoundFeed final : public QIODevice {
public:
    explicit SoundFeed(std::shared_ptr<ZEQMoviePlayerDecoder> decoder)
        : m_decoder(std::move(decoder))
    {
    }
    bool isSequential() const override { return true; }
    double startTime() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_startTime;
    }
    bool hasStarted() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_started;
    }

protected:
    // Returns 0 bytes when the decoder has nothing ready, and the anchor then stays unset. A
    // request for 4096 bytes asks for 2048 samples, which is 1024 per channel.
    qint64 readData(char* data, qint64 maxSize) override
    {
        auto* samples = reinterpret_cast<std::int16_t*>(data);
        const std::size_t wanted = static_cast<std::size_t>(maxSize) / sizeof(std::int16_t);
        double firstTime = 0;
        std::size_t taken = m_decoder->takeSound(samples, wanted, &firstTime);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Only the first non-empty read sets the anchor; moving it later would count the sound
            // already played twice.
            if (!m_started && taken > 0) {
                m_started = true;
                m_startTime = firstTime;
            }
        }
        return static_cast<qint64>(taken * sizeof(std::int16_t));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<ZEQMoviePlayerDecoder> m_decoder;
    mutable std::mutex m_mutex;
    bool m_started = false;
    double m_startTime = 0;
};

} // namespace

struct ZEQMoviePlayerSound::Impl {
    std::shared_ptr<ZEQMoviePlayerDecoder> decoder;
    std::unique_ptr<SoundFeed> feed;
    std::unique_ptr<QAudioSink> sink;
};

bool ZEQMoviePlayerSound::isAvailable()
{
    return ZEQAudioPlayer::isOutputAvailable();
}

// The decoder must not be null, because stop, which the destructor also runs, uses it unchecked.
ZEQMoviePlayerSound::ZEQMoviePlayerSound(std::shared_ptr<ZEQMoviePlayerDecoder> decoder)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->decoder = std::move(decoder);
}

ZEQMoviePlayerSound::~ZEQMoviePlayerSound()
{
    stop();
}

// Without an output device this leaves feed and sink null, so playingTime answers -1 and setVolume
// does nothing.
void ZEQMoviePlayerSound::start(float volume)
{
    stop();
    if (!isAvailable())
        return;
    m_impl->feed = std::make_unique<SoundFeed>(m_impl->decoder);
    m_impl->feed->open(QIODevice::ReadOnly);
    m_impl->sink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), streamFormat());
    // A short buffer keeps the picture close to what is heard.
    m_impl->sink->setBufferSize(static_cast<qsizetype>(kBytesPerSecond * 0.1));
    m_impl->sink->setVolume(volume);
    m_impl->decoder->setSoundFlowing(true);
    m_impl->sink->start(m_impl->feed.get());
}

void ZEQMoviePlayerSound::stop()
{
    m_impl->decoder->setSoundFlowing(false);
    if (m_impl->sink)
        m_impl->sink->stop();
    // The sink holds a plain pointer to the feed, so it has to go first.
    m_impl->sink.reset();
    m_impl->feed.reset();
}

void ZEQMoviePlayerSound::setVolume(float volume)
{
    if (m_impl->sink)
        m_impl->sink->setVolume(volume);
}

double ZEQMoviePlayerSound::playingTime() const
{
    const auto& sink = m_impl->sink;
    if (!sink || !m_impl->feed || !m_impl->feed->hasStarted() || sink->state() != QAudio::ActiveState)
        return -1;
    const double written = static_cast<double>(sink->processedUSecs()) / 1e6;
    // Bytes handed over but still waiting in the device buffer have not been heard. With a start
    // time of 3.0 s, 2.0 s processed and 17640 bytes waiting (0.1 s), the answer is 4.9 s.
    const double queued = static_cast<double>(sink->bufferSize() - sink->bytesFree()) / kBytesPerSecond;
    return m_impl->feed->startTime() + std::max(0.0, written - queued);
}
