/*
 * Sets, clears and tests one extended attribute; the setter and the test share a single value
 * constant, so what one writes the other recognises.
 */
#include "ZEQBackupExclusion.h"

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

namespace ZEQBackupExclusion {

namespace {
constexpr char kExcludedValue[] = "false";
}

ZEQStatus setExcludedFromBackup(const std::string& path, bool excluded)
{
    if (excluded) {
        if (::setxattr(path.c_str(), kAttributeName, kExcludedValue, std::strlen(kExcludedValue), 0) != 0)
            return ZEQPOSIXError(errno, path);
        return {};
    }
    if (::removexattr(path.c_str(), kAttributeName) != 0 && errno != ENODATA)
        return ZEQPOSIXError(errno, path);
    return {};
}

bool isExcludedFromBackup(const std::string& path)
{
    char value[16] = {};
    // A value longer than 15 bytes makes getxattr return -1, as a missing attribute does, and
    // neither equals the 5 bytes of "false".
    ssize_t length = ::getxattr(path.c_str(), kAttributeName, value, sizeof value - 1);
    return length == static_cast<ssize_t>(std::strlen(kExcludedValue))
           && std::memcmp(value, kExcludedValue, static_cast<std::size_t>(length)) == 0;
}

} // namespace ZEQBackupExclusion
