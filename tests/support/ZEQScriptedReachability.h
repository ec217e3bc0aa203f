#pragma once

// A network whose reachability a test sets by hand, put in place of the platform's for every
// NSQReachability made while the object exists.

#include "NSQReachability.h"
#include "ZEQQueue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ZEQTest {

class ScriptedReachability {
public:
    ScriptedReachability()
        : m_network(std::make_shared<Network>())
    {
        auto network = m_network;
        NSQReachability::setBackendFactory([network](const NSQReachabilityTarget& target) -> std::unique_ptr<NSQReachabilityBackend> {
            {
                std::lock_guard lock(network->mutex);
                network->targets.push_back(target);
                if (network->refuseBackends)
                    return nullptr;
            }
            return std::make_unique<Backend>(network);
        });
    }
    ~ScriptedReachability() { NSQReachability::setBackendFactory(nullptr); }
    ScriptedReachability(const ScriptedReachability&) = delete;
    ScriptedReachability& operator=(const ScriptedReachability&) = delete;

    // The flags every backend answers from now on (none: they cannot be read), without a notice.
    void setFlags(std::optional<NSQReachabilityFlags> flags)
    {
        std::lock_guard lock(m_network->mutex);
        m_network->flags = flags;
    }
    // Sets the flags and reports a change to every watching backend, as the platform does; call
    // on the main thread.
    void change(std::optional<NSQReachabilityFlags> flags)
    {
        setFlags(flags);
        std::vector<std::function<void()>> handlers;
        {
            std::lock_guard lock(m_network->mutex);
            handlers = m_network->handlers();
        }
        for (auto& handler : handlers)
            handler();
    }
    void goOffline() { change(NSQReachabilityFlags{0}); }
    void goOnline() { change(NSQReachabilityFlagReachable); }
    // Makes the factory answer no backend, as a platform that makes no reachability object.
    void refuseBackends(bool refuse)
    {
        std::lock_guard lock(m_network->mutex);
        m_network->refuseBackends = refuse;
    }
    // The targets backends were asked for, in order.
    std::vector<NSQReachabilityTarget> targets() const
    {
        std::lock_guard lock(m_network->mutex);
        return m_network->targets;
    }
    // How many backends currently watch for changes.
    std::size_t watcherCount() const
    {
        std::lock_guard lock(m_network->mutex);
        return m_network->handlers().size();
    }

private:
    struct Backend;
    struct Network {
        mutable std::mutex mutex;
        std::optional<NSQReachabilityFlags> flags = NSQReachabilityFlagReachable;
        bool refuseBackends = false;
        std::vector<NSQReachabilityTarget> targets;
        std::vector<Backend*> backends;
        std::vector<std::function<void()>> handlers() const;
    };
    struct Backend final : NSQReachabilityBackend {
        explicit Backend(std::shared_ptr<Network> network)
            : network(std::move(network))
        {
            std::lock_guard lock(this->network->mutex);
            this->network->backends.push_back(this);
        }
        ~Backend() override
        {
            std::lock_guard lock(network->mutex);
            std::erase(network->backends, this);
        }
        std::optional<NSQReachabilityFlags> flags() override
        {
            std::lock_guard lock(network->mutex);
            return network->flags;
        }
        void setChangeHandler(std::function<void()> changed) override
        {
            std::lock_guard lock(network->mutex);
            handler = std::move(changed);
        }
        std::shared_ptr<Network> network;
        std::function<void()> handler;
    };

    std::shared_ptr<Network> m_network;
};

inline std::vector<std::function<void()>> ScriptedReachability::Network::handlers() const
{
    std::vector<std::function<void()>> result;
    for (auto* backend : backends) {
        if (backend->handler)
            result.push_back(backend->handler);
    }
    return result;
}

} // namespace ZEQTest
