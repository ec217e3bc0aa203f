/*
 * Turns one dictionary of a deck list into a ZEQDeckWebInfo, which is not changed afterwards. For
 * lists from the network, entryWithAllowedAddressesOnly first strips refused addresses from the
 * raw dictionary; initWithDictionary then sees them as absent, so the deck stays listed without
 * that address. Whether the deck is offered is worked out from its three dates on each call and
 * not stored.
 */
#include "ZEQDeckWebInfo.h"

#include "NSDate+ZEQAdditions.h"
#include "ZEQDeckDates.h"
#include "ZEQLog.h"

#include <cstdio>

namespace {

// Treats an empty string like a missing one, so the callers have a single test for "no value".
std::optional<std::string> nonEmptyString(const ZEQValue& dictionary, const char* key)
{
    const ZEQValue& value = dictionary[key];
    if (!value.isString() || value.asString().empty())
        return std::nullopt;
    return value.asString();
}

std::optional<ZEQDate> dayDate(const ZEQValue& dictionary, const char* key)
{
    auto text = nonEmptyString(dictionary, key);
    return text ? NSDate::dateWithExpirationDateStringRepresentation(*text) : std::nullopt;
}

} // namespace

std::shared_ptr<ZEQDeckWebInfo> ZEQDeckWebInfo::initWithDictionary(const ZEQValue& dictionary)
{
    if (!dictionary.isDictionary())
        return nullptr;
    auto identifier = nonEmptyString(dictionary, "DeckIdentifier");
    if (!identifier)
        return nullptr;
    auto version = nonEmptyString(dictionary, "ContentVersion");
    if (!version)
        return nullptr;

    // The constructor is private, which rules out make_shared.
    std::shared_ptr<ZEQDeckWebInfo> info(new ZEQDeckWebInfo());
    info->m_deckIdentifier = std::move(*identifier);
    info->m_contentVersion = std::move(*version);
    info->m_storeContentVersion = nonEmptyString(dictionary, "StoreContentVersion");
    info->m_downloadContentsURL = nonEmptyString(dictionary, "DownloadContentsURL");
    info->m_storeContentsURL = nonEmptyString(dictionary, "StoreContentsURL");
    info->m_allowInstallationUntilDate = dayDate(dictionary, "AllowInstallingUntilDate");
    info->m_allowPlayingUntilDate = dayDate(dictionary, "AllowPlayingUntilDate");
    // The display date has a parser of its own, unlike the two last days, which go through
    // dayDate.
    if (auto display = nonEmptyString(dictionary, "DisplayAfterDate"))
        info->m_displayAfterDate = ZEQDeckDates::displayAfterDateFromString(*display);
    info->m_minimalAppVersion = nonEmptyString(dictionary, "MinimalAppVersion");
    return info;
}

ZEQValue ZEQDeckWebInfo::entryWithAllowedAddressesOnly(const ZEQValue& dictionary, const std::function<bool(const std::string&)>& allowed,
                                                       const std::string& source, const std::string& why)
{
    // Works on a copy, so the caller's list is untouched. A value that is no dictionary comes back
    // as it was, and initWithDictionary then gives no entry for it.
    ZEQValue cleaned = dictionary;
    if (auto* entries = cleaned.mutableDictionary()) {
        for (const char* key : {"DownloadContentsURL", "StoreContentsURL"}) {
            auto found = entries->find(key);
            if (found == entries->end() || !found->second.isString() || found->second.asString().empty())
                continue;
            if (allowed(found->second.asString()))
                continue;
            // The log line comes first because erasing the element makes the iterator unusable.
            ZEQLog(source + " - Ignoring " + key + " '" + found->second.asString() + "': " + why);
            entries->erase(found);
        }
    }
    return cleaned;
}

bool ZEQDeckWebInfo::shouldDeckAppear() const
{
    return ZEQDeckDates::shouldDeckAppear(m_displayAfterDate, m_allowInstallationUntilDate, m_allowPlayingUntilDate);
}

std::string ZEQDeckWebInfo::description() const
{
    char base[64];
    std::snprintf(base, sizeof base, "<ZEQDeckWebInfo: %p", static_cast<const void*>(this));
    // The version shown is the store content version, not the required content version, so
    // "(null)" is normal for an entry without one.
    return std::string(base) + " identifier:" + m_deckIdentifier + " version:" + m_storeContentVersion.value_or("(null)") + ">";
}
