/*
 * Carries quit signals from a signal handler to the Qt event loop through a pipe. The handler
 * writes the signal's number as one byte, and a socket notifier made by listen reads it and quits.
 * A byte written before listen runs waits in the pipe.
 */
#include "ZEQQuitSignals.h"

#include "ZEQLog.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_wakeFds[2] = {-1, -1};
std::atomic<int> g_signalsSeen{0};

// Async-signal-safe: a byte into the pipe wakes the event loop, which does the rest.
void onQuitSignal(int signal)
{
    // fetch_add returns the count before this signal, so the first one gets 0 and goes on; a
    // second SIGINT exits with 128 + 2 = 130.
    if (g_signalsSeen.fetch_add(1) > 0)
        ::_exit(128 + signal);
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] ssize_t written = ::write(g_wakeFds[1], &byte, 1);
}

} // namespace

void ZEQQuitSignals::install()
{
    if (g_wakeFds[0] >= 0)
        return;
    // Non-blocking, so that the read loop in listen stops at an empty pipe instead of hanging the
    // event loop.
    if (::pipe2(g_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        ZEQ_LOG_ERROR("Could not make the pipe for quit signals; SIGTERM and SIGINT end the game at once");
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void ZEQQuitSignals::listen()
{
    if (g_wakeFds[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(g_wakeFds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        while (::read(g_wakeFds[0], &byte, 1) > 0) {
        }
        ZEQLog(std::string("Quitting on signal ") + (byte == SIGINT ? "SIGINT" : "SIGTERM"));
        QCoreApplication::quit();
    });
}
