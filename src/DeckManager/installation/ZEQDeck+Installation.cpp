// Installing contents into a deck; ZEQDeckInstallation does the work.

#include "ZEQDeck.h"

#include "ZEQDeckInstallation.h"

// Returns without waiting for the installation; a non-empty `completion` is answered later on the
// main queue.
void ZEQDeck::updateContentWithURL(const std::optional<std::string>& contentURL, const std::optional<std::string>& version,
                                   ZEQDeckContentType contentType, bool /*excludeCards*/, ZEQDeckContentSource contentSource,
                                   ZEQContentInstallCompletion completion)
{
    auto installation = std::make_shared<ZEQDeckInstallation>(shared_from_this(), contentURL, version, contentType, contentSource,
                                                              std::move(completion));
    // The captured pointer keeps the installation, and through it the deck, alive until run()
    // ends; run() blocks its queue waiting for main-queue answers, so it must not run on the main
    // queue.
    updateQueue().async([installation] { installation->run(); });
}
