#pragma once

#include "ZEQFileCoordinator.h"
#include "ZEQOperationQueue.h"

#include <memory>
#include <string>

// A file presenter that writes a log line for every notice it receives about its item, to watch
// coordinated access to a location while debugging.
class NSQFileCoordinationLogger : public ZEQFilePresenter {
public:
    // On the main queue: keeps a new logger for the path in a shared map (made on first use).
    // An empty path does nothing.
    static void registerLoggerAtURL(const std::string& path);
    // On the main queue: drops the path's logger, which stops presenting.
    static void unregisterLoggerAtURL(const std::string& path);

    // A logger presenting the path, registered with file coordination until it is destroyed.
    static std::shared_ptr<NSQFileCoordinationLogger> initWithURL(const std::string& path);
    ~NSQFileCoordinationLogger() override;

    std::string presentedItemPath() const override { return m_path; }
    ZEQOperationQueue* presentedItemOperationQueue() override { return &m_presenterQueue; }

    void presentedItemDidChange() override;
    void presentedSubitemDidAppearAtPath(const std::string& path) override;
    void presentedSubitemAtPathDidMoveToPath(const std::string& oldPath, const std::string& newPath) override;
    void presentedSubitemDidChangeAtPath(const std::string& path) override;

private:
    struct Key {};

public:
    NSQFileCoordinationLogger(Key, std::string path);

private:
    std::string m_path;
    ZEQOperationQueue m_presenterQueue{"NSQFileCoordinationLogger", 1};
};
