/*
 * Keeps the choice between Spanish and English in one user default and derives the language code
 * and resource folder from it on each call. Changing the choice stores it first and then has the
 * given decks reload their localizations.
 */
#include "ZEQDeckLanguage.h"

#include "ZEQAppEnvironment.h"
#include "ZEQDeck.h"
#include "ZEQDeckFolder.h"
#include "ZEQUserDefaults.h"

#include <sys/stat.h>

namespace ZEQDeckLanguage {

std::string selectedLocalization()
{
    return isSpanishLocalizationEnabled() ? "es" : "en";
}

bool isSpanishLocalizationEnabled()
{
    return ZEQUserDefaults::standardUserDefaults().boolForKey(kSpanishEnabledKey);
}

void setSpanishLocalizationEnabled(bool enabled, const std::vector<std::shared_ptr<ZEQDeck>>& allDecks)
{
    // An unchanged setting must not make every deck reload.
    if (enabled == isSpanishLocalizationEnabled())
        return;
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    defaults.setBool(enabled, kSpanishEnabledKey);
    defaults.synchronize();
    // Reads the default back, so it has to follow setBool or the decks would get the old language.
    std::string language = selectedLocalization();
    for (const auto& deck : allDecks) {
        deck->setSelectedLocalization(language);
        deck->loadLocalizations();
    }
}

std::optional<std::string> selectedLocalizationBundle()
{
    const std::string& resources = ZEQAppEnvironment::shared().resourcesPath();
    if (resources.empty())
        return std::nullopt;
    std::string folder = ZEQDeckFolder::appendingPathComponent(resources,
                                                               selectedLocalization() + "." + ZEQDeckFolder::kLanguageFolderExtension);
    struct stat info {};
    // A plain file of that name does not count.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return folder;
}

} // namespace ZEQDeckLanguage
