#include "ZEQVirtualMotionDevice.h"

#include "ZEQClock.h"

#include <cmath>

namespace {

constexpr double kVirtualRadiansPerDegree = M_PI / 180.0;

// Each position is held the way a hand holds it: a little off the ideal angle, with the slight
// pitch and yaw that a real attitude always has, and gravity to match the roll.
double rollDegreesForPosition(ZEQVirtualPosition position)
{
    switch (position) {
    case ZEQVirtualPosition::FaceDown:
        return 170;
    case ZEQVirtualPosition::FaceUp:
        return 12;
    case ZEQVirtualPosition::Forehead:
        return -88;
    case ZEQVirtualPosition::Resting:
        break;
    }
    return -45;
}

} // namespace

std::shared_ptr<ZEQVirtualMotionDevice> ZEQVirtualMotionDevice::shared()
{
    static auto* device = new std::shared_ptr<ZEQVirtualMotionDevice>(std::make_shared<ZEQVirtualMotionDevice>());
    return *device;
}

ZEQAttitude ZEQVirtualMotionDevice::attitudeForPosition(ZEQVirtualPosition position)
{
    return {rollDegreesForPosition(position) * kVirtualRadiansPerDegree, 1.5 * kVirtualRadiansPerDegree, 0.5 * kVirtualRadiansPerDegree};
}

ZEQAcceleration ZEQVirtualMotionDevice::accelerationForPosition(ZEQVirtualPosition position)
{
    double roll = rollDegreesForPosition(position) * kVirtualRadiansPerDegree;
    return {std::sin(roll), 0, -std::cos(roll)};
}

bool ZEQVirtualMotionDevice::setVirtualPosition(ZEQVirtualPosition position)
{
    {
        std::lock_guard lock(m_positionMutex);
        // Nobody holds a device that nothing reads: a key then leaves it resting, and the next
        // reader finds it in the hand.
        if (!isStreaming(Stream::DeviceMotion) && !isStreaming(Stream::Accelerometer))
            return false;
        if (m_position == position)
            return true;
        m_position = position;
    }
    send(Stream::DeviceMotion, position);
    send(Stream::Accelerometer, position);
    return true;
}

ZEQVirtualPosition ZEQVirtualMotionDevice::virtualPosition() const
{
    std::lock_guard lock(m_positionMutex);
    return m_position;
}

void ZEQVirtualMotionDevice::streamingChanged(Stream stream, bool streaming)
{
    if (streaming) {
        send(stream, virtualPosition());
        return;
    }
    // Nobody reads the sensors between rounds, and a real device is lowered then: the next round
    // starts from the hand, not from the forehead where the last one ended.
    std::lock_guard lock(m_positionMutex);
    if (!isStreaming(Stream::DeviceMotion) && !isStreaming(Stream::Accelerometer))
        m_position = ZEQVirtualPosition::Resting;
}

void ZEQVirtualMotionDevice::send(Stream stream, ZEQVirtualPosition position) const
{
    double now = ZEQClock::shared().monotonicSeconds();
    if (stream == Stream::DeviceMotion)
        deliver(ZEQDeviceMotion{now, attitudeForPosition(position)});
    else
        deliver(ZEQAccelerometerData{now, accelerationForPosition(position)});
}
