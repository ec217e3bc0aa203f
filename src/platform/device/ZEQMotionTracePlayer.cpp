/*
 * Turns a text trace into samples and replays them on the shared clock. Parsing stops at the first
 * bad line with an error, so a player exists only for a trace that was read to its end. The first
 * stream to start schedules one clock callback per sample, and each callback delivers its sample
 * to the receivers its stream has by then.
 */
#include "ZEQMotionTracePlayer.h"

#include "ZEQClock.h"
#include "ZEQFileIO.h"

#include <cmath>
#include <sstream>

namespace {

ZEQError traceError(int lineNumber, const std::string& why)
{
    return ZEQError::make(ZEQCocoaErrorDomain, ZEQFileReadCorruptFileError,
                          "The motion trace is not valid: line " + std::to_string(lineNumber) + ": " + why);
}

} // namespace

ZEQResult<std::shared_ptr<ZEQMotionTracePlayer>> ZEQMotionTracePlayer::playerWithContentsOfFile(const std::string& path)
{
    auto data = ZEQFileIO::readFile(path);
    if (!data)
        return data.error();
    return playerWithText(std::string(data.value().begin(), data.value().end()));
}

ZEQResult<std::shared_ptr<ZEQMotionTracePlayer>> ZEQMotionTracePlayer::playerWithText(const std::string& text)
{
    // The player must be owned by a shared_ptr: streamingChanged relies on weak_from_this, which
    // would otherwise be empty and leave the callbacks nothing to play.
    auto player = std::make_shared<ZEQMotionTracePlayer>(Key{});
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        // Without a "#", find gives npos and the whole line is kept. A line that is only a comment
        // becomes empty and is skipped below, but still counts in lineNumber.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string first;
        if (!(words >> first))
            continue;
        if (first == "sensors") {
            // A sensors line replaces the default of both, so "sensors gyroscope" leaves the
            // accelerometer off and "none" adds nothing.
            player->m_hasGyroscope = false;
            player->m_hasAccelerometer = false;
            std::string sensor;
            while (words >> sensor) {
                if (sensor == "gyroscope")
                    player->m_hasGyroscope = true;
                else if (sensor == "accelerometer")
                    player->m_hasAccelerometer = true;
                else if (sensor != "none")
                    return traceError(lineNumber, "unknown sensor \"" + sensor + "\"");
            }
            continue;
        }
        Sample sample;
        std::string kind;
        // Numbers are read in the C locale with full precision, so a trace replays exactly the
        // values that were written.
        words.imbue(std::locale::classic());
        std::istringstream time(first);
        time.imbue(std::locale::classic());
        // The eof test makes the whole word a number: "0.020" is read to its end, while "0.020s"
        // stops at the "s" and is refused.
        if (!(time >> sample.seconds) || !time.eof() || !std::isfinite(sample.seconds) || sample.seconds < 0)
            return traceError(lineNumber, "a sample starts with its time in seconds");
        if (!(words >> kind) || (kind != "attitude" && kind != "acceleration"))
            return traceError(lineNumber, "a sample is an attitude or an acceleration");
        sample.isAttitude = kind == "attitude";
        for (double& value : sample.values) {
            if (!(words >> value) || !std::isfinite(value))
                return traceError(lineNumber, "a sample has three numbers");
        }
        std::string rest;
        if (words >> rest)
            return traceError(lineNumber, "unexpected \"" + rest + "\"");
        // Lines need not be in time order, since each sample is scheduled by its own time.
        player->m_samples.push_back(sample);
    }
    return player;
}

void ZEQMotionTracePlayer::streamingChanged(Stream, bool streaming)
{
    if (!streaming)
        return;
    // A second stream or a restart must not schedule the samples again, or they would be delivered
    // twice.
    std::call_once(m_started, [this] {
        auto& clock = ZEQClock::shared();
        // Pending callbacks hold the player weakly, so they do not keep it alive and do nothing
        // once it is gone.
        std::weak_ptr<const ZEQMotionTracePlayer> weakSelf = weak_from_this();
        for (std::size_t index = 0; index < m_samples.size(); ++index) {
            clock.schedule(m_samples[index].seconds, [weakSelf, index] {
                if (auto self = weakSelf.lock())
                    self->play(index);
            });
        }
    });
}

void ZEQMotionTracePlayer::play(std::size_t index) const
{
    const Sample& sample = m_samples[index];
    // Receivers get the clock's time at delivery, not the trace's: a sample at 0.020 in a trace
    // started when the clock read 5 is stamped about 5.02.
    double now = ZEQClock::shared().monotonicSeconds();
    if (sample.isAttitude)
        deliver(ZEQDeviceMotion{now, {sample.values[0], sample.values[1], sample.values[2]}});
    else
        deliver(ZEQAccelerometerData{now, {sample.values[0], sample.values[1], sample.values[2]}});
}
