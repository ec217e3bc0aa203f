/*
 * Reads and writes whole files with direct POSIX calls and turns failures into file errors, which
 * carry the errno where a system call failed. Interrupted reads and writes are repeated. A failed
 * save removes its temporary file and leaves the target as it was.
 */
#include "ZEQFileIO.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ZEQFileIO {

ZEQResult<ZEQData> readFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message and the error may change errno.
        int err = errno;
        int code = err == ENOENT ? ZEQFileReadNoSuchFileError : ZEQFileReadUnknownError;
        return ZEQFileError(code, path, "The file \u201c" + path + "\u201d couldn\u2019t be opened.")
            .withUnderlyingError(ZEQPOSIXError(err, path));
    }
    ZEQData data;
    struct stat info {};
    // POSIX lets a folder be opened for reading, so folders are told apart here rather than by a
    // failing read.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return ZEQFileError(ZEQFileReadUnknownError, path, "The file \u201c" + path + "\u201d is a folder.");
    }
    // The size only sets the reservation. The loop reads to the end, so a file that grows
    // meanwhile, or reports size 0 as many in /proc do, still comes back whole.
    if (info.st_size > 0)
        data.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            return ZEQFileError(ZEQFileReadUnknownError, path, "The file \u201c" + path + "\u201d couldn\u2019t be read.")
                .withUnderlyingError(ZEQPOSIXError(err, path));
        }
        if (n == 0)
            break;
        data.insert(data.end(), buffer, buffer + n);
    }
    ::close(fd);
    return data;
}

ZEQStatus writeFileAtomically(const std::string& path, const ZEQData& data)
{
    auto slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Both names must lie on one file system for rename to work, hence the same folder. For
    // saves/a.json the pattern is saves/.a.json.tmp-XXXXXX, whose six X mkstemp replaces in place.
    std::string temporary = folder + "/." + name + ".tmp-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        int err = errno;
        int code = err == ENOSPC ? ZEQFileWriteOutOfSpaceError : ZEQFileWriteUnknownError;
        return ZEQFileError(code, path, "The file \u201c" + name + "\u201d couldn\u2019t be saved.")
            .withUnderlyingError(ZEQPOSIXError(err, folder));
    }
    // Taking the error as an argument makes callers read errno before close and unlink can
    // overwrite it.
    auto fail = [&](int err) -> ZEQStatus {
        ::close(fd);
        ::unlink(temporary.c_str());
        int code = err == ENOSPC ? ZEQFileWriteOutOfSpaceError : ZEQFileWriteUnknownError;
        return ZEQFileError(code, path, "The file \u201c" + name + "\u201d couldn\u2019t be saved.")
            .withUnderlyingError(ZEQPOSIXError(err, path));
    };
    std::size_t written = 0;
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        // A write may take fewer bytes than offered, so the next one starts where it ended. Empty
        // data skips the loop and gives an empty file.
        written += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file accessible to its owner only, so the mode is widened. The flush must
    // precede the rename, or a crash could leave the target's name on incomplete data.
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)
        return fail(errno);
    // Handled apart from `fail`, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temporary.c_str());
        return ZEQFileError(ZEQFileWriteUnknownError, path, "The file \u201c" + name + "\u201d couldn\u2019t be saved.")
            .withUnderlyingError(ZEQPOSIXError(err, path));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temporary.c_str());
        return ZEQFileError(ZEQFileWriteUnknownError, path, "The file \u201c" + name + "\u201d couldn\u2019t be saved.")
            .withUnderlyingError(ZEQPOSIXError(err, path));
    }
    return {};
}

ZEQStatus writeFileAtomically(const std::string& path, const std::string& text)
{
    return writeFileAtomically(path, ZEQData(text.begin(), text.end()));
}

} // namespace ZEQFileIO
