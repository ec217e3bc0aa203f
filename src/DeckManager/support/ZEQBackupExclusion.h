#pragma once

#include "ZEQError.h"

#include <string>

// The exclude-from-backup mark of a file or folder. On Linux it is the freedesktop extended
// attribute "user.xdg.robots.backup" with the value "false", which backup tools may honour.
namespace ZEQBackupExclusion {

inline constexpr const char* kAttributeName = "user.xdg.robots.backup";

// Sets (excluded) or removes (included) the mark. Removing a mark that is not there succeeds.
ZEQStatus setExcludedFromBackup(const std::string& path, bool excluded);
// Whether the mark is set.
bool isExcludedFromBackup(const std::string& path);

} // namespace ZEQBackupExclusion
