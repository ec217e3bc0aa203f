/*
 * Opens a ZIP archive from a path or from memory, lists its entries once, and writes single
 * entries below a folder. Both ways of opening end in the same listing, which pairs libzip's
 * entries with the raw names of the central directory and keeps the result for the life of the
 * object. Extraction runs in a fixed order: refusal checks, destination path, temporary file, copy
 * with size checks, rename. Failures come back as error values that name the archive and, during
 * extraction, the entry. The libzip handle and the copy buffer are shared by successive
 * extractions.
 */
#include "ZEQZipArchive.h"

#include "ZEQLog.h"
#include "ZEQZipCentralDirectory.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBufferSize = 256 * 1024;

// zip_discard closes the archive and frees it without trying to write changes, which suits handles
// opened read-only.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

ZEQError zipError(ZEQZipErrorCode code, std::string description, ZEQDictionary userInfo = {})
{
    return ZEQError::make(ZEQZipErrorDomain, code, std::move(description), std::move(userInfo));
}

// Sets "entry" in userInfo, replacing a value the caller put there. The reason is a clause without
// its full stop, as in "Could not unpack a/b.png from cards.zip: it is encrypted."
ZEQError entryError(ZEQZipErrorCode code, const ZEQZipEntry& entry, const std::string& archiveName, const std::string& reason,
                    ZEQDictionary userInfo = {})
{
    userInfo["entry"] = entry.name;
    return zipError(code, "Could not unpack " + entry.name + " from " + archiveName + ": " + reason + ".", std::move(userInfo));
}

std::string libzipMessage(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text may belong to the error object, so it is copied before zip_error_fini frees it.
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
}

// The components of an entry's name that make up its path below the folder ("" and "." dropped).
std::vector<std::string> pathComponents(const std::string& name)
{
    // Splits at "/" alone, so a backslash stays inside its component, and ".." is kept. "a//./b/"
    // gives "a" and "b".
    std::vector<std::string> components;
    std::size_t start = 0;
    // Start may equal the size after a trailing slash or for an empty name; substr then yields an
    // empty part, which is dropped.
    while (start <= name.size()) {
        auto slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty() && part != ".")
            components.push_back(std::move(part));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return components;
}

// A single write may take fewer bytes than asked, so it goes on from where the last one stopped.
// On false, errno still holds the cause, and the caller must read it before any other call.
bool writeAll(int fd, const std::uint8_t* bytes, std::size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// The first reason that applies is the one reported. refusalForEntry relies on this check to run
// before a path is built from the name.
std::optional<std::string> ZEQZipEntry::unsafeReason() const
{
    if (nameHoldsNUL)
        return "its name holds a NUL byte";
    if (isSymbolicLink)
        return "it is a symbolic link";
    if (isSpecialFile)
        return "it is neither a file nor a folder";
    if (!name.empty() && name[0] == '/')
        return "its name is an absolute path";
    if (!name.empty() && name[0] == '\\')
        return "its name starts with a backslash";
    // ".." is looked for between both kinds of separator: archives made on Windows use "\".
    std::size_t start = 0;
    // Whole components are compared, so "a/..b" passes while "a\..\b" is refused: the part from 2
    // to 4 is exactly "..".
    while (start <= name.size()) {
        auto end = name.find_first_of("/\\", start);
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return "its name leads out of the folder";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // A folder entry such as "./" has no components and passes, as it means the target folder
    // itself. A file named "." would have no name to be written under.
    if (pathComponents(name).empty() && !isDirectory)
        return "its name is empty";
    return std::nullopt;
}

// Lives on the heap, so moving the owning pointer leaves its members where libzip and references
// to them expect them.
struct ZEQZipArchive::Impl {
    std::unique_ptr<zip_t, ZipCloser> archive;
    ZEQData data; // the bytes of an archive opened from memory; libzip reads them in place
    std::string name;
    std::vector<ZEQZipEntry> entries;
    std::vector<std::uint8_t> buffer;
};

ZEQZipArchive::ZEQZipArchive(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

// Defined here because destroying the unique_ptr needs the complete Impl type.
ZEQZipArchive::~ZEQZipArchive() = default;

bool ZEQZipArchive::hasZipSignature(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char bytes[4] = {};
    ssize_t n = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    // A file shorter than four bytes fails on n, and one that cannot be opened has already given
    // false.
    return n == 4 && bytes[0] == 'P' && bytes[1] == 'K' && ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6));
}

namespace {

// Reads the entries through libzip and checks their names against the raw central directory.
ZEQResult<std::vector<ZEQZipEntry>> listEntries(zip_t* archive, const std::string& name, const ZEQZipCentralDirectory::ReadAt& readAt,
                                                std::uint64_t size)
{
    zip_int64_t count = zip_get_num_entries(archive, 0);
    auto rawNames = ZEQZipCentralDirectory::rawNames(readAt, size);
    // The counts must agree because entry i is matched with raw name i below. The negative case is
    // tested first, so the cast to unsigned compares a real count.
    if (count < 0 || !rawNames || rawNames->size() != static_cast<std::uint64_t>(count))
        return zipError(ZEQZipErrorCodeNotAnArchive, "The archive " + name + " has an inconsistent central directory.");
    std::vector<ZEQZipEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !stat.name)
            return zipError(ZEQZipErrorCodeNotAnArchive, "The archive " + name + " could not be read: " + zip_strerror(archive) + ".");
        ZEQZipEntry entry;
        entry.index = static_cast<std::uint64_t>(i);
        entry.name = stat.name;
        entry.uncompressedSize = stat.size;
        entry.compressedSize = stat.comp_size;
        entry.crc32 = stat.crc;
        entry.compressionMethod = stat.comp_method;
        entry.isEncrypted = stat.encryption_method != ZIP_EM_NONE;
        entry.isDirectory = !entry.name.empty() && entry.name.back() == '/';
        // stat.name is a C string and ends at the first NUL, so a NUL in the stored name shows up
        // only in the raw bytes.
        entry.nameHoldsNUL = (*rawNames)[static_cast<std::size_t>(i)].find('\0') != std::string::npos;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Only Unix entries keep a file mode in these attributes. For other systems, or when the
        // call fails, both flags stay false.
        if (zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(i), 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX) {
            // The mode sits in the upper 16 bits: 0xA1FF0000 shifts to 0xA1FF, and masking leaves
            // 0xA000, a symbolic link. A type of 0 means none was recorded and counts as ordinary.
            mode_t type = (attributes >> 16) & S_IFMT;
            entry.isSymbolicLink = type == S_IFLNK;
            entry.isSpecialFile = type != 0 && type != S_IFREG && type != S_IFDIR && type != S_IFLNK;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

ZEQResult<std::unique_ptr<ZEQZipArchive>> ZEQZipArchive::open(const std::string& path, const std::string& nameForErrors)
{
    std::string name = nameForErrors.empty() ? path : nameForErrors;
    int errorCode = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode));
    if (!archive) {
        ZEQLogf("libzip could not open %s: error %d (%s)", path.c_str(), errorCode, libzipMessage(errorCode).c_str());
        return zipError(ZEQZipErrorCodeNotAnArchive, "The archive " + name + " could not be opened: " + libzipMessage(errorCode) + ".",
                        {{"NSFilePath", path}, {"zipErrorCode", errorCode}});
    }
    // A descriptor of our own for the raw directory bytes, apart from libzip's handle. It is
    // needed only while the entries are listed.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0)
            ::close(fd);
        return zipError(ZEQZipErrorCodeNotAnArchive, "The archive " + name + " could not be read.", {{"NSFilePath", path}});
    }
    // Reads exactly length bytes or fails: short reads continue, interrupted ones are retried, and
    // reaching the end of the file early gives false. The descriptor must stay open for as long as
    // this is used.
    auto readAt = [fd](std::uint64_t offset, std::size_t length, std::uint8_t* out) {
        std::size_t done = 0;
        while (done < length) {
            ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    };
    auto entries = listEntries(archive.get(), name, readAt, static_cast<std::uint64_t>(info.st_size));
    ::close(fd);
    if (!entries)
        return entries.error();
    auto impl = std::make_unique<Impl>();
    impl->archive = std::move(archive);
    impl->name = std::move(name);
    impl->entries = std::move(entries).value();
    return std::unique_ptr<ZEQZipArchive>(new ZEQZipArchive(std::move(impl)));
}

ZEQResult<std::unique_ptr<ZEQZipArchive>> ZEQZipArchive::openData(ZEQData data, const std::string& nameForErrors)
{
    auto impl = std::make_unique<Impl>();
    // The bytes must reach their final place before the source is created, since libzip keeps a
    // pointer to them.
    impl->data = std::move(data);
    impl->name = nameForErrors;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which remains owned by impl.
    zip_source_t* source = zip_source_buffer_create(impl->data.data(), impl->data.size(), 0, &error);
    if (source)
        impl->archive.reset(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!impl->archive) {
        // Once opening succeeds the archive owns the source; after a failure it is still ours to
        // free.
        if (source)
            zip_source_free(source);
        // Message and code are taken out before the error object is finished.
        std::string message = zip_error_strerror(&error);
        int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        return zipError(ZEQZipErrorCodeNotAnArchive, "The archive " + nameForErrors + " could not be opened: " + message + ".",
                        {{"zipErrorCode", code}});
    }
    zip_error_fini(&error);
    const ZEQData& bytes = impl->data;
    auto readAt = [&bytes](std::uint64_t offset, std::size_t length, std::uint8_t* out) {
        // Subtracting avoids the overflow that offset + length could have. With 12 bytes, offset
        // 10 and length 5, 5 exceeds the 2 that are left and the read fails.
        if (offset > bytes.size() || length > bytes.size() - offset)
            return false;
        std::memcpy(out, bytes.data() + offset, length);
        return true;
    };
    auto entries = listEntries(impl->archive.get(), impl->name, readAt, bytes.size());
    if (!entries)
        return entries.error();
    impl->entries = std::move(entries).value();
    return std::unique_ptr<ZEQZipArchive>(new ZEQZipArchive(std::move(impl)));
}

const std::vector<ZEQZipEntry>& ZEQZipArchive::entries() const
{
    return m_impl->entries;
}

const std::string& ZEQZipArchive::nameForErrors() const
{
    return m_impl->name;
}

// Needs nothing but the entry's declared fields, so a caller can ask about entries before writing
// anything; extractEntry asks again itself.
std::optional<ZEQError> ZEQZipArchive::refusalForEntry(const ZEQZipEntry& entry) const
{
    const std::string& archiveName = m_impl->name;
    if (auto reason = entry.unsafeReason())
        return entryError(ZEQZipErrorCodeUnsafeEntry, entry, archiveName, *reason);
    if (entry.isEncrypted)
        return entryError(ZEQZipErrorCodeEncryptedEntry, entry, archiveName, "it is encrypted");
    // Folders are exempt because no data is decompressed for them. The 0 asks about reading, not
    // compressing.
    if (!entry.isDirectory && !zip_compression_method_supported(entry.compressionMethod, 0))
        return entryError(ZEQZipErrorCodeUnsupportedMethod, entry, archiveName,
                          "it is compressed with method " + std::to_string(entry.compressionMethod) + ", which cannot be read here",
                          {{"compressionMethod", entry.compressionMethod}});
    return std::nullopt;
}

namespace {

// An entry on its way out of the archive: what its errors name and where it goes.
struct ZipEntryUnpacking {
    // Both references must outlive this object, which is meant for a single extractEntry call.
    const ZEQZipEntry& entry;
    const std::string& archiveName;
    fs::path destination;

    // Takes the error number as an argument so that callers can save errno before cleaning up.
    ZEQError writeFailure(int err) const
    {
        return entryError(ZEQZipErrorCodeWriteFailed, entry, archiveName, std::strerror(err))
            .withUnderlyingError(ZEQPOSIXError(err, destination.string()));
    }
};

fs::path zipEntryDestination(const std::string& folder, const std::string& entryName)
{
    // Appending an absolute path would replace the folder, but a component holds no "/". Folder
    // "out" with "a//./b.png" gives "out/a/b.png".
    fs::path destination(folder);
    for (const auto& component : pathComponents(entryName))
        destination /= component;
    return destination;
}

ZEQStatus makeZipEntryFolder(const ZipEntryUnpacking& target)
{
    std::error_code fsError;
    fs::create_directories(target.destination, fsError);
    // A folder that already exists is a success. If something else stands there and no error was
    // set, ENOTDIR is reported.
    if (fsError || !fs::is_directory(target.destination))
        return target.writeFailure(fsError ? fsError.value() : ENOTDIR);
    return {};
}

// Copies the open entry's data to fd through the archive's buffer, then closes the entry; total
// counts the bytes copied.
std::optional<ZEQError> copyZipEntryData(zip_file_t* file, int fd, std::vector<std::uint8_t>& buffer, const ZipEntryUnpacking& target,
                                         std::uint64_t& total)
{
    const ZEQZipEntry& entry = target.entry;
    const std::string& archiveName = target.archiveName;
    // Allocates for the first file; later ones reuse the memory.
    buffer.resize(kReadBufferSize);
    std::optional<ZEQError> failure;
    for (;;) {
        // libzip compares the CRC when it reaches the end of the data, so reading on until 0 is
        // what brings a mismatch out, as a negative result.
        zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) {
            std::string message = zip_file_strerror(file);
            ZEQLogf("libzip could not read %s in %s: %s", entry.name.c_str(), archiveName.c_str(), message.c_str());
            failure = entryError(ZEQZipErrorCodeCorruptEntry, entry, archiveName, "its data is damaged (" + message + ")");
            break;
        }
        if (n == 0)
            break;
        total += static_cast<std::uint64_t>(n);
        // Headers can lie: whatever they declare is all that may come out.
        if (total > entry.uncompressedSize) {
            // Tested before the write, so the chunk that goes over is not written: with 100 bytes
            // declared and 120 read, none of the 120 reach the file.
            failure = entryError(ZEQZipErrorCodeCorruptEntry, entry, archiveName,
                                 "it holds more data than its declared size of " + std::to_string(entry.uncompressedSize) + " bytes");
            break;
        }
        if (!writeAll(fd, buffer.data(), static_cast<std::size_t>(n))) {
            failure = target.writeFailure(errno);
            break;
        }
    }
    // Every way out of the loop is a break, so the entry is closed here on failure too. The
    // descriptor stays open for the caller.
    zip_fclose(file);
    // An earlier failure keeps its own reason, since stopping early would also leave the total
    // short.
    if (!failure && total != entry.uncompressedSize)
        failure = entryError(ZEQZipErrorCodeCorruptEntry, entry, archiveName,
                             "it holds less data than its declared size of " + std::to_string(entry.uncompressedSize) + " bytes");
    return failure;
}

// Gives the written temporary file its permissions and moves it to the entry's place; on failure
// it goes.
ZEQStatus installUnpackedZipFile(int fd, const std::string& temporary, const ZipEntryUnpacking& target)
{
    // mkstemp creates the file readable by its owner alone. From here on this function owns the
    // descriptor and closes it on each path.
    if (::fchmod(fd, 0644) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return target.writeFailure(err);
    }
    // Closing can report a write error that came late, so it is checked before the file takes its
    // place. The descriptor is not closed again after a failure.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temporary.c_str());
        return target.writeFailure(err);
    }
    // Both names are in one folder, so this is a rename within one file system that replaces an
    // existing file in one step.
    if (::rename(temporary.c_str(), target.destination.c_str()) != 0) {
        int err = errno;
        ::unlink(temporary.c_str());
        return target.writeFailure(err);
    }
    return {};
}

} // namespace

ZEQStatus ZEQZipArchive::extractEntry(const ZEQZipEntry& entry, const std::string& folder, std::uint64_t* bytesWritten)
{
    const std::string& archiveName = m_impl->name;
    if (auto refusal = refusalForEntry(entry))
        return *refusal;

    const ZipEntryUnpacking target{entry, archiveName, zipEntryDestination(folder, entry.name)};
    if (entry.isDirectory)
        return makeZipEntryFolder(target);
    // An archive need not have entries for its folders, so the parents are made here.
    fs::path parent = target.destination.parent_path();
    std::error_code fsError;
    fs::create_directories(parent, fsError);
    if (fsError)
        return target.writeFailure(fsError.value());

    // A short fixed name: the entry's own name may already be as long as a name can be.
    std::string temporary = (parent / ".unpack-XXXXXX").string();
    // mkstemp puts the chosen name into the string itself, which the later unlink and rename use.
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return target.writeFailure(errno);
    // For failures before installUnpackedZipFile takes over; calling it afterwards would close the
    // descriptor twice.
    auto discard = [&] {
        ::close(fd);
        ::unlink(temporary.c_str());
    };

    // Opened by index, not by name, so the entry must come from this archive's own list.
    zip_file_t* file = zip_fopen_index(m_impl->archive.get(), entry.index, 0);
    if (!file) {
        std::string message = zip_strerror(m_impl->archive.get());
        discard();
        ZEQLogf("libzip could not open %s in %s: %s", entry.name.c_str(), archiveName.c_str(), message.c_str());
        return entryError(ZEQZipErrorCodeCorruptEntry, entry, archiveName, message);
    }
    std::uint64_t total = 0;
    if (auto failure = copyZipEntryData(file, fd, m_impl->buffer, target, total)) {
        discard();
        return *failure;
    }
    if (auto installed = installUnpackedZipFile(fd, temporary, target); !installed)
        return installed;
    // Added only once the file is in place, so a sum over several calls leaves out failed entries:
    // 100 and then 40 bytes give 140. Folders add nothing.
    if (bytesWritten)
        *bytesWritten += total;
    return {};
}
