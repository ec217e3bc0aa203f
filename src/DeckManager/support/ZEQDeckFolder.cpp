/*
 * Checks names and text, joins and splits paths, and resolves folders inside the application's
 * resources. The string functions work on the text alone, whereas mainBundleContentsFolder and
 * isInsideResources take the resources root from ZEQAppEnvironment and consult the file system.
 * The first judges a stored relative path by its components before joining it to the root; the
 * second compares a path with the root after links are resolved. Both refuse when the root is
 * empty.
 */
#include "ZEQDeckFolder.h"

#include "ZEQAppEnvironment.h"

#include <cstdint>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace ZEQDeckFolder {

bool isPlainPathComponent(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool isValidUTF8(std::string_view text)
{
    // The smallest code point that needs 0, 1, 2 or 3 continuation bytes. A lower result is an
    // overlong form: C0 80 decodes to 0, below the 0x80 where two-byte forms begin.
    static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        std::size_t extra = 0;
        std::uint32_t code = lead;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        // The index is below the size here, so the subtraction cannot wrap; a sequence cut off by
        // the end is refused before its missing bytes are read.
        if (extra > size - i - 1)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29
            // = 0xE9.
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

bool containsControlCharacters(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // Bytes can be searched without decoding because continuation bytes lie between 80 and BF: in
    // well-formed text a C2 or E2 always starts a character.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (bytes[i] < 0x20 || bytes[i] == 0x7F)
            return true;
        // U+0080 to U+009F are C2 80 to C2 9F; U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
        if (bytes[i] == 0xC2 && i + 1 < text.size() && bytes[i + 1] >= 0x80 && bytes[i + 1] <= 0x9F)
            return true;
        if (bytes[i] == 0xE2 && i + 2 < text.size() && bytes[i + 1] == 0x80 && (bytes[i + 2] == 0xA8 || bytes[i + 2] == 0xA9))
            return true;
    }
    return false;
}

std::string appendingPathComponent(const std::string& folder, const std::string& component)
{
    if (folder.empty())
        return component;
    if (folder.back() == '/')
        return folder + component;
    return folder + "/" + component;
}

std::optional<std::string_view> componentAfterFolder(std::string_view path, std::string_view folder)
{
    if (path.substr(0, folder.size()) != folder)
        return std::nullopt;
    std::string_view rest = path.substr(folder.size());
    // Without the slash test "/ab" would pass as an item of "/a". A folder that already ends in a
    // slash has had it matched above.
    if (!folder.empty() && folder.back() != '/') {
        if (rest.empty() || rest.front() != '/')
            return std::nullopt;
        rest.remove_prefix(1);
    }
    return rest;
}

std::string lastPathComponent(const std::string& path)
{
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    // For "/a/b/" the end has moved from 5 to 4, the search from index 3 finds the slash at 2, and
    // one character, "b", is left.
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
    // A leading dot belongs to the name: ".hidden" stays whole, while "a.tar.gz" loses only ".gz".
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
    // A NUL would end the C string given to stat early, so another path than the stored one would
    // be tested.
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

bool isInsideResources(const std::string& path)
{
    const std::string& resources = ZEQAppEnvironment::shared().resourcesPath();
    if (resources.empty() || path.empty() || path.find('\0') != std::string::npos)
        return false;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(resources, error);
    if (error)
        return false;
    const fs::path item = fs::weakly_canonical(path, error);
    if (error)
        return false;
    // With the root "/r", "/r/a" gives "a" and is inside, "/r" gives "." and "/q" gives "../q",
    // which are not.
    const fs::path relative = item.lexically_relative(root);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

} // namespace ZEQDeckFolder
