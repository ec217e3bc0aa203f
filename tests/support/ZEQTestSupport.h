#pragma once

#include "ZEQAppEnvironment.h"
#include "ZEQQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Runs the main queue until the condition holds; fails the test after the time-out.
#define ZEQ_WAIT_UNTIL(condition) \
    ASSERT_TRUE(ZEQQueue::runMainUntil([&] { return static_cast<bool>(condition); }, 20.0)) << "timed out waiting for " #condition
#define ZEQ_WAIT_UNTIL_TIMEOUT(condition, seconds) \
    ASSERT_TRUE(ZEQQueue::runMainUntil([&] { return static_cast<bool>(condition); }, (seconds))) << "timed out waiting for " #condition

// The test programs name the checkout's and the build's own paths through these calls, which the
// support library alone compiles in: every other object is then the same in any clone of the commit.
#define BROVIX_TEST_FIXTURES ZEQTest::fixturesPath()
#ifdef BROVIX_TEST_HAS_APP
#define BROVIX_APP_PATH ZEQTest::appPath()
#endif

namespace ZEQTest {

// The folder of the test sources (fixtures live under it).
std::string fixturesPath();
// The built game that the end-to-end tests start (empty when this build has none).
std::string appPath();
// The application's resources as the build copied them.
std::string resourcesPath();
// A fresh folder below the suite's temporary root.
std::string makeTemporaryFolder(const std::string& name = "tmp");
// A folder beside the test program, "pictures/<name>", emptied for this run: pictures a person
// looks at after the tests stay there.
std::string picturesFolder(const std::string& name);

// A fresh private container for one test: installs an environment whose container is a new
// temporary folder, forgets the shared user defaults, and puts everything back afterwards.
class TemporaryContainer {
public:
    explicit TemporaryContainer(ZEQEdition edition = ZEQEdition::Word, ZEQDeviceProfile profile = {});
    ~TemporaryContainer();
    TemporaryContainer(const TemporaryContainer&) = delete;
    TemporaryContainer& operator=(const TemporaryContainer&) = delete;

    const std::string& path() const { return m_path; }
    ZEQAppEnvironment& environment() { return *m_environment; }

private:
    std::string m_path;
    std::shared_ptr<ZEQAppEnvironment> m_environment;
    std::shared_ptr<ZEQAppEnvironment> m_previous;
};

// Collects log lines while it exists.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    bool contains(const std::string& fragment) const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);

// Runs `work` with the process's standard error going to a file, and answers what was written:
// for what libraries print on their own, past the game's log.
std::string standardErrorOf(const std::function<void()>& work);
std::size_t occurrences(const std::string& text, const std::string& part);

} // namespace ZEQTest
