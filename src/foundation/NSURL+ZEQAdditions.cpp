/*
 * Answers path questions with one stat call each; stat follows links, so a link whose target is
 * missing counts as absent.
 */
#include "NSURL+ZEQAdditions.h"

#include <sys/stat.h>

namespace NSURL {

bool isDirectoryURL(const std::string& path)
{
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool quicklyCheckResourceIsReachableAndReturnError(const std::string& path, std::optional<ZEQError>*)
{
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

} // namespace NSURL
