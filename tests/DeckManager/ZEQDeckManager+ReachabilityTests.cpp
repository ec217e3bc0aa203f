/*
 * Checks how a ZEQDeckManager decides whether it is online and when it looks for new downloadable
 * decks. The tests feed it scripted reachability flags and application notices, then count the
 * notifications a recorder has collected. The scripted network has to exist before the manager is
 * made, because the manager reads its first status while it is being made. One fixture adds the
 * scripted network and its counters to the content host's. A second one builds on that and serves
 * the same folder from a separate process, so that a test can take away the flags and the host
 * together.
 */
#include "ZEQContentHostTestSupport.h"

#include "ZEQApplicationNotifications.h"
#include "ZEQScriptedReachability.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace ZEQContentHostTest;

namespace {

// The two sets differ in the WWAN bit alone, so switching between them changes the kind of network
// while the manager stays online.
constexpr NSQReachabilityFlags kWiFi = NSQReachabilityFlagReachable;
constexpr NSQReachabilityFlags kWWAN = NSQReachabilityFlagReachable | NSQReachabilityFlagIsWWAN;

void postApplicationNotice(const char* name)
{
    ZEQNotificationCenter::defaultCenter().postNotificationName(name);
}

void drainMain()
{
    // The condition never holds, so the main queue runs for the full 0.05 s. Tests call this
    // before checking that something did not happen, to give a late update time to show up.
    ZEQQueue::runMainUntil([] { return false; }, 0.05);
}

// A content host on 127.0.0.1 that can be stopped and started again on the same port, as a
// network that goes away and comes back: Python's own file server, serving a folder.
class RestartableServer {
public:
    RestartableServer(std::string folder, std::string log)
        : m_folder(std::move(folder))
        , m_log(std::move(log))
        , m_port(freePort())
    {
        // The port is picked once, before this first start, and kept for the object's life, so
        // baseURL() stays valid across stop() and start().
        start();
    }
    ~RestartableServer() { stop(); }
    // A copy would hold the same process id, and both destructors would then signal and wait for
    // it.
    RestartableServer(const RestartableServer&) = delete;
    RestartableServer& operator=(const RestartableServer&) = delete;

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

    // Returns once the server takes connections, so a caller may send requests right away. It
    // polls every 20 ms for at most 20 s. The function returns void because the ASSERT_ macros
    // need that.
    void start()
    {
        const std::string port = std::to_string(m_port);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // Python's server writes its request lines to standard error. Appending keeps the lines
        // from before a restart, so requestCount() covers all runs together.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const char* argv[] = {ZEQTest::python3(), "-m",         "http.server", "--bind", "127.0.0.1", "--directory",
                              m_folder.c_str(),   port.c_str(), nullptr};
        const int spawned = posix_spawnp(&m_pid, ZEQTest::python3(), &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0) << "could not start python3";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!accepts() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(accepts()) << "the server did not listen on port " << m_port;
    }

    void stop()
    {
        // Lets the destructor run after an explicit stop(). The check also matters because kill()
        // with a process id of -1 would signal every process this user may signal.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        // Waiting for the process to end means its listening socket is closed before a later
        // start() binds the same port.
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    // How many requests asked for a path starting with this one so far.
    int requestCount(const std::string& path) const
    {
        std::ifstream log(m_log);
        int count = 0;
        // The opening quote and GET match the request line as the server logs it, such as "GET
        // /brovix/x.plist HTTP/1.1". The path is compared as a prefix, so a folder's path counts
        // the requests for everything below it.
        for (std::string line; std::getline(log, line);)
            count += line.find("\"GET " + path) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    // Binding with port 0, left by the zeroed address, makes the system choose a free port, which
    // getsockname() then reads back. The socket is closed so that the server can bind that port
    // itself.
    static int freePort()
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    // Connects and closes again without sending a request, so these probes add no GET line to the
    // log that requestCount() reads.
    bool accepts() const
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    std::string m_folder;
    std::string m_log;
    int m_port;
    // -1 means that no server process is running.
    pid_t m_pid = -1;
};

// The content host's tests with a scripted network in place before the manager is made.
class ZEQDeckManagerReachability : public ContentHost {
protected:
    // As a member it is built with the fixture, and GoogleTest calls SetUp() only after that. It
    // also outlives TearDown().
    ZEQTest::ScriptedReachability network;

    // Both counters start from the last time the recorder was cleared or replaced.
    std::size_t updatesStarted() const { return recorder->count(ZEQDeckManagerWillUpdateDownloadableResourcesNotification); }
    std::size_t onlineNotices() const { return recorder->count(ZEQDeckManagerOnlineConnectionAvailableDidChangeNotification); }
};

} // namespace

TEST(ZEQDeckManagerReachabilityStart, OnlineFlagComesFromTheFirstStatusRead)
{
    struct Case {
        const char* name;
        // An empty value stands for flags that could not be read, while 0 is a successful read
        // that says unreachable. Both must leave the manager offline.
        std::optional<NSQReachabilityFlags> flags;
        bool refuseBackends;
        bool online;
    };
    const Case cases[] = {
        {"WiFi", kWiFi, false, true},
        {"WWAN", kWWAN, false, true},
        {"offline", NSQReachabilityFlags{0}, false, false},
        {"flags unreadable", std::nullopt, false, false},
        {"no watcher made", kWiFi, true, false},
    };
    ZEQTest::TemporaryContainer container;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::ScriptedReachability network;
        // The script must be complete before init(), since the flag is checked straight after it
        // with no notice sent.
        network.setFlags(c.flags);
        network.refuseBackends(c.refuseBackends);
        auto manager = ZEQDeckManager::init();
        EXPECT_EQ(manager->isOnlineConnectionAvailable(), c.online);
        EXPECT_EQ(manager->reachability() != nullptr, !c.refuseBackends);
        // This holds for the refused case too: the attempt is recorded although no watcher comes
        // of it. The assertion also protects front() from an empty list.
        ASSERT_FALSE(network.targets().empty());
        EXPECT_TRUE(network.targets().front().isZeroAddress());
    }
}

TEST_F(ZEQDeckManagerReachability, NoUpdateStartsBeforeTheStartUpChainHasMadeTheClient)
{
    network.goOffline();
    network.goOnline();
    postApplicationNotice(ZEQApplicationDidBecomeActiveNotification);
    drainMain();
    // The manager begins online, so going offline and coming back are two flips and give two
    // notices. The flag is thus followed before start-up, while neither coming online nor becoming
    // active starts an update.
    EXPECT_EQ(onlineNotices(), 2u);
    EXPECT_EQ(updatesStarted(), 0u);
    EXPECT_EQ(server().totalRequestCount(), 0);
}

TEST_F(ZEQDeckManagerReachability, OnlineNoticeFollowsFlipsAndEveryOnlineChangeLooksForNews)
{
    writeCatalogueEntries({});
    startUp();
    // Read before clear() empties the recorder, and checked at the end of the test.
    const std::size_t afterStartUp = updatesStarted();
    recorder->clear();

    // WiFi to WWAN: still online, so no notice, but an update starts.
    network.change(kWWAN);
    EXPECT_EQ(onlineNotices(), 0u);
    EXPECT_TRUE(manager->isUpdatingDownloadableResources());
    ZEQ_WAIT_UNTIL(recorder->count(ZEQDeckManagerDidUpdateDownloadableResourcesNotification) == 1);
    EXPECT_EQ(updatesStarted(), 1u);

    // A second change while an update runs starts nothing more.
    ZEQTest::LogCapture log;
    // The change to WiFi starts the second update. The change back to WWAN finds it running and is
    // only logged, so the total is 2 and not 3.
    network.change(kWiFi);
    network.change(kWWAN);
    EXPECT_EQ(updatesStarted(), 2u);
    // The text has to match the manager's log message letter for letter, spelling included.
    EXPECT_TRUE(log.contains("Already updating downloadble decks"));
    ZEQ_WAIT_UNTIL(!manager->isUpdatingDownloadableResources());

    network.goOffline();
    EXPECT_FALSE(manager->isOnlineConnectionAvailable());
    EXPECT_EQ(onlineNotices(), 1u);
    // Already offline, so this is no flip and the count of notices stays at 1.
    network.goOffline();
    EXPECT_EQ(onlineNotices(), 1u);
    EXPECT_EQ(updatesStarted(), 2u);
    EXPECT_GE(afterStartUp, 1u);
}

// The platform may report a burst of changes that leave the network status as it was: they start
// no update, so that the catalogue is not fetched again as soon as each update has ended. A real
// change still does.
TEST_F(ZEQDeckManagerReachability, NoticesThatLeaveTheStatusAsItWasStartNoUpdate)
{
    writeCatalogueEntries({});
    startUp();
    // An update still running from start-up would by itself keep the changes below from starting
    // another, and the test would then prove nothing.
    ZEQ_WAIT_UNTIL(!manager->isUpdatingDownloadableResources());
    ASSERT_TRUE(manager->isOnlineConnectionAvailable());
    recorder->clear();

    for (int notice = 0; notice < 7; ++notice) {
        network.change(kWiFi);
        // These bits differ from kWiFi but still mean reachable without WWAN, as the connection is
        // made on demand when traffic starts. Comparing raw flags instead of the status would
        // start updates during these 14 notices.
        network.change(NSQReachabilityFlagReachable | NSQReachabilityFlagConnectionRequired | NSQReachabilityFlagConnectionOnTraffic);
        drainMain();
        ZEQ_WAIT_UNTIL(!manager->isUpdatingDownloadableResources());
    }
    EXPECT_EQ(updatesStarted(), 0u);
    EXPECT_EQ(onlineNotices(), 0u);

    network.change(kWWAN);
    EXPECT_EQ(updatesStarted(), 1u);
    ZEQ_WAIT_UNTIL(!manager->isUpdatingDownloadableResources());
    network.goOffline();
    network.goOnline();
    EXPECT_EQ(updatesStarted(), 2u) << "coming back online looks for news";
}

TEST_F(ZEQDeckManagerReachability, BecomingActiveLooksForNewsOnlyWhileOnline)
{
    writeCatalogueEntries({});
    startUp();
    recorder->clear();

    postApplicationNotice(ZEQApplicationDidBecomeActiveNotification);
    EXPECT_EQ(updatesStarted(), 1u);
    ZEQ_WAIT_UNTIL(!manager->isUpdatingDownloadableResources());

    // The online flag is not read again on becoming active: it follows the notices only.
    network.setFlags(NSQReachabilityFlags{0});
    postApplicationNotice(ZEQApplicationDidBecomeActiveNotification);
    EXPECT_EQ(updatesStarted(), 2u);
    ZEQ_WAIT_UNTIL(!manager->isUpdatingDownloadableResources());
    network.goOffline();
    postApplicationNotice(ZEQApplicationDidBecomeActiveNotification);
    drainMain();
    EXPECT_EQ(updatesStarted(), 2u);
}

// The network goes away with the content host and comes back with it: the host's folder is
// served by a server that can stop and start again on its port.
class ZEQDeckManagerNetworkCut : public ZEQDeckManagerReachability {
protected:
    // The base makes a manager and recorder first. Both are replaced once the host variable points
    // at the restartable server, and the old recorder goes before the manager it was made for.
    void SetUp() override
    {
        ZEQDeckManagerReachability::SetUp();
        writeCatalogueEntries({});
        server = std::make_unique<RestartableServer>(hostFolder(), hostFolder() + "-restartable-requests.log");
        m_contentHost = std::make_unique<ScopedEnvironment>("BROVIX_CONTENT_HOST", server->baseURL());
        recorder.reset();
        manager = ZEQDeckManager::init();
        recorder = std::make_unique<ZEQManagerTest::NotificationRecorder>(manager);
    }

    // Takes things down in the reverse order of SetUp(), with the manager gone before the server
    // it may be talking to.
    void TearDown() override
    {
        recorder.reset();
        manager.reset();
        m_contentHost.reset();
        server.reset();
        ZEQDeckManagerReachability::TearDown();
    }

    std::string catalogueRequest() const { return "/brovix/" + ZEQManagerTest::bundleIdentifier() + ".Decks.plist"; }
    std::size_t updatesEnded() const { return recorder->count(ZEQDeckManagerDidUpdateDownloadableResourcesNotification); }
    std::optional<ZEQError> lastUpdateError() const
    {
        // Each ended update overwrites the value, so a later success clears an earlier error. The
        // result is also empty when no update has ended, which is why the tests wait on
        // updatesEnded() first.
        std::optional<ZEQError> error;
        for (const auto& entry : recorder->entries()) {
            if (entry.name == ZEQDeckManagerDidUpdateDownloadableResourcesNotification)
                error = entry.error;
        }
        return error;
    }

    // Within this fixture the name hides the server() function that the other tests call.
    std::unique_ptr<RestartableServer> server;

private:
    std::unique_ptr<ScopedEnvironment> m_contentHost;
};

TEST_F(ZEQDeckManagerNetworkCut, OfflineManagerStopsTryingAndUpdatesWhenTheNetworkComesBack)
{
    ZEQManagerTest::runStartUp(manager);
    ZEQ_WAIT_UNTIL(updatesEnded() == 1 && !manager->isUpdatingDownloadableResources());
    EXPECT_FALSE(lastUpdateError());
    EXPECT_EQ(server->requestCount(catalogueRequest()), 1);

    // The network is cut: the host is gone and the platform says so.
    server->stop();
    network.goOffline();
    EXPECT_FALSE(manager->isOnlineConnectionAvailable());
    EXPECT_EQ(recorder->count(ZEQDeckManagerOnlineConnectionAvailableDidChangeNotification), 1u);
    postApplicationNotice(ZEQApplicationWillResignActiveNotification);
    postApplicationNotice(ZEQApplicationDidBecomeActiveNotification);
    network.goOffline();
    drainMain();
    // The recorder has not been cleared, so the 1 is the update from start-up.
    EXPECT_EQ(recorder->count(ZEQDeckManagerWillUpdateDownloadableResourcesNotification), 1u) << "no update is tried offline";

    // The network comes back: the next update runs and reaches the host.
    server->start();
    // The server is started first because coming online sets off an update at once, which would
    // otherwise find nobody listening.
    network.goOnline();
    EXPECT_TRUE(manager->isOnlineConnectionAvailable());
    EXPECT_EQ(recorder->count(ZEQDeckManagerOnlineConnectionAvailableDidChangeNotification), 2u);
    ZEQ_WAIT_UNTIL(updatesEnded() == 2 && !manager->isUpdatingDownloadableResources());
    EXPECT_FALSE(lastUpdateError());
    // One request from before the cut and one from after it, both in the same appended log.
    EXPECT_EQ(server->requestCount(catalogueRequest()), 2);
}
