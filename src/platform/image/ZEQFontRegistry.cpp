#include "ZEQFontRegistry.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QStringList>

#include <map>
#include <mutex>

namespace ZEQFontRegistry {

namespace {

// Qt hands a removed font's number to the next font it registers, so a stale number could remove
// someone else's font. Handles are therefore our own, never reused, each naming one Qt number.
struct Registrations {
    std::mutex mutex;
    int lastHandle = 0;
    std::map<int, int> qtFontIds;
};

Registrations& registrations()
{
    static auto* r = new Registrations();
    return *r;
}

} // namespace

ZEQResult<ZEQRegisteredFont> registerFontData(const ZEQData& data)
{
    QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    auto& r = registrations();
    std::lock_guard lock(r.mutex);
    int fontId = QFontDatabase::addApplicationFontFromData(bytes);
    QStringList families = fontId >= 0 ? QFontDatabase::applicationFontFamilies(fontId) : QStringList();
    if (families.isEmpty()) {
        if (fontId >= 0)
            QFontDatabase::removeApplicationFont(fontId);
        return ZEQError::make(ZEQFontRegistryErrorDomain, ZEQFontRegistryErrorCodeNotAFont,
                              "The data holds no font that can be registered.");
    }
    int handle = ++r.lastHandle;
    r.qtFontIds.emplace(handle, fontId);
    return ZEQRegisteredFont{handle, families.first().toStdString()};
}

ZEQStatus unregisterFont(int handle)
{
    auto& r = registrations();
    std::lock_guard lock(r.mutex);
    auto found = r.qtFontIds.find(handle);
    if (found == r.qtFontIds.end() || !QFontDatabase::removeApplicationFont(found->second)) {
        return ZEQError::make(ZEQFontRegistryErrorDomain, ZEQFontRegistryErrorCodeNotRegistered,
                              "No font is registered under the handle " + std::to_string(handle) + ".");
    }
    r.qtFontIds.erase(found);
    return {};
}

} // namespace ZEQFontRegistry
