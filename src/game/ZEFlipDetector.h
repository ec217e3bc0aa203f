#pragma once

#include "ZEQMotionManager.h"

#include <atomic>
#include <memory>

class ZEQOperationQueue;
class ZEQTimer;

// The position of a device held in landscape against the player's forehead. Note the order: face
// down is 1 and face up is 3.
enum ZEFlipState : int {
    ZEFlipStateNone = 0,
    ZEFlipStateFaceDown = 1, // screen turned to the floor: the card was guessed
    ZEFlipStateForehead = 2, // upright at the forehead
    ZEFlipStateFaceUp = 3,   // screen turned to the ceiling: the card is passed
};

class ZEFlipDetector;

class ZEFlipDetectorDelegate {
public:
    virtual ~ZEFlipDetectorDelegate() = default;
    // Called on the main queue for every change of position, in the order they happened.
    virtual void flipDetector(ZEFlipDetector& detector, ZEFlipState from, ZEFlipState to) = 0;
};

// Turns the motion sensors into a ZEFlipState. It prefers the attitude's roll and falls back to
// gravity when the device has no gyroscope, or when no attitude with a pitch or yaw other than 0
// arrived within 3 seconds of `start` (a gyroscope that delivers no real attitude). Samples are
// classified on the operation queue "ZEMotionQueue", one at a time; every change is handed to the
// main queue for the delegate. Start, stop and the delegate belong to the main thread.
class ZEFlipDetector : public std::enable_shared_from_this<ZEFlipDetector> {
public:
    static constexpr double kGyroControlIntervalSeconds = 3.0;
    static constexpr double kGyroUpdateIntervalSeconds = 0.25;

    static std::shared_ptr<ZEFlipDetector> create(std::shared_ptr<ZEQMotionSource> source = ZEQMotionSource::defaultSource());
    ~ZEFlipDetector();

    // Starts device motion with the control timer when the device has a gyroscope, else the
    // accelerometer; a device with neither stays in ZEFlipStateNone.
    void start();
    // Stops every update and the control timer; the state keeps its last value, and changes
    // already handed to the main queue are still delivered.
    void stop();

    ZEFlipState state() const { return m_state.load(); }
    // The latest attitude's roll in degrees (0 before the first).
    double roll() const;

    void setDelegate(std::weak_ptr<ZEFlipDetectorDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<ZEFlipDetectorDelegate> delegate() const { return m_delegate.lock(); }

    // The control timer of the device-motion path while it runs (main thread).
    const std::shared_ptr<ZEQTimer>& gyroControlTimer() const { return m_gyroControlTimer; }
    ZEQOperationQueue& motionQueue() { return *m_motionQueue; }
    ZEQMotionManager& motionManager() { return *m_motionManager; }

    // Every bound is open: a value on a bound is ZEFlipStateNone.
    static ZEFlipState flipStateForRollDegrees(double rollDegrees);
    static ZEFlipState flipStateForAccelerationZ(double z);

    // What happens to each sample on "ZEMotionQueue".
    void handleDeviceMotion(const ZEQDeviceMotion& motion);
    void handleAccelerometerData(const ZEQAccelerometerData& data);

    // Main thread. A timer that is no longer the stored one does nothing.
    void startGyroControlTimer();
    void invalidateGyroControlTimer();
    void gyroControlTimerFired(const std::shared_ptr<ZEQTimer>& timer);

private:
    struct Key {};

public:
    ZEFlipDetector(Key, std::shared_ptr<ZEQMotionSource> source);

private:
    void startUsingGyro();
    void startUsingAccelerometer();
    void setState(ZEFlipState state);

    // The queue is declared first so that it outlives the manager that feeds it.
    std::unique_ptr<ZEQOperationQueue> m_motionQueue;
    std::unique_ptr<ZEQMotionManager> m_motionManager;
    std::atomic<ZEFlipState> m_state{ZEFlipStateNone};
    std::shared_ptr<ZEQTimer> m_gyroControlTimer;
    // Mirrors whether the control timer exists, for the motion queue, which must not touch it.
    std::atomic<bool> m_hasGyroControlTimer{false};
    std::weak_ptr<ZEFlipDetectorDelegate> m_delegate;
};
