/*
 * Loads property lists, texts and files by URL and keeps a table of the running downloads. A
 * download is registered in m_tasks, started on the delegate queue, and reported through
 * finishTask, which takes the entry out and calls its handler. Taking the entry out under
 * m_tasksMutex is what keeps a handler from being called twice, also when the destructor reports
 * the downloads still left. Property lists bypass the table: they go from a global queue through
 * the client to the main queue.
 */
#include "ZEQWebManager.h"

#include "NSURL+ZEQAdditions.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeck.h"
#include "ZEQDeckFolder.h"
#include "ZEQFileIO.h"
#include "ZEQHTTPClient.h"
#include "ZEQLog.h"
#include "ZEQPropertyList.h"
#include "ZEQQueue.h"
#include "ZEQUUID.h"
#include "ZEQUserDefaults.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include "ZEQUserDefaultsKeys.h"

namespace {

constexpr const char* kStagingModeKey = ZEQUserDefaultsKey::AppStagingModeEnabled;
constexpr const char* kFileScheme = "file://";

// The content types a server may give a property list. Anything else (an HTML page from a portal
// or a proxy, say) is not the catalogue, whatever it parses as.
const std::set<std::string>& propertyListMimeTypes()
{
    static const std::set<std::string> types = {
        "", "application/octet-stream", "application/x-plist", "application/xml", "text/xml", "text/plain",
    };
    return types;
}

} // namespace

std::optional<std::string> ZEQWebManager::localFilePathForURL(const std::string& url)
{
    if (url.rfind(kFileScheme, 0) == 0) {
        std::string path = url.substr(std::strlen(kFileScheme));
        return path.rfind('/', 0) == 0 ? std::optional<std::string>(path) : std::nullopt;
    }
    if (url.rfind('/', 0) == 0)
        return url;
    return std::nullopt;
}

// The manager has to live in a shared_ptr, because the load methods call shared_from_this.
std::shared_ptr<ZEQWebManager> ZEQWebManager::initWithBaseURL(const std::string& baseURL)
{
    return std::shared_ptr<ZEQWebManager>(new ZEQWebManager(baseURL));
}

ZEQWebManager::ZEQWebManager(std::string baseURL)
    : m_baseURL(std::move(baseURL))
    , m_delegateQueue(std::make_unique<ZEQOperationQueue>("ZEQWebManager.delegateQueue"))
    , m_session(std::make_unique<ZEQHTTPClient>())
    , m_idleTimeoutSeconds(ZEQHTTPClient::kDefaultTimeoutSeconds)
{
}

ZEQWebManager::~ZEQWebManager()
{
    // Stopping the client ends every transfer; their hand-overs no longer find this object, so
    // the downloads still registered are told here, each once.
    m_session.reset();
    // The table is emptied under the lock and the handlers are started after it is released, so
    // none of them runs while the mutex is held.
    std::map<std::uint64_t, ZEQWebManagerTask> left;
    {
        std::lock_guard lock(m_tasksMutex);
        left.swap(m_tasks);
    }
    // The handlers go to a global queue, since the delegate queue is destroyed together with this
    // object.
    for (auto& [identifier, task] : left) {
        if (task.completionHandler)
            ZEQQueue::global().async(
                [completion = std::move(task.completionHandler)] { completion(std::nullopt, ZEQURLError(ZEQURLErrorCancelled, {})); });
    }
}

// With base "x", bundle identifier "b" and staging on, this gives "x/b.Decks-Staging.plist". The
// setting is read on each call, so a switch takes effect with the next load.
std::string ZEQWebManager::deckIdentifiersURL() const
{
    const bool staging = ZEQUserDefaults::standardUserDefaults().boolForKey(kStagingModeKey);
    std::string base = m_baseURL;
    if (!base.empty() && base.back() != '/')
        base += '/';
    return base + ZEQAppEnvironment::shared().bundleIdentifier() + ".Decks" + (staging ? "-Staging" : "") + ".plist";
}

// The completion runs on the main queue, and so does the parsing of the list. The manager is held
// only until the request has been started; the result handler needs nothing but the URL and the
// completion.
void ZEQWebManager::loadPlistWithURL(const std::string& url, ZEQPlistCompletion completion)
{
    auto self = shared_from_this();
    ZEQQueue::global().async([self, url, completion = std::move(completion)]() mutable {
        ZEQHTTPClient::Request request{url, ZEQDeckListRequestTimeout, false};
        self->m_session->dataTask(std::move(request), [url, completion = std::move(completion)](std::optional<ZEQHTTPResponse> response,
                                                                                                ZEQData body,
                                                                                                std::optional<ZEQError> error) mutable {
            ZEQQueue::main().async([url, completion = std::move(completion), response = std::move(response), body = std::move(body),
                                    error = std::move(error)] {
                if (!completion)
                    return;
                if (error) {
                    completion(std::nullopt, error);
                    return;
                }
                // The type is checked before the body is parsed. Without a response there is no
                // type to check, and the parser alone decides.
                if (response && !propertyListMimeTypes().count(response->mimeType)) {
                    completion(std::nullopt, ZEQURLError(ZEQURLErrorBadServerResponse, url,
                                                         "content type " + response->mimeType + " holds no property list"));
                    return;
                }
                auto list = ZEQPropertyList::readData(body, url);
                if (!list) {
                    completion(std::nullopt, list.error());
                    return;
                }
                completion(std::move(list.value()), std::nullopt);
            });
        });
    });
}

// On failure the completion gets null settings, no entries and the error. On success the entries
// are present, though possibly empty, so their presence tells the two apart.
void ZEQWebManager::loadDecksPlistWithCompletionHandler(ZEQDecksPlistCompletion completion)
{
    const std::string url = deckIdentifiersURL();
    loadPlistWithURL(url, [url, completion = std::move(completion)](std::optional<ZEQValue> list, std::optional<ZEQError> error) {
        if (!completion)
            return;
        if (!list) {
            completion(nullptr, std::nullopt, error);
            return;
        }
        if (!list->isDictionary()) {
            completion(nullptr, std::nullopt, ZEQFileError(ZEQPropertyListReadCorruptError, url, "The catalogue is not a dictionary."));
            return;
        }
        ZEQDeckWebInfoArray entries;
        // A catalogue without a "Decks" array is not a failure: it gives an empty list, and the
        // global settings are still read.
        const ZEQValue& decks = (*list)["Decks"];
        if (decks.isArray()) {
            for (const auto& element : decks.asArray()) {
                // The catalogue comes from the network and may not point the game at local files
                // or other schemes.
                auto entry = ZEQDeckWebInfo::initWithDictionary(ZEQDeckWebInfo::entryWithAllowedAddressesOnly(
                    element, [](const std::string& address) { return ZEQIsHTTPURL(address); }, "ZEQWebManager",
                    "only http and https addresses are loaded"));
                if (!entry)
                    continue;
                // An identifier that fails validation costs only its own entry; the rest of the
                // catalogue is still used.
                if (auto status = ZEQDeck::validateDeckIdentifier(entry->deckIdentifier()); !status) {
                    ZEQLog("ZEQWebManager - Ignoring catalogue entry: " + status.error().description());
                    continue;
                }
                entries.push_back(std::move(entry));
            }
        }
        completion(ZEQWebGlobalSettingsInfo::initWithDictionary(*list), std::move(entries), std::nullopt);
    });
}

// The two kinds of source differ for the caller. A reachable local file gives 0, is handed over on
// the main queue under its own path and is not deleted. A download gives a task identifier, and
// its handler runs on the delegate queue with a temporary file that is deleted afterwards.
std::uint64_t ZEQWebManager::loadResourceWithURL(const std::string& url, ZEQWebManagerTask::ProgressHandler progressHandler,
                                                 ZEQWebManagerTask::CompletionHandler completionHandler)
{
    // A local path that can't be reached is not refused here but goes on to the client like any
    // other URL.
    if (auto path = localFilePathForURL(url); path && NSURL::quicklyCheckResourceIsReachableAndReturnError(*path, nullptr)) {
        if (completionHandler)
            ZEQQueue::main().async(
                [path = *path, completionHandler = std::move(completionHandler)] { completionHandler(path, std::nullopt); });
        return 0;
    }

    std::uint64_t identifier = 0;
    {
        // The task is registered before the transfer is started, so that even the earliest
        // progress or completion finds its entry. The client's request number is 0 until it is
        // known.
        std::lock_guard lock(m_tasksMutex);
        identifier = m_nextTaskIdentifier++;
        m_tasks[identifier] = ZEQWebManagerTask{0, std::move(progressHandler), std::move(completionHandler)};
    }
    const std::string temporaryFolder = ZEQAppEnvironment::shared().temporaryPath();
    const double idleTimeout = idleTimeoutSeconds();
    auto self = shared_from_this();
    m_delegateQueue->addOperation([self, identifier, url, temporaryFolder, idleTimeout] {
        // The callbacks hold the manager weakly. A strong reference would let a running transfer
        // keep it alive, and the destructor could not end that transfer.
        std::weak_ptr<ZEQWebManager> weak = self;
        auto progress = [weak, identifier](std::uint64_t written, std::optional<std::uint64_t> total) {
            auto manager = weak.lock();
            // Without a known total, or with a total of 0, there is no fraction to give, so the
            // report is dropped.
            if (!manager || !total || *total == 0)
                return;
            // The handler is copied under the lock and called later without it. A finished task
            // has no entry any more, so a late report finds no handler.
            ZEQWebManagerTask::ProgressHandler handler;
            {
                std::lock_guard lock(manager->m_tasksMutex);
                auto found = manager->m_tasks.find(identifier);
                if (found != manager->m_tasks.end())
                    handler = found->second.progressHandler;
            }
            if (handler) {
                // With 512 of 2048 bytes written the handler gets 0.25.
                const float fraction = static_cast<float>(written) / static_cast<float>(*total);
                ZEQQueue::main().async([handler = std::move(handler), fraction] { handler(fraction); });
            }
        };
        auto completion = [weak, identifier, temporaryFolder](std::optional<ZEQHTTPResponse>, std::optional<std::string> location,
                                                              std::optional<ZEQError> error) {
            // The client removes its file when this returns; the file is moved aside so that it
            // outlives the hand-over to the delegate queue.
            std::optional<std::string> kept;
            if (location) {
                std::string target = temporaryFolder + "/" + kHandOverFilePrefix + ZEQUUIDString() + kHandOverFileExtension;
                // The new name is in the folder the client was given for its download, so this is
                // a rename and not a copy. If it fails, the task ends with an error and no file.
                if (std::rename(location->c_str(), target.c_str()) == 0)
                    kept = std::move(target);
                else
                    error = ZEQURLError(ZEQURLErrorCannotWriteToFile, *location, std::strerror(errno));
            }
            // With the manager gone its destructor has already taken care of the handler, so only
            // the moved file is left to delete.
            if (auto manager = weak.lock()) {
                manager->finishTask(identifier, std::move(kept), std::move(error));
            } else if (kept) {
                std::remove(kept->c_str());
            }
        };
        const std::uint64_t request = self->m_session->downloadTask({url, idleTimeout, false}, temporaryFolder, progress, completion);
        std::lock_guard lock(self->m_tasksMutex);
        // The transfer may have ended before its request number gets here, so the entry is looked
        // up again; writing through m_tasks[identifier] would bring a finished task back.
        auto found = self->m_tasks.find(identifier);
        if (found != self->m_tasks.end())
            found->second.downloadTask = request;
    });
    return identifier;
}

// Queues the end of a download. The entry is removed under the lock but the handler is called
// outside it, so a handler may start another load without a deadlock.
void ZEQWebManager::finishTask(std::uint64_t identifier, std::optional<std::string> location, std::optional<ZEQError> error)
{
    auto self = shared_from_this();
    m_delegateQueue->addOperation([self, identifier, location = std::move(location), error = std::move(error)] {
        ZEQWebManagerTask::CompletionHandler completion;
        {
            std::lock_guard lock(self->m_tasksMutex);
            auto found = self->m_tasks.find(identifier);
            if (found != self->m_tasks.end()) {
                completion = std::move(found->second.completionHandler);
                self->m_tasks.erase(found);
            }
        }
        if (completion)
            completion(location, error);
        // The file exists only while the handler runs, so a handler that needs it longer must move
        // or copy it. It is deleted as well when no handler was found.
        if (location)
            std::remove(location->c_str());
    });
}

// Blocks the calling thread until the load ends. A failed load, an empty body and invalid UTF-8
// all give no text, but only the failed load is logged.
std::optional<std::string> ZEQWebManager::loadTextSynchronouslyWithURL(const std::string& url)
{
    auto data = m_session->loadDataSynchronously({url, idleTimeoutSeconds(), false});
    if (!data) {
        ZEQLog("ZEQWebManager - Error loading " + url + ": " + data.error().description());
        return std::nullopt;
    }
    const std::string_view text(reinterpret_cast<const char*>(data.value().data()), data.value().size());
    if (text.empty() || !ZEQDeckFolder::isValidUTF8(text))
        return std::nullopt;
    return std::string(data.value().begin(), data.value().end());
}

std::size_t ZEQWebManager::runningTaskCount() const
{
    // Counts registered downloads, including those still waiting on the delegate queue; local
    // files are not entered in the table.
    std::lock_guard lock(m_tasksMutex);
    return m_tasks.size();
}

std::size_t ZEQWebManager::removeUnfinishedDownloads(const std::string& temporaryFolder)
{
    // Matches the names that loadResourceWithURL gives to files on their way to finishTask. Such a
    // file stays behind when the process ends before finishTask has deleted it. A hand-over under
    // way has a file of the same pattern.
    const ZEQFileIO::LeftoverPattern handOvers{kHandOverFilePrefix, kHandOverFileExtension, ZEQFileIO::LeftoverPattern::Kind::File,
                                               "unfinished download"};
    return ZEQFileIO::removeLeftovers(temporaryFolder, handOvers, ZEQ_FUNCTION_NAME);
}
