// The watching of free disk space: a check at once and then every minute while the application is
// active, and the refusal of downloads while space is low. The same checks watch the system's
// memory, so that a rise into shortage reaches the caches as a memory warning.

#include "ZEQDeckManager.h"

#include "NSError+ZEQAdditions.h"
#include "UIDevice+UIQPlatform.h"
#include "ZEQLog.h"
#include "ZEQMemoryPressure.h"

namespace {

constexpr double kDiskSpaceCheckIntervalSeconds = 60;

bool isLow(std::uint64_t freeBytes)
{
    // A reading of 0 is also what a failed reading gives: it counts as low.
    return freeBytes <= ZEQDeckManager::kLowDiskSpaceBytes;
}

} // namespace

void ZEQDeckManager::setupDiskSpaceTimer()
{
    if (m_diskSpaceTimer)
        m_diskSpaceTimer->invalidate();
    std::weak_ptr<ZEQDeckManager> weakManager = weak_from_this();
    auto timer = ZEQTimer::scheduled(kDiskSpaceCheckIntervalSeconds, true, ZEQQueue::main(), [weakManager] {
        if (auto manager = weakManager.lock()) {
            manager->checkDiskSpace();
            ZEQMemoryPressure::shared().checkAndPostOnRise();
        }
    });
    m_diskSpaceTimer = timer;
    // The first check runs at once, on the main queue like the ones after it, unless the timer has
    // been stopped or replaced by then.
    std::weak_ptr<ZEQTimer> weakTimer = timer;
    ZEQQueue::main().async([weakManager, weakTimer] {
        auto manager = weakManager.lock();
        auto current = weakTimer.lock();
        if (manager && current && current->isValid() && manager->m_diskSpaceTimer == current) {
            manager->checkDiskSpace();
            ZEQMemoryPressure::shared().checkAndPostOnRise();
        }
    });
}

void ZEQDeckManager::cleanupDiskSpaceTimer()
{
    if (!m_diskSpaceTimer)
        return;
    m_diskSpaceTimer->invalidate();
    m_diskSpaceTimer.reset();
    m_diskSpaceLow.store(false);
}

void ZEQDeckManager::checkDiskSpace()
{
    const bool low = isLow(UIDevice::freeDiskSpace());
    if (low == m_diskSpaceLow.load())
        return;
    m_diskSpaceLow.store(low);
    std::weak_ptr<ZEQDeckManager> weakManager = weak_from_this();
    ZEQQueue::main().async([weakManager] {
        if (auto manager = weakManager.lock())
            manager->post(ZEQDeckManagerDiskSpaceLowDidChangeNotification);
    });
}

std::optional<ZEQError> ZEQDeckManager::lowDiskSpaceErrorForDownloadOfDeck(const std::shared_ptr<ZEQDeck>& deck) const
{
    // The device is asked afresh: the last check may be a minute old, or stopped while inactive.
    if (!isLow(UIDevice::freeDiskSpace()))
        return std::nullopt;
    const std::string identifier = deck ? deck->deckIdentifier() : std::string();
    ZEQLog(ZEQ_FUNCTION_NAME + " - not downloading deck " + identifier + ": disk space is low");
    return NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeLowDiskSpace, identifier);
}
