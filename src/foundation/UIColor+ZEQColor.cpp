/*
 * Converts between comma-separated colour strings and colours with components from 0 to 1. Reading
 * splits the string at its commas, parses the number at the start of each part, then scales and
 * clamps it. Writing scales back to 255 and drops alpha, so a translucent colour reads back as
 * opaque.
 */
#include "UIColor+ZEQColor.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <vector>

namespace UIColor {

namespace {

// Reads the number a part begins with (after blanks), the way a string's float value is read:
// 0 when the part does not begin with a number.
double leadingNumber(const std::string& part)
{
    std::size_t begin = 0;
    while (begin < part.size() && std::isspace(static_cast<unsigned char>(part[begin])))
        ++begin;
    std::size_t end = begin;
    if (end < part.size() && (part[end] == '+' || part[end] == '-'))
        ++end;
    bool digits = false;
    while (end < part.size() && std::isdigit(static_cast<unsigned char>(part[end]))) {
        ++end;
        digits = true;
    }
    if (end < part.size() && part[end] == '.') {
        ++end;
        while (end < part.size() && std::isdigit(static_cast<unsigned char>(part[end]))) {
            ++end;
            digits = true;
        }
    }
    // Reached with no digit for "", "-" or "."; both "5." and ".5" have one and go on.
    if (!digits)
        return 0;
    // An exponent counts only when a digit follows it: "1e2" reads as 100, but "2e" reads as 2.
    if (end < part.size() && (part[end] == 'e' || part[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < part.size() && (part[exponent] == '+' || part[exponent] == '-'))
            ++exponent;
        if (exponent < part.size() && std::isdigit(static_cast<unsigned char>(part[exponent]))) {
            while (exponent < part.size() && std::isdigit(static_cast<unsigned char>(part[exponent])))
                ++exponent;
            end = exponent;
        }
    }
    // from_chars takes no leading "+".
    std::size_t from = part[begin] == '+' ? begin + 1 : begin;
    double value = 0;
    auto result = std::from_chars(part.data() + from, part.data() + end, value);
    if (result.ec == std::errc::result_out_of_range)
        return part[begin] == '-' ? -1 : 1e300; // far out of range either way; clamped below
    return result.ec == std::errc() ? value : 0;
}

// 51 gives 0.2, 300 gives 1 and -5 gives 0.
double component(const std::string& part)
{
    return std::clamp(leadingNumber(part) / 255.0, 0.0, 1.0);
}

} // namespace

ZEQColor colorWithZEQString(const std::string& string)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty parts are kept, so "255,,0" has three parts and its green is 0. An empty string yields
    // a single part and therefore black.
    while (true) {
        auto comma = string.find(',', start);
        parts.push_back(string.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (parts.size() < 3)
        return ZEQColor::black();
    return {component(parts[0]), component(parts[1]), component(parts[2]), parts.size() >= 4 ? component(parts[3]) : 1.0};
}

std::string ZEQString(const ZEQColor& color)
{
    char text[96];
    // "%.0f" rounds and does not truncate: a component of 0.5 becomes 127.5 and is written as
    // "128".
    std::snprintf(text, sizeof text, "%.0f,%.0f,%.0f", color.red * 255, color.green * 255, color.blue * 255);
    return text;
}

} // namespace UIColor
