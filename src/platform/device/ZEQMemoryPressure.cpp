/*
 * Reads two kernel text files, parses three figures from them and posts a notification when memory
 * turns from sufficient to short. checkAndPostOnRise drives this: read() fetches the texts, the
 * parsers fill a Reading, and its isShort() result is compared with the one kept from the last
 * check. One mutex guards the reader and that kept result.
 */
#include "ZEQMemoryPressure.h"

#include "ZEQLog.h"
#include "ZEQMemoryWarning.h"
#include "ZEQNotificationCenter.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

namespace {

std::optional<std::string> readRealFile(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    // Reads to the end of the stream instead of asking for a size first, since files under /proc
    // report a size of 0.
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Blanks are skipped here because std::from_chars does not skip them; text after the number, such
// as " kB", is left unread. The position must not lie beyond the end of the text.
template <typename Number>
std::optional<Number> numberAt(const std::string& text, std::size_t position)
{
    while (position < text.size() && (text[position] == ' ' || text[position] == '\t'))
        ++position;
    Number value{};
    const char* begin = text.data() + position;
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || next == begin)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> ZEQMemoryPressure::someAvg10FromPressureText(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Searching backwards from position 0 can match only at the line's start, so a "full" line
        // is passed over. The line "some avg10=12.50 avg60=3.00" gives 12.5.
        if (line.rfind("some ", 0) != 0)
            continue;
        const std::string key = " avg10=";
        auto found = line.find(key);
        if (found == std::string::npos)
            return std::nullopt;
        auto value = numberAt<double>(line, found + key.size());
        if (!value || *value < 0 || *value > 100)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ZEQMemoryPressure::bytesFromMemInfoText(const std::string& text, const std::string& field)
{
    std::istringstream lines(text);
    std::string line;
    // The colon keeps a field from matching a longer name that starts the same way.
    const std::string key = field + ":";
    while (std::getline(lines, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        auto kilobytes = numberAt<std::uint64_t>(line, key.size());
        // A larger count would wrap in the multiplication below; 2048 kB gives 2097152 bytes.
        if (!kilobytes || *kilobytes > UINT64_MAX / 1024)
            return std::nullopt;
        return *kilobytes * 1024;
    }
    return std::nullopt;
}

ZEQMemoryPressure::Reading ZEQMemoryPressure::read(const FileReader& reader)
{
    // Both branches yield a temporary, which the const reference keeps alive until the method
    // returns.
    const FileReader& readFile = reader ? reader : FileReader(readRealFile);
    Reading reading;
    if (auto pressure = readFile(kPressurePath))
        reading.someAvg10Percent = someAvg10FromPressureText(*pressure);
    if (auto memInfo = readFile(kMemInfoPath)) {
        reading.availableBytes = bytesFromMemInfoText(*memInfo, "MemAvailable");
        reading.totalBytes = bytesFromMemInfoText(*memInfo, "MemTotal");
    }
    return reading;
}

bool ZEQMemoryPressure::Reading::isShort() const
{
    // A stall figure at or below the threshold does not settle the matter; the counts then decide.
    // Of 16000 MiB the limit is 800 MiB, so 799 available is short and 801 is not.
    if (someAvg10Percent && *someAvg10Percent > kStallThresholdPercent)
        return true;
    if (availableBytes && totalBytes && *totalBytes > 0)
        return static_cast<double>(*availableBytes) < static_cast<double>(*totalBytes) * kLowAvailableFraction;
    return false;
}

ZEQMemoryPressure& ZEQMemoryPressure::shared()
{
    static auto* watcher = new ZEQMemoryPressure();
    return *watcher;
}

ZEQMemoryPressure::FileReader ZEQMemoryPressure::setFileReader(FileReader reader)
{
    std::lock_guard lock(m_mutex);
    // Clearing the state lets a shortage seen by the new reader count as a rise.
    m_short = false;
    return std::exchange(m_reader, std::move(reader));
}

bool ZEQMemoryPressure::checkAndPostOnRise()
{
    Reading reading;
    bool rose = false;
    {
        std::lock_guard lock(m_mutex);
        // The reader runs under the lock, so it must not call setFileReader.
        reading = read(m_reader);
        const bool isShort = reading.isShort();
        // Checks that find enough, short, short, enough, short post on the second and the fifth.
        rose = isShort && !m_short;
        m_short = isShort;
    }
    if (!rose)
        return false;
    // A figure that could not be read is printed as 0.
    char figures[160];
    std::snprintf(figures, sizeof figures, "memory is short (stalled %.2f%% of the last 10 s, %llu of %llu KiB available)",
                  reading.someAvg10Percent.value_or(0), static_cast<unsigned long long>(reading.availableBytes.value_or(0) / 1024),
                  static_cast<unsigned long long>(reading.totalBytes.value_or(0) / 1024));
    ZEQLog(ZEQ_FUNCTION_NAME + " - " + figures + ": posting a memory warning");
    // Posted after the lock is released, so an observer may call back into this watcher.
    ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQApplicationDidReceiveMemoryWarningNotification);
    return true;
}
