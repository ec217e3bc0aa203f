#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

// Watches how short of memory the system is, from the kernel's pressure figures
// ("/proc/pressure/memory") and its memory counts ("/proc/meminfo"), and turns a rise into
// shortage into ZEQApplicationDidReceiveMemoryWarningNotification, so that caches give back what
// they can rebuild. Whoever owns a periodic timer calls `checkAndPostOnRise`; the files are read
// through a reader that tests replace with fixture text.
class ZEQMemoryPressure {
public:
    static constexpr const char* kPressurePath = "/proc/pressure/memory";
    static constexpr const char* kMemInfoPath = "/proc/meminfo";
    // Short of memory: some task stalled on memory for more than this share (in percent) of the
    // last ten seconds ...
    static constexpr double kStallThresholdPercent = 10;
    // ... or less than this share of the memory is available.
    static constexpr double kLowAvailableFraction = 0.05;

    struct Reading {
        std::optional<double> someAvg10Percent;
        std::optional<std::uint64_t> availableBytes;
        std::optional<std::uint64_t> totalBytes;
        // Figures that cannot be read count as no shortage.
        bool isShort() const;
    };

    // The text of a file, or none when it cannot be read.
    using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

    // The "avg10" figure of the "some" line of a pressure file, in percent.
    static std::optional<double> someAvg10FromPressureText(const std::string& text);
    // A "<field>: <number> kB" line of a meminfo file, in bytes.
    static std::optional<std::uint64_t> bytesFromMemInfoText(const std::string& text, const std::string& field);
    static Reading read(const FileReader& reader);

    // The process's one watcher; it is never destroyed, so a late timer cannot outlive it.
    static ZEQMemoryPressure& shared();

    // Replaces the reader of the files (none: the real files) and forgets the last reading;
    // answers the reader it replaced.
    FileReader setFileReader(FileReader reader);

    // Takes a reading and, when the system has just become short of memory, posts the memory
    // warning on this thread. Answers whether it posted. While the shortage lasts nothing more is
    // posted; once it is over, the next rise posts again.
    bool checkAndPostOnRise();

private:
    ZEQMemoryPressure() = default;

    std::mutex m_mutex;
    FileReader m_reader;
    bool m_short = false;
};
