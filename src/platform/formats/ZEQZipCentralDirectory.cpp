#include "ZEQZipCentralDirectory.h"

#include <algorithm>
#include <cstring>

namespace ZEQZipCentralDirectory {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kMaximumCommentSize = 0xFFFF;
// Each central header takes at least 46 bytes, which bounds the entry count a file can hold;
// a count beyond it is a lie and must not size an allocation.
constexpr std::uint64_t kMaximumEntries = 1u << 24;

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16
           | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t le64(const std::uint8_t* p)
{
    return le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

struct Directory {
    std::uint64_t start = 0; // where the first central header lies in the file
    std::uint64_t size = 0;
    std::uint64_t count = 0;
};

std::optional<Directory> locate(const ReadAt& read, std::uint64_t archiveSize)
{
    if (archiveSize < kEndSize)
        return std::nullopt;
    std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(archiveSize, kEndSize + kMaximumCommentSize));
    std::vector<std::uint8_t> tail(tailSize);
    std::uint64_t tailStart = archiveSize - tailSize;
    if (!read(tailStart, tailSize, tail.data()))
        return std::nullopt;
    // The end record is the last one whose comment reaches exactly to the end of the file; an
    // archive with stray bytes after it falls back to the last signature found.
    std::optional<std::size_t> found, fallback;
    for (std::size_t i = tailSize - kEndSize + 1; i-- > 0;) {
        if (le32(&tail[i]) != kEndSignature)
            continue;
        if (!fallback)
            fallback = i;
        if (i + kEndSize + le16(&tail[i + 20]) == tailSize) {
            found = i;
            break;
        }
    }
    if (!found)
        found = fallback;
    if (!found)
        return std::nullopt;
    const std::uint8_t* end = &tail[*found];
    std::uint64_t endOffset = tailStart + *found;
    Directory directory{0, le32(end + 12), le16(end + 10)};
    std::uint64_t directoryEnd = endOffset; // the directory ends where the next record starts

    bool zip64 = directory.count == 0xFFFF || directory.size == 0xFFFFFFFF || le32(end + 16) == 0xFFFFFFFF;
    if (zip64 && endOffset >= kZip64LocatorSize) {
        std::uint8_t locator[kZip64LocatorSize];
        if (read(endOffset - kZip64LocatorSize, kZip64LocatorSize, locator) && le32(locator) == kZip64LocatorSignature) {
            std::uint8_t record[kZip64EndSize];
            // The record normally lies right before the locator; its stated offset may be shifted
            // by bytes in front of the archive.
            std::uint64_t recordOffset = endOffset - kZip64LocatorSize - kZip64EndSize;
            if (endOffset < kZip64LocatorSize + kZip64EndSize || !read(recordOffset, kZip64EndSize, record)
                || le32(record) != kZip64EndSignature)
                return std::nullopt;
            directory.count = le64(record + 32);
            directory.size = le64(record + 40);
            directoryEnd = recordOffset;
        }
    }
    if (directory.size > directoryEnd || directory.count > kMaximumEntries)
        return std::nullopt;
    directory.start = directoryEnd - directory.size;
    return directory;
}

} // namespace

std::optional<std::vector<std::string>> rawNames(const ReadAt& read, std::uint64_t archiveSize)
{
    auto directory = locate(read, archiveSize);
    if (!directory || directory->count > directory->size / kCentralHeaderSize)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(directory->size));
    if (!bytes.empty() && !read(directory->start, bytes.size(), bytes.data()))
        return std::nullopt;
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(directory->count));
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < directory->count; ++i) {
        if (bytes.size() - pos < kCentralHeaderSize || le32(&bytes[pos]) != kCentralHeaderSignature)
            return std::nullopt;
        std::size_t nameLength = le16(&bytes[pos + 28]);
        std::size_t extraLength = le16(&bytes[pos + 30]);
        std::size_t commentLength = le16(&bytes[pos + 32]);
        std::size_t total = kCentralHeaderSize + nameLength + extraLength + commentLength;
        if (bytes.size() - pos < total)
            return std::nullopt;
        names.emplace_back(reinterpret_cast<const char*>(&bytes[pos + kCentralHeaderSize]), nameLength);
        pos += total;
    }
    return names;
}

} // namespace ZEQZipCentralDirectory
