#include "ZEQShutdown.h"

#include "ZEQBackgroundJobs.h"
#include "ZEQLog.h"
#include "ZEQQueue.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

namespace {

// Plain atomics: they stay valid while the static objects are destroyed, when late threads may
// still ask about them.
std::atomic<bool> g_quitting{false};
std::atomic<bool> g_sealed{false};

struct Entry {
    ZEQShutdown::Participant participant;
    std::atomic<bool> stopped{false};

    // A participant that registers while the quit begins could be reached twice.
    void stopOnce()
    {
        if (!stopped.exchange(true) && participant.stop)
            participant.stop();
    }
    bool isFinished() const { return !participant.isFinished || participant.isFinished(); }
};

struct Registry {
    std::mutex mutex;
    std::map<ZEQShutdown::Registration*, std::shared_ptr<Entry>> participants;
};

Registry& registry()
{
    // Never destroyed: tokens may be dropped by objects that outlive the static objects.
    static auto* shared = new Registry();
    return *shared;
}

std::vector<std::shared_ptr<Entry>> registeredParticipants()
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    std::vector<std::shared_ptr<Entry>> result;
    for (const auto& entry : shared.participants)
        result.push_back(entry.second);
    return result;
}

bool participantsFinished()
{
    for (const auto& entry : registeredParticipants())
        if (!entry->isFinished())
            return false;
    return true;
}

} // namespace

class ZEQShutdown::Registration {
public:
    ~Registration()
    {
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        shared.participants.erase(this);
    }
};

ZEQShutdown::Token ZEQShutdown::registerParticipant(Participant participant)
{
    auto token = std::make_shared<Registration>();
    auto entry = std::make_shared<Entry>();
    entry->participant = std::move(participant);
    {
        auto& all = registry();
        std::lock_guard lock(all.mutex);
        all.participants[token.get()] = entry;
    }
    // A service that starts while the process quits is stopped at once.
    if (g_quitting.load())
        entry->stopOnce();
    return token;
}

bool ZEQShutdown::isQuitting()
{
    return g_quitting.load();
}

bool ZEQShutdown::isSealed()
{
    return g_sealed.load();
}

std::vector<std::string> ZEQShutdown::busyWork()
{
    std::vector<std::string> busy;
    for (const auto& [label, jobs] : ZEQBackgroundJobs::busyQueues())
        busy.push_back(label + " (" + std::to_string(jobs) + (jobs == 1 ? " job)" : " jobs)"));
    for (const auto& entry : registeredParticipants())
        if (!entry->isFinished())
            busy.push_back(entry->participant.name);
    return busy;
}

ZEQShutdown::Result ZEQShutdown::quit(double limitSeconds)
{
    Result result;
    if (g_quitting.exchange(true))
        return result;
    for (const auto& entry : registeredParticipants())
        entry->stopOnce();

    // Background work may wait for completions on the main queue, so the main queue keeps running
    // while the rest finishes. Work is idle only when no background job is queued or running and
    // the main queue has nothing left that could start more.
    auto idle = [] {
        return ZEQBackgroundJobs::busyQueues().empty() && participantsFinished() && !ZEQBackgroundJobs::hasPendingMainJobs();
    };
    result.finishedInTime = ZEQQueue::runMainUntil(idle, limitSeconds);
    if (!result.finishedInTime) {
        result.stillRunning = busyWork();
        std::string waiting;
        for (const auto& name : result.stillRunning)
            waiting += (waiting.empty() ? "" : ", ") + name;
        char limit[32];
        std::snprintf(limit, sizeof limit, "%.1f", limitSeconds);
        ZEQLog(std::string("Quitting after waiting ") + limit
               + " s for background work; still running: " + (waiting.empty() ? "main-queue jobs" : waiting));
    }
    g_sealed.store(true);
    return result;
}

void ZEQShutdown::resetForTesting()
{
    g_sealed.store(false);
    g_quitting.store(false);
}
