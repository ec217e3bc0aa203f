#pragma once

#include "ZEQError.h"
#include "ZEQValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* ZEQZipErrorDomain = "ZEQZipErrorDomain";

enum ZEQZipErrorCode : int {
    ZEQZipErrorCodeNotAnArchive = 1,      // missing, unreadable, truncated or inconsistent archive
    ZEQZipErrorCodeUnsafeEntry = 2,       // a name that could leave the folder, or a link
    ZEQZipErrorCodeUnsupportedMethod = 3, // a compression method libzip cannot read
    ZEQZipErrorCodeEncryptedEntry = 4,
    ZEQZipErrorCodeCorruptEntry = 5, // CRC mismatch, or data longer or shorter than declared
    ZEQZipErrorCodeNotEnoughSpace = 6,
    ZEQZipErrorCodeWriteFailed = 7,
};

// One entry of the central directory, as its headers declare it.
struct ZEQZipEntry {
    std::uint64_t index = 0;
    std::string name;                   // UTF-8 (names stored in the old DOS code page are converted)
    std::uint64_t uncompressedSize = 0; // declared; extraction counts what really comes out
    std::uint64_t compressedSize = 0;
    std::uint32_t crc32 = 0;
    int compressionMethod = 0;
    bool isDirectory = false;    // the name ends with "/"
    bool isSymbolicLink = false; // a Unix link entry
    bool isSpecialFile = false;  // another Unix file type that is neither file, folder nor link
    bool isEncrypted = false;
    bool nameHoldsNUL = false; // the stored name has a NUL byte

    // Why this entry may not be written, or none: an empty or absolute name, a name that starts
    // with a backslash, holds a NUL or has a ".." component (with "/" or "\" between
    // components), and link or special-file entries.
    std::optional<std::string> unsafeReason() const;
};

// A ZIP archive opened for reading through libzip, with its consistency checks. One object is
// used by one thread at a time.
class ZEQZipArchive {
public:
    ~ZEQZipArchive();
    ZEQZipArchive(const ZEQZipArchive&) = delete;
    ZEQZipArchive& operator=(const ZEQZipArchive&) = delete;

    // The signature test: the file begins like a ZIP archive (a local file header, or the end
    // record of an empty archive). It reads four bytes and proves nothing more.
    static bool hasZipSignature(const std::string& path);

    // Opens with libzip's consistency checks (local and central headers must agree). The archive
    // is named by `nameForErrors` in messages, by its path when that is empty.
    static ZEQResult<std::unique_ptr<ZEQZipArchive>> open(const std::string& path, const std::string& nameForErrors = {});
    // The archive held in memory; `nameForErrors` stands for it in messages.
    static ZEQResult<std::unique_ptr<ZEQZipArchive>> openData(ZEQData data, const std::string& nameForErrors);

    // The central-directory entries in their stored order.
    const std::vector<ZEQZipEntry>& entries() const;
    const std::string& nameForErrors() const;

    // The error that extracting this entry would end in before reading it, or none: an unsafe
    // name or link (see ZEQZipEntry::unsafeReason), encryption, or a compression method that
    // cannot be read here.
    std::optional<ZEQError> refusalForEntry(const ZEQZipEntry& entry) const;

    // Writes one entry below `folder` under its own (relative) name, creating the folders on the
    // way. A file is written to a hidden temporary file beside its place and renamed there only
    // after its CRC and its length matched; a refused or damaged entry leaves nothing behind.
    // `bytesWritten`, when given, grows by the bytes of the file.
    ZEQStatus extractEntry(const ZEQZipEntry& entry, const std::string& folder, std::uint64_t* bytesWritten = nullptr);

private:
    struct Impl;
    explicit ZEQZipArchive(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

struct ZEQZipExtractionOptions {
    // Names the archive in messages ("Could not unpack Cards/12.png from <name>"); empty: its path.
    std::string nameForErrors;
    // The free bytes of the file system that holds `folder`; empty: asked of the system.
    std::function<std::optional<std::uint64_t>(const std::string& folder)> freeBytes;
};

// The one way the game unpacks a whole archive into a folder. Every entry is checked before
// anything is written (unsafe names and links, unreadable compression methods, encryption), and
// the declared sizes together must fit into the free disk space. The entries are then written
// into a hidden staging folder beside `targetFolder`, which replaces the target (its old
// contents removed) only when every entry was written whole. On any failure the staging folder
// is removed and the target stays as it was.
ZEQStatus extractArchiveSafely(const std::string& archivePath, const std::string& targetFolder,
                               const ZEQZipExtractionOptions& options = {});
// The staging folder's name: this prefix and six more characters (a process killed while it
// unpacks leaves the folder behind).
inline constexpr const char* ZEQZipStagingFolderPrefix = ".unpack-";
