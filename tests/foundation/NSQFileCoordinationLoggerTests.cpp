/*
 * Checks that a file coordination logger writes a log line for each notice and falls silent once
 * it is destroyed or unregistered. One test calls the notice methods directly. The others make
 * coordinated writes in a temporary folder and read the captured log, after waiting for the queues
 * that carry the notices.
 */
#include "NSQFileCoordinationLogger.h"

#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "ZEQQueue.h"
#include "ZEQTestSupport.h"

TEST(NSQFileCoordinationLogger, LogsEveryNoticeWithTheOperationName)
{
    ZEQTest::LogCapture log;
    auto logger = NSQFileCoordinationLogger::initWithURL("/data/deck");
    logger->presentedItemDidChange();
    logger->presentedSubitemDidAppearAtPath("/data/deck/new");
    logger->presentedSubitemAtPathDidMoveToPath("/data/deck/a", "/data/deck/b");
    logger->presentedSubitemDidChangeAtPath("/data/deck/c");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "NSQFileCoordinationLogger::presentedItemDidChange for /data/deck",
                               "NSQFileCoordinationLogger::presentedSubitemDidAppearAtPath: /data/deck/new",
                               "NSQFileCoordinationLogger::presentedSubitemAtPathDidMoveToPath: /data/deck/a => /data/deck/b",
                               "NSQFileCoordinationLogger::presentedSubitemDidChangeAtPath: /data/deck/c",
                           }));
}

TEST(NSQFileCoordinationLogger, PresentsItsPathOnItsOwnQueueUntilDestroyed)
{
    std::string base = ZEQTest::makeTemporaryFolder("logger");
    ZEQTest::LogCapture log;
    auto logger = NSQFileCoordinationLogger::initWithURL(base);
    EXPECT_EQ(logger->presentedItemOperationQueue()->maxConcurrentOperationCount(), 1);
    // A write to a file inside the presented folder must reach the logger as a subitem change that
    // carries the file's full path.
    NSFileCoordinator::coordinateWritingItemAtURL(base + "/Info.plist", 0, nullptr, [](const std::string&) {});
    logger->presentedItemOperationQueue()->waitUntilAllOperationsAreFinished(10);
    EXPECT_TRUE(log.contains("NSQFileCoordinationLogger::presentedSubitemDidChangeAtPath: " + base + "/Info.plist"));

    // The count is taken after the logger's queue has finished, so a late line from the first
    // write can't be mistaken for one from the destroyed logger.
    std::size_t before = log.lines().size();
    logger.reset();
    NSFileCoordinator::coordinateWritingItemAtURL(base, 0, nullptr, [](const std::string&) {});
    ZEQQueue::drainMain();
    EXPECT_EQ(log.lines().size(), before);
}

TEST(NSQFileCoordinationLogger, RegisteredLoggersLogUntilUnregistered)
{
    std::string base = ZEQTest::makeTemporaryFolder("registered");
    ZEQTest::LogCapture log;
    NSQFileCoordinationLogger::registerLoggerAtURL("");
    NSQFileCoordinationLogger::registerLoggerAtURL(base);
    ZEQQueue::drainMain();
    NSFileCoordinator::coordinateWritingItemAtURL(base, 0, nullptr, [](const std::string&) {});
    ZEQ_WAIT_UNTIL(log.contains("NSQFileCoordinationLogger::presentedItemDidChange for " + base));

    NSQFileCoordinationLogger::unregisterLoggerAtURL(base);
    // Drained before the count is taken, so lines still on their way from the first write are in
    // it.
    ZEQQueue::drainMain();
    std::size_t before = log.lines().size();
    NSFileCoordinator::coordinateWritingItemAtURL(base, 0, nullptr, [](const std::string&) {});
    // The condition is never true, so this runs the main queue for the whole 0.05 seconds and
    // gives an unwanted notice time to show up before the counts are compared.
    ZEQQueue::runMainUntil([] { return false; }, 0.05);
    EXPECT_EQ(log.lines().size(), before);
}
