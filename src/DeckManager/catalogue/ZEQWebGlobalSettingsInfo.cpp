/*
 * Reads the artwork address from the catalogue's root dictionary; an unusable value still gives a
 * settings object, only without the address.
 */
#include "ZEQWebGlobalSettingsInfo.h"

#include "ZEQHTTPClient.h"

std::shared_ptr<ZEQWebGlobalSettingsInfo> ZEQWebGlobalSettingsInfo::initWithDictionary(const ZEQValue& dictionary)
{
    std::shared_ptr<ZEQWebGlobalSettingsInfo> info(new ZEQWebGlobalSettingsInfo());
    const ZEQValue& artwork = dictionary["NewDecksArtworkURL"];
    if (artwork.isString() && ZEQIsHTTPURL(artwork.asString()))
        info->m_decksButtonArtworkURL = artwork.asString();
    return info;
}
