#pragma once

// A real HTTP server on 127.0.0.1 for one test: support/http-test-server.py started on a free
// port, serving a folder. Its path prefixes make it fail on cue (see the script).

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ZEQTest {

// Debian's interpreter when it is there: a version manager's shim on the PATH can take seconds to
// start on a busy machine, longer than a test waits for its server.
inline const char* python3()
{
    return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

} // namespace ZEQTest
#include <unistd.h>

extern char** environ;

namespace ZEQTest {

class HTTPTestServer {
public:
    // Serves `rootFolder`; the script is found below `supportFolder`.
    HTTPTestServer(const std::string& rootFolder, const std::string& supportFolder, const std::string& requestLog)
        : m_requestLog(requestLog)
    {
        std::remove(requestLog.c_str());
        int output[2];
        if (::pipe(output) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        // The server must not hold the test's own output open: a test that dies would otherwise
        // leave whoever reads that output waiting for the server.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const std::string script = supportFolder + "/http-test-server.py";
        const char* argv[] = {ZEQTest::python3(), script.c_str(), rootFolder.c_str(), requestLog.c_str(), nullptr};
        const int spawned = posix_spawnp(&m_pid, ZEQTest::python3(), &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        if (spawned != 0) {
            ::close(output[0]);
            throw std::runtime_error("could not start python3");
        }
        m_port = readPort(output[0]);
        ::close(output[0]);
        if (m_port <= 0) {
            stop();
            throw std::runtime_error("the test server did not report its port");
        }
    }

    ~HTTPTestServer() { stop(); }
    HTTPTestServer(const HTTPTestServer&) = delete;
    HTTPTestServer& operator=(const HTTPTestServer&) = delete;

    int port() const { return m_port; }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    // The address of a path on the server ("decks/a.zip" or "__truncate/decks/a.zip").
    std::string url(const std::string& path) const { return baseURL() + (path.rfind('/', 0) == 0 ? path.substr(1) : path); }

    // How many requests asked for exactly this path ("/decks/a.zip") so far.
    int requestCount(const std::string& path) const
    {
        std::ifstream log(m_requestLog);
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line == path ? 1 : 0;
        return count;
    }
    // Every requested path so far, in the order the requests came.
    std::vector<std::string> requestedPaths() const
    {
        std::ifstream log(m_requestLog);
        std::vector<std::string> paths;
        for (std::string line; std::getline(log, line);)
            paths.push_back(line);
        return paths;
    }
    int totalRequestCount() const
    {
        std::ifstream log(m_requestLog);
        int count = 0;
        for (std::string line; std::getline(log, line);)
            ++count;
        return count;
    }

private:
    static int readPort(int fd)
    {
        std::string line;
        // Generous: a busy machine can take long to start the interpreter.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 200) <= 0)
                continue;
            char c;
            if (::read(fd, &c, 1) != 1)
                return -1;
            if (c == '\n')
                return line.rfind("PORT ", 0) == 0 ? std::stoi(line.substr(5)) : -1;
            line += c;
        }
        return -1;
    }

    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    std::string m_requestLog;
    pid_t m_pid = -1;
    int m_port = -1;
};

} // namespace ZEQTest
