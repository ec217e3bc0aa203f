#pragma once

#include "ZEQQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// One unit of work of an operation queue. A cancelled operation that has not started yet is
// finished without running; a running one can ask isCancelled() and stop early.
class ZEQOperation {
public:
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }
    bool isFinished() const { return m_finished.load(); }
    bool isExecuting() const { return m_executing.load(); }

private:
    friend class ZEQOperationQueue;
    std::function<void(const ZEQOperation&)> m_body;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_executing{false};
};

// A named queue of operations that runs at most `maxConcurrentOperationCount` of them at once
// on the global pool, or, for `mainQueue()`, on the main queue.
class ZEQOperationQueue {
public:
    static constexpr int kDefaultMaxConcurrentOperationCount = -1; // as many as the pool allows

    explicit ZEQOperationQueue(std::string name = {}, int maxConcurrentOperationCount = kDefaultMaxConcurrentOperationCount);
    ~ZEQOperationQueue();
    ZEQOperationQueue(const ZEQOperationQueue&) = delete;
    ZEQOperationQueue& operator=(const ZEQOperationQueue&) = delete;

    static ZEQOperationQueue& mainQueue();
    // The operation queue whose operation the calling thread runs, or nullptr.
    static ZEQOperationQueue* currentQueue();

    std::shared_ptr<ZEQOperation> addOperation(std::function<void()> body);
    std::shared_ptr<ZEQOperation> addOperationWithCancellation(std::function<void(const ZEQOperation&)> body);
    void cancelAllOperations();
    // Waits (real time) until nothing is queued or running; a negative time-out waits for ever.
    bool waitUntilAllOperationsAreFinished(double timeoutSeconds = -1);

    const std::string& name() const;
    void setName(std::string name);
    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);
    std::size_t operationCount() const;
    void setSuspended(bool suspended);
    bool isSuspended() const;

    struct Impl;

private:
    explicit ZEQOperationQueue(ZEQQueue target, std::string name);
    std::shared_ptr<Impl> m_impl;
};
