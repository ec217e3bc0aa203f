/*
 * Builds error values and turns them into log text. The file and POSIX constructors funnel into
 * make, which moves its arguments into a plain struct. A cause is attached afterwards to a copy,
 * so errors form a chain that description and operator== both follow recursively.
 */
#include "ZEQError.h"

#include <cstring>

ZEQError ZEQError::make(std::string domain, std::int64_t code, std::string localizedDescription, ZEQDictionary userInfo)
{
    ZEQError error;
    error.domain = std::move(domain);
    error.code = code;
    error.localizedDescription = std::move(localizedDescription);
    error.userInfo = std::move(userInfo);
    return error;
}

ZEQError ZEQError::withUnderlyingError(const ZEQError& underlying) const
{
    ZEQError copy = *this;
    // The cause is copied into a shared const object, so later changes to the caller's error don't
    // reach it, and copies of the result share it.
    copy.underlyingError = std::make_shared<const ZEQError>(underlying);
    return copy;
}

std::string ZEQError::userInfoString(const std::string& key) const
{
    // A missing key gives the same result as a stored empty string.
    auto it = userInfo.find(key);
    return it == userInfo.end() ? std::string() : it->second.toString();
}

std::string ZEQError::description() const
{
    // Built in one string: a log line with an error should not cost a string per piece.
    std::string out;
    // The fixed text up to the closing quote takes 22 characters and a 64-bit code at most 20, so
    // 48 covers that part; user information may still grow the string.
    out.reserve(48 + domain.size() + localizedDescription.size());
    out += "Error Domain=";
    out += domain;
    out += " Code=";
    out += std::to_string(code);
    out += " \"";
    out += localizedDescription;
    out += '"';
    if (!userInfo.empty() || underlyingError) {
        out += " UserInfo={";
        bool first = true;
        for (const auto& [key, value] : userInfo) {
            out += first ? "" : ", ";
            out += key;
            out += '=';
            // A string stands as it is; only other values need their description as the fallback.
            if (value.isString())
                out += value.asString();
            else
                out += value.toString(value.description());
            first = false;
        }
        if (underlyingError) {
            out += first ? "" : ", ";
            out += "NSUnderlyingError={";
            out += underlyingError->description();
            out += '}';
        }
        out += '}';
    }
    return out;
}

bool ZEQError::operator==(const ZEQError& other) const
{
    if (domain != other.domain || code != other.code || localizedDescription != other.localizedDescription || userInfo != other.userInfo)
        return false;
    // With a cause missing on either side, the errors are equal only if both lack one. Otherwise
    // the causes are compared by content, not by pointer.
    if (!underlyingError || !other.underlyingError)
        return !underlyingError && !other.underlyingError;
    return *underlyingError == *other.underlyingError;
}

ZEQError ZEQFileError(int code, const std::string& path, std::string description)
{
    return ZEQError::make(ZEQCocoaErrorDomain, code, std::move(description), {{"NSFilePath", path}});
}

ZEQError ZEQPOSIXError(int errnoValue, const std::string& path)
{
    ZEQDictionary info;
    // Without a path the dictionary stays empty, so description leaves out the UserInfo part.
    if (!path.empty())
        info["NSFilePath"] = path;
    return ZEQError::make(ZEQPOSIXErrorDomain, errnoValue, std::strerror(errnoValue), std::move(info));
}
