#pragma once

#include <mutex>
#include <string>
#include <utility>

// A named serial section: blocks given to `sync` run one at a time, each on its caller's thread,
// the way a synchronous dispatch onto an idle serial queue runs. No caller ever waits for a
// worker of the pool, so the main thread may use it without waiting for another queue.
//
// A block must only read, write or copy what the section guards (and hand work to other queues
// asynchronously); it must not wait for anything nor enter the same section again.
class ZEQSerialSection {
public:
    explicit ZEQSerialSection(std::string label)
        : m_label(std::move(label))
    {
    }
    ZEQSerialSection(const ZEQSerialSection&) = delete;
    ZEQSerialSection& operator=(const ZEQSerialSection&) = delete;

    template <typename Block>
    auto sync(Block&& block) const -> decltype(block())
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return block();
    }

    const std::string& label() const { return m_label; }

private:
    std::string m_label;
    mutable std::mutex m_mutex;
};
