#include "ZEQAudioPlayer.h"

#include "ZEQAudioDecoder.h"
#include "ZEQClock.h"
#include "ZEQLog.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

constexpr int kSampleRate = 44100;
constexpr int kChannelCount = 2;

QAudioFormat outputFormat()
{
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(kChannelCount);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// Whether sounds can reach a device. Decided once, on first use; a device that refuses to open
// later turns it off for the rest of the process. Both are logged once.
std::atomic<int>& outputState()
{
    static std::atomic<int> state{-1}; // -1 undecided, 0 silent, 1 available
    return state;
}

QtMessageHandler g_previousMessageHandler = nullptr;

// Qt's sound back end reports in its own words that it could not reach the sound server
// ("PulseAudioService: ..."); the game says once what that means for the player, so those lines
// are dropped and every other message goes where it went before.
void dropSoundServerMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("PulseAudioService:")))
        return;
    if (g_previousMessageHandler)
        g_previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void turnOutputOff(const std::string& why)
{
    if (outputState().exchange(0) != 0)
        ZEQLog("Sounds are silent: " + why);
}

bool outputAvailable()
{
    int state = outputState().load();
    if (state >= 0)
        return state == 1;
    if (!QCoreApplication::instance()) {
        turnOutputOff("there is no application to play them");
        return false;
    }
    static std::once_flag quietened;
    std::call_once(quietened, [] { g_previousMessageHandler = qInstallMessageHandler(dropSoundServerMessages); });
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        turnOutputOff("there is no sound device");
        return false;
    }
    if (!device.isFormatSupported(outputFormat())) {
        turnOutputOff("the sound device does not take 16-bit stereo at 44.1 kHz");
        return false;
    }
    int undecided = -1;
    outputState().compare_exchange_strong(undecided, 1);
    return outputState().load() == 1;
}

} // namespace

struct ZEQAudioPlayer::Impl {
    ZEQPCMAudio audio;
    QByteArray bytes; // the samples as the sink reads them
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QAudioSink> sink;

    qint64 byteOffsetFor(double seconds) const
    {
        auto frame = static_cast<qint64>(seconds * audio.sampleRate);
        frame = std::clamp<qint64>(frame, 0, static_cast<qint64>(audio.frameCount()));
        return frame * audio.channelCount * static_cast<qint64>(sizeof(std::int16_t));
    }

    // Starts the device at the position. The device takes in a short sound at once and then idles
    // while it plays it out, so a sound that is still being fed jumps to the position, and any
    // other is started again from there (which cuts off what the device still holds).
    void playFrom(double seconds, float volume)
    {
        if (!outputAvailable())
            return;
        if (!sink) {
            buffer = std::make_unique<QBuffer>(&bytes);
            buffer->open(QIODevice::ReadOnly);
            sink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), outputFormat());
            QObject::connect(sink.get(), &QAudioSink::stateChanged, sink.get(), [sink = sink.get()](QAudio::State) {
                if (sink->error() == QAudio::OpenError || sink->error() == QAudio::FatalError)
                    turnOutputOff("the sound device could not be opened");
            });
        }
        sink->setVolume(volume);
        buffer->seek(byteOffsetFor(seconds));
        if (sink->state() != QAudio::ActiveState) {
            sink->stop();
            buffer->seek(byteOffsetFor(seconds));
            sink->start(buffer.get());
        }
    }

    void stopOutput()
    {
        if (sink)
            sink->stop();
    }
};

ZEQAudioPlayer::ZEQAudioPlayer(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

ZEQAudioPlayer::~ZEQAudioPlayer()
{
    if (m_impl)
        m_impl->stopOutput();
}

ZEQResult<std::shared_ptr<ZEQAudioPlayer>> ZEQAudioPlayer::playerWithData(const ZEQData& data)
{
    auto audio = ZEQDecodeAudio(data, kSampleRate, kChannelCount);
    if (!audio)
        return audio.error();
    auto impl = std::make_unique<Impl>();
    impl->audio = std::move(audio).value();
    impl->bytes = QByteArray(reinterpret_cast<const char*>(impl->audio.samples.data()),
                             static_cast<qsizetype>(impl->audio.samples.size() * sizeof(std::int16_t)));
    return std::shared_ptr<ZEQAudioPlayer>(new ZEQAudioPlayer(std::move(impl)));
}

bool ZEQAudioPlayer::isOutputAvailable()
{
    return outputAvailable();
}

double ZEQAudioPlayer::duration() const
{
    return m_impl->audio.durationSeconds();
}

void ZEQAudioPlayer::updateFinished() const
{
    if (!m_playing)
        return;
    double position = m_startPositionSeconds + (ZEQClock::shared().monotonicSeconds() - m_startedAtSeconds);
    if (position >= duration()) {
        // A sound that has played to its end is ready to play again from the start.
        m_playing = false;
        m_startPositionSeconds = 0;
    }
}

bool ZEQAudioPlayer::isPlaying() const
{
    updateFinished();
    return m_playing;
}

double ZEQAudioPlayer::currentTime() const
{
    updateFinished();
    if (!m_playing)
        return m_startPositionSeconds;
    return m_startPositionSeconds + (ZEQClock::shared().monotonicSeconds() - m_startedAtSeconds);
}

bool ZEQAudioPlayer::play()
{
    updateFinished();
    if (m_playing)
        return true;
    m_playing = true;
    m_startedAtSeconds = ZEQClock::shared().monotonicSeconds();
    m_impl->playFrom(m_startPositionSeconds, m_volume);
    return true;
}

void ZEQAudioPlayer::stop()
{
    m_startPositionSeconds = currentTime();
    m_playing = false;
    m_impl->stopOutput();
}

void ZEQAudioPlayer::setCurrentTime(double seconds)
{
    seconds = std::clamp(seconds, 0.0, duration());
    updateFinished();
    m_startPositionSeconds = seconds;
    if (!m_playing)
        return;
    m_startedAtSeconds = ZEQClock::shared().monotonicSeconds();
    m_impl->playFrom(seconds, m_volume);
}

void ZEQAudioPlayer::setVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_impl->sink)
        m_impl->sink->setVolume(m_volume);
}
