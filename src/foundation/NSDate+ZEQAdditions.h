#pragma once

#include "ZEQValue.h"

#include <optional>
#include <string>

// The "yyyy-MM-dd" day form of the deck files, in the device's time zone.
namespace NSDate {

// The start of the day the string names, in the device's time zone; none unless the string is
// exactly four digits, "-", two digits, "-", two digits naming a real day.
std::optional<ZEQDate> dateWithExpirationDateStringRepresentation(const std::string& string);

// The day of the date in the device's time zone, as "yyyy-MM-dd".
std::string expirationDateStringRepresentation(ZEQDate date);

// Whether the date lies before now (the shared clock's).
bool hasDatePassed(ZEQDate date);

} // namespace NSDate
