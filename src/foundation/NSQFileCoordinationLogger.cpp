/*
 * Logs file coordination notices for chosen paths. Registering and unregistering only queue work
 * on the main queue, where one shared map owns a logger per path. Creating a logger through
 * initWithURL adds it to file coordination, and its destructor removes it, so dropping the map
 * entry ends the logging unless someone else still holds the logger.
 */
#include "NSQFileCoordinationLogger.h"

#include "ZEQLog.h"
#include "ZEQQueue.h"

#include <map>

namespace {

// Touched on the main queue only.
std::map<std::string, std::shared_ptr<NSQFileCoordinationLogger>>*& registeredLoggers()
{
    // Answered by reference so that registration can store the map it creates. The map is never
    // deleted, so no loggers are destroyed by static cleanup at exit.
    static std::map<std::string, std::shared_ptr<NSQFileCoordinationLogger>>* loggers = nullptr;
    return loggers;
}

} // namespace

void NSQFileCoordinationLogger::registerLoggerAtURL(const std::string& path)
{
    if (path.empty())
        return;
    ZEQQueue::main().async([path] {
        auto*& loggers = registeredLoggers();
        // Registering a path again builds and registers the new logger before the assignment
        // releases the old one, so the path is not left unwatched in between.
        if (!loggers)
            loggers = new std::map<std::string, std::shared_ptr<NSQFileCoordinationLogger>>();
        (*loggers)[path] = initWithURL(path);
    });
}

void NSQFileCoordinationLogger::unregisterLoggerAtURL(const std::string& path)
{
    ZEQQueue::main().async([path] {
        // The map is still null when nothing has been registered; erasing a path that is not in it
        // does nothing.
        if (auto* loggers = registeredLoggers())
            loggers->erase(path);
    });
}

NSQFileCoordinationLogger::NSQFileCoordinationLogger(Key, std::string path)
    : m_path(std::move(path))
{
}

std::shared_ptr<NSQFileCoordinationLogger> NSQFileCoordinationLogger::initWithURL(const std::string& path)
{
    // Registration takes a shared pointer, which does not exist yet inside the constructor, so it
    // follows as a second step.
    auto logger = std::make_shared<NSQFileCoordinationLogger>(Key{}, path);
    ZEQFileCoordinator::addFilePresenter(logger);
    return logger;
}

// Runs only once no shared owner is left, so a raw pointer is all that can be passed here.
NSQFileCoordinationLogger::~NSQFileCoordinationLogger()
{
    ZEQFileCoordinator::removeFilePresenter(this);
}

void NSQFileCoordinationLogger::presentedItemDidChange()
{
    ZEQLog(ZEQ_FUNCTION_NAME + " for " + m_path);
}

void NSQFileCoordinationLogger::presentedSubitemDidAppearAtPath(const std::string& path)
{
    ZEQLog(ZEQ_FUNCTION_NAME + ": " + path);
}

void NSQFileCoordinationLogger::presentedSubitemAtPathDidMoveToPath(const std::string& oldPath, const std::string& newPath)
{
    ZEQLog(ZEQ_FUNCTION_NAME + ": " + oldPath + " => " + newPath);
}

void NSQFileCoordinationLogger::presentedSubitemDidChangeAtPath(const std::string& path)
{
    ZEQLog(ZEQ_FUNCTION_NAME + ": " + path);
}
