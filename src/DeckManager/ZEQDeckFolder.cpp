/*
 * Splits and joins paths as plain strings and finds folders inside the application's resources.
 * The string helpers never touch the disk; those for extensions expect a single name, since a dot
 * in a parent folder would be taken for the extension. Only mainBundleContentsFolder looks at the
 * disk, after the relative path has passed its checks.
 */
#include "ZEQDeckFolder.h"

#include "ZEQAppEnvironment.h"

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace ZEQDeckFolder {

bool isPlainPathComponent(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // A NUL is refused because C file functions would end the name there and act on a different
    // path.
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string appendingPathComponent(const std::string& folder, const std::string& component)
{
    if (folder.empty())
        return component;
    if (folder.back() == '/')
        return folder + component;
    return folder + "/" + component;
}

std::string lastPathComponent(const std::string& path)
{
    std::size_t end = path.size();
    // Trailing slashes are skipped but a lone root slash stays: "/a/b/" gives "b", "/" gives "/",
    // and an empty path gives an empty name.
    while (end > 1 && path[end - 1] == '/')
        --end;
    std::size_t slash = path.find_last_of('/', end == 0 ? 0 : end - 1);
    if (slash == std::string::npos)
        return path.substr(0, end);
    if (end == 1 && slash == 0)
        return "/";
    return path.substr(slash + 1, end - slash - 1);
}

std::string deletingPathExtension(const std::string& name)
{
    std::size_t dot = name.find_last_of('.');
    // A leading dot does not start an extension, so ".hidden" stays whole; "a.b.c" becomes "a.b".
    if (dot == std::string::npos || dot == 0)
        return name;
    return name.substr(0, dot);
}

std::string pathExtension(const std::string& name)
{
    std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

std::optional<std::string> mainBundleContentsFolder(const std::string& relativePath)
{
    if (relativePath.empty() || relativePath.find('\0') != std::string::npos)
        return std::nullopt;
    fs::path relative(relativePath);
    if (relative.is_absolute())
        return std::nullopt;
    // Every component is checked on its own: a ".." anywhere could lead out of the resources
    // through a folder that the normalised form would hide.
    for (const auto& component : relative) {
        if (component == "..")
            return std::nullopt;
    }
    // "a/./b" becomes "a/b"; a path such as "." names the resources folder itself and is refused.
    fs::path normal = relative.lexically_normal();
    if (normal.empty() || normal == ".")
        return std::nullopt;
    const std::string& resources = ZEQAppEnvironment::shared().resourcesPath();
    if (resources.empty())
        return std::nullopt;
    std::string folder = appendingPathComponent(resources, normal.string());
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return std::nullopt;
    return folder;
}

} // namespace ZEQDeckFolder
