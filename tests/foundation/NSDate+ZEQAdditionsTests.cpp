#include "NSDate+ZEQAdditions.h"

#include "ZEQClock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Zones as POSIX rules, so that no time-zone database is needed.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
// Summer time began at midnight on the first Sunday of November (as in Sao Paulo in 2018).
constexpr const char* kMidnightSwitch = "<-03>3<-02>,M11.1.0/0,M2.3.0/0";

// Puts the process into a time zone for one test.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* previous = std::getenv("TZ"))
            m_previous = previous;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_previous)
            ::setenv("TZ", m_previous->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_previous;
};

double utcSeconds(int year, int month, int day, int hour)
{
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    return static_cast<double>(::timegm(&utc));
}

} // namespace

TEST(NSDateAdditions, DayStringIsTheStartOfThatDayInTheDeviceTimeZone)
{
    struct Case {
        const char* zone;
        const char* day;
        double expected; // seconds since 1970
    };
    const Case cases[] = {
        {"UTC", "2016-02-28", utcSeconds(2016, 2, 28, 0)},
        {kBerlin, "2016-02-28", utcSeconds(2016, 2, 27, 23)},
        {kNewYork, "2016-07-04", utcSeconds(2016, 7, 4, 4)},
        {"UTC", "2016-02-29", utcSeconds(2016, 2, 29, 0)},
        // Midnight did not exist on this day: it began at 01:00 local time.
        {kMidnightSwitch, "2018-11-04", utcSeconds(2018, 11, 4, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.day);
        ScopedTimeZone zone(c.zone);
        auto date = NSDate::dateWithExpirationDateStringRepresentation(c.day);
        ASSERT_TRUE(date.has_value());
        EXPECT_EQ(date->secondsSince1970, c.expected);
        EXPECT_EQ(NSDate::expirationDateStringRepresentation(*date), c.day);
    }
}

namespace {

// In a child process whose mount namespace shows the system's zone as Tokyo's (nine hours ahead
// of UTC, no summer time): the start of one day with TZ empty (UTC) and then with TZ unset (the
// system's zone), worked out one after the other on the same thread. Exit status 0 when the two
// are nine hours apart as they should be, 1 when not, 77 when no such namespace can be made here.
int dayStartsWithTZEmptyThenUnset()
{
    const char* tokyo = "/usr/share/zoneinfo/Asia/Tokyo";
    if (::access(tokyo, R_OK) != 0)
        return 77;
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return 77;
    // Private first, so that the zone shown here never reaches the machine's own mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount(tokyo, "/etc/localtime", nullptr, MS_BIND, nullptr) != 0)
        return 77;
    // TZ empty reads the zone "Universal" from the zone folder, which here is the same file as the
    // system's zone just replaced; from a folder without it the C library takes UTC itself.
    ::setenv("TZDIR", "/nonexistent-zone-folder", 1);
    const char* day = "2031-07-15";
    ::setenv("TZ", "", 1);
    const auto inUTC = NSDate::dateWithExpirationDateStringRepresentation(day);
    ::unsetenv("TZ");
    const auto inTheSystemsZone = NSDate::dateWithExpirationDateStringRepresentation(day);
    if (!inUTC || !inTheSystemsZone)
        return 1;
    std::printf("TZ empty: %.0f, TZ unset: %.0f\n", inUTC->secondsSince1970, inTheSystemsZone->secondsSince1970);
    std::fflush(stdout);
    const bool apart = inUTC->secondsSince1970 == utcSeconds(2031, 7, 15, 0)
                       && inTheSystemsZone->secondsSince1970 == utcSeconds(2031, 7, 14, 15);
    return apart ? 0 : 1;
}

} // namespace

// TZ unset means the system's zone and TZ empty means UTC: the days worked out in one are not
// answered for the other.
TEST(NSDateAdditions, TZUnsetAndTZEmptyAreTwoZones)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(dayStartsWithTZEmptyThenUnset());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace here to give the system another time zone";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "with TZ unset the day started as in UTC, not in the system's zone";
}

TEST(NSDateAdditions, StringsThatAreNoDayGiveNone)
{
    const char* cases[] = {"",           "2016-2-28",  "2016-02-30", "2015-02-29",
                           "2016-13-01", "2016-00-10", "2016/02/28", "2016-02-28T00:00:00Z",
                           " 2016-02-2", "20160228",   "abcd-ef-gh"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NSDate::dateWithExpirationDateStringRepresentation(text), std::nullopt);
    }
}

TEST(NSDateAdditions, DateStringOfAnyTimeOfDayNamesItsLocalDay)
{
    ScopedTimeZone zone(kBerlin);
    EXPECT_EQ(NSDate::expirationDateStringRepresentation(ZEQDate{utcSeconds(2016, 2, 28, 23)}), "2016-02-29");
    EXPECT_EQ(NSDate::expirationDateStringRepresentation(ZEQDate{utcSeconds(2016, 2, 28, 22) + 59 * 60 + 59.5}), "2016-02-28");
}

TEST(NSDateAdditions, DateHasPassedOnlyWhenItLiesBeforeNow)
{
    ZEQScopedVirtualClock clock;
    ZEQDate now = ZEQDate::now();
    EXPECT_TRUE(NSDate::hasDatePassed(now.addingSeconds(-1)));
    EXPECT_FALSE(NSDate::hasDatePassed(now));
    EXPECT_FALSE(NSDate::hasDatePassed(now.addingSeconds(1)));
    clock->advance(2);
    EXPECT_TRUE(NSDate::hasDatePassed(now.addingSeconds(1)));
}
