#include "ZEQImageNamed.h"

#include "ZEQAppEnvironment.h"
#include "ZEQImageQt.h"

#include <QImage>

#include <sys/stat.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// Decoded named images are kept for the next one who asks, as the platform's named images are: the
// shelf's decorations, cells and buttons are made again as it scrolls and at every return to it,
// and decoding their PNGs each time cost more than drawing them. A few megabytes of pixels, the
// image asked for least recently going first; a file that changed is read again. Copies share
// their pixels until one is changed (ZEQImage), so what the cache holds never changes.
constexpr std::size_t kNamedImageCacheBytes = 24u << 20;

struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileStamp{static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

class NamedImageCache {
public:
    std::optional<ZEQImage> find(const std::string& path, double scale, const FileStamp& stamp)
    {
        std::lock_guard lock(m_mutex);
        for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
            if (entry->path != path || entry->scale != scale)
                continue;
            if (!(entry->stamp == stamp)) {
                m_bytes -= entry->bytes;
                m_entries.erase(entry);
                return std::nullopt;
            }
            m_entries.splice(m_entries.begin(), m_entries, entry);
            return entry->image;
        }
        return std::nullopt;
    }

    void keep(const std::string& path, double scale, const FileStamp& stamp, const ZEQImage& image)
    {
        const std::size_t bytes = static_cast<std::size_t>(image.pixelWidth()) * static_cast<std::size_t>(image.pixelHeight()) * 4;
        if (bytes > kNamedImageCacheBytes)
            return;
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_entries)
            if (entry.path == path && entry.scale == scale)
                return; // another thread decoded it meanwhile
        m_entries.push_front({path, scale, stamp, image, bytes});
        m_bytes += bytes;
        while (m_bytes > kNamedImageCacheBytes) {
            m_bytes -= m_entries.back().bytes;
            m_entries.pop_back();
        }
    }

private:
    struct Entry {
        std::string path;
        double scale;
        FileStamp stamp;
        ZEQImage image;
        std::size_t bytes;
    };
    std::mutex m_mutex;
    std::list<Entry> m_entries; // the most recently asked for first
    std::size_t m_bytes = 0;
};

NamedImageCache& namedImageCache()
{
    static auto* cache = new NamedImageCache; // never destroyed: images may be asked for at exit
    return *cache;
}

} // namespace

ZEQImage ZEQImageNamed(const std::string& name)
{
    const auto& environment = ZEQAppEnvironment::shared();
    int deviceScale = static_cast<int>(std::lround(environment.deviceProfile().scale));
    struct Candidate {
        std::string suffix;
        double scale;
    };
    std::vector<Candidate> candidates;
    // Appended rather than added to the literal: GCC 12 warns falsely about `"@" + std::to_string(...)`
    // in optimised builds.
    if (deviceScale > 1)
        candidates.push_back({std::string("@").append(std::to_string(deviceScale)).append("x"), static_cast<double>(deviceScale)});
    candidates.push_back({"", 1.0});
    for (const auto& candidate : candidates) {
        auto path = environment.pathForResource(name + candidate.suffix, "png");
        if (!path)
            continue;
        const auto stamp = stampOf(*path);
        if (stamp) {
            if (auto kept = namedImageCache().find(*path, candidate.scale, *stamp))
                return *kept;
        }
        QImage image(QString::fromStdString(*path));
        if (image.isNull())
            continue;
        ZEQImage decoded = ZEQImageQt::fromQImage(std::move(image), candidate.scale);
        if (stamp)
            namedImageCache().keep(*path, candidate.scale, *stamp, decoded);
        return decoded;
    }
    return ZEQImage();
}
