#pragma once

#include "ZEQError.h"

#include <optional>
#include <string>

// Quick tests on file paths.
namespace NSURL {

// Whether the path names a folder (symbolic links followed); false when it cannot be examined.
bool isDirectoryURL(const std::string& path);

// The quick existence test: true when the file-status call on the path succeeds. The error out
// is never set: a missing item is an answer, not a failure.
bool quicklyCheckResourceIsReachableAndReturnError(const std::string& path, std::optional<ZEQError>* error);

} // namespace NSURL
