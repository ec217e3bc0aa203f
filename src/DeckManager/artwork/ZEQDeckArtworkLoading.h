#pragma once

#include "ZEQError.h"
#include "ZEQImage.h"

#include <functional>
#include <memory>
#include <optional>

class ZEQDeck;

// Answers an image (null for none) and an error (none for success).
using ZEQImageCompletion = std::function<void(ZEQImage image, std::optional<ZEQError> error)>;

// The deck artwork that deck loading needs: the preferred cover thumbnail, loaded once when a deck
// loads so that the shelf finds it ready. The artwork loaders stand behind this interface.
class ZEQDeckArtworkLoading {
public:
    virtual ~ZEQDeckArtworkLoading() = default;

    // Loads the deck's cover thumbnail, or its cover when it has no thumbnail. Calls the completion
    // exactly once, asynchronously on the main queue.
    virtual void loadPreferredCoverThumbnail(const std::shared_ptr<ZEQDeck>& deck, ZEQImageCompletion completion) = 0;

    // The loader that decks use: by default the deck's own artwork loader
    // (ZEQDeck::loadPreferredCoverThumbnailWhileLoadingWithCompletionHandler).
    static std::shared_ptr<ZEQDeckArtworkLoading> shared();
    // Replaces the loader; nullptr puts the default back.
    static void setShared(std::shared_ptr<ZEQDeckArtworkLoading> loader);
};
