#pragma once

#include <cstddef>
#include <optional>
#include <string>

// A structural check of an XML property list before libplist reads it. libplist 2.2 quietly
// drops a dictionary key that has no value (and a few other malformations), which would turn a
// damaged file into a plausible but wrong dictionary; this check finds them first.
namespace ZEQPropertyListXMLCheck {

struct Problem {
    int line = 1;        // 1-based line of the offending markup
    std::string message; // what is wrong, in words ("a dictionary key has no value")
};

// None when the markup is a well-formed property list: one root value inside <plist>, dictionaries
// made of key/value pairs, arrays of values, leaf elements without child elements.
std::optional<Problem> check(const char* bytes, std::size_t size);

} // namespace ZEQPropertyListXMLCheck
