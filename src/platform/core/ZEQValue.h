#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

// A point in time as seconds since 1970-01-01 00:00:00 UTC. Any year is representable.
struct ZEQDate {
    double secondsSince1970 = 0;

    static ZEQDate now(); // from the shared clock
    static ZEQDate fromSecondsSince2001(double seconds) { return {seconds + kSecondsFrom1970To2001}; }
    double secondsSince2001() const { return secondsSince1970 - kSecondsFrom1970To2001; }
    ZEQDate addingSeconds(double seconds) const { return {secondsSince1970 + seconds}; }

    auto operator<=>(const ZEQDate&) const = default;

    static constexpr double kSecondsFrom1970To2001 = 978307200.0;
};

using ZEQData = std::vector<std::uint8_t>;

// The one value type for property lists, user defaults and user-info data.
class ZEQValue {
public:
    using Array = std::vector<ZEQValue>;
    using Dictionary = std::map<std::string, ZEQValue>;

    enum class Type { Null, Bool, Integer, Real, String, Date, Data, Array, Dictionary };

    ZEQValue() = default;
    ZEQValue(std::nullptr_t) {}
    ZEQValue(bool value)
        : m_value(value)
    {
    }
    ZEQValue(int value)
        : m_value(static_cast<std::int64_t>(value))
    {
    }
    ZEQValue(long value)
        : m_value(static_cast<std::int64_t>(value))
    {
    }
    ZEQValue(long long value)
        : m_value(static_cast<std::int64_t>(value))
    {
    }
    ZEQValue(unsigned value)
        : m_value(static_cast<std::int64_t>(value))
    {
    }
    ZEQValue(double value)
        : m_value(value)
    {
    }
    ZEQValue(const char* value)
        : m_value(std::string(value))
    {
    }
    ZEQValue(std::string value)
        : m_value(std::move(value))
    {
    }
    ZEQValue(ZEQDate value)
        : m_value(value)
    {
    }
    ZEQValue(ZEQData value)
        : m_value(std::move(value))
    {
    }
    ZEQValue(Array value)
        : m_value(std::move(value))
    {
    }
    ZEQValue(Dictionary value)
        : m_value(std::move(value))
    {
    }

    Type type() const { return static_cast<Type>(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isDate() const { return type() == Type::Date; }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Lenient readers in the manner of the platform's user defaults: numbers convert into each
    // other, strings that hold a number are read as one, anything else gives the fallback.
    bool toBool(bool fallback = false) const;
    std::int64_t toInteger(std::int64_t fallback = 0) const;
    double toDouble(double fallback = 0) const;
    std::string toString(const std::string& fallback = {}) const;

    // Strict accessors: an empty value of the kind when the value is of another kind.
    const std::string& asString() const;
    const ZEQDate* asDate() const { return std::get_if<ZEQDate>(&m_value); }
    const ZEQData& asData() const;
    const Array& asArray() const;
    const Dictionary& asDictionary() const;
    Array* mutableArray() { return std::get_if<Array>(&m_value); }
    Dictionary* mutableDictionary() { return std::get_if<Dictionary>(&m_value); }

    // Dictionary look-up; a null value when this is no dictionary or the key is missing.
    const ZEQValue& operator[](const std::string& key) const;
    bool contains(const std::string& key) const;
    std::size_t count() const; // elements of an array or dictionary, else 0

    bool operator==(const ZEQValue& other) const = default;

    // A readable one-line form for logs and test failures.
    std::string description() const;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, ZEQDate, ZEQData, Array, Dictionary> m_value;
};

using ZEQDictionary = ZEQValue::Dictionary;
using ZEQArray = ZEQValue::Array;
