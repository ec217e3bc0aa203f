/*
 * Turns property list values into dates and decides from such dates whether a deck is shown. Day
 * strings get only a type and length check here before NSDate parses them, while display-after
 * strings pass a shape check, a field scan and a calendar check. Refused text gives none, which
 * shouldDeckAppear treats like a date that was not given.
 */
#include "ZEQDeckDates.h"

#include "NSDate+ZEQAdditions.h"

#include <cstdio>
#include <ctime>

namespace ZEQDeckDates {

namespace {

constexpr std::size_t kDayStringLength = 10;                    // "yyyy-MM-dd"
constexpr char kDisplayAfterPattern[] = "dddd-dd-ddTdd:dd:ddZ"; // 'd' stands for a digit

bool matchesDisplayAfterPattern(const std::string& text)
{
    // sizeof counts the closing NUL, hence the - 1; equal lengths also keep the index below inside
    // the pattern.
    if (text.size() != sizeof kDisplayAfterPattern - 1)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (kDisplayAfterPattern[i] == 'd' ? !digit : text[i] != kDisplayAfterPattern[i])
            return false;
    }
    return true;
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
    // sscanf alone would take signs, spaces and shorter numbers, such as "+1" for a month, so the
    // shape is settled first.
    if (!matchesDisplayAfterPattern(text))
        return std::nullopt;
    std::tm fields{};
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ", &fields.tm_year, &fields.tm_mon, &fields.tm_mday, &fields.tm_hour,
                    &fields.tm_min, &fields.tm_sec)
        != 6)
        return std::nullopt;
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    // timegm normalises what is out of range (30 February, hour 24); such a moment is no date here.
    std::tm normalised = fields;
    // For "2024-02-30T10:00:00Z" the month goes in as 1 and the day as 30 and they come back as 2
    // and 1 (1 March), so the comparison below refuses it.
    std::time_t seconds = ::timegm(&normalised);
    if (normalised.tm_year != fields.tm_year || normalised.tm_mon != fields.tm_mon || normalised.tm_mday != fields.tm_mday
        || normalised.tm_hour != fields.tm_hour || normalised.tm_min != fields.tm_min || normalised.tm_sec != fields.tm_sec)
        return std::nullopt;
    return ZEQDate{static_cast<double>(seconds)};
}

bool shouldDeckAppear(const std::optional<ZEQDate>& displayAfterDate, const std::optional<ZEQDate>& allowInstallationUntilDate,
                      const std::optional<ZEQDate>& allowPlayingUntilDate)
{
    // A missing date counts as not passed: that is right for the two last days, which then hide
    // nothing, but the display-after date needs its own test for absence.
    auto passed = [](const std::optional<ZEQDate>& date) { return date && NSDate::hasDatePassed(*date); };
    return (!displayAfterDate || passed(displayAfterDate)) && !passed(allowInstallationUntilDate) && !passed(allowPlayingUntilDate);
}

} // namespace ZEQDeckDates
