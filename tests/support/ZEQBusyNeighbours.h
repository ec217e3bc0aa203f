#pragma once

// Threads that keep cores busy while they live, for tests that must hold on a busy machine.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace ZEQTest {

class BusyNeighbours {
public:
    explicit BusyNeighbours(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                volatile std::uint64_t sink = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    sink = sink * 6364136223846793005ULL + 1;
            });
    }
    ~BusyNeighbours()
    {
        m_stop.store(true);
        for (auto& thread : m_threads)
            thread.join();
    }
    BusyNeighbours(const BusyNeighbours&) = delete;
    BusyNeighbours& operator=(const BusyNeighbours&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace ZEQTest
