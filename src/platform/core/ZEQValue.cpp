/*
 * Reads, converts and prints a value held in one std::variant. The kind is the variant's index
 * cast to Type, so the enum and the variant's alternatives must stay in the same order. The
 * lenient readers switch on that kind and send strings through one number parser, while the strict
 * accessors return references into the value or to shared empty constants.
 */
#include "ZEQValue.h"

#include "ZEQClock.h"

#include <charconv>
#include <cmath>
#include <cstdio>

ZEQDate ZEQDate::now()
{
    return ZEQClock::shared().currentDate();
}

namespace {

// These are returned by reference when the kind does not match, so they need static lifetime; a
// local would leave the caller with a dangling reference.
const std::string kEmptyString;
const ZEQData kEmptyData;
const ZEQValue::Array kEmptyArray;
const ZEQValue::Dictionary kEmptyDictionary;
const ZEQValue kNullValue;

// Parses the number at the start of the text and ignores what follows it, so "12 px" gives 12.
// Text without a leading number, or with one out of double's range, gives false.
bool parseDouble(const std::string& text, double& out)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped first.
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    if (begin < end && *begin == '+')
        ++begin;
    auto result = std::from_chars(begin, end, out);
    return result.ec == std::errc() && result.ptr != begin;
}

} // namespace

bool ZEQValue::toBool(bool fallback) const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_value);
    case Type::Integer:
        return std::get<std::int64_t>(m_value) != 0;
    case Type::Real:
        return std::get<double>(m_value) != 0;
    // A string never gives the fallback here: "0.5" is true, while "NO", or other text that is
    // neither a listed word nor a number, is false.
    case Type::String: {
        const auto& s = std::get<std::string>(m_value);
        if (s == "YES" || s == "yes" || s == "true" || s == "TRUE" || s == "Y" || s == "y")
            return true;
        double d = 0;
        if (parseDouble(s, d))
            return d != 0;
        return false;
    }
    default:
        return fallback;
    }
}

std::int64_t ZEQValue::toInteger(std::int64_t fallback) const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_value) ? 1 : 0;
    case Type::Integer:
        return std::get<std::int64_t>(m_value);
    case Type::Real: {
        double d = std::get<double>(m_value);
        if (!std::isfinite(d))
            return fallback;
        // Casting a double beyond the int64 range is undefined, so values are clamped from 9.2e18
        // on, a little below 2^63 (about 9.223e18).
        if (d >= 9.2e18)
            return INT64_MAX;
        if (d <= -9.2e18)
            return INT64_MIN;
        // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int64_t>(d);
    }
    case Type::String: {
        double d = 0;
        if (!parseDouble(std::get<std::string>(m_value), d) || !std::isfinite(d))
            return fallback;
        // Goes through the Real case so that strings are clamped and truncated by the same rules;
        // "2.9" gives 2.
        return ZEQValue(d).toInteger(fallback);
    }
    default:
        return fallback;
    }
}

double ZEQValue::toDouble(double fallback) const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_value) ? 1.0 : 0.0;
    case Type::Integer:
        return static_cast<double>(std::get<std::int64_t>(m_value));
    case Type::Real:
        return std::get<double>(m_value);
    case Type::String: {
        double d = 0;
        return parseDouble(std::get<std::string>(m_value), d) ? d : fallback;
    }
    default:
        return fallback;
    }
}

std::string ZEQValue::toString(const std::string& fallback) const
{
    switch (type()) {
    case Type::String:
        return std::get<std::string>(m_value);
    case Type::Integer:
        return std::to_string(std::get<std::int64_t>(m_value));
    case Type::Real: {
        char buffer[64];
        // Seventeen significant digits are enough to get the same double back when the text is
        // parsed; 0.1 prints as 0.10000000000000001.
        std::snprintf(buffer, sizeof buffer, "%.17g", std::get<double>(m_value));
        return buffer;
    }
    case Type::Bool:
        return std::get<bool>(m_value) ? "1" : "0";
    default:
        return fallback;
    }
}

const std::string& ZEQValue::asString() const
{
    auto* s = std::get_if<std::string>(&m_value);
    return s ? *s : kEmptyString;
}

const ZEQData& ZEQValue::asData() const
{
    auto* d = std::get_if<ZEQData>(&m_value);
    return d ? *d : kEmptyData;
}

const ZEQValue::Array& ZEQValue::asArray() const
{
    auto* a = std::get_if<Array>(&m_value);
    return a ? *a : kEmptyArray;
}

const ZEQValue::Dictionary& ZEQValue::asDictionary() const
{
    auto* d = std::get_if<Dictionary>(&m_value);
    return d ? *d : kEmptyDictionary;
}

// A miss gives a value that can itself be indexed, so chained look-ups need no check between the
// steps.
const ZEQValue& ZEQValue::operator[](const std::string& key) const
{
    auto* d = std::get_if<Dictionary>(&m_value);
    if (!d)
        return kNullValue;
    auto it = d->find(key);
    return it == d->end() ? kNullValue : it->second;
}

bool ZEQValue::contains(const std::string& key) const
{
    auto* d = std::get_if<Dictionary>(&m_value);
    return d && d->count(key) > 0;
}

std::size_t ZEQValue::count() const
{
    if (auto* a = std::get_if<Array>(&m_value))
        return a->size();
    if (auto* d = std::get_if<Dictionary>(&m_value))
        return d->size();
    return 0;
}

std::string ZEQValue::description() const
{
    switch (type()) {
    case Type::Null:
        return "(null)";
    case Type::Bool:
        return std::get<bool>(m_value) ? "YES" : "NO";
    case Type::Integer:
    case Type::Real:
        return toString();
    case Type::String:
        return "\"" + std::get<std::string>(m_value) + "\"";
    case Type::Date:
        return "date(" + ZEQValue(std::get<ZEQDate>(m_value).secondsSince1970).toString() + ")";
    // Appended rather than added to the literal: GCC 12 warns falsely about `"<" + std::to_string(...)`
    // in optimised builds.
    case Type::Data:
        return std::string("<").append(std::to_string(std::get<ZEQData>(m_value).size())).append(" bytes>");
    case Type::Array: {
        std::string out = "(";
        bool first = true;
        for (const auto& v : std::get<Array>(m_value)) {
            out += first ? "" : ", ";
            out += v.description();
            first = false;
        }
        return out + ")";
    }
    case Type::Dictionary: {
        std::string out = "{";
        bool first = true;
        // The map is sorted by key, so the output does not depend on the order of insertion; an
        // example is {a = 1; b = "x"}.
        for (const auto& [k, v] : std::get<Dictionary>(m_value)) {
            out += first ? "" : "; ";
            out += k + " = " + v.description();
            first = false;
        }
        return out + "}";
    }
    }
    return {};
}
