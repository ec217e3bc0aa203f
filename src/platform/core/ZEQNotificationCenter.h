#pragma once

#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using ZEQUserInfo = std::map<std::string, std::any>;

struct ZEQNotification {
    std::string name;
    std::shared_ptr<void> object; // the sender, or null
    ZEQUserInfo userInfo;

    // The user-info value under the key when it holds a T, else nullptr.
    template <typename T>
    const T* value(const std::string& key) const
    {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }

    // The sender as a T (the caller knows the sender's type from the notification's name).
    template <typename T>
    std::shared_ptr<T> objectAs() const
    {
        return std::static_pointer_cast<T>(object);
    }
};

// A registered observer. Removing it (or destroying the last reference) stops its deliveries,
// including ones already on their way to the main queue.
class ZEQNotificationObserver {
public:
    ~ZEQNotificationObserver();
    void remove();
    bool isRemoved() const { return m_removed.load(); }

private:
    friend class ZEQNotificationCenter;
    struct Entry;
    std::shared_ptr<Entry> m_entry;
    std::atomic<bool> m_removed{false};
};
using ZEQObserverToken = std::shared_ptr<ZEQNotificationObserver>;

// The default notification centre. Notifications can be posted from any thread.
//
// Callback observers run on the main queue: at once when the notification is posted on the main
// thread, otherwise as a main-queue job, in posting order. They hold their owner weakly and are
// skipped once it is gone. Method observers are called on the posting thread.
class ZEQNotificationCenter {
public:
    static ZEQNotificationCenter& defaultCenter();

    using Callback = std::function<void(const ZEQNotification&)>;

    // `object` filters by sender (nullptr: any sender); an empty `name` matches every name.
    [[nodiscard]] ZEQObserverToken addObserverForName(const std::string& name, const void* object, std::weak_ptr<void> owner,
                                                      Callback callback);
    // The same without an owner: the token alone decides how long it lives.
    [[nodiscard]] ZEQObserverToken addObserverForName(const std::string& name, const void* object, Callback callback);

    template <typename T>
    [[nodiscard]] ZEQObserverToken addObserver(const std::shared_ptr<T>& observer, void (T::*method)(const ZEQNotification&),
                                               const std::string& name, const void* object)
    {
        std::weak_ptr<T> weak = observer;
        return addEntry(name, object, weak, true, [weak, method](const ZEQNotification& note) {
            if (auto strong = weak.lock())
                ((*strong).*method)(note);
        });
    }

    void post(ZEQNotification notification);
    void postNotificationName(const std::string& name, std::shared_ptr<void> object = nullptr, ZEQUserInfo userInfo = {});

    std::size_t observerCount() const;

private:
    ZEQObserverToken addEntry(const std::string& name, const void* object, std::weak_ptr<void> owner, bool synchronous, Callback callback,
                              bool hasOwner = true);

    mutable std::mutex m_mutex;
    std::vector<std::weak_ptr<ZEQNotificationObserver::Entry>> m_entries;
};
