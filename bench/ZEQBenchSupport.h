#pragma once

// Helpers the benchmark programs share: writing fixture files, the process's processor time and
// the median of repeated runs.

#include "ZEQBenchShortRun.h"
#include "ZEQDeck.h"
#include "ZEQPropertyList.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

// The key that only the deck manager may make; a benchmark stands in for it.
class ZEQDeckTestAccess {
public:
    static std::shared_ptr<ZEQDeck> makeDeck(const std::string& folder) { return ZEQDeck::initWithURL({}, folder, "en", nullptr, nullptr); }
};

namespace ZEQBench {

// For a benchmark that makes its own application: the offscreen Qt platform, the build's resources
// beside the program's folder, and a work folder of this run (answered), which also serves as the
// runtime folder when the session has none.
inline std::string prepareOffscreenWork(const std::string& name)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && !std::getenv("BROVIX_RESOURCES"))
        ::setenv("BROVIX_RESOURCES", (executable.parent_path().parent_path() / "resources").c_str(), 1);
    const std::string work = std::filesystem::temp_directory_path().string() + "/brovix-" + name + "-" + std::to_string(::getpid());
    std::filesystem::create_directories(work);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        std::filesystem::permissions(work, std::filesystem::perms::owner_all, error);
        ::setenv("XDG_RUNTIME_DIR", work.c_str(), 1);
    }
    return work;
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline void writePlist(const std::string& path, const ZEQValue& value)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!ZEQPropertyList::writeFile(value, path).ok()) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        std::exit(2);
    }
}

// Processor time of the whole process, every thread included.
inline double processSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Processor time of the calling thread.
inline double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace ZEQBench
