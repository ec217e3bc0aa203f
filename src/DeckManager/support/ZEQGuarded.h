#pragma once

#include <mutex>
#include <utility>

// A value that several queues read and write: every read hands out a copy and every write
// replaces the whole value, each under the value's own lock. The replaced value is destroyed
// after the lock is released, so that destructors never run under it.
template <typename T>
class ZEQGuarded {
public:
    ZEQGuarded() = default;
    explicit ZEQGuarded(T value)
        : m_value(std::move(value))
    {
    }
    ZEQGuarded(const ZEQGuarded&) = delete;
    ZEQGuarded& operator=(const ZEQGuarded&) = delete;

    T get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }

    void set(T value)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::swap(m_value, value);
        }
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};
