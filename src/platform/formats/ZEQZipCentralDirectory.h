#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The raw entry names of a ZIP archive's central directory, read without libzip. libzip hands
// out names with NUL bytes replaced, so it cannot tell a name that hides a NUL from an honest
// one; this reader keeps the bytes as stored, so that the extraction can refuse such names.
namespace ZEQZipCentralDirectory {

// Reads `length` bytes at `offset` into `out`; false when the range lies outside the archive.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t length, std::uint8_t* out)>;

// The names in central-directory order, or none when the end record or the directory cannot be
// read (ZIP64 archives included).
std::optional<std::vector<std::string>> rawNames(const ReadAt& read, std::uint64_t archiveSize);

} // namespace ZEQZipCentralDirectory
