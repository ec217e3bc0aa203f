#pragma once

#include <string>

// Version strings of decks and of the application.
namespace NSString {

// Orders two version strings the way a numeric string comparison does: runs of decimal digits
// compare by their value (of any length), every other character by its code. Answers -1 when the
// receiver orders first, 0 when both are equal, 1 when the receiver orders after the other
// ("1.10" after "1.9", "2.0" after "1.99", "1.0.1" after "1.0").
int compareDeckVersion(const std::string& receiver, const std::string& other);

// Whether the receiver orders after the other version.
bool isVersionNewerThan(const std::string& receiver, const std::string& other);

} // namespace NSString
