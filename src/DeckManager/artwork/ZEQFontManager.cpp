/*
 * Registers font files with the font registry and remembers, under the path given, the font name
 * and handle that came back. Loading a known path is answered from that map without reading the
 * file again. Unloading needs the stored handle, so it works only for fonts loaded here. One mutex
 * guards the map and stays held during the registry calls.
 */
#include "ZEQFontManager.h"

#include "ZEQFileIO.h"
#include "ZEQFontRegistry.h"
#include "ZEQLog.h"

ZEQFontManager& ZEQFontManager::sharedManager()
{
    // Never destroyed: fonts stay registered until the process ends.
    static auto* manager = new ZEQFontManager();
    return *manager;
}

std::map<std::string, std::string> ZEQFontManager::fontNamesDictionary() const
{
    std::lock_guard lock(m_mutex);
    std::map<std::string, std::string> names;
    for (const auto& [path, registration] : m_registrations)
        names.emplace(path, registration.fontName);
    return names;
}

// The optional fontName is written only on success; after a failure it keeps its old content.
bool ZEQFontManager::loadFontWithURL(const std::string& fontURL, std::string* fontName)
{
    // The lock is held across the registration, so that two callers never register one file twice.
    std::lock_guard lock(m_mutex);
    if (auto found = m_registrations.find(fontURL); found != m_registrations.end()) {
        if (fontName)
            *fontName = found->second.fontName;
        return true;
    }
    auto data = ZEQFileIO::readFile(fontURL);
    // A read error is turned into a failed registration, so both failures share the log line
    // below.
    auto registered = data ? ZEQFontRegistry::registerFontData(data.value()) : ZEQResult<ZEQFontRegistry::ZEQRegisteredFont>(data.error());
    if (!registered) {
        ZEQLog(ZEQ_FUNCTION_NAME + ":" + std::to_string(__LINE__) + " - Failed to load font: " + registered.error().localizedDescription);
        return false;
    }
    m_registrations[fontURL] = Registration{registered->fontName, registered->handle};
    if (fontName)
        *fontName = registered->fontName;
    return true;
}

bool ZEQFontManager::unloadFontWithURL(const std::string& fontURL)
{
    std::lock_guard lock(m_mutex);
    auto found = m_registrations.find(fontURL);
    if (found == m_registrations.end())
        return false;
    // The handle is copied out first, because erasing destroys the entry that holds it.
    int handle = found->second.handle;
    m_registrations.erase(found);
    if (auto removed = ZEQFontRegistry::unregisterFont(handle); !removed) {
        ZEQLog(ZEQ_FUNCTION_NAME + ":" + std::to_string(__LINE__) + " - Failed to unloading font: " + removed.error().localizedDescription);
        return false;
    }
    return true;
}
