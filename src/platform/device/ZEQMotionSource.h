#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

// The device's orientation in space, in radians, as the motion sensors fuse it.
struct ZEQAttitude {
    double roll = 0;
    double pitch = 0;
    double yaw = 0;
};

struct ZEQDeviceMotion {
    double timestamp = 0; // seconds on the shared clock
    ZEQAttitude attitude;
};

// Acceleration in units of gravity. A device lying flat with its screen up reads z = -1.
struct ZEQAcceleration {
    double x = 0;
    double y = 0;
    double z = 0;
};

struct ZEQAccelerometerData {
    double timestamp = 0; // seconds on the shared clock
    ZEQAcceleration acceleration;
};

// Where motion samples come from: the machine's sensors, a virtual device driven by keys, or a
// recorded trace. A source hands each sample to every receiver of its stream, on a thread of its
// own choosing; receivers must be quick (they queue the real work elsewhere).
class ZEQMotionSource {
public:
    using DeviceMotionReceiver = std::function<void(const ZEQDeviceMotion&)>;
    using AccelerometerReceiver = std::function<void(const ZEQAccelerometerData&)>;
    using Subscription = std::uint64_t;

    virtual ~ZEQMotionSource() = default;

    // A gyroscope is what makes device motion (the attitude) available.
    virtual bool hasGyroscope() const = 0;
    virtual bool hasAccelerometer() const = 0;

    Subscription addDeviceMotionReceiver(DeviceMotionReceiver receiver);
    Subscription addAccelerometerReceiver(AccelerometerReceiver receiver);
    // A sample being handed over while the receiver is removed may still reach it.
    void removeReceiver(Subscription subscription);

    // The machine's sensors when Qt finds any, else the shared virtual device. Replaceable (tests);
    // nullptr restores the choice by the machine.
    static std::shared_ptr<ZEQMotionSource> defaultSource();
    static void setDefaultSource(std::shared_ptr<ZEQMotionSource> source);

protected:
    enum class Stream { DeviceMotion, Accelerometer };

    void deliver(const ZEQDeviceMotion& motion) const;
    void deliver(const ZEQAccelerometerData& data) const;
    bool isStreaming(Stream stream) const;
    // Called when a stream gets its first receiver (true) or loses its last (false), on the thread
    // that added or removed it and outside the source's lock.
    virtual void streamingChanged(Stream, bool) {}

private:
    Subscription add(Stream stream, DeviceMotionReceiver motion, AccelerometerReceiver acceleration);

    mutable std::mutex m_mutex;
    Subscription m_nextSubscription = 1;
    std::map<Subscription, DeviceMotionReceiver> m_deviceMotionReceivers;
    std::map<Subscription, AccelerometerReceiver> m_accelerometerReceivers;
};
