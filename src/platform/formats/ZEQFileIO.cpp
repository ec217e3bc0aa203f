/*
 * Reads whole files into memory, replaces files in one step and clears out leftovers picked by
 * name and type. New content goes to a hidden file beside the target and takes the target's name
 * only once it is synced, so a failed save leaves the old file as it was. Failed system calls in
 * reading and writing come back as an error wrapping the errno value, while the cleanup logs its
 * failures and carries on. The functions share no state.
 */
#include "ZEQFileIO.h"

#include "ZEQLog.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace ZEQFileIO {

ZEQResult<ZEQData> readFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Copied at once, because building the messages below may change errno.
        int err = errno;
        int code = err == ENOENT ? ZEQFileReadNoSuchFileError : ZEQFileReadUnknownError;
        return ZEQFileError(code, path, "The file \u201c" + path + "\u201d couldn\u2019t be opened.")
            .withUnderlyingError(ZEQPOSIXError(err, path));
    }
    ZEQData data;
    struct stat info {};
    // Opening a folder read-only succeeds, so it has to be caught here to get its own message.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return ZEQFileError(ZEQFileReadUnknownError, path, "The file \u201c" + path + "\u201d is a folder.");
    }
    // The size is only a capacity hint; the loop reads until end of file, even if the file has
    // grown or reports 0.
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
    // "a/b" gives the folder "a", a bare "b" gives ".", and "/b" gives "", which still yields
    // "/.b.tmp-XXXXXX" below.
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // It shares the target's folder because rename cannot cross file systems. mkstemp writes the
    // chosen name into this string.
    std::string temporary = folder + "/." + name + ".tmp-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        int err = errno;
        int code = err == ENOSPC ? ZEQFileWriteOutOfSpaceError : ZEQFileWriteUnknownError;
        return ZEQFileError(code, path, "The file \u201c" + name + "\u201d couldn\u2019t be saved.")
            .withUnderlyingError(ZEQPOSIXError(err, folder));
    }
    auto fail = [&](int err) -> ZEQStatus {
        ::close(fd);
        ::unlink(temporary.c_str());
        int code = err == ENOSPC ? ZEQFileWriteOutOfSpaceError : ZEQFileWriteUnknownError;
        return ZEQFileError(code, path, "The file \u201c" + name + "\u201d couldn\u2019t be saved.")
            .withUnderlyingError(ZEQPOSIXError(err, path));
    };
    std::size_t written = 0;
    while (written < data.size()) {
        // A write may take fewer bytes than asked: if 60 of 100 go out, the next round offers the
        // last 40.
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    // mkstemp creates the file for its owner alone, hence the mode change. Syncing before the
    // rename keeps the final name off unwritten data.
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)
        return fail(errno);
    // Doesn't use fail, which would close the descriptor a second time.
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

bool LeftoverPattern::matchesName(const std::string& name) const
{
    // Strictly longer, so something must stand between the two: with "a-" and ".tmp", "a-1.tmp"
    // matches but "a-.tmp" does not.
    return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix);
}

std::size_t removeLeftovers(const std::string& folder, const LeftoverPattern& pattern, const std::string& logTag)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        // A folder that is not there holds nothing to remove.
        if (error != std::errc::no_such_file_or_directory)
            ZEQLog(logTag + " - Error: cannot list " + folder + ": " + error.message());
        return 0;
    }
    const fs::file_type wanted = pattern.kind == LeftoverPattern::Kind::Folder ? fs::file_type::directory : fs::file_type::regular;
    // Collected first, so that nothing is deleted while the folder is being listed.
    std::vector<fs::path> leftovers;
    for (const auto& entry : entries) {
        std::error_code statusError;
        // The item's own type: a link is not followed.
        if (pattern.matchesName(entry.path().filename().string()) && entry.symlink_status(statusError).type() == wanted)
            leftovers.push_back(entry.path());
    }
    std::size_t removed = 0;
    for (const auto& path : leftovers) {
        std::error_code removal;
        // On error remove_all returns the largest count, so the error code is checked too. An item
        // already gone gives 0 and is neither counted nor logged.
        if (fs::remove_all(path, removal) > 0 && !removal) {
            ++removed;
            ZEQLog(logTag + " - removed the " + pattern.description + " " + path.string());
        } else if (removal) {
            ZEQLog(logTag + " - Error: cannot remove the " + pattern.description + " " + path.string() + ": " + removal.message());
        }
    }
    return removed;
}

} // namespace ZEQFileIO
