#include "NSDate+ZEQAdditions.h"

#include <cmath>
#include <cstdio>
#include <ctime>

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
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = -1; // let the time zone decide; a day whose midnight is skipped starts later
    std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return ZEQDate{static_cast<double>(seconds)};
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
