#include "ZEQDeckBackColors.h"

#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "ZEQImage.h"

#include <filesystem>

namespace {

// The size and modification time of the file; none when there is no file to read.
std::optional<std::string> fileStamp(const std::string& path)
{
    std::error_code failed;
    const auto size = std::filesystem::file_size(path, failed);
    if (failed)
        return std::nullopt;
    const auto time = std::filesystem::last_write_time(path, failed);
    if (failed)
        return std::nullopt;
    return std::to_string(size) + "@" + std::to_string(time.time_since_epoch().count());
}

} // namespace

ZEQDeckBackColors& ZEQDeckBackColors::shared()
{
    static ZEQDeckBackColors colors;
    return colors;
}

ZEQWordCardFace::Colors ZEQDeckBackColors::colorsOfBack(const std::optional<std::string>& back)
{
    ZEQWordCardFace::Colors colors;
    if (!back)
        return colors;
    std::optional<ZEQError> error;
    NSFileCoordinator::coordinateReadingItemAtURL(*back, 0, &error, [&](const std::string& path) {
        const auto stamp = fileStamp(path);
        if (!stamp)
            return;
        std::lock_guard lock(m_mutex);
        Known& known = m_known[*back];
        if (known.reads == 0 || known.stamp != *stamp) {
            // A back that cannot be read or decoded is remembered with the grey colours it gives.
            known.colors = ZEQWordCardFace::colorsFromBack(ZEQImage::readFile(path).valueOr(ZEQImage()));
            known.stamp = *stamp;
            ++known.reads;
        }
        colors = known.colors;
    });
    return colors;
}

std::size_t ZEQDeckBackColors::readsOfBack(const std::string& back) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_known.find(back);
    return found == m_known.end() ? 0 : found->second.reads;
}
