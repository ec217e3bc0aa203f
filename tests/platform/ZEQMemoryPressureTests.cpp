/*
 * Checks how kernel pressure and meminfo texts become a verdict on whether memory is short, and
 * how a watcher turns that verdict into a notification. The parsing tests pass texts or a reader
 * function straight in, while the watcher test swaps the file reader of the shared instance and
 * changes the texts between checks. The last test reads the machine's own files and therefore
 * accepts whatever figures it finds, within limits.
 */
#include "ZEQMemoryPressure.h"

#include "ZEQMemoryWarning.h"
#include "ZEQNotificationCenter.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Pressure and meminfo texts as the kernel writes them.
std::string pressureText(const char* someAvg10)
{
    // The figure is handed over as text, which lets a case fix its exact decimals. The full line
    // stays at zero, so only the some line can make memory short.
    return std::string("some avg10=") + someAvg10 + " avg60=1.50 avg300=0.40 total=123456\n"
           + "full avg10=0.00 avg60=0.00 avg300=0.00 total=2345\n";
}

std::string memInfoText(std::uint64_t totalKiB, std::uint64_t availableKiB)
{
    // MemFree has a fixed value that differs from the other two, so a lookup that lands on the
    // wrong line shows up.
    return "MemTotal:       " + std::to_string(totalKiB) + " kB\n" + "MemFree:          183204 kB\n"
           + "MemAvailable:   " + std::to_string(availableKiB) + " kB\n" + "Buffers:           51200 kB\n";
}

// Feeds the shared watcher fixture files for one test and puts its reader back afterwards.
struct FixtureFiles {
    std::map<std::string, std::string> files;
    ZEQMemoryPressure::FileReader previous;
    FixtureFiles()
    {
        // The map is consulted at every read, so a test may change a text between two checks; a
        // path without an entry reads as a missing file. The reader points at this object, which
        // must stay where it is while installed.
        previous = ZEQMemoryPressure::shared().setFileReader([this](const std::string& path) -> std::optional<std::string> {
            auto found = files.find(path);
            if (found == files.end())
                return std::nullopt;
            return found->second;
        });
    }
    // The destructor body runs before the members are destroyed, so the reader is replaced while
    // the map it uses still exists.
    ~FixtureFiles() { ZEQMemoryPressure::shared().setFileReader(previous); }
};

} // namespace

TEST(ZEQMemoryPressure, ReadsTheStallFigureAndTheAvailableMemory)
{
    EXPECT_EQ(ZEQMemoryPressure::someAvg10FromPressureText(pressureText("12.34")), 12.34);
    // The kB figures count 1024 bytes: 400000 kB gives 409600000 bytes.
    EXPECT_EQ(ZEQMemoryPressure::bytesFromMemInfoText(memInfoText(8000000, 400000), "MemAvailable"), 400000ull * 1024);
    EXPECT_EQ(ZEQMemoryPressure::bytesFromMemInfoText(memInfoText(8000000, 400000), "MemTotal"), 8000000ull * 1024);

    struct Case {
        const char* name;
        std::optional<std::string> pressure;
        std::optional<std::string> memInfo;
        bool isShort;
    };
    // The stall limit is exclusive, hence the pair 10.00 and 10.01. The figure 399999 lies just
    // under one twentieth of 8000000. Anything missing or unreadable counts as not short, and
    // either file alone is enough to report a shortage.
    const Case cases[] = {
        {"calm", pressureText("0.00"), memInfoText(8000000, 6000000), false},
        {"stalls at the limit are not yet short", pressureText("10.00"), memInfoText(8000000, 6000000), false},
        {"stalls past the limit", pressureText("10.01"), memInfoText(8000000, 6000000), true},
        {"little memory available, no stalls", pressureText("0.00"), memInfoText(8000000, 399999), true},
        {"a kernel without pressure figures still reads meminfo", std::nullopt, memInfoText(8000000, 100000), true},
        {"no files at all", std::nullopt, std::nullopt, false},
        {"a mangled pressure line counts as nothing", std::string("some avg10=abc avg60=1\n"), memInfoText(8000000, 6000000), false},
        {"a figure above 100 % is not believed", pressureText("250.0"), memInfoText(8000000, 6000000), false},
        {"only the full line", std::string("full avg10=50.00 avg60=0.00 avg300=0.00 total=1\n"), std::nullopt, false},
        {"meminfo without MemAvailable", pressureText("0.00"), std::string("MemTotal: 8000000 kB\nMemFree: 10 kB\n"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reading = ZEQMemoryPressure::read(
            [&](const std::string& path) { return path == ZEQMemoryPressure::kPressurePath ? c.pressure : c.memInfo; });
        EXPECT_EQ(reading.isShort(), c.isShort);
    }
}

TEST(ZEQMemoryPressure, PostsTheMemoryWarningOncePerRise)
{
    FixtureFiles fixture;
    int warnings = 0;
    auto token = ZEQNotificationCenter::defaultCenter().addObserverForName(ZEQApplicationDidReceiveMemoryWarningNotification, nullptr,
                                                                           [&](const ZEQNotification&) { ++warnings; });
    struct Step {
        const char* name;
        const char* someAvg10;
        int warnings;
    };
    // The expected numbers are running totals. 60.00 and 12.00 are both still above the limit and
    // add nothing; only the fall to 2.00 makes the later 18.00 count as a new rise.
    const Step steps[] = {
        {"calm", "0.50", 0},
        {"rises past the limit", "35.00", 1},
        {"stays high a minute later", "60.00", 1},
        {"still high", "12.00", 1},
        {"calms down", "2.00", 1},
        {"rises again", "18.00", 2},
    };
    auto& watcher = ZEQMemoryPressure::shared();
    // Three quarters of the memory stays available throughout, which leaves the stall figure as
    // the only thing that changes the verdict.
    fixture.files[ZEQMemoryPressure::kMemInfoPath] = memInfoText(8000000, 6000000);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        fixture.files[ZEQMemoryPressure::kPressurePath] = pressureText(s.someAvg10);
        watcher.checkAndPostOnRise();
        // Compared straight after the check, so the notification has to reach the observer before
        // the call returns.
        EXPECT_EQ(warnings, s.warnings);
    }
}

TEST(ZEQMemoryPressure, ReadsTheRealFilesWithoutComplaint)
{
    // Whatever this machine's figures are, reading them works and gives plausible numbers.
    auto reading = ZEQMemoryPressure::read(nullptr);
    // A machine without these files leaves the figures empty, and the test then has nothing to
    // compare.
    if (reading.totalBytes) {
        ASSERT_TRUE(reading.availableBytes);
        EXPECT_LE(*reading.availableBytes, *reading.totalBytes);
    }
    if (reading.someAvg10Percent) {
        EXPECT_GE(*reading.someAvg10Percent, 0);
        EXPECT_LE(*reading.someAvg10Percent, 100);
    }
}
