/*
 * Gives test programs their folders, a swapped-in application environment, and ways to capture log
 * lines and standard error. Temporary folders come from makeTemporaryFolder, below the root that
 * the test main puts in BROVIX_TEST_ROOT. TemporaryContainer and LogCapture each replace
 * process-wide state in the constructor and put the earlier value back in the destructor, so
 * nested objects have to end in reverse order.
 */
#include "ZEQTestSupport.h"

#include "ZEQLocalization.h"
#include "ZEQLog.h"
#include "ZEQUserDefaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace fs = std::filesystem;

namespace ZEQTest {

std::string fixturesPath()
{
#ifdef BROVIX_TEST_FIXTURES_FOLDER
    return BROVIX_TEST_FIXTURES_FOLDER;
#else
    const char* value = std::getenv("BROVIX_TEST_FIXTURES");
    return value ? value : ".";
#endif
}

std::string appPath()
{
#ifdef BROVIX_TEST_APP_FILE
    return BROVIX_TEST_APP_FILE;
#else
    return {};
#endif
}

std::string resourcesPath()
{
    const char* value = std::getenv("BROVIX_RESOURCES");
    return value ? value : "";
}

std::string makeTemporaryFolder(const std::string& name)
{
    // One counter serves every name, so calls with "container" and then "resources" can give
    // container-0 and resources-1. Without BROVIX_TEST_ROOT the folder lies in the system's
    // temporary directory, where an earlier run can have left the same name; hence the removal
    // first.
    static std::atomic<int> counter{0};
    const char* home = std::getenv("BROVIX_TEST_ROOT");
    std::string root = home ? home : fs::temp_directory_path().string();
    std::string path = root + "/" + name + "-" + std::to_string(counter.fetch_add(1));
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

std::string picturesFolder(const std::string& name)
{
    fs::path folder = fs::canonical("/proc/self/exe").parent_path() / "pictures" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

TemporaryContainer::TemporaryContainer(ZEQEdition edition, ZEQDeviceProfile profile)
    : m_path(makeTemporaryFolder("container"))
    , m_previous(ZEQAppEnvironment::sharedPointer())
{
    ZEQAppEnvironment::Options options;
    options.edition = edition;
    options.containerPath = m_path;
    options.resourcesPath = resourcesPath();
    options.albumPath = m_path + "-album";
    options.deviceProfile = std::move(profile);
    m_environment = std::make_shared<ZEQAppEnvironment>(options);
    m_environment->ensureContainerFolders();
    ZEQAppEnvironment::setShared(m_environment);
    ZEQUserDefaults::resetStandardUserDefaults();
    ZEQLocalization::reset();
}

TemporaryContainer::~TemporaryContainer()
{
    ZEQAppEnvironment::setShared(m_previous);
    ZEQUserDefaults::resetStandardUserDefaults();
    ZEQLocalization::reset();
    std::error_code error;
    fs::remove_all(m_path, error);
    // The album is a sibling of the container, not inside it, so it needs its own removal.
    fs::remove_all(m_path + "-album", error);
}

struct LogCapture::Impl {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    ZEQLogSink previous;
};

LogCapture::LogCapture()
    : m_impl(std::make_shared<Impl>())
{
    std::weak_ptr<Impl> weak = m_impl;
    // The sink holds only a weak pointer: a copy of it called after the capture has gone finds
    // nothing to lock and drops the line.
    m_impl->previous = ZEQSetLogSink([weak](const std::string& line) {
        if (auto impl = weak.lock()) {
            std::lock_guard lock(impl->mutex);
            impl->lines.push_back(line);
        }
    });
}

LogCapture::~LogCapture()
{
    ZEQSetLogSink(m_impl->previous);
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->lines;
}

bool LogCapture::contains(const std::string& fragment) const
{
    // lines() returns a copy made under the mutex, so the search holds no lock. A fragment has to
    // lie within one line to be found.
    for (const auto& line : lines())
        if (line.find(fragment) != std::string::npos)
            return true;
    return false;
}

std::vector<std::uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string standardErrorOf(const std::function<void()>& work)
{
    const std::string path = makeTemporaryFolder("stderr") + "/stderr.txt";
    // Flushing first keeps text buffered earlier out of the file; the flush after work() sends its
    // text there before descriptor 2 goes back. Redirecting the descriptor, not the stream, also
    // catches code that writes to 2 directly.
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    ::close(file);
    work();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    const auto bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Searching on from at + 1 counts overlapping matches: "aa" occurs twice in "aaa", at 0 and 1.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace ZEQTest
