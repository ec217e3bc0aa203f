#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// A worker thread fed by a queue a few items deep. `push` never blocks: when the queue is full the
// oldest waiting item is dropped and counted, so that a producer such as a camera keeps its pace
// and a slow consumer only loses frames.
template <typename T>
class ZEQBoundedWorkQueue {
public:
    ZEQBoundedWorkQueue(std::string name, std::size_t capacity, std::function<void(T&)> handler)
        : m_name(std::move(name))
        , m_capacity(capacity == 0 ? 1 : capacity)
        , m_handler(std::move(handler))
        , m_thread([this] { run(); })
    {
    }

    ~ZEQBoundedWorkQueue() { stop(); }

    ZEQBoundedWorkQueue(const ZEQBoundedWorkQueue&) = delete;
    ZEQBoundedWorkQueue& operator=(const ZEQBoundedWorkQueue&) = delete;

    void push(T item)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            if (m_items.size() >= m_capacity) {
                m_items.pop_front();
                ++m_dropped;
            }
            m_items.push_back(std::move(item));
        }
        m_changed.notify_all();
    }

    // Waits until every queued item has been handled (or the time-out in seconds has passed).
    bool waitUntilIdle(double timeoutSeconds)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return m_items.empty() && !m_busy; });
    }

    // Handles what is queued, then ends the thread. Idempotent; not from the worker itself.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }

    const std::string& name() const { return m_name; }
    std::uint64_t droppedCount() const { return m_dropped.load(); }
    std::uint64_t handledCount() const { return m_handled.load(); }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stopping || !m_items.empty(); });
            if (m_items.empty())
                return;
            T item = std::move(m_items.front());
            m_items.pop_front();
            m_busy = true;
            lock.unlock();
            m_handler(item);
            lock.lock();
            m_busy = false;
            ++m_handled;
            m_changed.notify_all();
        }
    }

    std::string m_name;
    std::size_t m_capacity;
    std::function<void(T&)> m_handler;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<T> m_items;
    bool m_stopping = false;
    bool m_busy = false;
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_handled{0};
    std::thread m_thread; // last: starts once everything above exists
};
