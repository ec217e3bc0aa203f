#pragma once

#include "ZEQQueue.h"

#include <functional>
#include <memory>

// A dispatch group: counts work that has entered and not yet left, and tells waiters when the
// count falls to zero. Copies refer to the same group.
class ZEQGroup {
public:
    ZEQGroup();

    void enter() const;
    void leave() const;
    // Runs the job on the queue as a member of the group.
    void async(const ZEQQueue& queue, std::function<void()> job) const;
    // Runs the job on the queue once the group is empty (at once if it is empty now).
    void notify(const ZEQQueue& queue, std::function<void()> job) const;
    // Waits (real time) for the group to empty; a negative time-out waits for ever.
    bool wait(double timeoutSeconds = -1) const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

// A counting semaphore with timed waits. Copies refer to the same semaphore.
class ZEQSemaphore {
public:
    explicit ZEQSemaphore(long value = 0);

    void signal() const;
    // Waits (real time) for a signal; a negative time-out waits for ever. Answers false on time-out.
    bool wait(double timeoutSeconds = -1) const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};
