#include "ZEQFileCoordinator.h"

#include "ZEQLog.h"
#include "ZEQOperationQueue.h"
#include "ZEQQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <list>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

struct Claim {
    std::string path; // normalised
    bool write = false;
};

struct Grant {
    std::uint64_t id = 0;
    std::thread::id thread;
    Claim claim;
};

struct Request {
    std::thread::id thread;
    std::vector<Claim> claims;
    bool nested = false; // the thread already holds claims
};

std::string normalisedPath(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error)
        absolute = fs::path(path);
    std::string normal = absolute.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

// Whether `inner` equals `outer` or lies inside it.
bool isWithin(const std::string& inner, const std::string& outer)
{
    if (outer == "/")
        return true;
    return inner.size() >= outer.size() && inner.compare(0, outer.size(), outer) == 0
           && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

bool related(const Claim& a, const Claim& b)
{
    return isWithin(a.path, b.path) || isWithin(b.path, a.path);
}

bool excludes(const Claim& a, const Claim& b)
{
    return (a.write || b.write) && related(a, b);
}

std::string describe(const std::vector<Claim>& claims)
{
    std::string text;
    for (const auto& claim : claims) {
        if (!text.empty())
            text += " and ";
        text += (claim.write ? "writing " : "reading ") + claim.path;
    }
    return text;
}

std::atomic<double> g_waitReportIntervalSeconds{10.0};

// The one table of claims of the process. Every coordinator asks it; it grants, queues and
// releases claims under one mutex.
class ClaimTable {
public:
    static ClaimTable& shared()
    {
        static auto* table = new ClaimTable();
        return *table;
    }

    // Waits until every claim of the request can be granted, then grants them together.
    ZEQResult<std::vector<std::uint64_t>> acquire(std::vector<Claim> claims)
    {
        std::unique_lock lock(m_mutex);
        auto self = std::this_thread::get_id();
        Request request{self, std::move(claims), holdsClaims(self)};
        for (const auto& claim : request.claims)
            if (!compatibleWithOwnClaims(claim, self))
                return failure(request, "it lies under a claim of the same thread that excludes it");

        auto position = m_waiting.insert(m_waiting.end(), &request);
        auto started = std::chrono::steady_clock::now();
        auto nextReport = started + reportInterval();
        while (!grantable(request, position)) {
            if (request.nested && closesCycle(request)) {
                m_waiting.erase(position);
                m_changed.notify_all();
                return failure(request, "it would wait for a thread that waits for this one");
            }
            if (m_changed.wait_until(lock, nextReport) == std::cv_status::timeout) {
                auto now = std::chrono::steady_clock::now();
                ZEQLogf("ZEQFileCoordinator: still waiting after %.1f s for %s", std::chrono::duration<double>(now - started).count(),
                        describe(request.claims).c_str());
                nextReport = now + reportInterval();
            }
        }
        m_waiting.erase(position);
        std::vector<std::uint64_t> ids;
        for (const auto& claim : request.claims) {
            ids.push_back(++m_lastGrantId);
            m_grants.push_back(Grant{ids.back(), self, claim});
        }
        return ids;
    }

    void release(const std::vector<std::uint64_t>& ids)
    {
        {
            std::lock_guard lock(m_mutex);
            std::erase_if(m_grants, [&ids](const Grant& grant) { return std::find(ids.begin(), ids.end(), grant.id) != ids.end(); });
        }
        m_changed.notify_all();
    }

private:
    static std::chrono::steady_clock::duration reportInterval()
    {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(g_waitReportIntervalSeconds.load()));
    }

    bool holdsClaims(std::thread::id thread) const
    {
        return std::any_of(m_grants.begin(), m_grants.end(), [thread](const Grant& g) { return g.thread == thread; });
    }

    // A thread's own claims never block it: a claim covered by its own write, or a read beside
    // its own reads, is granted at once. Anything else they exclude would wait for ever.
    bool compatibleWithOwnClaims(const Claim& claim, std::thread::id self) const
    {
        bool coveredByOwnWrite = std::any_of(m_grants.begin(), m_grants.end(), [&](const Grant& g) {
            return g.thread == self && g.claim.write && isWithin(claim.path, g.claim.path);
        });
        if (coveredByOwnWrite)
            return true;
        return std::none_of(m_grants.begin(), m_grants.end(), [&](const Grant& g) { return g.thread == self && excludes(claim, g.claim); });
    }

    bool grantable(const Request& request, std::list<Request*>::iterator position) const
    {
        if (!blockersOf(request).empty())
            return false;
        if (request.nested)
            return true;
        // First come, first served among claims that exclude each other.
        for (auto it = m_waiting.begin(); it != position; ++it)
            for (const auto& earlier : (*it)->claims)
                for (const auto& claim : request.claims)
                    if (excludes(claim, earlier))
                        return false;
        return true;
    }

    // Threads whose granted claims exclude one of the request's.
    std::set<std::thread::id> blockersOf(const Request& request) const
    {
        std::set<std::thread::id> blockers;
        for (const auto& grant : m_grants) {
            if (grant.thread == request.thread)
                continue;
            for (const auto& claim : request.claims)
                if (excludes(claim, grant.claim))
                    blockers.insert(grant.thread);
        }
        return blockers;
    }

    // Only threads that hold claims can be waited for, and such a thread asks only nested
    // requests, which wait for granted claims alone. So a deadlock is a cycle through the
    // nested requests' blockers.
    bool closesCycle(const Request& request) const
    {
        std::vector<std::thread::id> pending;
        for (auto id : blockersOf(request))
            pending.push_back(id);
        std::set<std::thread::id> visited;
        while (!pending.empty()) {
            auto thread = pending.back();
            pending.pop_back();
            if (thread == request.thread)
                return true;
            if (!visited.insert(thread).second)
                continue;
            for (const Request* waiting : m_waiting)
                if (waiting->thread == thread && waiting->nested)
                    for (auto id : blockersOf(*waiting))
                        pending.push_back(id);
        }
        return false;
    }

    ZEQError failure(const Request& request, const std::string& reason) const
    {
        bool writing = std::any_of(request.claims.begin(), request.claims.end(), [](const Claim& c) { return c.write; });
        auto error = ZEQError::make(ZEQCocoaErrorDomain, writing ? ZEQFileWriteUnknownError : ZEQFileReadUnknownError,
                                    "The coordinated access for " + describe(request.claims) + " cannot be granted because " + reason + ".",
                                    {{"NSFilePath", request.claims.front().path}});
        ZEQLogError("ZEQFileCoordinator", error);
        return error;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Grant> m_grants;
    std::list<Request*> m_waiting;
    std::uint64_t m_lastGrantId = 0;
};

// Registered presenters, held weakly.
class PresenterRegistry {
public:
    static PresenterRegistry& shared()
    {
        static auto* registry = new PresenterRegistry();
        return *registry;
    }

    void add(const std::shared_ptr<ZEQFilePresenter>& presenter)
    {
        if (!presenter)
            return;
        std::lock_guard lock(m_mutex);
        prune();
        for (const auto& entry : m_entries)
            if (entry.raw == presenter.get())
                return;
        m_entries.push_back({presenter.get(), presenter});
    }

    void remove(const ZEQFilePresenter* presenter)
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_entries, [presenter](const Entry& e) { return e.raw == presenter; });
        prune();
    }

    std::vector<std::shared_ptr<ZEQFilePresenter>> live(const ZEQFilePresenter* except)
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::shared_ptr<ZEQFilePresenter>> presenters;
        for (const auto& entry : m_entries)
            if (entry.raw != except)
                if (auto presenter = entry.weak.lock())
                    presenters.push_back(std::move(presenter));
        return presenters;
    }

private:
    struct Entry {
        const ZEQFilePresenter* raw;
        std::weak_ptr<ZEQFilePresenter> weak;
    };

    void prune()
    {
        std::erase_if(m_entries, [](const Entry& e) { return e.weak.expired(); });
    }

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

void deliver(const std::shared_ptr<ZEQFilePresenter>& presenter, std::function<void(ZEQFilePresenter&)> notice)
{
    std::weak_ptr<ZEQFilePresenter> weak = presenter;
    auto job = [weak, notice = std::move(notice)] {
        if (auto target = weak.lock())
            notice(*target);
    };
    if (auto* queue = presenter->presentedItemOperationQueue())
        queue->addOperation(std::move(job));
    else
        ZEQQueue::main().async(std::move(job));
}

// The presenter paths are asked outside every lock of ours: a presenter may take its own locks.
void notifyPresentersOfWrites(const std::vector<std::string>& writtenPaths, const ZEQFilePresenter* except)
{
    for (const auto& presenter : PresenterRegistry::shared().live(except)) {
        std::string item = normalisedPath(presenter->presentedItemPath());
        for (const auto& written : writtenPaths) {
            if (written == item)
                deliver(presenter, [](ZEQFilePresenter& p) { p.presentedItemDidChange(); });
            else if (isWithin(written, item))
                deliver(presenter, [written](ZEQFilePresenter& p) { p.presentedSubitemDidChangeAtPath(written); });
        }
    }
}

// Holds granted claims for one scope, so that they are released even when an accessor throws.
class HeldClaims {
public:
    explicit HeldClaims(std::vector<std::uint64_t> ids)
        : m_ids(std::move(ids))
    {
    }
    ~HeldClaims() { ClaimTable::shared().release(m_ids); }
    HeldClaims(const HeldClaims&) = delete;
    HeldClaims& operator=(const HeldClaims&) = delete;

private:
    std::vector<std::uint64_t> m_ids;
};

ZEQError emptyPathError(bool writing)
{
    auto error = ZEQError::make(ZEQCocoaErrorDomain, writing ? ZEQFileWriteUnknownError : ZEQFileReadUnknownError,
                                "A coordinated access needs a path.");
    ZEQLogError("ZEQFileCoordinator", error);
    return error;
}

} // namespace

struct ZEQFileCoordinator::Impl {
    std::shared_ptr<ZEQFilePresenter> presenter;

    // Takes the claims together, runs the body, releases them and then tells the other presenters
    // about the written paths.
    ZEQStatus perform(const std::vector<std::pair<std::string, bool>>& items, const std::function<void()>& body)
    {
        std::vector<Claim> claims;
        std::vector<std::string> written;
        for (const auto& [path, write] : items) {
            if (path.empty())
                return emptyPathError(write);
            claims.push_back({normalisedPath(path), write});
            if (write && std::find(written.begin(), written.end(), claims.back().path) == written.end())
                written.push_back(claims.back().path);
        }
        auto granted = ClaimTable::shared().acquire(std::move(claims));
        if (!granted)
            return granted.error();
        {
            HeldClaims held(std::move(granted.value()));
            body();
        }
        if (!written.empty())
            notifyPresentersOfWrites(written, presenter.get());
        return {};
    }
};

ZEQFileCoordinator::ZEQFileCoordinator(std::shared_ptr<ZEQFilePresenter> presenter)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->presenter = std::move(presenter);
}

ZEQFileCoordinator::~ZEQFileCoordinator() = default;

ZEQStatus ZEQFileCoordinator::coordinateReadingItemAtPath(const std::string& path, unsigned,
                                                          const std::function<void(const std::string&)>& accessor)
{
    return m_impl->perform({{path, false}}, [&] { accessor(path); });
}

ZEQStatus ZEQFileCoordinator::coordinateWritingItemAtPath(const std::string& path, unsigned,
                                                          const std::function<void(const std::string&)>& accessor)
{
    return m_impl->perform({{path, true}}, [&] { accessor(path); });
}

ZEQStatus ZEQFileCoordinator::coordinateReadingItemAtPath(const std::string& readingPath, unsigned, const std::string& writingPath,
                                                          unsigned,
                                                          const std::function<void(const std::string&, const std::string&)>& accessor)
{
    return m_impl->perform({{readingPath, false}, {writingPath, true}}, [&] { accessor(readingPath, writingPath); });
}

ZEQStatus ZEQFileCoordinator::coordinateWritingItemAtPath(const std::string& firstPath, unsigned, const std::string& secondPath, unsigned,
                                                          const std::function<void(const std::string&, const std::string&)>& accessor)
{
    return m_impl->perform({{firstPath, true}, {secondPath, true}}, [&] { accessor(firstPath, secondPath); });
}

void ZEQFileCoordinator::addFilePresenter(const std::shared_ptr<ZEQFilePresenter>& presenter)
{
    PresenterRegistry::shared().add(presenter);
}

void ZEQFileCoordinator::removeFilePresenter(const ZEQFilePresenter* presenter)
{
    PresenterRegistry::shared().remove(presenter);
}

double ZEQFileCoordinator::setWaitReportIntervalSeconds(double seconds)
{
    return g_waitReportIntervalSeconds.exchange(seconds);
}
