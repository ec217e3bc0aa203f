#include "NSDate+ZEQAdditions.h"

#include "ZEQClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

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
