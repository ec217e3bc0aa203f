/*
 * Registers observers and delivers posted notifications to those that match by name and sender.
 * The token holds the entry strongly while the centre holds it weakly, so dropping the last token
 * ends the registration. A post collects matching entries under the mutex, then delivers with it
 * released, either directly or through the main queue. The removed flag is checked again at
 * delivery.
 */
#include "ZEQNotificationCenter.h"

#include "ZEQQueue.h"

#include <algorithm>

struct ZEQNotificationObserver::Entry {
    std::string name;
    const void* object = nullptr;
    std::weak_ptr<void> owner;
    // Tells a registration without an owner from one whose owner is gone; the weak pointer locks
    // to null in both cases.
    bool hasOwner = false;
    bool synchronous = false;
    ZEQNotificationCenter::Callback callback;
    std::atomic<bool> removed{false};

    bool matches(const ZEQNotification& note) const
    {
        return !removed.load() && (name.empty() || name == note.name) && (!object || object == note.object.get());
    }

    void deliver(const ZEQNotification& note) const
    {
        // A queued job holds the entry strongly, so it outlives its token. This check is what
        // stops a delivery after removal, also when an earlier callback of the same post did the
        // removing.
        if (removed.load())
            return;
        if (hasOwner) {
            // Keeps the owner alive until the callback returns.
            auto keepAlive = owner.lock();
            if (!keepAlive)
                return;
            callback(note);
            return;
        }
        callback(note);
    }
};

ZEQNotificationObserver::~ZEQNotificationObserver()
{
    remove();
}

void ZEQNotificationObserver::remove()
{
    // Only sets flags, so it can be called repeatedly. It doesn't wait for a callback that is
    // already running on another thread.
    m_removed.store(true);
    if (m_entry)
        m_entry->removed.store(true);
}

ZEQNotificationCenter& ZEQNotificationCenter::defaultCenter()
{
    static auto* center = new ZEQNotificationCenter();
    return *center;
}

ZEQObserverToken ZEQNotificationCenter::addObserverForName(const std::string& name, const void* object, std::weak_ptr<void> owner,
                                                           Callback callback)
{
    return addEntry(name, object, std::move(owner), false, std::move(callback));
}

ZEQObserverToken ZEQNotificationCenter::addObserverForName(const std::string& name, const void* object, Callback callback)
{
    return addEntry(name, object, {}, false, std::move(callback), false);
}

ZEQObserverToken ZEQNotificationCenter::addEntry(const std::string& name, const void* object, std::weak_ptr<void> owner, bool synchronous,
                                                 Callback callback, bool hasOwner)
{
    auto entry = std::make_shared<ZEQNotificationObserver::Entry>();
    entry->name = name;
    entry->object = object;
    entry->owner = std::move(owner);
    entry->hasOwner = hasOwner;
    entry->synchronous = synchronous;
    entry->callback = std::move(callback);

    auto token = std::make_shared<ZEQNotificationObserver>();
    token->m_entry = entry;

    std::lock_guard lock(m_mutex);
    // Drop entries whose tokens are gone while we are here.
    std::erase_if(m_entries, [](const auto& weak) {
        auto strong = weak.lock();
        return !strong || strong->removed.load();
    });
    m_entries.push_back(entry);
    return token;
}

void ZEQNotificationCenter::post(ZEQNotification notification)
{
    // Strong references keep the entries alive after the lock is released. Callbacks may then
    // register, remove or post without deadlock; an observer added during delivery doesn't receive
    // this notification.
    std::vector<std::shared_ptr<ZEQNotificationObserver::Entry>> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& weak : m_entries) {
            auto entry = weak.lock();
            if (entry && entry->matches(notification))
                matching.push_back(std::move(entry));
        }
    }
    if (matching.empty())
        return;

    bool onMain = ZEQQueue::isMainThread();
    std::shared_ptr<const ZEQNotification> shared;
    for (const auto& entry : matching) {
        if (entry->synchronous || onMain) {
            entry->deliver(notification);
            continue;
        }
        // One copy, made on first need, serves all deferred deliveries. From a worker thread, one
        // synchronous and two callback observers give one direct call and two main-queue jobs
        // sharing that copy.
        if (!shared)
            shared = std::make_shared<const ZEQNotification>(notification);
        ZEQQueue::main().async([entry, shared] { entry->deliver(*shared); });
    }
}

void ZEQNotificationCenter::postNotificationName(const std::string& name, std::shared_ptr<void> object, ZEQUserInfo userInfo)
{
    post(ZEQNotification{name, std::move(object), std::move(userInfo)});
}

std::size_t ZEQNotificationCenter::observerCount() const
{
    std::lock_guard lock(m_mutex);
    // Counts live entries rather than the list's size, which may include some not yet swept.
    return static_cast<std::size_t>(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& weak) {
        auto entry = weak.lock();
        return entry && !entry->removed.load();
    }));
}
