// The restore of the decks an older version of the application knew.

#include "ZEQDeckManager.h"

// FIXME: the decks owned with the older version are not restored yet; the step ends at once with
// nothing restored.
void ZEQDeckManager::restorePreviouslyOwnedDecksWithCompletionHandler(
    std::function<void(std::optional<ZEQDeckArray> restoredDecks)> completion)
{
    if (completion)
        ZEQQueue::main().async([completion = std::move(completion)] { completion(std::nullopt); });
}

// FIXME: the older custom decks' contents are not imported yet; the step ends at once.
void ZEQDeckManager::restoreLegacyCustomDeckContentWithCompletionHandler(ZEQVoidCompletion completion)
{
    if (completion)
        ZEQQueue::main().async(std::move(completion));
}
