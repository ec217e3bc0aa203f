#pragma once

#include "ZEQError.h"
#include "ZEQValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Errors of the URL loading system, in the platform's domain and codes, so that callers can tell
// a time-out from a refused connection.
inline constexpr const char* ZEQURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* ZEQURLErrorFailingURLStringKey = "NSErrorFailingURLStringKey";

enum ZEQURLErrorCode : int {
    ZEQURLErrorCancelled = -999,
    ZEQURLErrorBadURL = -1000,
    ZEQURLErrorTimedOut = -1001,
    ZEQURLErrorUnsupportedURL = -1002,
    ZEQURLErrorCannotFindHost = -1003,
    ZEQURLErrorCannotConnectToHost = -1004,
    ZEQURLErrorNetworkConnectionLost = -1005,
    ZEQURLErrorNotConnectedToInternet = -1009,
    ZEQURLErrorBadServerResponse = -1011,
    ZEQURLErrorCannotDecodeContentData = -1016,
    ZEQURLErrorCannotCreateFile = -3000,
    ZEQURLErrorCannotWriteToFile = -3003,
};

// An error of the URL domain with the platform's text for the code and the failing address.
ZEQError ZEQURLError(int code, const std::string& url, const std::string& detail = {});
// The platform's short text for an HTTP status code ("not found" for 404).
std::string ZEQHTTPLocalizedStringForStatusCode(int statusCode);
// Whether the address is an absolute http or https URL with a host: the only kind the game loads
// from the network.
bool ZEQIsHTTPURL(const std::string& url);

// What the server answered about a request, read from its status line and headers.
struct ZEQHTTPResponse {
    std::string url; // after redirects
    int statusCode = 0;
    std::string mimeType;                               // the content type without parameters, lower case
    std::optional<std::uint64_t> expectedContentLength; // the announced body length, when announced
};

using ZEQHTTPTaskIdentifier = std::uint64_t;

// A plain HTTP client over QtNetwork that runs on a thread of its own. Requests are GETs of
// http and https URLs; any other address fails at once with ZEQURLErrorUnsupportedURL. A request
// ends in an error when the transfer fails, when it stays silent for longer than its time-out
// (measured by the shared clock, so that tests can move it on), when the body is shorter than
// the server announced, and, unless the caller asks for every answer, when the status is 400 or
// more. Each request gets exactly one completion; completions and progress are called on the
// client's thread and must return quickly (hand real work to a queue).
class ZEQHTTPClient {
public:
    static constexpr double kDefaultTimeoutSeconds = 60;

    struct Request {
        std::string url;
        double timeoutSeconds = kDefaultTimeoutSeconds;
        // Whether an answer with a status of 400 or more still delivers its body. The client
        // never keeps a cache, so every request goes to the server.
        bool acceptErrorStatus = false;
    };

    // Gives the body held in memory.
    using DataCompletion = std::function<void(std::optional<ZEQHTTPResponse> response, ZEQData body, std::optional<ZEQError> error)>;
    // Gives the file the body was written to. The file is removed as soon as the completion
    // returns: the caller moves or uses it inside the completion.
    using DownloadCompletion =
        std::function<void(std::optional<ZEQHTTPResponse> response, std::optional<std::string> location, std::optional<ZEQError> error)>;
    // Bytes written so far and the announced total, when there is one.
    using ProgressHandler = std::function<void(std::uint64_t bytesWritten, std::optional<std::uint64_t> expectedTotal)>;

    ZEQHTTPClient();
    // Cancels what still runs (each completion gets ZEQURLErrorCancelled) and stops the thread.
    ~ZEQHTTPClient();
    ZEQHTTPClient(const ZEQHTTPClient&) = delete;
    ZEQHTTPClient& operator=(const ZEQHTTPClient&) = delete;

    // Loads the body into memory.
    ZEQHTTPTaskIdentifier dataTask(Request request, DataCompletion completion);
    // Writes the body into a new file in `temporaryFolder`. Progress is reported while the body
    // arrives, at least at every hundredth of an announced length, and not at all without one.
    ZEQHTTPTaskIdentifier downloadTask(Request request, std::string temporaryFolder, ProgressHandler progress,
                                       DownloadCompletion completion);
    // Ends the request with ZEQURLErrorCancelled unless it has ended already.
    void cancelTask(ZEQHTTPTaskIdentifier identifier);

    // The files of downloads are "Download-<UUID>.tmp" in the caller's temporary folder.
    static constexpr const char* kDownloadFilePrefix = "Download-";
    static constexpr const char* kDownloadFileExtension = ".tmp";
    // Removes the files that downloads of an earlier process left in `temporaryFolder` when it
    // was killed before they ended, and nothing else there. For the start-up, before the first
    // download of this process begins. Answers how many files it removed.
    static std::size_t removeUnfinishedDownloads(const std::string& temporaryFolder);

    // Loads the body and waits for it on the calling thread, which must be neither the main
    // thread nor this client's thread.
    ZEQResult<ZEQData> loadDataSynchronously(Request request);

    // The number of requests that have not ended yet.
    std::size_t runningTaskCount() const;

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};
