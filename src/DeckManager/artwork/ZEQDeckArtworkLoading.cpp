/*
 * Keeps one process-wide artwork loader behind a mutex, created on first use as one that forwards
 * to the deck's own thumbnail loading, and lets callers swap it at run time.
 */
#include "ZEQDeckArtworkLoading.h"

#include "ZEQDeck.h"

#include <mutex>

namespace {

// The deck's own artwork: the preferred cover thumbnail through the image cache.
class DeckArtworkLoader final : public ZEQDeckArtworkLoading {
public:
    void loadPreferredCoverThumbnail(const std::shared_ptr<ZEQDeck>& deck, ZEQImageCompletion completion) override
    {
        deck->loadPreferredCoverThumbnailWhileLoadingWithCompletionHandler(std::move(completion));
    }
};

std::mutex& loaderMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ZEQDeckArtworkLoading>& loaderSlot()
{
    static std::shared_ptr<ZEQDeckArtworkLoading> loader = std::make_shared<DeckArtworkLoader>();
    return loader;
}

} // namespace

std::shared_ptr<ZEQDeckArtworkLoading> ZEQDeckArtworkLoading::shared()
{
    std::lock_guard<std::mutex> lock(loaderMutex());
    return loaderSlot();
}

void ZEQDeckArtworkLoading::setShared(std::shared_ptr<ZEQDeckArtworkLoading> loader)
{
    if (!loader)
        loader = std::make_shared<DeckArtworkLoader>();
    std::lock_guard<std::mutex> lock(loaderMutex());
    // The old loader leaves in the parameter, which outlives the lock, so its destructor can call
    // shared() without a deadlock.
    loaderSlot().swap(loader);
}
