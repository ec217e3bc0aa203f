#include "NSDate+ZEQAdditions.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace NSDate {

namespace {

bool readDigits(const std::string& string, std::size_t begin, std::size_t count, int& value)
{
    value = 0;
    for (std::size_t i = begin; i < begin + count; ++i) {
        char c = string[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The local start of a day, as mktime gives it. mktime looks the system's time zone up again on
// every call (a file status read) under a lock of the C library's, which threads loading decks
// side by side queued for; each thread therefore keeps the days it has worked out for a minute,
// for the time zone they were worked out in. The zone is TZ as it is set: unset (none) is the
// system's zone, set and empty is UTC, and the two are kept apart.
class RecentDays {
public:
    std::optional<std::time_t> find(const std::string& day, const std::optional<std::string>& zone, std::time_t now) const
    {
        for (const auto& entry : m_entries)
            if (entry.day == day && entry.zone == zone && now - entry.computedAt < kSecondsKept && entry.computedAt <= now)
                return entry.start;
        return std::nullopt;
    }

    void add(const std::string& day, const std::optional<std::string>& zone, std::time_t now, std::time_t start)
    {
        Entry& slot = m_entries[m_next];
        m_next = (m_next + 1) % kEntries;
        slot = {day, zone, now, start};
    }

private:
    static constexpr int kEntries = 8;
    static constexpr std::time_t kSecondsKept = 60;
    struct Entry {
        std::string day;
        std::optional<std::string> zone;
        std::time_t computedAt = 0;
        std::time_t start = 0;
    };
    std::array<Entry, kEntries> m_entries;
    int m_next = 0;
};

std::optional<std::time_t> startOfLocalDay(const std::string& day, int year, int month, int dayOfMonth)
{
    thread_local RecentDays recent;
    const char* zone = std::getenv("TZ");
    const std::optional<std::string> zoneName = zone ? std::optional<std::string>(zone) : std::nullopt;
    const std::time_t now = std::time(nullptr);
    if (auto known = recent.find(day, zoneName, now))
        return known;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = dayOfMonth;
    local.tm_isdst = -1; // let the time zone decide; a day whose midnight is skipped starts later
    std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    recent.add(day, zoneName, now, seconds);
    return seconds;
}

} // namespace

std::optional<ZEQDate> dateWithExpirationDateStringRepresentation(const std::string& string)
{
    int year = 0;
    int month = 0;
    int day = 0;
    if (string.size() != 10 || string[4] != '-' || string[7] != '-' || !readDigits(string, 0, 4, year) || !readDigits(string, 5, 2, month)
        || !readDigits(string, 8, 2, day))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    auto seconds = startOfLocalDay(string, year, month, day);
    if (!seconds)
        return std::nullopt;
    return ZEQDate{static_cast<double>(*seconds)};
}

std::string expirationDateStringRepresentation(ZEQDate date)
{
    auto seconds = static_cast<std::time_t>(std::floor(date.secondsSince1970));
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

bool hasDatePassed(ZEQDate date)
{
    return date < ZEQDate::now();
}

} // namespace NSDate
