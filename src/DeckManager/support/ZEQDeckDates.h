#pragma once

#include "ZEQValue.h"

#include <optional>
#include <string>

// The two date forms of deck property lists.
namespace ZEQDeckDates {

// A last day of play or installation: a "yyyy-MM-dd" string of exactly 10 characters, read in
// the device's time zone as the start of that day. Anything else gives none.
std::optional<ZEQDate> dayDateFromValue(const ZEQValue& value);

// A display-after moment: a non-empty "yyyy-MM-dd'T'HH:mm:ss'Z'" string, read in UTC. A string
// that does not parse, and any value that is not a string, give none.
std::optional<ZEQDate> displayAfterDateFromValue(const ZEQValue& value);
std::optional<ZEQDate> displayAfterDateFromString(const std::string& text);

// Whether a deck with these dates is shown: its display-after moment, when it has one, has passed,
// and neither its last day of installation nor its last day of play has passed.
bool shouldDeckAppear(const std::optional<ZEQDate>& displayAfterDate, const std::optional<ZEQDate>& allowInstallationUntilDate,
                      const std::optional<ZEQDate>& allowPlayingUntilDate);

} // namespace ZEQDeckDates
