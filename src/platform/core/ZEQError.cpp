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
    copy.underlyingError = std::make_shared<const ZEQError>(underlying);
    return copy;
}

std::string ZEQError::userInfoString(const std::string& key) const
{
    auto it = userInfo.find(key);
    return it == userInfo.end() ? std::string() : it->second.toString();
}

std::string ZEQError::description() const
{
    std::string out = "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" + localizedDescription + "\"";
    if (!userInfo.empty() || underlyingError) {
        out += " UserInfo={";
        bool first = true;
        for (const auto& [key, value] : userInfo) {
            out += first ? "" : ", ";
            out += key + "=" + value.toString(value.description());
            first = false;
        }
        if (underlyingError) {
            out += first ? "" : ", ";
            out += "NSUnderlyingError={" + underlyingError->description() + "}";
        }
        out += "}";
    }
    return out;
}

bool ZEQError::operator==(const ZEQError& other) const
{
    if (domain != other.domain || code != other.code || localizedDescription != other.localizedDescription || userInfo != other.userInfo)
        return false;
    if (!underlyingError || !other.underlyingError)
        return !underlyingError && !other.underlyingError;
    return *underlyingError == *other.underlyingError;
}

ZEQError ZEQFileError(int code, const std::string& path, const std::string& description)
{
    return ZEQError::make(ZEQCocoaErrorDomain, code, description, {{"NSFilePath", path}});
}

ZEQError ZEQPOSIXError(int errnoValue, const std::string& path)
{
    ZEQDictionary info;
    if (!path.empty())
        info["NSFilePath"] = path;
    return ZEQError::make(ZEQPOSIXErrorDomain, errnoValue, std::strerror(errnoValue), std::move(info));
}
