#pragma once

#include "ZEQMotionSource.h"

#include <functional>
#include <memory>
#include <optional>

class ZEQOperationQueue;

// Hands the samples of a motion source to an operation queue, one stream at a time: device motion
// (the attitude) and the accelerometer. After a stream is stopped none of its samples reach the
// handler any more, not even those already waiting in the queue. The queue must outlive the
// updates (stop them, or destroy the manager, first).
class ZEQMotionManager {
public:
    using DeviceMotionHandler = std::function<void(const ZEQDeviceMotion&)>;
    using AccelerometerHandler = std::function<void(const ZEQAccelerometerData&)>;

    explicit ZEQMotionManager(std::shared_ptr<ZEQMotionSource> source = ZEQMotionSource::defaultSource());
    ~ZEQMotionManager();
    ZEQMotionManager(const ZEQMotionManager&) = delete;
    ZEQMotionManager& operator=(const ZEQMotionManager&) = delete;

    bool isGyroAvailable() const;
    bool isDeviceMotionAvailable() const;
    bool isAccelerometerAvailable() const;

    double gyroUpdateInterval() const { return m_gyroUpdateIntervalSeconds; }
    void setGyroUpdateInterval(double seconds) { m_gyroUpdateIntervalSeconds = seconds; }

    // Starting a running stream again replaces its queue and handler.
    void startDeviceMotionUpdatesToQueue(ZEQOperationQueue& queue, DeviceMotionHandler handler);
    void stopDeviceMotionUpdates();
    bool isDeviceMotionActive() const;
    void startAccelerometerUpdatesToQueue(ZEQOperationQueue& queue, AccelerometerHandler handler);
    void stopAccelerometerUpdates();
    bool isAccelerometerActive() const;

    // The latest samples received, none before the first.
    std::optional<ZEQDeviceMotion> deviceMotion() const;
    std::optional<ZEQAccelerometerData> accelerometerData() const;

    template <typename Sample>
    struct Channel;

private:
    std::shared_ptr<ZEQMotionSource> m_source;
    std::shared_ptr<Channel<ZEQDeviceMotion>> m_deviceMotion;
    std::shared_ptr<Channel<ZEQAccelerometerData>> m_accelerometer;
    double m_gyroUpdateIntervalSeconds = 0.01;
};
