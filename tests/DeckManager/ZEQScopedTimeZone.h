#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// Sets the process's time zone (the TZ variable) for the lifetime of the object.
class ZEQScopedTimeZone {
public:
    explicit ZEQScopedTimeZone(const std::string& zone)
    {
        if (const char* previous = std::getenv("TZ"))
            m_previous = previous;
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
    }
    ~ZEQScopedTimeZone()
    {
        if (m_previous)
            ::setenv("TZ", m_previous->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ZEQScopedTimeZone(const ZEQScopedTimeZone&) = delete;
    ZEQScopedTimeZone& operator=(const ZEQScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_previous;
};
