// The whole-archive extraction: checks first, a staging folder, and one swap at the end.

#include "ZEQZipArchive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

namespace {

std::optional<std::uint64_t> systemFreeBytes(const std::string& folder)
{
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// The nearest folder on the way to `path` that exists, for asking about free space.
fs::path nearestExistingFolder(fs::path path)
{
    std::error_code error;
    while (!path.empty() && !fs::is_directory(path, error)) {
        if (path == path.parent_path())
            break;
        path = path.parent_path();
    }
    return path.empty() ? fs::path(".") : path;
}

// Puts `staging` in the place of `target`. An existing target is swapped out in one step where
// the file system allows it, so that readers see the old or the new folder and never neither;
// the old contents end up in `staging` and are removed.
int replaceFolder(const fs::path& staging, const fs::path& target)
{
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EEXIST) {
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
            std::error_code ignored;
            fs::remove_all(staging, ignored);
            return 0;
        }
    }
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without atomic exchange: move the old target aside first.
    std::error_code error;
    if (!fs::exists(fs::symlink_status(target, error))) {
        return ::rename(staging.c_str(), target.c_str()) == 0 ? 0 : errno;
    }
    fs::path old = staging;
    old += ".old";
    if (::rename(target.c_str(), old.c_str()) != 0)
        return errno;
    if (::rename(staging.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::rename(old.c_str(), target.c_str());
        return err;
    }
    fs::remove_all(old, error);
    return 0;
}

} // namespace

ZEQStatus extractArchiveSafely(const std::string& archivePath, const std::string& targetFolder, const ZEQZipExtractionOptions& options)
{
    std::string name = options.nameForErrors.empty() ? archivePath : options.nameForErrors;
    auto opened = ZEQZipArchive::open(archivePath, name);
    if (!opened)
        return opened.error();
    ZEQZipArchive& archive = *opened.value();

    // Every refusal comes before anything is written.
    std::uint64_t declaredTotal = 0;
    for (const auto& entry : archive.entries()) {
        if (auto refusal = archive.refusalForEntry(entry))
            return *refusal;
        declaredTotal = entry.uncompressedSize > std::numeric_limits<std::uint64_t>::max() - declaredTotal
                            ? std::numeric_limits<std::uint64_t>::max()
                            : declaredTotal + entry.uncompressedSize;
    }

    fs::path target = fs::path(targetFolder).lexically_normal();
    if (!target.has_filename())
        target = target.parent_path();
    fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string spaceFolder = nearestExistingFolder(parent).string();
    auto freeBytes = options.freeBytes ? options.freeBytes(spaceFolder) : systemFreeBytes(spaceFolder);
    if (freeBytes && declaredTotal > *freeBytes)
        return ZEQError::make(ZEQZipErrorDomain, ZEQZipErrorCodeNotEnoughSpace,
                              "There is not enough free space to unpack " + name + ": it needs " + std::to_string(declaredTotal)
                                  + " bytes, " + std::to_string(*freeBytes) + " are free.",
                              {{"requiredBytes", static_cast<long long>(std::min<std::uint64_t>(declaredTotal, INT64_MAX))},
                               {"freeBytes", static_cast<long long>(std::min<std::uint64_t>(*freeBytes, INT64_MAX))}});

    auto writeFailure = [&](int err, const std::string& path) {
        return ZEQError::make(ZEQZipErrorDomain, ZEQZipErrorCodeWriteFailed,
                              "Could not unpack " + name + " into " + target.string() + ": " + std::strerror(err) + ".")
            .withUnderlyingError(ZEQPOSIXError(err, path));
    };
    std::error_code fsError;
    fs::create_directories(parent, fsError);
    if (fsError)
        return writeFailure(fsError.value(), parent.string());
    // Hidden and without an extension, so that no listing of the parent takes it for one of its items.
    std::string staging = (parent / (std::string(ZEQZipStagingFolderPrefix) + "XXXXXX")).string();
    if (!::mkdtemp(staging.data()))
        return writeFailure(errno, parent.string());

    std::uint64_t written = 0;
    for (const auto& entry : archive.entries()) {
        if (auto status = archive.extractEntry(entry, staging, &written); !status) {
            fs::remove_all(staging, fsError);
            return status;
        }
    }
    if (int err = replaceFolder(staging, target)) {
        fs::remove_all(staging, fsError);
        return writeFailure(err, target.string());
    }
    return {};
}
