/*
 * Packs a folder in three stages: the tree is listed and sorted, libzip or a short literal write
 * fills a temporary file beside the target, and a rename puts that file in place. The helpers hand
 * failures back as errors, and writeZipArchiveOfFolder wraps their descriptions in one message
 * that names the target. Once the temporary file exists, each failing path removes it before
 * returning.
 */
#include "ZEQZipWriter.h"

#include "ZEQLog.h"
#include "ZEQZipArchive.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

ZEQError writeError(const std::string& archivePath, const std::string& reason)
{
    return ZEQError::make(ZEQZipErrorDomain, ZEQZipErrorCodeWriteFailed, "Could not write the archive " + archivePath + ": " + reason + ".",
                          {{"path", archivePath}});
}

// The folder's files and folders, sorted by name so that the same folder always packs the same
// way; links and special files are left out.
ZEQResult<std::vector<fs::path>> collectItems(const fs::path& folder)
{
    std::vector<fs::path> items;
    std::error_code error;
    // Links to folders are not followed. A folder that cannot be opened sets the error, which ends
    // the loop and fails the whole listing, so a partial list is never returned.
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code kind;
        // Looks at the link itself; following it would let a link to a file pass as a regular
        // file.
        auto status = it->symlink_status(kind);
        if (kind)
            return ZEQPOSIXError(kind.value(), it->path().string());
        if (fs::is_regular_file(status) || fs::is_directory(status))
            items.push_back(it->path());
    }
    if (error)
        return ZEQPOSIXError(error.value(), folder.string());
    // Paths compare element by element, so a folder comes before its own contents.
    std::sort(items.begin(), items.end());
    return items;
}

// Writes the items into a new archive at `path` (which libzip replaces when it closes).
ZEQStatus packItems(const fs::path& root, const std::vector<fs::path>& items, const std::string& path)
{
    int openError = 0;
    // mkstemp has already created this file, empty; truncating makes libzip start afresh instead
    // of reading it as an archive.
    zip_t* archive = zip_open(path.c_str(), ZIP_TRUNCATE, &openError);
    if (!archive)
        return ZEQError::make(ZEQZipErrorDomain, ZEQZipErrorCodeWriteFailed,
                              "libzip could not create it (" + std::to_string(openError) + ")");
    // The message is taken from the archive before zip_discard frees it, so the handle must not be
    // used after this call.
    auto fail = [&](const std::string& reason) {
        ZEQError error = ZEQError::make(ZEQZipErrorDomain, ZEQZipErrorCodeWriteFailed, reason + ": " + zip_strerror(archive));
        zip_discard(archive);
        return error;
    };
    for (const auto& item : items) {
        // For root /d, the item /d/Cards/a.png is stored as Cards/a.png.
        std::string name = item.lexically_relative(root).generic_string();
        std::error_code error;
        if (fs::is_directory(item, error)) {
            if (zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
                return fail("cannot add the folder " + name);
            continue;
        }
        // Start 0 and length -1 mean the whole file. libzip reads it only in zip_close, so the
        // files must stay in place until then.
        zip_source_t* source = zip_source_file(archive, item.c_str(), 0, -1);
        if (!source)
            return fail("cannot read " + name);
        // The archive takes over the source only when this succeeds; after a failure it is still
        // ours to free.
        if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            return fail("cannot add " + name);
        }
    }
    // A failed close leaves the archive open, so it still has to be discarded.
    if (zip_close(archive) < 0)
        return fail("cannot finish it");
    return {};
}

} // namespace

ZEQStatus writeZipArchiveOfFolder(const std::string& folder, const std::string& archivePath)
{
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return writeError(archivePath, "there is no folder " + folder);
    auto items = collectItems(folder);
    if (!items)
        return writeError(archivePath, items.error().localizedDescription);

    const fs::path root(folder);
    fs::path target(archivePath);
    // Appended rather than added to the literal: GCC 12 warns falsely about `"." + std::string` in
    // optimised builds.
    std::string temporary = (target.parent_path() / std::string(".").append(target.filename().string()).append("-XXXXXX")).string();
    // mkstemp replaces the X characters in place, so the string then holds the real name. Sharing
    // the target's folder keeps the final rename within one file system.
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return writeError(archivePath, ZEQPOSIXError(errno, temporary).localizedDescription);
    ::close(fd);

    if (items.value().empty()) {
        // libzip writes no file for an archive without entries; the empty archive is its end record alone.
        static const unsigned char emptyArchive[22] = {0x50, 0x4B, 0x05, 0x06};
        FILE* file = std::fopen(temporary.c_str(), "wb");
        bool written = file && std::fwrite(emptyArchive, 1, sizeof emptyArchive, file) == sizeof emptyArchive;
        // fclose stands before the && so that the file is closed even after a failed write, and a
        // failure to flush counts too.
        if (file)
            written = std::fclose(file) == 0 && written;
        if (!written) {
            fs::remove(temporary, error);
            return writeError(archivePath, "cannot write the empty archive");
        }
    } else if (auto packed = packItems(root, items.value(), temporary); !packed) {
        fs::remove(temporary, error);
        return writeError(archivePath, packed.error().localizedDescription);
    }
    fs::rename(temporary, target, error);
    if (error) {
        // A separate code keeps the rename's error intact for the message.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return writeError(archivePath, ZEQPOSIXError(error.value(), archivePath).localizedDescription);
    }
    return {};
}
