#include "ZEQFileCoordinator.h"

#include "ZEQLog.h"
#include "ZEQOperationQueue.h"
#include "ZEQQueue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <list>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// A claim on a normalised path. The path is the caller's own string when that is normal already,
// else the normalised copy the claim keeps; a claim lives in its coordinated access's frame and is
// never moved while it is held.
struct Claim {
    std::string normalised; // only for a path that was not normal
    std::string_view path;
    bool write = false;
};

// At most two items per coordinated access.
constexpr std::size_t kMostClaims = 2;

struct Grant {
    std::uint64_t id = 0;
    std::thread::id thread;
    const Claim* claim = nullptr; // held by the granted access until it releases the grant
};

struct Request {
    std::thread::id thread;
    const Claim* claims = nullptr;
    std::size_t claimCount = 0;
    bool nested = false; // the thread already holds claims

    const Claim* begin() const { return claims; }
    const Claim* end() const { return claims + claimCount; }
};

// Grant identifiers of one access, as many as its claims.
struct GrantIds {
    std::array<std::uint64_t, kMostClaims> ids{};
    std::size_t count = 0;
};

// Whether the path is absolute and has the form normalisedPath gives it already: no empty, "." or
// ".." component and no "/" at its end. Deck folders and the files in them mostly are.
bool isNormalAbsolutePath(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return false;
    if (path.size() == 1)
        return true;
    if (path.back() == '/')
        return false;
    std::size_t start = 1;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string normalisedPath(const std::string& path)
{
    namespace fs = std::filesystem;
    if (isNormalAbsolutePath(path))
        return path;
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error)
        absolute = fs::path(path);
    std::string normal = absolute.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

// Points the claim at the path, normalising it only when it is not normal yet. The path must
// outlive the claim.
void claimPath(Claim& claim, const std::string& path, bool write)
{
    claim.write = write;
    if (isNormalAbsolutePath(path)) {
        claim.path = path;
        return;
    }
    claim.normalised = normalisedPath(path);
    claim.path = claim.normalised;
}

// Whether `inner` equals `outer` or lies inside it.
bool isWithin(std::string_view inner, std::string_view outer)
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

std::string describe(const Request& request)
{
    std::string text;
    for (const auto& claim : request) {
        if (!text.empty())
            text += " and ";
        text += claim.write ? "writing " : "reading ";
        text += claim.path;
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

    // Waits until every claim of the request can be granted, then grants them together. The
    // claims must stay where they are until their grants are released. A request that nothing
    // holds back is granted without joining the waiting list.
    ZEQResult<GrantIds> acquire(const Claim* claims, std::size_t claimCount)
    {
        std::unique_lock lock(m_mutex);
        auto self = std::this_thread::get_id();
        Request request{self, claims, claimCount, holdsClaims(self)};
        for (const auto& claim : request)
            if (!compatibleWithOwnClaims(claim, self))
                return failure(request, "it lies under a claim of the same thread that excludes it");

        if (!grantable(request, m_waiting.end())) {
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
                            describe(request).c_str());
                    nextReport = now + reportInterval();
                }
            }
            m_waiting.erase(position);
        }
        GrantIds granted;
        for (const auto& claim : request) {
            granted.ids[granted.count++] = ++m_lastGrantId;
            m_grants.push_back(Grant{m_lastGrantId, self, &claim});
        }
        return granted;
    }

    void release(const GrantIds& granted)
    {
        {
            std::lock_guard lock(m_mutex);
            auto end = granted.ids.begin() + static_cast<std::ptrdiff_t>(granted.count);
            std::erase_if(m_grants, [&](const Grant& grant) { return std::find(granted.ids.begin(), end, grant.id) != end; });
            // Only a waiting claim can need to hear of the release.
            if (m_waiting.empty())
                return;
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
            return g.thread == self && g.claim->write && isWithin(claim.path, g.claim->path);
        });
        if (coveredByOwnWrite)
            return true;
        return std::none_of(m_grants.begin(), m_grants.end(),
                            [&](const Grant& g) { return g.thread == self && excludes(claim, *g.claim); });
    }

    bool grantable(const Request& request, std::list<Request*>::iterator position) const
    {
        if (isBlocked(request))
            return false;
        if (request.nested)
            return true;
        // First come, first served among claims that exclude each other.
        for (auto it = m_waiting.begin(); it != position; ++it)
            for (const auto& earlier : **it)
                for (const auto& claim : request)
                    if (excludes(claim, earlier))
                        return false;
        return true;
    }

    // Whether another thread's granted claim excludes one of the request's.
    bool isBlocked(const Request& request) const
    {
        return std::any_of(m_grants.begin(), m_grants.end(), [&](const Grant& grant) {
            return grant.thread != request.thread
                   && std::any_of(request.begin(), request.end(), [&](const Claim& claim) { return excludes(claim, *grant.claim); });
        });
    }

    // Threads whose granted claims exclude one of the request's.
    std::set<std::thread::id> blockersOf(const Request& request) const
    {
        std::set<std::thread::id> blockers;
        for (const auto& grant : m_grants) {
            if (grant.thread == request.thread)
                continue;
            for (const auto& claim : request)
                if (excludes(claim, *grant.claim))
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
        bool writing = std::any_of(request.begin(), request.end(), [](const Claim& c) { return c.write; });
        auto error = ZEQError::make(ZEQCocoaErrorDomain, writing ? ZEQFileWriteUnknownError : ZEQFileReadUnknownError,
                                    "The coordinated access for " + describe(request) + " cannot be granted because " + reason + ".",
                                    {{"NSFilePath", std::string(request.claims[0].path)}});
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
        for (auto& entry : m_entries) {
            if (entry.raw == presenter.get()) {
                // A presenter that went away unremoved may have left its address to this one.
                if (entry.weak.expired())
                    entry.weak = presenter;
                return;
            }
        }
        // Presenters that went away unremoved are dropped once the list has doubled since they
        // were last dropped: registering a shelf of decks then takes time in proportion to the
        // decks, not to their square.
        if (m_entries.size() >= m_pruneAtSize) {
            std::erase_if(m_entries, [](const Entry& e) { return e.weak.expired(); });
            m_pruneAtSize = std::max(kSmallestPruneSize, 2 * m_entries.size());
        }
        m_entries.push_back({presenter.get(), presenter});
    }

    void remove(const ZEQFilePresenter* presenter)
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find_if(m_entries.begin(), m_entries.end(), [presenter](const Entry& e) { return e.raw == presenter; });
        if (found != m_entries.end())
            m_entries.erase(found);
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

    static constexpr std::size_t kSmallestPruneSize = 16;

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::size_t m_pruneAtSize = kSmallestPruneSize;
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
    explicit HeldClaims(const GrantIds& granted)
        : m_granted(granted)
    {
    }
    ~HeldClaims() { ClaimTable::shared().release(m_granted); }
    HeldClaims(const HeldClaims&) = delete;
    HeldClaims& operator=(const HeldClaims&) = delete;

private:
    GrantIds m_granted;
};

ZEQError emptyPathError(bool writing)
{
    auto error = ZEQError::make(ZEQCocoaErrorDomain, writing ? ZEQFileWriteUnknownError : ZEQFileReadUnknownError,
                                "A coordinated access needs a path.");
    ZEQLogError("ZEQFileCoordinator", error);
    return error;
}

struct Item {
    const std::string& path;
    bool write;
};

// Takes the claims together, runs the body, releases them and then tells the presenters other than
// the coordinator's own about the written paths. A read that nothing else holds back allocates
// nothing here.
ZEQStatus perform(std::initializer_list<Item> items, const ZEQFilePresenter* presenter, const std::function<void()>& body)
{
    std::array<Claim, kMostClaims> claims;
    std::size_t count = 0;
    bool writes = false;
    for (const auto& item : items) {
        if (item.path.empty())
            return emptyPathError(item.write);
        claimPath(claims[count++], item.path, item.write);
        writes = writes || item.write;
    }
    auto granted = ClaimTable::shared().acquire(claims.data(), count);
    if (!granted)
        return granted.error();
    {
        HeldClaims held(granted.value());
        body();
    }
    if (writes) {
        std::vector<std::string> written;
        for (std::size_t i = 0; i < count; ++i) {
            std::string path(claims[i].path);
            if (claims[i].write && std::find(written.begin(), written.end(), path) == written.end())
                written.push_back(std::move(path));
        }
        notifyPresentersOfWrites(written, presenter);
    }
    return {};
}

} // namespace

ZEQFileCoordinator::ZEQFileCoordinator(std::shared_ptr<ZEQFilePresenter> presenter)
    : m_presenter(std::move(presenter))
{
}

ZEQFileCoordinator::~ZEQFileCoordinator() = default;

ZEQStatus ZEQFileCoordinator::coordinateReadingItemAtPath(const std::string& path, unsigned,
                                                          const std::function<void(const std::string&)>& accessor)
{
    return perform({{path, false}}, m_presenter.get(), [&] { accessor(path); });
}

ZEQStatus ZEQFileCoordinator::coordinateWritingItemAtPath(const std::string& path, unsigned,
                                                          const std::function<void(const std::string&)>& accessor)
{
    return perform({{path, true}}, m_presenter.get(), [&] { accessor(path); });
}

ZEQStatus ZEQFileCoordinator::coordinateReadingItemAtPath(const std::string& readingPath, unsigned, const std::string& writingPath,
                                                          unsigned,
                                                          const std::function<void(const std::string&, const std::string&)>& accessor)
{
    return perform({{readingPath, false}, {writingPath, true}}, m_presenter.get(), [&] { accessor(readingPath, writingPath); });
}

ZEQStatus ZEQFileCoordinator::coordinateWritingItemAtPath(const std::string& firstPath, unsigned, const std::string& secondPath, unsigned,
                                                          const std::function<void(const std::string&, const std::string&)>& accessor)
{
    return perform({{firstPath, true}, {secondPath, true}}, m_presenter.get(), [&] { accessor(firstPath, secondPath); });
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
