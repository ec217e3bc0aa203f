#pragma once

#include "ZEQValue.h"

#include <memory>
#include <optional>
#include <string>

// The content host catalogue's global settings. A plain value, read once and never changed.
class ZEQWebGlobalSettingsInfo {
public:
    // Reads the catalogue's root dictionary. "NewDecksArtworkURL" is taken only when it is an
    // http or https URL; any other value counts as absent.
    static std::shared_ptr<ZEQWebGlobalSettingsInfo> initWithDictionary(const ZEQValue& dictionary);

    // The ZIP archive with the artwork of the shelf's new-decks button.
    const std::optional<std::string>& decksButtonArtworkURL() const { return m_decksButtonArtworkURL; }

private:
    ZEQWebGlobalSettingsInfo() = default;

    std::optional<std::string> m_decksButtonArtworkURL;
};
