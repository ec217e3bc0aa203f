#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The orderly end of the process. Quitting stops the services that take new work from outside
// (the HTTP clients cancel their requests, capture and recording stop), then runs the main queue
// until every background queue, strand and service has finished what it was doing, and finally
// seals the process: from then on the background queues drop new jobs and the clock fires no more
// timers, so nothing runs while the application object and the static objects go away.
//
// A service that owns threads registers itself while it has work that quitting must stop and
// wait for; it keeps the returned token and drops it when it has stopped on its own.
class ZEQShutdown {
public:
    struct Participant {
        std::string name;                 // named in the log when quitting waits too long for it
        std::function<void()> stop;       // called once on the main thread when quitting begins
        std::function<bool()> isFinished; // polled on the main thread until it answers true
    };
    class Registration;
    using Token = std::shared_ptr<Registration>;

    // Thread-safe. The participant stays registered as long as the token lives. When quitting
    // has already begun, its stop function is called on the caller's thread before this returns.
    static Token registerParticipant(Participant participant);

    struct Result {
        bool finishedInTime = true;
        std::vector<std::string> stillRunning; // what was still busy when the time was up
    };
    // Main thread only, once per process: stops intake, waits up to `limitSeconds` (real time)
    // while running the main queue, writes what it still waits for to the log when the limit
    // passes, and seals the process either way.
    static Result quit(double limitSeconds = kDefaultLimitSeconds);

    // Whether quitting has begun.
    static bool isQuitting();
    // Whether the process is sealed: background work is over and new jobs are dropped.
    static bool isSealed();

    // The names of the busy background queues and unfinished participants, with a count each.
    static std::vector<std::string> busyWork();

    // Tests only: forgets that the process quit, so that the next test starts afresh.
    static void resetForTesting();

    static constexpr double kDefaultLimitSeconds = 5;
};
