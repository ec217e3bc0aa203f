/*
 * Carries samples from a motion source to a handler on an operation queue, with one Channel for
 * each kind of sample. The source calls receive(), which keeps the sample as the latest and queues
 * an operation; that operation runs the handler only if its stream is still the current one. The
 * manager checks for the sensor before starting a channel and stops both channels when it is
 * destroyed.
 */
#include "ZEQMotionManager.h"

#include "ZEQOperationQueue.h"

#include <mutex>

// One stream between the source and the queue. The lock is held while a sample's handler runs, so
// that once `stop` has returned no handler is running or will run for that stream. It is
// recursive because a handler may let go of the last owner of what stops the stream.
template <typename Sample>
struct ZEQMotionManager::Channel : std::enable_shared_from_this<Channel<Sample>> {
    using Handler = std::function<void(const Sample&)>;

    mutable std::recursive_mutex mutex;
    // Null while the stream is stopped; the channel does not own the queue.
    ZEQOperationQueue* queue = nullptr;
    Handler handler;
    // Goes up at each start and stop. A sample queued at generation 2 is dropped once a restart
    // has moved the count to 4, although a queue is set again by then.
    std::uint64_t generation = 0;
    ZEQMotionSource::Subscription subscription = 0;
    // Kept after a stop, so the last sample can still be read.
    std::optional<Sample> latest;

    void receive(const Sample& sample)
    {
        std::lock_guard lock(mutex);
        latest = sample;
        if (!queue)
            return;
        // The operation shares ownership of the channel, so it can still lock the mutex after the
        // manager is gone.
        queue->addOperation([self = this->shared_from_this(), generation = generation, sample] {
            std::lock_guard innerLock(self->mutex);
            if (self->queue && self->generation == generation)
                self->handler(sample);
        });
    }

    // The member pointer names the source's method that adds a receiver for this Sample, so one
    // start serves both kinds.
    void start(ZEQMotionSource& source, ZEQOperationQueue& target, Handler newHandler,
               ZEQMotionSource::Subscription (ZEQMotionSource::*subscribe)(std::function<void(const Sample&)>))
    {
        // Without this the old subscription's number would be overwritten and could no longer be
        // removed.
        stop(source);
        {
            std::lock_guard lock(mutex);
            // Set before subscribing, so that a sample arriving at once finds the new queue and
            // handler.
            queue = &target;
            handler = std::move(newHandler);
            ++generation;
        }
        // Weak, so the receiver held by the source does not keep the channel alive.
        std::weak_ptr<Channel> weakSelf = this->shared_from_this();
        auto subscription = (source.*subscribe)([weakSelf](const Sample& sample) {
            if (auto self = weakSelf.lock())
                self->receive(sample);
        });
        std::lock_guard lock(mutex);
        this->subscription = subscription;
    }

    void stop(ZEQMotionSource& source)
    {
        ZEQMotionSource::Subscription previous;
        {
            // The state is cleared before the source is told, so a sample still on its way is no
            // longer queued.
            std::lock_guard lock(mutex);
            previous = subscription;
            subscription = 0;
            queue = nullptr;
            handler = nullptr;
            ++generation;
        }
        if (previous)
            source.removeReceiver(previous);
    }

    bool isActive() const
    {
        std::lock_guard lock(mutex);
        return queue != nullptr;
    }

    std::optional<Sample> latestSample() const
    {
        std::lock_guard lock(mutex);
        return latest;
    }
};

// A null source is accepted: the sensors then count as unavailable, and starts and stops do
// nothing.
ZEQMotionManager::ZEQMotionManager(std::shared_ptr<ZEQMotionSource> source)
    : m_source(std::move(source))
    , m_deviceMotion(std::make_shared<Channel<ZEQDeviceMotion>>())
    , m_accelerometer(std::make_shared<Channel<ZEQAccelerometerData>>())
{
}

ZEQMotionManager::~ZEQMotionManager()
{
    // Queued operations keep their channel alive, so without these stops a handler could still run
    // after the manager is gone.
    stopDeviceMotionUpdates();
    stopAccelerometerUpdates();
}

bool ZEQMotionManager::isGyroAvailable() const
{
    return m_source && m_source->hasGyroscope();
}

bool ZEQMotionManager::isDeviceMotionAvailable() const
{
    // Only the gyroscope decides; the accelerometer is not asked.
    return isGyroAvailable();
}

bool ZEQMotionManager::isAccelerometerAvailable() const
{
    return m_source && m_source->hasAccelerometer();
}

void ZEQMotionManager::startDeviceMotionUpdatesToQueue(ZEQOperationQueue& queue, DeviceMotionHandler handler)
{
    // Without the sensor the call does nothing, and the handler is dropped without an error.
    if (isDeviceMotionAvailable())
        m_deviceMotion->start(*m_source, queue, std::move(handler), &ZEQMotionSource::addDeviceMotionReceiver);
}

void ZEQMotionManager::stopDeviceMotionUpdates()
{
    if (m_source)
        m_deviceMotion->stop(*m_source);
}

bool ZEQMotionManager::isDeviceMotionActive() const
{
    return m_deviceMotion->isActive();
}

void ZEQMotionManager::startAccelerometerUpdatesToQueue(ZEQOperationQueue& queue, AccelerometerHandler handler)
{
    if (isAccelerometerAvailable())
        m_accelerometer->start(*m_source, queue, std::move(handler), &ZEQMotionSource::addAccelerometerReceiver);
}

void ZEQMotionManager::stopAccelerometerUpdates()
{
    if (m_source)
        m_accelerometer->stop(*m_source);
}

bool ZEQMotionManager::isAccelerometerActive() const
{
    return m_accelerometer->isActive();
}

std::optional<ZEQDeviceMotion> ZEQMotionManager::deviceMotion() const
{
    return m_deviceMotion->latestSample();
}

std::optional<ZEQAccelerometerData> ZEQMotionManager::accelerometerData() const
{
    return m_accelerometer->latestSample();
}
