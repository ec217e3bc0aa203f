#pragma once

#include "ZEQDeckWebInfo.h"
#include "ZEQError.h"
#include "ZEQOperationQueue.h"
#include "ZEQValue.h"
#include "ZEQWebGlobalSettingsInfo.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ZEQHTTPClient;

using ZEQDeckWebInfoArray = std::vector<std::shared_ptr<ZEQDeckWebInfo>>;

// One running download of the content-host client.
struct ZEQWebManagerTask {
    using ProgressHandler = std::function<void(float fraction)>;
    using CompletionHandler = std::function<void(std::optional<std::string> location, std::optional<ZEQError> error)>;

    std::uint64_t downloadTask = 0; // the HTTP client's request
    ProgressHandler progressHandler;
    CompletionHandler completionHandler;
};

// The client of the content host: it reads the catalogue of downloadable decks from the edition's
// folder and downloads deck contents and artwork. It decides nothing about decks.
//
// Only http and https addresses are loaded from the network; the catalogue's addresses of any
// other kind are dropped when it is read.
class ZEQWebManager : public std::enable_shared_from_this<ZEQWebManager> {
public:
    // The time-out of the catalogue request, in seconds.
    static constexpr double ZEQDeckListRequestTimeout = 20;
    // The files of downloads handed to the delegate queue: "ZEQWebManager-<UUID>.tmp" in the
    // container's temporary folder.
    static constexpr const char* kHandOverFilePrefix = "ZEQWebManager-";
    static constexpr const char* kHandOverFileExtension = ".tmp";

    using ZEQPlistCompletion = std::function<void(std::optional<ZEQValue> propertyList, std::optional<ZEQError> error)>;
    using ZEQDecksPlistCompletion = std::function<void(std::shared_ptr<ZEQWebGlobalSettingsInfo> settings,
                                                       std::optional<ZEQDeckWebInfoArray> entries, std::optional<ZEQError> error)>;

    // `baseURL` is the edition's folder on the content host; catalogue requests are relative to it.
    static std::shared_ptr<ZEQWebManager> initWithBaseURL(const std::string& baseURL);
    ~ZEQWebManager();
    ZEQWebManager(const ZEQWebManager&) = delete;
    ZEQWebManager& operator=(const ZEQWebManager&) = delete;

    const std::string& baseURL() const { return m_baseURL; }
    // How long a download, or a text loaded with loadTextSynchronouslyWithURL, may stay silent
    // before it ends with ZEQURLErrorTimedOut. Applies to the transfers started afterwards.
    double idleTimeoutSeconds() const { return m_idleTimeoutSeconds.load(); }
    void setIdleTimeoutSeconds(double seconds) { m_idleTimeoutSeconds.store(seconds); }
    // Runs the registration of downloads and every download completion. Its operations may run
    // side by side, and a completion may block its operation.
    ZEQOperationQueue& delegateQueue() const { return *m_delegateQueue; }

    // "<base>/<bundle identifier>.Decks.plist", or ".Decks-Staging.plist" while the user default
    // "ZEQAppStagingModeEnabled" is set (read anew at every call).
    std::string deckIdentifiersURL() const;

    // Requests the property list without any cache, with a time-out of ZEQDeckListRequestTimeout.
    // A transfer failure, an HTTP status of 400 or more (its code is the status), a content type
    // that cannot hold a property list and a body that is no property list are errors. The
    // completion runs on the main queue.
    void loadPlistWithURL(const std::string& url, ZEQPlistCompletion completion);
    // Reads the catalogue: its settings and its usable entries in order. An entry is dropped when
    // it lacks an identifier or content version, when its identifier cannot name a deck folder;
    // its contents addresses that are not http or https count as absent. A root that is not a
    // dictionary is an error. The completion runs on the main queue.
    void loadDecksPlistWithCompletionHandler(ZEQDecksPlistCompletion completion);

    // Downloads the address into a temporary file and hands its location to the completion on
    // delegateQueue(); the file is removed as soon as the completion returns, so the caller uses
    // or moves it there. Progress (0 to 1, only when the server announces the length) runs on the
    // main queue. A local file that exists is handed back at once, on the main queue. Every
    // request is its own task, also for an address that is already downloading. Answers the task's
    // identifier.
    std::uint64_t loadResourceWithURL(const std::string& url, ZEQWebManagerTask::ProgressHandler progressHandler,
                                      ZEQWebManagerTask::CompletionHandler completionHandler);
    // The local file a "file://" address or an absolute path names, which loadResourceWithURL
    // hands back as it is; none for any other address.
    static std::optional<std::string> localFilePathForURL(const std::string& url);

    // The body of an http or https address as UTF-8 text, waited for on the calling thread, which
    // must not be the main thread. None when the request fails or the text is empty.
    std::optional<std::string> loadTextSynchronouslyWithURL(const std::string& url);

    // The downloads that have not been handed over yet.
    std::size_t runningTaskCount() const;

    // Removes the files that downloads of an earlier process left in `temporaryFolder` when it
    // was killed before they were handed over or used, and nothing else there. For the start-up,
    // before the first download of this process begins. Answers how many files it removed.
    static std::size_t removeUnfinishedDownloads(const std::string& temporaryFolder);

private:
    explicit ZEQWebManager(std::string baseURL);
    void finishTask(std::uint64_t identifier, std::optional<std::string> location, std::optional<ZEQError> error);

    std::string m_baseURL;
    std::unique_ptr<ZEQOperationQueue> m_delegateQueue;
    std::unique_ptr<ZEQHTTPClient> m_session;
    std::atomic<double> m_idleTimeoutSeconds;
    mutable std::mutex m_tasksMutex;
    std::map<std::uint64_t, ZEQWebManagerTask> m_tasks;
    std::uint64_t m_nextTaskIdentifier = 1; // under m_tasksMutex
};
