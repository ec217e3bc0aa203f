/*
 * Turns motion samples into flip states and tells a delegate when the state changes. Starting
 * chooses device motion, watched by a one-shot timer, or else the accelerometer. Either handler
 * runs on the motion queue, maps its sample through a static classifier and passes the result to
 * setState, which drops repeats and posts changes to the main queue. A sample with a nonzero yaw
 * or pitch cancels the timer; if the timer fires first, the accelerometer takes over.
 */
#include "ZEFlipDetector.h"

#include "ZEQLog.h"
#include "ZEQOperationQueue.h"
#include "ZEQQueue.h"
#include "ZEQTimer.h"

#include <cmath>

namespace {

double degrees(double radians)
{
    return radians * 180.0 / M_PI;
}

} // namespace

std::shared_ptr<ZEFlipDetector> ZEFlipDetector::create(std::shared_ptr<ZEQMotionSource> source)
{
    // The shared owner made here is what weak_from_this and shared_from_this rely on; without it
    // the sensor handlers would hold an empty pointer and do nothing.
    return std::make_shared<ZEFlipDetector>(Key{}, std::move(source));
}

ZEFlipDetector::ZEFlipDetector(Key, std::shared_ptr<ZEQMotionSource> source)
    : m_motionQueue(std::make_unique<ZEQOperationQueue>("ZEMotionQueue", 1))
    , m_motionManager(std::make_unique<ZEQMotionManager>(std::move(source)))
{
    m_motionManager->setGyroUpdateInterval(kGyroUpdateIntervalSeconds);
}

ZEFlipDetector::~ZEFlipDetector()
{
    stop();
}

ZEFlipState ZEFlipDetector::flipStateForRollDegrees(double rollDegrees)
{
    // The bands leave gaps between positions: -90 is forehead and 0 is face up, but -50 and 90 are
    // None.
    if (rollDegrees > -110 && rollDegrees < -70)
        return ZEFlipStateForehead;
    if (rollDegrees > -10 && rollDegrees < 30)
        return ZEFlipStateFaceUp;
    // Face down straddles the seam where roll jumps between 180 and -180, so 170 and -170 both
    // have to match.
    if (rollDegrees < -155 || rollDegrees > 155)
        return ZEFlipStateFaceDown;
    return ZEFlipStateNone;
}

ZEFlipState ZEFlipDetector::flipStateForAccelerationZ(double z)
{
    // For example, -0.2 is forehead and -0.95 face up, while 0.5 falls in a gap and gives None.
    if (z > -0.4 && z < 0.1)
        return ZEFlipStateForehead;
    if (z > -0.99 && z < -0.9)
        return ZEFlipStateFaceUp;
    if (z > 0.9 && z < 0.99)
        return ZEFlipStateFaceDown;
    return ZEFlipStateNone;
}

void ZEFlipDetector::start()
{
    if (m_motionManager->isGyroAvailable()) {
        // The timer comes first so that its flag is already set when the motion queue handles the
        // first sample.
        startGyroControlTimer();
        startUsingGyro();
    } else if (m_motionManager->isAccelerometerAvailable()) {
        startUsingAccelerometer();
    }
}

void ZEFlipDetector::stop()
{
    invalidateGyroControlTimer();
    m_motionManager->stopAccelerometerUpdates();
    m_motionManager->stopDeviceMotionUpdates();
}

double ZEFlipDetector::roll() const
{
    auto motion = m_motionManager->deviceMotion();
    return motion ? degrees(motion->attitude.roll) : 0;
}

void ZEFlipDetector::startUsingGyro()
{
    // The detector owns the manager that is given this handler, so a strong pointer here would
    // form a cycle.
    std::weak_ptr<ZEFlipDetector> weakSelf = weak_from_this();
    m_motionManager->startDeviceMotionUpdatesToQueue(*m_motionQueue, [weakSelf](const ZEQDeviceMotion& motion) {
        if (auto self = weakSelf.lock())
            self->handleDeviceMotion(motion);
    });
}

void ZEFlipDetector::startUsingAccelerometer()
{
    std::weak_ptr<ZEFlipDetector> weakSelf = weak_from_this();
    m_motionManager->startAccelerometerUpdatesToQueue(*m_motionQueue, [weakSelf](const ZEQAccelerometerData& data) {
        if (auto self = weakSelf.lock())
            self->handleAccelerometerData(data);
    });
}

void ZEFlipDetector::handleDeviceMotion(const ZEQDeviceMotion& motion)
{
    double rollDegrees = degrees(motion.attitude.roll);
    double yawDegrees = degrees(motion.attitude.yaw);
    double pitchDegrees = degrees(motion.attitude.pitch);
    // A gyroscope that only ever reports a yaw and pitch of exactly 0 delivers no real attitude;
    // any other value shows that it does, and the fallback is no longer needed.
    if (m_hasGyroControlTimer.load(std::memory_order_relaxed) && (yawDegrees != 0 || pitchDegrees != 0)) {
        // Several samples may post this before the flag clears; the repeats find no timer and
        // change nothing.
        ZEQQueue::main().async([weakSelf = weak_from_this()] {
            if (auto self = weakSelf.lock())
                self->invalidateGyroControlTimer();
        });
    }
    setState(flipStateForRollDegrees(rollDegrees));
}

void ZEFlipDetector::handleAccelerometerData(const ZEQAccelerometerData& data)
{
    setState(flipStateForAccelerationZ(data.acceleration.z));
}

void ZEFlipDetector::setState(ZEFlipState state)
{
    // Only the motion queue, which runs one sample at a time, changes the state.
    ZEFlipState old = m_state.load(std::memory_order_relaxed);
    if (old == state)
        return;
    // Stored before the delegate is told, so state() can already be newer than the change being
    // delivered.
    m_state.store(state);
    ZEQQueue::main().async([self = shared_from_this(), old, state] {
        if (auto delegate = self->delegate())
            delegate->flipDetector(*self, old, state);
    });
}

void ZEFlipDetector::startGyroControlTimer()
{
    invalidateGyroControlTimer();
    // The timer is handed itself through this holder, so that a timer that has been replaced
    // can tell that it is no longer the stored one.
    auto holder = std::make_shared<std::weak_ptr<ZEQTimer>>();
    std::weak_ptr<ZEFlipDetector> weakSelf = weak_from_this();
    // The holder is weak because the timer's own closure keeps it. It is filled before the
    // callback can run, since both happen on the main thread.
    m_gyroControlTimer = ZEQTimer::scheduled(kGyroControlIntervalSeconds, false, ZEQQueue::main(), [weakSelf, holder] {
        auto self = weakSelf.lock();
        auto timer = holder->lock();
        if (self && timer)
            self->gyroControlTimerFired(timer);
    });
    *holder = m_gyroControlTimer;
    m_hasGyroControlTimer.store(true);
}

void ZEFlipDetector::invalidateGyroControlTimer()
{
    if (m_gyroControlTimer)
        m_gyroControlTimer->invalidate();
    m_gyroControlTimer.reset();
    m_hasGyroControlTimer.store(false);
}

void ZEFlipDetector::gyroControlTimerFired(const std::shared_ptr<ZEQTimer>& timer)
{
    // Catches a firing that was already under way when its timer was cancelled or replaced.
    if (!timer || timer != m_gyroControlTimer)
        return;
    m_gyroControlTimer.reset();
    m_hasGyroControlTimer.store(false);
    ZEQLog("fired");
    // Device motion stops first so that two sources do not feed setState with competing answers.
    m_motionManager->stopDeviceMotionUpdates();
    if (m_motionManager->isAccelerometerAvailable())
        startUsingAccelerometer();
}
