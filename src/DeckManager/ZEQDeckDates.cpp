/*
 * Turns the date strings of a deck's settings into points in time and decides from three such
 * dates whether the deck is shown. Ten-character days go to the NSDate helper; full UTC timestamps
 * are checked field by field and converted with calendar arithmetic, independent of locale and
 * time zone. Malformed text gives no date, and shouldDeckAppear takes a missing date as no limit.
 */
#include "ZEQDeckDates.h"

#include "NSDate+ZEQAdditions.h"

#include <cstdint>

namespace ZEQDeckDates {

namespace {

constexpr std::size_t kDayStringLength = 10;  // "yyyy-MM-dd"

// Reads `count` decimal digits at `position`; false when one of them is not a digit.
bool readDigits(const std::string& text, std::size_t position, std::size_t count, int& result)
{
    // There is no bounds check: the caller must have made sure that position + count lies within
    // the text.
    result = 0;
    for (std::size_t i = position; i < position + count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    return true;
}

bool isLeapYear(int year)
{
    // 2000 and 2024 are leap years, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // The year is counted from March, which puts the leap day at its very end; January and
    // February belong to the year before.
    year -= month <= 2;
    // Rounds down for negative years too: -1 gives era -1 and year 399 of that era, where plain
    // division would give era 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // The -3 becomes unsigned and wraps, but the sum wraps back: March gives 0, January 10. March
    // 1 is therefore day 0 of the year.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the era is 4 and the day of the era 135080; 4 * 146097 + 135080 - 719468 is
    // 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

} // namespace

std::optional<ZEQDate> dayDateFromValue(const ZEQValue& value)
{
    if (!value.isString() || value.asString().size() != kDayStringLength)
        return std::nullopt;
    return NSDate::dateWithExpirationDateStringRepresentation(value.asString());
}

std::optional<ZEQDate> displayAfterDateFromValue(const ZEQValue& value)
{
    if (!value.isString() || value.asString().empty())
        return std::nullopt;
    return displayAfterDateFromString(value.asString());
}

std::optional<ZEQDate> displayAfterDateFromString(const std::string& text)
{
    // yyyy-MM-ddTHH:mm:ssZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(text, 0, 4, year) || !readDigits(text, 5, 2, month) || !readDigits(text, 8, 2, day)
        || !readDigits(text, 11, 2, hour) || !readDigits(text, 14, 2, minute) || !readDigits(text, 17, 2, second))
        return std::nullopt;
    // The month must be tested before the day, because daysInMonth uses it as an array index. A
    // leap second (":60") is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // "2024-03-01T00:00:00Z" is day 19783, which gives 1709251200 seconds since 1970.
    double seconds = static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
    return ZEQDate{seconds};
}

bool shouldDeckAppear(const std::optional<ZEQDate>& displayAfterDate,
                      const std::optional<ZEQDate>& allowInstallationUntilDate,
                      const std::optional<ZEQDate>& allowPlayingUntilDate)
{
    auto passed = [](const std::optional<ZEQDate>& date) { return date && NSDate::hasDatePassed(*date); };
    // A missing date never counts as passed, so the first date needs its own test for absence,
    // while the two closing dates hide the deck only when present and over.
    return (!displayAfterDate || passed(displayAfterDate)) && !passed(allowInstallationUntilDate)
        && !passed(allowPlayingUntilDate);
}

} // namespace ZEQDeckDates
