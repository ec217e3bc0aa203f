/*
 * Performs HTTP GET requests with QtNetwork on one dedicated thread and reports each result
 * through a completion. Public calls build a task and queue a job; the task map, the network
 * manager and the replies are touched on the client's thread alone. There a task goes from start
 * through readAvailable to finish, or is cut short by terminate, and both ways end in complete,
 * which closes the file, calls back and forgets the task. Shutdown first refuses new jobs, then
 * cancels the remaining tasks on that thread and waits for its end.
 */
#include "ZEQHTTPClient.h"

#include "ZEQClock.h"
#include "ZEQFileIO.h"
#include "ZEQLog.h"
#include "ZEQQueue.h"
#include "ZEQShutdown.h"
#include "ZEQUUID.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <map>
#include <mutex>
#include <unistd.h>

namespace {

// Upper bound of one read (1,048,576 bytes), so that a large backlog goes to the file in pieces
// instead of through one equally large buffer.
constexpr qint64 kReadChunkBytes = 1 << 20;

std::string urlErrorText(int code)
{
    switch (code) {
    case ZEQURLErrorCancelled:
        return "cancelled";
    case ZEQURLErrorBadURL:
        return "bad URL";
    case ZEQURLErrorTimedOut:
        return "The request timed out.";
    case ZEQURLErrorUnsupportedURL:
        return "unsupported URL";
    case ZEQURLErrorCannotFindHost:
        return "A server with the specified hostname could not be found.";
    case ZEQURLErrorCannotConnectToHost:
        return "Could not connect to the server.";
    case ZEQURLErrorNetworkConnectionLost:
        return "The network connection was lost.";
    case ZEQURLErrorNotConnectedToInternet:
        return "The Internet connection appears to be offline.";
    case ZEQURLErrorBadServerResponse:
        return "bad server response";
    case ZEQURLErrorCannotDecodeContentData:
        return "cannot decode raw data";
    case ZEQURLErrorCannotCreateFile:
        return "cannot create file";
    case ZEQURLErrorCannotWriteToFile:
        return "cannot write to file";
    default:
        return "unknown error";
    }
}

// Transport failures in the platform's codes. Failures that only restate an HTTP status are
// handled from the status itself.
int urlErrorCodeForReplyError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return ZEQURLErrorCannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
        return ZEQURLErrorNetworkConnectionLost;
    case QNetworkReply::HostNotFoundError:
        return ZEQURLErrorCannotFindHost;
    case QNetworkReply::TimeoutError:
        return ZEQURLErrorTimedOut;
    case QNetworkReply::OperationCanceledError:
        return ZEQURLErrorCancelled;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return ZEQURLErrorNotConnectedToInternet;
    case QNetworkReply::ProtocolUnknownError:
        return ZEQURLErrorUnsupportedURL;
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return ZEQURLErrorBadServerResponse;
    // Whatever has no closer match, a failed TLS handshake for instance, is reported as a lost
    // connection.
    default:
        return ZEQURLErrorNetworkConnectionLost;
    }
}

} // namespace

ZEQError ZEQURLError(int code, const std::string& url, const std::string& detail)
{
    ZEQDictionary userInfo;
    if (!url.empty())
        userInfo[ZEQURLErrorFailingURLStringKey] = url;
    // The detail goes in brackets after the fixed text: code -1011 with "no HTTP answer" gives
    // "bad server response (no HTTP answer)".
    std::string text = urlErrorText(code);
    if (!detail.empty())
        text += " (" + detail + ")";
    return ZEQError::make(ZEQURLErrorDomain, code, text, std::move(userInfo));
}

std::string ZEQHTTPLocalizedStringForStatusCode(int statusCode)
{
    static const std::map<int, const char*> texts = {
        {100, "continue"},
        {200, "no error"},
        {201, "created"},
        {202, "accepted"},
        {204, "no content"},
        {206, "partial content"},
        {301, "moved permanently"},
        {302, "found"},
        {304, "not modified"},
        {400, "bad request"},
        {401, "unauthorized"},
        {403, "forbidden"},
        {404, "not found"},
        {405, "method not allowed"},
        {408, "request timed out"},
        {410, "no longer exists"},
        {429, "too many requests"},
        {500, "internal server error"},
        {501, "unimplemented"},
        {502, "bad gateway"},
        {503, "service unavailable"},
        {504, "gateway timed out"},
    };
    auto found = texts.find(statusCode);
    if (found != texts.end())
        return found->second;
    // Codes outside the table fall back to their class, tested from the top down: 599 is "server
    // error", 418 "client error", 307 "redirected". Anything unlisted below 300 ends as "success".
    if (statusCode >= 500)
        return "server error";
    if (statusCode >= 400)
        return "client error";
    if (statusCode >= 300)
        return "redirected";
    return "success";
}

bool ZEQIsHTTPURL(const std::string& url)
{
    QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    // An address without a scheme counts as relative, and a file URL with three slashes has an
    // empty host, so both are refused before the scheme is looked at.
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

struct ZEQHTTPClient::Impl : std::enable_shared_from_this<ZEQHTTPClient::Impl> {
    // One request from submission to completion. Once start has put it into the map, the map owns
    // it, and code that may have ended it must look it up again by identifier.
    struct Task {
        ZEQHTTPTaskIdentifier identifier = 0;
        Request request;
        bool isDownload = false;
        std::string temporaryFolder;
        DataCompletion dataCompletion;
        DownloadCompletion downloadCompletion;
        ProgressHandler progress;

        // Set while a transfer is under way. finish and terminate clear it before completing, and
        // a null value makes late signals and time-out checks return early.
        QNetworkReply* reply = nullptr;
        QByteArray body;
        std::string filePath;
        // Open only between start and complete, for downloads; -1 means that there is nothing to
        // close.
        int fd = -1;
        // Counts bytes taken from the reply, for a download only after they were written.
        // outcomeOf compares it with the announced length.
        std::uint64_t received = 0;
        std::uint64_t lastReported = 0;
        // The clock the time-out is measured by, kept so that a clock replaced meanwhile does
        // not mix two time lines.
        std::shared_ptr<ZEQClock> clock;
        // Time of the last arriving data, or of the start. The time-out runs from here, so it
        // limits silence and not the total duration.
        double lastActivity = 0;
        // Set when the client itself ends the transfer (time-out, write failure, cancellation).
        std::optional<ZEQError> failure;
    };

    QThread thread;
    QObject* context = nullptr;
    QNetworkAccessManager* manager = nullptr;                     // made on the client's thread at its first use
    std::map<ZEQHTTPTaskIdentifier, std::unique_ptr<Task>> tasks; // the client's thread only

    std::mutex mutex;
    // Guarded by the mutex and changed once, from true to false, in shutdown.
    bool accepting = true;
    // Starts at 1, so a submitted task never carries the 0 of a fresh Task. Numbers are not
    // reused, so a late cancellation or time-out check cannot hit a newer request.
    std::atomic<ZEQHTTPTaskIdentifier> nextIdentifier{1};
    std::atomic<std::size_t> running{0};
    // Set after the thread has ended; the shutdown participant polls it to learn that the client
    // is done.
    std::atomic<bool> stopped{false};
    ZEQShutdown::Token quitting; // cancels the requests and stops the thread when the process quits

    Impl()
    {
        thread.setObjectName(QStringLiteral("ZEQHTTPClient"));
        context = new QObject();
        context->moveToThread(&thread);
        // The thread's event loop makes its wake-up descriptor as it starts; nothing is posted to
        // it before that has happened.
        std::promise<void> started;
        auto ready = started.get_future();
        QObject::connect(
            &thread, &QThread::started, context, [&started] { started.set_value(); }, Qt::DirectConnection);
        thread.start();
        ready.wait();
        // The handler refers to the local promise, so it must not stay connected once this
        // constructor returns.
        QObject::disconnect(&thread, &QThread::started, context, nullptr);
    }

    ~Impl()
    {
        shutdown();
        // The context lives on the client's thread and may be deleted from here only because
        // shutdown has ended that thread.
        delete context;
    }

    bool isOnThread() const { return QThread::currentThread() == &thread; }

    bool post(std::function<void()> job)
    {
        // The lock covers both the test and the queueing. An accepted job is therefore queued
        // ahead of the final job of shutdown and runs before it, which is what lets jobs carry a
        // bare Impl pointer.
        std::lock_guard lock(mutex);
        if (!accepting)
            return false;
        QMetaObject::invokeMethod(context, std::move(job), Qt::QueuedConnection);
        return true;
    }

    // Cancels what runs and stops the thread. Never called on the client's own thread.
    void shutdown()
    {
        {
            std::lock_guard lock(mutex);
            // A repeated call returns here, so the destructor may call this after the process
            // shutdown already has.
            if (!accepting)
                return;
            accepting = false;
        }
        QMetaObject::invokeMethod(
            context,
            [this] {
                // terminate erases the task, so the loop takes the first entry anew each time
                // instead of keeping an iterator. The map cannot grow meanwhile: new jobs are
                // refused, and a request made from a completion is cancelled inside submit.
                while (!tasks.empty())
                    terminate(tasks.begin()->first, ZEQURLError(ZEQURLErrorCancelled, tasks.begin()->second->request.url));
                // The manager belongs to the client's thread, so it is deleted there while the
                // thread still runs, and after the last reply has been dealt with.
                delete manager;
                manager = nullptr;
                // The thread ends its own loop: waking it from outside would race with the loop
                // closing its wake-up descriptor as it ends.
                thread.quit();
            },
            Qt::BlockingQueuedConnection);
        thread.wait();
        stopped.store(true);
    }

    // Hands the task to the client's thread; a client that is stopping cancels it at once.
    ZEQHTTPTaskIdentifier submit(std::unique_ptr<Task> owned)
    {
        owned->identifier = nextIdentifier.fetch_add(1);
        const ZEQHTTPTaskIdentifier identifier = owned->identifier;
        // Counted before the job is queued, so runningTaskCount also includes requests that have
        // not started yet.
        running.fetch_add(1);
        // std::function needs a copyable callable, which a captured unique_ptr would prevent. The
        // shared holder also keeps the task reachable here when post refuses the job.
        auto shared = std::make_shared<std::unique_ptr<Task>>(std::move(owned));
        if (post([this, shared] { start(std::move(*shared)); }))
            return identifier;
        // After a refusal nobody else holds the task, so its completion runs right here on the
        // caller's thread, before the identifier is returned.
        Task& task = **shared;
        const ZEQError cancelled = ZEQURLError(ZEQURLErrorCancelled, task.request.url);
        if (task.downloadCompletion)
            task.downloadCompletion(std::nullopt, std::nullopt, cancelled);
        if (task.dataCompletion)
            task.dataCompletion(std::nullopt, {}, cancelled);
        running.fetch_sub(1);
        return identifier;
    }

    // --- On the client's thread ---

    void start(std::unique_ptr<Task> owned)
    {
        Task& task = *owned;
        const ZEQHTTPTaskIdentifier identifier = task.identifier;
        // Entered into the map before anything can go wrong, because fail finds the task, and with
        // it the completion, through the map.
        tasks[identifier] = std::move(owned);
        if (!ZEQIsHTTPURL(task.request.url)) {
            fail(identifier, ZEQURLError(ZEQURLErrorUnsupportedURL, task.request.url));
            return;
        }
        if (task.isDownload) {
            task.filePath = task.temporaryFolder + "/" + kDownloadFilePrefix + ZEQUUIDString() + kDownloadFileExtension;
            // O_EXCL refuses an existing file instead of overwriting it, and mode 0600 gives
            // access to the owner alone.
            task.fd = ::open(task.filePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (task.fd < 0) {
                // Saved at once, since later calls may change errno. The path is cleared so that
                // complete does not unlink a file this task did not create.
                const int error = errno;
                task.filePath.clear();
                fail(identifier, ZEQURLError(ZEQURLErrorCannotCreateFile, task.request.url, std::strerror(error)));
                return;
            }
        }
        // Created on the client's thread, because a QObject and its parent must live on the same
        // thread.
        if (!manager)
            manager = new QNetworkAccessManager(context);

        QNetworkRequest request(QUrl(QString::fromStdString(task.request.url)));
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // Redirects are followed only from http to http or https and from https to https.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        task.reply = manager->get(request);
        task.clock = ZEQClock::sharedPointer();
        task.lastActivity = task.clock->monotonicSeconds();

        QObject::connect(task.reply, &QNetworkReply::readyRead, context, [this, identifier] { readAvailable(identifier); });
        QObject::connect(task.reply, &QNetworkReply::finished, context, [this, identifier] { finish(identifier); });
        // The first check comes one full time-out after the start; checkTimeout then moves it on
        // for as long as data keeps arriving.
        scheduleTimeoutCheck(identifier, task.clock, task.request.timeoutSeconds);
    }

    Task* find(ZEQHTTPTaskIdentifier identifier)
    {
        auto found = tasks.find(identifier);
        return found == tasks.end() ? nullptr : found->second.get();
    }

    void scheduleTimeoutCheck(ZEQHTTPTaskIdentifier identifier, const std::shared_ptr<ZEQClock>& clock, double delay)
    {
        // Held weakly, so that a waiting timer does not keep a dropped client alive. The clock's
        // callback only posts, which leaves the task to the client's thread.
        std::weak_ptr<Impl> weak = weak_from_this();
        clock->schedule(delay, [weak, identifier] {
            // A posted job may use the bare pointer: the client waits for its queued jobs before
            // it goes away.
            if (auto self = weak.lock())
                self->post([impl = self.get(), identifier] { impl->checkTimeout(identifier); });
        });
    }

    void checkTimeout(ZEQHTTPTaskIdentifier identifier)
    {
        // Checks are not withdrawn when a request ends, so one may arrive for a task that is gone;
        // it is ignored.
        Task* task = find(identifier);
        if (!task || !task->reply)
            return;
        const double idle = task->clock->monotonicSeconds() - task->lastActivity;
        const double limit = task->request.timeoutSeconds;
        // Data moves the deadline without a new timer for each chunk. With a limit of 60 and the
        // last data at second 45, the check at 60 finds 15 idle seconds and schedules the next one
        // 45 later, at 105. The small tolerance keeps rounding from causing another tiny wait.
        if (idle + 1e-6 < limit) {
            scheduleTimeoutCheck(identifier, task->clock, limit - idle);
            return;
        }
        terminate(identifier, ZEQURLError(ZEQURLErrorTimedOut, task->request.url));
    }

    // Ends the transfer with the error. The task is gone afterwards.
    void terminate(ZEQHTTPTaskIdentifier identifier, ZEQError error)
    {
        Task* task = find(identifier);
        if (!task)
            return;
        if (!task->reply) {
            fail(identifier, std::move(error));
            return;
        }
        // Stored before the abort, because finish runs inside abort() and outcomeOf takes this
        // error ahead of the one the reply then carries.
        task->failure = error;
        QNetworkReply* reply = task->reply;
        reply->abort(); // normally finishes the task at once through finished()
        // The task may have been destroyed during abort(), so it is looked up again before the old
        // pointer is used. If finished() did not come, the reply is detached and the task
        // completed here, so that it ends in either case.
        if (find(identifier)) {
            QObject::disconnect(reply, nullptr, context, nullptr);
            reply->deleteLater();
            task->reply = nullptr;
            fail(identifier, std::move(error));
        }
    }

    void readAvailable(ZEQHTTPTaskIdentifier identifier)
    {
        Task* task = find(identifier);
        // A task with a failure is already being ended, so data that turns up during the abort is
        // left unread.
        if (!task || !task->reply || task->failure)
            return;
        if (auto error = drain(*task))
            terminate(identifier, *error);
    }

    // Takes what has arrived; answers a write failure.
    std::optional<ZEQError> drain(Task& task)
    {
        bool gotData = false;
        while (task.reply->bytesAvailable() > 0) {
            QByteArray chunk = task.reply->read(kReadChunkBytes);
            // Without this exit, a reply that announces bytes but hands out none would keep the
            // loop spinning.
            if (chunk.isEmpty())
                break;
            gotData = true;
            if (task.isDownload) {
                if (!writeAll(task.fd, chunk))
                    return ZEQURLError(ZEQURLErrorCannotWriteToFile, task.request.url, std::strerror(errno));
            } else {
                task.body.append(chunk);
            }
            task.received += static_cast<std::uint64_t>(chunk.size());
        }
        if (gotData) {
            task.lastActivity = task.clock->monotonicSeconds();
            // Reported once per drain, not per chunk, so the count may jump by several chunks at a
            // time.
            reportProgress(task, false);
        }
        return std::nullopt;
    }

    static bool writeAll(int fd, const QByteArray& chunk)
    {
        const char* bytes = chunk.constData();
        qsizetype left = chunk.size();
        while (left > 0) {
            ssize_t written = ::write(fd, bytes, static_cast<size_t>(left));
            // An interrupted call is repeated, and a short write continues behind what was taken:
            // if 300,000 of 1,048,576 bytes are written, 748,576 are left for the next round.
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes += written;
            left -= written;
        }
        return true;
    }

    static std::optional<std::uint64_t> announcedLength(QNetworkReply* reply)
    {
        QVariant header = reply->header(QNetworkRequest::ContentLengthHeader);
        bool ok = false;
        const qlonglong length = header.toLongLong(&ok);
        // A missing or unreadable header gives no value, which differs from an announced length of
        // 0.
        if (!header.isValid() || !ok || length < 0)
            return std::nullopt;
        return static_cast<std::uint64_t>(length);
    }

    void reportProgress(Task& task, bool final)
    {
        if (!task.progress || !task.reply)
            return;
        auto expected = announcedLength(task.reply);
        if (!expected || *expected == 0)
            return;
        // One hundredth of the total, but at least one byte: for 50,000 bytes the step is 500, for
        // 40 bytes it is 1. Reaching the announced total is reported even when the last step is
        // smaller.
        const std::uint64_t step = std::max<std::uint64_t>(*expected / 100, 1);
        if (!final && task.received < *expected && task.received - task.lastReported < step)
            return;
        // Keeps the final call from finish silent when the last drain has already reported the
        // same count.
        if (task.received == task.lastReported)
            return;
        task.lastReported = task.received;
        task.progress(task.received, expected);
    }

    static bool isHTTPStatusError(QNetworkReply::NetworkError error)
    {
        // Qt turns answers of 400 and more into these; the status says it better.
        return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
               || error == QNetworkReply::ProtocolInvalidOperationError
               || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    }

    std::optional<ZEQHTTPResponse> responseOf(const Task& task) const
    {
        QVariant status = task.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status no HTTP answer arrived, as when the connection was refused; the
        // completion then gets no response.
        if (!status.isValid())
            return std::nullopt;
        ZEQHTTPResponse response;
        response.url = task.reply->url().toString().toStdString();
        response.statusCode = status.toInt();
        QString type = task.reply->header(QNetworkRequest::ContentTypeHeader).toString();
        // "Text/HTML; charset=UTF-8" becomes "text/html".
        response.mimeType = type.section(QLatin1Char(';'), 0, 0).trimmed().toLower().toStdString();
        response.expectedContentLength = announcedLength(task.reply);
        return response;
    }

    std::optional<ZEQError> outcomeOf(const Task& task, const std::optional<ZEQHTTPResponse>& response) const
    {
        // The order of these tests matters. An aborted reply carries a cancellation error of its
        // own, which would hide a time-out or a write failure if it were looked at first.
        if (task.failure)
            return task.failure;
        const QNetworkReply::NetworkError replyError = task.reply->error();
        const bool answered = response.has_value() && response->statusCode > 0;
        // The status itself becomes the error code, so 404 gives code 404 with "not found". It is
        // positive and cannot be confused with the negative transport codes.
        if (answered && response->statusCode >= 400 && !task.request.acceptErrorStatus)
            return ZEQError::make(ZEQURLErrorDomain, response->statusCode, ZEQHTTPLocalizedStringForStatusCode(response->statusCode));
        // When the caller accepts error statuses, Qt's error for a 404 only repeats the status and
        // is passed over, so the body is delivered. Other errors still fail the request, even
        // after a status has arrived.
        if (replyError != QNetworkReply::NoError && !(answered && isHTTPStatusError(replyError)))
            return ZEQURLError(urlErrorCodeForReplyError(replyError), task.request.url, task.reply->errorString().toStdString());
        if (!answered)
            return ZEQURLError(ZEQURLErrorBadServerResponse, task.request.url, "no HTTP answer");
        // A body cut short by the server counts as lost, whatever the transport reported. A
        // compressed body is unpacked by Qt, so its length cannot be compared.
        const bool encoded = !task.reply->rawHeader("Content-Encoding").isEmpty();
        // With 1000 bytes announced and 700 received, the request fails with "received 700 of 1000
        // bytes" in its text.
        if (response->expectedContentLength && !encoded && task.received < *response->expectedContentLength)
            return ZEQURLError(ZEQURLErrorNetworkConnectionLost, task.request.url,
                               "received " + std::to_string(task.received) + " of " + std::to_string(*response->expectedContentLength)
                                   + " bytes");
        return std::nullopt;
    }

    void finish(ZEQHTTPTaskIdentifier identifier)
    {
        Task* task = find(identifier);
        if (!task || !task->reply)
            return;
        // Data may still be waiting in the reply when it finishes. It must be taken before
        // outcomeOf compares the lengths, or a whole body would look cut short.
        if (!task->failure) {
            if (auto error = drain(*task))
                task->failure = error;
        }
        auto response = responseOf(*task);
        auto error = outcomeOf(*task, response);
        if (!error)
            reportProgress(*task, true);
        // Deleted later because this runs inside the reply's own finished() signal. The response
        // and the outcome were read from it beforehand.
        task->reply->deleteLater();
        task->reply = nullptr;
        complete(identifier, response, error);
    }

    void fail(ZEQHTTPTaskIdentifier identifier, ZEQError error) { complete(identifier, std::nullopt, std::move(error)); }

    // Calls the completion once and forgets the task; a download's file is removed afterwards.
    void complete(ZEQHTTPTaskIdentifier identifier, const std::optional<ZEQHTTPResponse>& response, std::optional<ZEQError> error)
    {
        auto found = tasks.find(identifier);
        if (found == tasks.end())
            return;
        // Taken out of the map before the callback, so that nothing can find the task and complete
        // it a second time.
        std::unique_ptr<Task> task = std::move(found->second);
        tasks.erase(found);
        if (task->fd >= 0) {
            // The file is closed before the caller gets its path. A failing close can mean lost
            // data, so it turns a success into an error but does not replace an earlier one.
            if (::close(task->fd) != 0 && !error)
                error = ZEQURLError(ZEQURLErrorCannotWriteToFile, task->request.url, std::strerror(errno));
            task->fd = -1;
        }
        if (task->isDownload) {
            if (task->downloadCompletion) {
                if (error)
                    task->downloadCompletion(response, std::nullopt, error);
                else
                    task->downloadCompletion(response, task->filePath, std::nullopt);
            }
            // If the completion moved the file away, nothing is left under this path and the
            // failing unlink is ignored. After an error the partial file goes here too.
            if (!task->filePath.empty())
                ::unlink(task->filePath.c_str());
        } else if (task->dataCompletion) {
            // After an error the body is passed empty, even if part of it had arrived.
            task->dataCompletion(response, error ? ZEQData{} : ZEQData(task->body.begin(), task->body.end()), error);
        }
        // Lowered after the completion has returned, so a request still counts as running inside
        // its own completion.
        running.fetch_sub(1);
    }
};

ZEQHTTPClient::ZEQHTTPClient()
    : m_impl(std::make_shared<Impl>())
{
    // Registered here and not in Impl's constructor, where no shared pointer to the object exists
    // yet. The callbacks hold it weakly so that the registration does not keep the client alive; a
    // client that is gone counts as stopped.
    std::weak_ptr<Impl> weakImpl = m_impl;
    m_impl->quitting = ZEQShutdown::registerParticipant({
        "the HTTP client's thread",
        [weakImpl] {
            if (auto impl = weakImpl.lock())
                impl->shutdown();
        },
        [weakImpl] {
            auto impl = weakImpl.lock();
            return !impl || impl->stopped.load();
        },
    });
}

ZEQHTTPClient::~ZEQHTTPClient()
{
    // A client dropped from inside one of its own completions cannot wait for its thread there.
    if (m_impl->isOnThread())
        ZEQQueue::global().async([impl = m_impl] { impl->shutdown(); });
}

ZEQHTTPTaskIdentifier ZEQHTTPClient::dataTask(Request request, DataCompletion completion)
{
    auto task = std::make_unique<Impl::Task>();
    task->request = std::move(request);
    task->dataCompletion = std::move(completion);
    return m_impl->submit(std::move(task));
}

ZEQHTTPTaskIdentifier ZEQHTTPClient::downloadTask(Request request, std::string temporaryFolder, ProgressHandler progress,
                                                  DownloadCompletion completion)
{
    auto task = std::make_unique<Impl::Task>();
    task->request = std::move(request);
    task->isDownload = true;
    task->temporaryFolder = std::move(temporaryFolder);
    task->progress = std::move(progress);
    task->downloadCompletion = std::move(completion);
    return m_impl->submit(std::move(task));
}

void ZEQHTTPClient::cancelTask(ZEQHTTPTaskIdentifier identifier)
{
    // Jobs run in order, so a cancellation sent after dataTask or downloadTask returned finds the
    // task started or already ended. Being queued, it may also be sent from a progress handler
    // without destroying the task in use there. A refused post needs no handling: shutdown cancels
    // the rest.
    m_impl->post([impl = m_impl.get(), identifier] {
        if (auto* task = impl->find(identifier))
            impl->terminate(identifier, ZEQURLError(ZEQURLErrorCancelled, task->request.url));
    });
}

ZEQResult<ZEQData> ZEQHTTPClient::loadDataSynchronously(Request request)
{
    const std::string url = request.url;
    // The completion runs on the client's thread, so waiting there would block the very thread
    // that has to deliver it.
    if (ZEQQueue::isMainThread() || m_impl->isOnThread())
        return ZEQURLError(ZEQURLErrorCancelled, url, "a synchronous request may not wait on this thread");
    std::promise<ZEQResult<ZEQData>> promise;
    auto result = promise.get_future();
    // Capturing the local promise by reference relies on get() waiting below and on the single
    // completion per request. The response is dropped, so the caller sees only the body or the
    // error.
    dataTask(std::move(request), [&promise](std::optional<ZEQHTTPResponse>, ZEQData body, std::optional<ZEQError> error) {
        if (error)
            promise.set_value(std::move(*error));
        else
            promise.set_value(std::move(body));
    });
    return result.get();
}

std::size_t ZEQHTTPClient::runningTaskCount() const
{
    return m_impl->running.load();
}

std::size_t ZEQHTTPClient::removeUnfinishedDownloads(const std::string& temporaryFolder)
{
    // Uses the same prefix and extension as start. A running download's file matches as well, so
    // the order of calls matters.
    const ZEQFileIO::LeftoverPattern downloads{kDownloadFilePrefix, kDownloadFileExtension, ZEQFileIO::LeftoverPattern::Kind::File,
                                               "unfinished download"};
    return ZEQFileIO::removeLeftovers(temporaryFolder, downloads, ZEQ_FUNCTION_NAME);
}
