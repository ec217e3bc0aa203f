#pragma once

#include "ZEQError.h"
#include "ZEQMotionSource.h"

#include <memory>
#include <string>
#include <vector>

// A recorded device: plays a trace of motion samples on the shared clock, so that tests can replay
// how people move. The trace is text, one item a line; "#" starts a comment:
//
//   sensors gyroscope accelerometer        the sensors the device has (this line may be left out:
//                                          both; "sensors none" for neither)
//   0.020 attitude -1.5707 0.0131 0.0042   seconds, then roll, pitch and yaw in radians
//   0.020 acceleration 0.02 -0.01 -0.05    seconds, then x, y and z in units of gravity
//
// The trace's time 0 is the moment the first stream starts; from then on every sample is handed,
// when its time comes, to the receivers its stream has at that moment, whether or not a stream was
// restarted in between (the recorded world goes on moving). Samples play on the clock's thread.
class ZEQMotionTracePlayer : public ZEQMotionSource, public std::enable_shared_from_this<ZEQMotionTracePlayer> {
public:
    struct Sample {
        double seconds = 0;
        bool isAttitude = true; // else an acceleration
        double values[3] = {0, 0, 0};
    };

    static ZEQResult<std::shared_ptr<ZEQMotionTracePlayer>> playerWithContentsOfFile(const std::string& path);
    static ZEQResult<std::shared_ptr<ZEQMotionTracePlayer>> playerWithText(const std::string& text);

    bool hasGyroscope() const override { return m_hasGyroscope; }
    bool hasAccelerometer() const override { return m_hasAccelerometer; }
    const std::vector<Sample>& samples() const { return m_samples; }

    struct Key {};
    explicit ZEQMotionTracePlayer(Key) {}

protected:
    void streamingChanged(Stream stream, bool streaming) override;

private:
    void play(std::size_t index) const;

    bool m_hasGyroscope = true;
    bool m_hasAccelerometer = true;
    std::vector<Sample> m_samples;
    std::once_flag m_started;
};
