#pragma once

#include <mutex>
#include <optional>

// A value made when it is first asked for, once, by whichever thread asks first; for the parts of
// an object that most such objects never use (a deck's own queues). Later calls hand out the same
// value without making anything.
template <typename T>
class ZEQMadeOnFirstUse {
public:
    ZEQMadeOnFirstUse() = default;
    ZEQMadeOnFirstUse(const ZEQMadeOnFirstUse&) = delete;
    ZEQMadeOnFirstUse& operator=(const ZEQMadeOnFirstUse&) = delete;

    // `make` returns the value; it runs on the first call only.
    template <typename Make>
    T& get(const Make& make) const
    {
        std::call_once(m_once, [&] { m_value.emplace(make()); });
        return *m_value;
    }

private:
    mutable std::once_flag m_once;
    mutable std::optional<T> m_value;
};
