// Deck downloads on request, and the waiting for a running catalogue update.
//
// A download ends on the client's delegate queue, where it waits for the installation of the
// file (which is removed once the download's completion returns); the installation and the
// card loading complete on the main queue, which never waits for them.

#include "ZEQDeckManager.h"

#include "ZEQDeckLibraryCalls.h"

#include "NSError+ZEQAdditions.h"
#include "ZEQHTTPClient.h"
#include "ZEQLog.h"

#include <algorithm>
#include <future>

namespace {

constexpr double kUpdatePollSeconds = 0.25;
constexpr std::uint64_t kUpdatePollMicroseconds = 250'000;
constexpr const char* kCustomDeckContentVersion = "1.0";

// Takes an offered custom deck over: it becomes playable with the contents it has.
void makeCustomDeckPlayable(const std::shared_ptr<ZEQDeck>& deck)
{
    if (!deck->isCustomDeck())
        return;
    deck->setContentVersion(kCustomDeckContentVersion);
    deck->setDeckState(ZEQDeckStatePlayable);
    const std::string function = ZEQ_FUNCTION_NAME;
    deck->saveWithCompletionHandler([function](std::optional<ZEQError> error) {
        if (error)
            ZEQLog(function + " Error saving custom deck: " + error->description());
    });
}

} // namespace

void ZEQDeckManager::waitForInstallationOfDownloadedFile(std::promise<void>& ended)
{
    // A file the client downloaded is removed once its completion returns, so the completion waits
    // on the client's queue until the installation has used it. A local file, which the client
    // hands over on the main queue, stays where it is: the installation needs the main queue and
    // is not waited for there.
    if (!ZEQQueue::isMainThread())
        ended.get_future().wait();
}

void ZEQDeckManager::downloadDeck(const std::shared_ptr<ZEQDeck>& deck, ZEQDownloadCompletion completion)
{
    downloadDeck(deck, nullptr, std::move(completion));
}

void ZEQDeckManager::downloadDeck(const std::shared_ptr<ZEQDeck>& deck, ZEQVoidCompletion beginHandler, ZEQDownloadCompletion completion)
{
    const std::string function = ZEQ_FUNCTION_NAME;
    auto finish = [completion = std::move(completion)](bool updated, std::optional<ZEQError> error) {
        if (completion)
            ZEQQueue::main().async([completion, updated, error] { completion(updated, error); });
    };
    auto begin = [beginHandler = std::move(beginHandler)] {
        if (beginHandler)
            ZEQQueue::main().async(beginHandler);
    };
    if (!deck) {
        finish(false, NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeWrongParameterSet));
        return;
    }

    if (deck->isCustomDeck()) {
        makeCustomDeckPlayable(deck);
        begin();
        addObtainableCustomDeckIfNeededWithCompletionHandler(
            [finish](std::shared_ptr<ZEQDeck>, std::optional<ZEQError>) { finish(true, std::nullopt); });
        return;
    }

    const auto url = deck->downloadContentsURL();
    auto client = webManager();
    if (!url || !client) {
        ZEQLog(lineTag(function, __LINE__) + " - Error downloading deck content: no download URL");
        finish(false,
               NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeNoDownloadableContentsIdentifier, deck->deckIdentifier()));
        return;
    }

    if (auto lowDiskSpace = lowDiskSpaceErrorForDownloadOfDeck(deck)) {
        finish(false, lowDiskSpace);
        return;
    }

    const ZEQDeckState previousState = deck->deckState();
    deck->setDeckState(ZEQDeckStateDownloadingContent);
    begin();
    loadDeckContents(deck, *url, client, previousState, function, std::move(finish));
}

// The steps log under the name of the call that started the download (`function`).
// While it downloads the deck counts as owned, and the owned order lists it; when it does not
// become owned after all, it gives that place up before the caller hears of the failure.
void ZEQDeckManager::loadDeckContents(const std::shared_ptr<ZEQDeck>& deck, const std::string& url,
                                      const std::shared_ptr<ZEQWebManager>& client, ZEQDeckState previousState, const std::string& function,
                                      ZEQDownloadCompletion finish)
{
    auto manager = shared_from_this();
    ZEQDownloadCompletion finishDownload = [manager, deck, finish = std::move(finish)](bool updated, std::optional<ZEQError> error) {
        if (!updated)
            ZEQQueue::main().async([manager, deck] { manager->removeFromOwnedDecksOrderUnlessOwned(deck); });
        finish(updated, std::move(error));
    };
    client->loadResourceWithURL(
        url, [deck](float fraction) { deck->setDownloadProgress(fraction); },
        [manager, deck, previousState, function, finishDownload](std::optional<std::string> location, std::optional<ZEQError> error) {
            if (!location) {
                deck->setDeckState(previousState);
                ZEQError failure = error.value_or(ZEQURLError(ZEQURLErrorCancelled, {}));
                ZEQLog(lineTag(function, __LINE__) + " - Error downloading deck content: " + failure.description());
                finishDownload(false, failure);
                return;
            }
            manager->installDownloadedDeckContents(deck, *location, function, finishDownload);
        });
}

// The installation, the card loading after it and the completion follow each other on the main
// queue; the client's queue waits until the downloaded file has been used.
void ZEQDeckManager::installDownloadedDeckContents(const std::shared_ptr<ZEQDeck>& deck, const std::string& location,
                                                   const std::string& function, ZEQDownloadCompletion finishDownload)
{
    auto manager = shared_from_this();
    auto ended = std::make_shared<std::promise<void>>();
    deck->updateContentWithURL(
        location, deck->remoteContentVersion(), ZEQDeckContentTypeContent, false, ZEQDeckContentSourceDownloadedArchive,
        [manager, deck, function, finishDownload, ended](bool success, std::optional<ZEQError> installationError) {
            auto end = [finishDownload, ended, success, installationError] {
                finishDownload(success, installationError);
                ended->set_value();
            };
            if (success) {
                deck->loadCardsWithCompletionHandler([deck, end](std::optional<ZEQCardSet>, std::optional<ZEQError>) {
                    ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQDeckStateDidChangeNotification, deck);
                    end();
                });
                return;
            }
            if (installationError) {
                ZEQLog(lineTag(function, __LINE__) + " - Error updating content for deck " + deck->deckIdentifier()
                       + " after download from S3: " + installationError->description());
                if (deck->deckState() == ZEQDeckStateError)
                    manager->settleDeckAfterInstallationError(deck, *installationError);
            }
            end();
        });
    waitForInstallationOfDownloadedFile(*ended);
}

void ZEQDeckManager::waitForUpdatesWithTimeout(double timeoutSeconds, std::function<void(bool finished)> completion)
{
    // The limit is counted in microseconds as the platform's sleep counts them.
    const double limit = std::clamp(timeoutSeconds * 1e6, 0.0, 4294967295.0);
    pollForUpdates(limit, static_cast<double>(kUpdatePollMicroseconds), std::move(completion));
}

void ZEQDeckManager::pollForUpdates(double limitMicroseconds, double waitedMicroseconds, std::function<void(bool finished)> completion)
{
    std::weak_ptr<ZEQDeckManager> weakManager = weak_from_this();
    m_waitingQueue.after(kUpdatePollSeconds, [weakManager, limitMicroseconds, waitedMicroseconds, completion = std::move(completion)] {
        auto manager = weakManager.lock();
        const bool updating = manager && manager->isUpdating();
        if (updating && waitedMicroseconds < limitMicroseconds) {
            manager->pollForUpdates(limitMicroseconds, waitedMicroseconds + static_cast<double>(kUpdatePollMicroseconds), completion);
            return;
        }
        if (completion)
            ZEQQueue::main().async([completion, updating] { completion(!updating); });
    });
}
