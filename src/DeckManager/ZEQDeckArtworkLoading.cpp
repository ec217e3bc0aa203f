/*
 * Keeps one artwork loader for the whole process behind a mutex and hands out shared ownership of
 * it, so a caller can finish with the loader it got after another has been set. Until one is set,
 * or after null is set, a default loader answers with a null image and no error.
 */
#include "ZEQDeckArtworkLoading.h"

#include "ZEQQueue.h"

#include <mutex>

namespace {

class NoArtworkLoader final : public ZEQDeckArtworkLoading {
public:
    void loadPreferredCoverThumbnail(const std::shared_ptr<ZEQDeck>&, ZEQImageCompletion completion) override
    {
        ZEQQueue::main().async([completion = std::move(completion)] {
            if (completion)
                completion(ZEQImage(), std::nullopt);
        });
    }
};

std::mutex& loaderMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ZEQDeckArtworkLoading>& loaderSlot()
{
    static std::shared_ptr<ZEQDeckArtworkLoading> loader = std::make_shared<NoArtworkLoader>();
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
        loader = std::make_shared<NoArtworkLoader>();
    std::lock_guard<std::mutex> lock(loaderMutex());
    // After the swap the parameter holds the old loader, which is released only once the lock is
    // gone, so its destructor may call shared() without a deadlock.
    loaderSlot().swap(loader);
}
