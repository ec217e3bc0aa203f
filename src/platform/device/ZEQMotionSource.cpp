/*
 * Keeps one map of receivers for each stream under a shared mutex, and passes a sample to the
 * receivers of its own stream. A stream's first receiver arriving or last one leaving calls
 * streamingChanged, where a subclass can start or stop producing samples, which it then passes to
 * deliver. The default source lives apart from this, in a slot with its own mutex, and is chosen
 * when it is first asked for.
 */
#include "ZEQMotionSource.h"

#include "ZEQQtMotionSource.h"
#include "ZEQVirtualMotionDevice.h"

#include <optional>
#include <vector>

ZEQMotionSource::Subscription ZEQMotionSource::add(Stream stream, DeviceMotionReceiver motion, AccelerometerReceiver acceleration)
{
    Subscription subscription;
    bool first;
    {
        std::lock_guard lock(m_mutex);
        // Both streams draw from one counter, so an id is in at most one map and removeReceiver
        // needs no stream to find it.
        subscription = m_nextSubscription++;
        if (stream == Stream::DeviceMotion) {
            // Read before the insertion: the first receiver finds the map empty and reports a
            // start, a second one does not.
            first = m_deviceMotionReceivers.empty();
            m_deviceMotionReceivers.emplace(subscription, std::move(motion));
        } else {
            first = m_accelerometerReceivers.empty();
            m_accelerometerReceivers.emplace(subscription, std::move(acceleration));
        }
    }
    // The lock is released by now, because an override may call isStreaming, which takes the same
    // non-recursive mutex.
    if (first)
        streamingChanged(stream, true);
    return subscription;
}

ZEQMotionSource::Subscription ZEQMotionSource::addDeviceMotionReceiver(DeviceMotionReceiver receiver)
{
    return add(Stream::DeviceMotion, std::move(receiver), nullptr);
}

ZEQMotionSource::Subscription ZEQMotionSource::addAccelerometerReceiver(AccelerometerReceiver receiver)
{
    return add(Stream::Accelerometer, nullptr, std::move(receiver));
}

void ZEQMotionSource::removeReceiver(Subscription subscription)
{
    std::optional<Stream> emptied;
    {
        std::lock_guard lock(m_mutex);
        // An id that is unknown or already removed erases nothing from either map, so no stop is
        // reported for it.
        if (m_deviceMotionReceivers.erase(subscription) && m_deviceMotionReceivers.empty())
            emptied = Stream::DeviceMotion;
        else if (m_accelerometerReceivers.erase(subscription) && m_accelerometerReceivers.empty())
            emptied = Stream::Accelerometer;
    }
    if (emptied)
        streamingChanged(*emptied, false);
}

namespace {

// Hands the sample to a copy of the receivers, so that none of them runs under the source's lock.
template <typename Receiver, typename Sample>
void deliverToReceivers(std::mutex& mutex, const std::map<ZEQMotionSource::Subscription, Receiver>& receivers, const Sample& sample)
{
    std::vector<Receiver> copies;
    {
        std::lock_guard lock(mutex);
        for (const auto& entry : receivers)
            copies.push_back(entry.second);
    }
    for (const auto& receiver : copies)
        receiver(sample);
}

} // namespace

void ZEQMotionSource::deliver(const ZEQDeviceMotion& motion) const
{
    deliverToReceivers(m_mutex, m_deviceMotionReceivers, motion);
}

void ZEQMotionSource::deliver(const ZEQAccelerometerData& data) const
{
    deliverToReceivers(m_mutex, m_accelerometerReceivers, data);
}

bool ZEQMotionSource::isStreaming(Stream stream) const
{
    std::lock_guard lock(m_mutex);
    return stream == Stream::DeviceMotion ? !m_deviceMotionReceivers.empty() : !m_accelerometerReceivers.empty();
}

namespace {

std::mutex& defaultSourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ZEQMotionSource>& defaultSourceSlot()
{
    // The pointer is never deleted, so static destruction at exit does not destroy the source in
    // the slot.
    static auto* slot = new std::shared_ptr<ZEQMotionSource>();
    return *slot;
}

} // namespace

std::shared_ptr<ZEQMotionSource> ZEQMotionSource::defaultSource()
{
    std::lock_guard lock(defaultSourceMutex());
    auto& slot = defaultSourceSlot();
    // The choice is kept until setDefaultSource replaces it; setting nullptr empties the slot, and
    // the next call chooses again.
    if (!slot) {
        slot = ZEQMakeQtMotionSourceIfAvailable();
        // Desktops have no motion sensors: the keys move a virtual device instead.
        if (!slot)
            slot = ZEQVirtualMotionDevice::shared();
    }
    return slot;
}

void ZEQMotionSource::setDefaultSource(std::shared_ptr<ZEQMotionSource> source)
{
    std::lock_guard lock(defaultSourceMutex());
    defaultSourceSlot() = std::move(source);
}
