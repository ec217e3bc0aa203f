#pragma once

#include "ZEQValue.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

// The one error type: a domain, a code, a localised description and user information.
// The underlying error and the deck identifier, where present, are part of the user information
// in the platform's sense; here they are members so that they keep their types.
struct ZEQError {
    std::string domain;
    std::int64_t code = 0;
    std::string localizedDescription;
    ZEQDictionary userInfo;                          // further plain values ("deckIdentifier", ...)
    std::shared_ptr<const ZEQError> underlyingError; // the error that caused this one, if any

    static ZEQError make(std::string domain, std::int64_t code, std::string localizedDescription, ZEQDictionary userInfo = {});

    ZEQError withUnderlyingError(const ZEQError& underlying) const;

    // A user-info string, empty when absent.
    std::string userInfoString(const std::string& key) const;

    // The form the log lines use: Error Domain=<domain> Code=<code> "<description>" UserInfo={...}
    std::string description() const;

    bool operator==(const ZEQError& other) const;
};

// Domains for errors that come from below the deck library.
inline constexpr const char* ZEQPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* ZEQCocoaErrorDomain = "NSCocoaErrorDomain";

// File errors in the platform's codes, so that callers can tell "not found" from other failures.
enum ZEQFileErrorCode : int {
    ZEQFileNoSuchFileError = 4,
    ZEQFileReadUnknownError = 256,
    ZEQFileReadNoSuchFileError = 260,
    ZEQFileReadCorruptFileError = 259,
    ZEQFileWriteUnknownError = 512,
    ZEQFileWriteOutOfSpaceError = 640,
    ZEQFileWriteFileExistsError = 516,
    ZEQPropertyListReadCorruptError = 3840,
};

ZEQError ZEQFileError(int code, const std::string& path, std::string description);
ZEQError ZEQPOSIXError(int errnoValue, const std::string& path);

// A value or an error, for synchronous steps.
template <typename T>
class ZEQResult {
public:
    ZEQResult(T value)
        : m_state(std::move(value))
    {
    }
    ZEQResult(ZEQError error)
        : m_state(std::move(error))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const ZEQError& error() const { return std::get<1>(m_state); }
    std::optional<ZEQError> optionalError() const { return ok() ? std::nullopt : std::optional<ZEQError>(error()); }

    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, ZEQError> m_state;
};

template <>
class ZEQResult<void> {
public:
    ZEQResult() = default;
    ZEQResult(ZEQError error)
        : m_error(std::move(error))
    {
    }
    ZEQResult(std::optional<ZEQError> error)
        : m_error(std::move(error))
    {
    }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const ZEQError& error() const { return *m_error; }
    const std::optional<ZEQError>& optionalError() const { return m_error; }

private:
    std::optional<ZEQError> m_error;
};

using ZEQStatus = ZEQResult<void>;
