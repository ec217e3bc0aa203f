/*
 * Sends requests to a test server on this machine and checks what each completion reports: body,
 * response, error, file and number of calls. The helpers load and download start a task and return
 * a shared outcome that the callbacks fill in later, while the test waits for its done flag. Path
 * prefixes such as "__stall" or "__truncate" make the server answer in a particular faulty way.
 * The time-out test replaces real time with a virtual clock, which it moves on by hand.
 */
#include "ZEQHTTPClient.h"

#include "ZEQClock.h"
#include "ZEQHTTPTestServer.h"
#include "ZEQQueue.h"
#include "ZEQShutdown.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <netinet/in.h>

namespace fs = std::filesystem;

namespace {

// Holds plain fields without a lock because load fills them on the main queue, where the tests
// also read them. The count of completions exists to catch a second call.
struct DataOutcome {
    bool done = false;
    int completions = 0;
    std::optional<ZEQHTTPResponse> response;
    std::string body;
    std::optional<ZEQError> error;
};

// Filled directly inside the client's callbacks, so it has a mutex and atomics. The done flag is
// set last; a test that has seen it true finds the other results complete.
struct DownloadOutcome {
    std::atomic<bool> done{false};
    std::atomic<int> completions{0};
    std::mutex mutex;
    std::optional<ZEQHTTPResponse> response;
    std::optional<std::string> location;
    std::string bodyAtCompletion;
    std::optional<ZEQError> error;
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
};

class ZEQHTTPClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = ZEQTest::makeTemporaryFolder("http-root");
        m_downloads = ZEQTest::makeTemporaryFolder("http-downloads");
        fs::create_directories(m_root + "/files");
        // The pattern repeats every 251 bytes, starting 0, 138, 25. As 251 is prime and no divisor
        // of usual buffer sizes, a lost or swapped block would shift the values and fail the
        // comparison.
        m_body = std::string(300'000, '\0');
        for (std::size_t i = 0; i < m_body.size(); ++i)
            m_body[i] = static_cast<char>((i * 7919) % 251);
        ZEQTest::writeBytes(m_root + "/files/blob.bin", m_body);
        ZEQTest::writeBytes(m_root + "/files/list.plist", "<plist><dict/></plist>");
        // The fixture is built anew for each test, so each has its own server and log. Tests that
        // wait for a total of 2 requests rely on this.
        m_server = std::make_unique<ZEQTest::HTTPTestServer>(m_root, ZEQTest::fixturesPath() + "/support", m_root + "-requests.log");
    }

    std::shared_ptr<DataOutcome> load(ZEQHTTPClient& client, ZEQHTTPClient::Request request)
    {
        auto outcome = std::make_shared<DataOutcome>();
        client.dataTask(std::move(request),
                        [outcome](std::optional<ZEQHTTPResponse> response, ZEQData body, std::optional<ZEQError> error) {
                            // Carries the result over to the main queue before touching the
                            // outcome. The shared pointer is captured by copy, so the outcome
                            // survives even if a failed assertion has already ended the test.
                            ZEQQueue::main().async([outcome, response, body = std::move(body), error] {
                                outcome->response = response;
                                outcome->body.assign(body.begin(), body.end());
                                outcome->error = error;
                                ++outcome->completions;
                                outcome->done = true;
                            });
                        });
        return outcome;
    }

    std::shared_ptr<DownloadOutcome> download(ZEQHTTPClient& client, ZEQHTTPClient::Request request)
    {
        auto outcome = std::make_shared<DownloadOutcome>();
        client.downloadTask(
            std::move(request), m_downloads,
            [outcome](std::uint64_t written, std::optional<std::uint64_t> total) {
                std::lock_guard lock(outcome->mutex);
                // Each report is kept in order of arrival, so a test can check the whole sequence
                // afterwards.
                outcome->progress.emplace_back(written, total);
            },
            [outcome](std::optional<ZEQHTTPResponse> response, std::optional<std::string> location, std::optional<ZEQError> error) {
                std::lock_guard lock(outcome->mutex);
                outcome->response = response;
                outcome->location = location;
                outcome->error = error;
                // The file lives only while the completion runs.
                if (location) {
                    auto bytes = ZEQTest::readBytes(*location);
                    outcome->bodyAtCompletion.assign(bytes.begin(), bytes.end());
                }
                outcome->completions.fetch_add(1);
                // Comes after every other field, because a waiting test may read them as soon as
                // this turns true.
                outcome->done = true;
            });
        return outcome;
    }

    // Moves virtual time on in small steps, giving the client's thread the chance to re-arm its
    // time-out check after each, until the condition holds or `seconds` have passed.
    static double advanceUntil(ZEQVirtualClock& clock, double seconds, const std::function<bool()>& condition)
    {
        double advanced = 0;
        while (advanced < seconds && !condition()) {
            // A pending entry on the clock means that the client has armed its check. Moving time
            // before that would let a step pass that no check is waiting for. The 30 is a limit in
            // real seconds, not virtual ones.
            ZEQQueue::runMainUntil([&] { return clock.pendingCount() > 0 || condition(); }, 30.0);
            if (condition())
                break;
            clock.advance(0.25);
            advanced += 0.25;
            // Runs the main queue for a moment of real time, so a completion set off by this step
            // can arrive before the condition is tested again.
            ZEQQueue::runMainUntil(condition, 0.01);
        }
        return advanced;
    }

    std::string m_root;
    std::string m_downloads;
    std::string m_body;
    std::unique_ptr<ZEQTest::HTTPTestServer> m_server;
};

// Returns a port on which nothing listens. The zeroed address asks the system for any free port,
// getsockname reads back which one it chose, and closing the socket without ever listening leaves
// connections to it refused.
int closedPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace

TEST_F(ZEQHTTPClientTest, LoadsBodiesAndReportsEachFailureInTheURLDomain)
{
    struct Case {
        const char* name;
        std::string url;
        bool acceptErrorStatus;
        std::int64_t expectedCode; // 0: success
        std::string expectedBody;
    };
    // An HTTP status that counts as a failure becomes the error code itself, so 404 and 500 stand
    // next to the URL error constants in one column. Status 399 is still an answer, and the flag
    // turns even a 404 into one with its body. The last row shows that the scheme is checked again
    // for the target of a redirect, not just for the address first given.
    const Case cases[] = {
        {"whole file", m_server->url("files/blob.bin"), false, 0, m_body},
        {"body ended by closing", m_server->url("__no-length/files/blob.bin"), false, 0, m_body},
        {"status 404", m_server->url("files/missing.bin"), false, 404, ""},
        {"status 500 over a file", m_server->url("__status-500/files/blob.bin"), false, 500, ""},
        {"status 399 is an answer", m_server->url("__status-399/files/list.plist"), false, 0, "<plist><dict/></plist>"},
        {"404 asked for as an answer", m_server->url("__status-404/files/list.plist"), true, 0, "<plist><dict/></plist>"},
        {"body shorter than announced", m_server->url("__truncate/files/blob.bin"), false, ZEQURLErrorNetworkConnectionLost, ""},
        {"nobody listening", "http://127.0.0.1:" + std::to_string(closedPort()) + "/x", false, ZEQURLErrorCannotConnectToHost, ""},
        {"file URL", "file:///etc/hostname", false, ZEQURLErrorUnsupportedURL, ""},
        {"other scheme", "ftp://127.0.0.1/x", false, ZEQURLErrorUnsupportedURL, ""},
        {"relative path", "files/blob.bin", false, ZEQURLErrorUnsupportedURL, ""},
        {"redirect to a file URL", m_server->url("__redirect?to=file:///etc/hostname"), false, ZEQURLErrorUnsupportedURL, ""},
    };
    ZEQHTTPClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = load(client, {c.url, 20, c.acceptErrorStatus});
        ZEQ_WAIT_UNTIL(outcome->done);
        if (c.expectedCode == 0) {
            // The streamed text is evaluated only when the expectation fails, which is when the
            // error holds a value.
            EXPECT_FALSE(outcome->error) << outcome->error->description();
            EXPECT_EQ(outcome->body, c.expectedBody);
            ASSERT_TRUE(outcome->response);
        } else {
            ASSERT_TRUE(outcome->error);
            EXPECT_EQ(outcome->error->domain, ZEQURLErrorDomain);
            EXPECT_EQ(outcome->error->code, c.expectedCode) << outcome->error->description();
            EXPECT_TRUE(outcome->body.empty());
        }
    }
    // A completion may be seen before its task has left the client's list, so the count is waited
    // for and not compared at once.
    ZEQ_WAIT_UNTIL(client.runningTaskCount() == 0);
}

TEST_F(ZEQHTTPClientTest, StatusErrorCarriesThePlatformTextAndTheResponse)
{
    ZEQHTTPClient client;
    auto outcome = load(client, {m_server->url("files/missing.plist")});
    ZEQ_WAIT_UNTIL(outcome->done);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->localizedDescription, "not found");
    // A failing status still delivers the response along with the error, so callers can read its
    // headers.
    ASSERT_TRUE(outcome->response);
    EXPECT_EQ(outcome->response->statusCode, 404);
    EXPECT_EQ(outcome->response->mimeType, "text/html");

    // The server takes "~" in this path for the slash of the type, which could not stand inside
    // one path segment.
    auto typed = load(client, {m_server->url("__type-application~x-plist/files/list.plist")});
    ZEQ_WAIT_UNTIL(typed->done);
    ASSERT_TRUE(typed->response);
    EXPECT_EQ(typed->response->mimeType, "application/x-plist");
    // The length of the small property list: 7 for "<plist>", 7 for "<dict/>" and 8 for
    // "</plist>".
    EXPECT_EQ(typed->response->expectedContentLength, 22u);
}

// A server that never answers, and one that sends the headers and half the body and then nothing
// with the connection left open: loads into memory and downloads into files alike end once, with
// a time-out, and a download leaves no file behind.
TEST_F(ZEQHTTPClientTest, SilentServerTimesOutByTheSharedClock)
{
    struct Case {
        const char* path;
        bool toFile;
    };
    const Case cases[] = {
        {"__stall/files/blob.bin", false},
        {"__stall-body/files/blob.bin", false},
        {"__stall/files/blob.bin", true},
        {"__stall-body/files/blob.bin", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.toFile ? " into a file" : " into memory"));
        // Declared before the client, so the client is created under the virtual clock and
        // destroyed before the real one returns.
        ZEQScopedVirtualClock clock;
        ZEQHTTPClient client;
        // Two rows use each path on the same server, so the count is taken before the request: the
        // third row begins at 1 and waits for 2.
        const int requestsBefore = m_server->requestCount("/" + std::string(c.path));
        std::shared_ptr<DataOutcome> loaded;
        std::shared_ptr<DownloadOutcome> downloaded;
        if (c.toFile)
            downloaded = download(client, {m_server->url(c.path), 20});
        else
            loaded = load(client, {m_server->url(c.path), 20});
        auto ended = [&] { return c.toFile ? downloaded->done.load() : loaded->done; };
        // Time starts to move only when the request has reached the server. Otherwise the limit
        // could run out while the client was still connecting.
        ZEQ_WAIT_UNTIL(m_server->requestCount("/" + std::string(c.path)) == requestsBefore + 1);
        // With a limit of 20 seconds and steps of 0.25, this stops two steps short, after 78
        // steps, and the request must still be open.
        double waited = advanceUntil(clock.clock(), 19.5, ended);
        EXPECT_FALSE(ended()) << "ended after " << waited << " virtual seconds";
        // The first bytes of a stalled body may reach the client late on a busy machine and
        // start its idle time again, so the clock goes on until the time-out has been seen.
        advanceUntil(clock.clock(), 60, ended);
        ASSERT_TRUE(ended());
        const std::optional<ZEQError>& error = c.toFile ? downloaded->error : loaded->error;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, ZEQURLErrorDomain);
        EXPECT_EQ(error->code, ZEQURLErrorTimedOut);

        // Nothing more comes, however long the clock goes on.
        clock->advance(60);
        // The condition is never true, so this simply runs the main queue for 0.2 real seconds and
        // lets a second completion show itself.
        ZEQQueue::runMainUntil([] { return false; }, 0.2);
        EXPECT_EQ(c.toFile ? downloaded->completions.load() : loaded->completions, 1);
        EXPECT_EQ(client.runningTaskCount(), 0u);
        if (c.toFile) {
            EXPECT_FALSE(downloaded->location);
            EXPECT_TRUE(fs::is_empty(m_downloads));
        }
    }
}

TEST_F(ZEQHTTPClientTest, DownloadWritesAFileThatLivesOnlyDuringTheCompletion)
{
    ZEQHTTPClient client;
    auto outcome = download(client, {m_server->url("files/blob.bin")});
    // Waits for the task to be gone as well as done. The flag is set inside the completion, while
    // the file still exists; a check for its removal right after that could come too early.
    ZEQ_WAIT_UNTIL(outcome->done && client.runningTaskCount() == 0);
    ASSERT_FALSE(outcome->error) << outcome->error->description();
    ASSERT_TRUE(outcome->location);
    EXPECT_EQ(fs::path(*outcome->location).parent_path(), fs::path(m_downloads));
    EXPECT_EQ(outcome->bodyAtCompletion, m_body);
    EXPECT_FALSE(fs::exists(*outcome->location));

    ASSERT_FALSE(outcome->progress.empty());
    std::uint64_t previous = 0;
    for (const auto& [written, total] : outcome->progress) {
        // Strictly greater, starting from 0: no report may be empty, repeated or out of order.
        // Each one carries the full size of 300,000, which the last one must reach.
        EXPECT_GT(written, previous);
        EXPECT_EQ(total, m_body.size());
        previous = written;
    }
    EXPECT_EQ(outcome->progress.back().first, m_body.size());
}

TEST_F(ZEQHTTPClientTest, FailedDownloadsLeaveNoFileBehind)
{
    struct Case {
        const char* name;
        std::string path;
        std::int64_t expectedCode;
    };
    const Case cases[] = {
        {"404", "files/missing.zip", 404},
        {"truncated", "__truncate/files/blob.bin", ZEQURLErrorNetworkConnectionLost},
    };
    ZEQHTTPClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = download(client, {m_server->url(c.path)});
        ZEQ_WAIT_UNTIL(outcome->done && client.runningTaskCount() == 0);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->code, c.expectedCode);
        EXPECT_FALSE(outcome->location);
    }
    // Checked once after both rows, so a file left by either would be found.
    EXPECT_TRUE(fs::is_empty(m_downloads));
}

TEST_F(ZEQHTTPClientTest, DownloadWithoutAnnouncedLengthCompletesWithoutProgress)
{
    ZEQHTTPClient client;
    auto outcome = download(client, {m_server->url("__no-length/files/blob.bin")});
    ZEQ_WAIT_UNTIL(outcome->done);
    ASSERT_FALSE(outcome->error) << outcome->error->description();
    EXPECT_EQ(outcome->bodyAtCompletion, m_body);
    // Without an announced length there is no total to measure against, and the progress callback
    // is not called at all.
    EXPECT_TRUE(outcome->progress.empty());
}

TEST_F(ZEQHTTPClientTest, DownloadsOfTheSamePathRunSideBySide)
{
    ZEQHTTPClient client;
    auto first = download(client, {m_server->url("files/blob.bin")});
    auto second = download(client, {m_server->url("files/blob.bin")});
    ZEQ_WAIT_UNTIL(first->done && second->done);
    EXPECT_FALSE(first->error);
    EXPECT_FALSE(second->error);
    EXPECT_EQ(first->bodyAtCompletion, m_body);
    EXPECT_EQ(second->bodyAtCompletion, m_body);
    // Both downloads go into one folder at the same time, so they need different file names even
    // for an equal address; otherwise one could overwrite the other.
    EXPECT_NE(first->location, second->location);
}

TEST_F(ZEQHTTPClientTest, CancelledAndAbandonedRequestsCompleteOnce)
{
    // Kept on the heap so that the test can destroy the client while a request is still open.
    auto client = std::make_unique<ZEQHTTPClient>();
    auto cancelled = std::make_shared<DownloadOutcome>();
    std::atomic<int> calls{0};
    auto identifier = client->downloadTask({m_server->url("__stall/files/a")}, m_downloads, nullptr,
                                           [&calls, cancelled](auto, auto, std::optional<ZEQError> error) {
                                               cancelled->error = error;
                                               calls.fetch_add(1);
                                               cancelled->done = true;
                                           });
    auto abandoned = load(*client, {m_server->url("__stall/files/b")});
    // Both requests must be open at the server first, so that the cancelling hits running
    // transfers and not ones that have yet to start.
    ZEQ_WAIT_UNTIL(m_server->totalRequestCount() == 2);
    client->cancelTask(identifier);
    ZEQ_WAIT_UNTIL(cancelled->done);
    EXPECT_EQ(cancelled->error->code, ZEQURLErrorCancelled);

    client.reset(); // stops the thread with the stalled request still open
    // The helper delivers this result through the main queue, so it can arrive after the client
    // itself is gone.
    ZEQ_WAIT_UNTIL(abandoned->done);
    EXPECT_EQ(abandoned->error->code, ZEQURLErrorCancelled);
    // Looked at only after the client was destroyed, because stopping it must not complete the
    // already cancelled task a second time.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(fs::is_empty(m_downloads));
}

// Quitting the process cancels what runs, stops the client's thread and refuses what comes later;
// the completions, delivered through the main queue, still arrive while the quit waits.
TEST_F(ZEQHTTPClientTest, QuittingCancelsRunningRequestsAndStopsTheThread)
{
    // Undoes the process-wide quit when the test ends, also after a failed assertion. It is
    // declared before the client and therefore runs after the client's destructor.
    struct AfterTheQuit {
        ~AfterTheQuit() { ZEQShutdown::resetForTesting(); }
    } afterTheQuit;
    ZEQHTTPClient client;
    auto stalled = download(client, {m_server->url("__stall/files/blob.bin")});
    auto answered = load(client, {m_server->url("__stall/files/list.plist")});
    ZEQ_WAIT_UNTIL(m_server->totalRequestCount() == 2);

    EXPECT_TRUE(ZEQShutdown::quit(60).finishedInTime);
    EXPECT_TRUE(stalled->done.load());
    EXPECT_EQ(stalled->error->code, ZEQURLErrorCancelled);
    EXPECT_TRUE(answered->done);
    EXPECT_EQ(answered->error->code, ZEQURLErrorCancelled);
    EXPECT_EQ(client.runningTaskCount(), 0u);
    EXPECT_TRUE(fs::is_empty(m_downloads));

    std::optional<ZEQError> late;
    // The completion runs inside this call, so the local variable can be read on the next line
    // without waiting. The request total below stays at 2, since nothing was sent.
    client.dataTask({m_server->url("files/list.plist")}, [&](auto, ZEQData, std::optional<ZEQError> error) { late = error; });
    ASSERT_TRUE(late) << "refused at once";
    EXPECT_EQ(late->code, ZEQURLErrorCancelled);
    EXPECT_EQ(m_server->totalRequestCount(), 2);
}

TEST_F(ZEQHTTPClientTest, SynchronousLoadWaitsOnlyOffTheMainThread)
{
    ZEQHTTPClient client;
    // On the main thread the call returns an error instead of blocking, even though the address is
    // good.
    auto fromMain = client.loadDataSynchronously({m_server->url("files/list.plist")});
    EXPECT_FALSE(fromMain.ok());

    std::optional<ZEQResult<ZEQData>> loaded;
    std::optional<ZEQResult<ZEQData>> missing;
    std::atomic<bool> done{false};
    // The block uses the test's locals by reference, so the test must not go on before done is
    // set, which happens after both results are stored.
    ZEQQueue::global().async([&] {
        loaded = client.loadDataSynchronously({m_server->url("files/list.plist")});
        missing = client.loadDataSynchronously({m_server->url("files/none.txt")});
        done = true;
    });
    ZEQ_WAIT_UNTIL(done.load());
    ASSERT_TRUE(loaded->ok());
    EXPECT_EQ(std::string(loaded->value().begin(), loaded->value().end()), "<plist><dict/></plist>");
    ASSERT_FALSE(missing->ok());
    EXPECT_EQ(missing->error().code, 404);
}
