#pragma once

#include "ZEQValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// One entry of a deck list: the content host's catalogue or the list of offered decks in the
// application's resources. A plain value, read once and never changed.
class ZEQDeckWebInfo {
public:
    // Gives no entry unless "DeckIdentifier" and "ContentVersion" are non-empty strings. Any other
    // key whose value is not a non-empty string, or a date that does not parse, stays absent.
    static std::shared_ptr<ZEQDeckWebInfo> initWithDictionary(const ZEQValue& dictionary);
    // The entry dictionary with each contents address ("DownloadContentsURL", "StoreContentsURL")
    // that `allowed` refuses removed, and logged as "<source> - Ignoring <key> '<address>': <why>".
    static ZEQValue entryWithAllowedAddressesOnly(const ZEQValue& dictionary, const std::function<bool(const std::string&)>& allowed,
                                                  const std::string& source, const std::string& why);

    const std::string& deckIdentifier() const { return m_deckIdentifier; }
    const std::string& contentVersion() const { return m_contentVersion; }
    const std::optional<std::string>& storeContentVersion() const { return m_storeContentVersion; }
    const std::optional<std::string>& downloadContentsURL() const { return m_downloadContentsURL; }
    const std::optional<std::string>& storeContentsURL() const { return m_storeContentsURL; }
    const std::optional<ZEQDate>& allowInstallationUntilDate() const { return m_allowInstallationUntilDate; }
    const std::optional<ZEQDate>& allowPlayingUntilDate() const { return m_allowPlayingUntilDate; }
    const std::optional<ZEQDate>& displayAfterDate() const { return m_displayAfterDate; }
    const std::optional<std::string>& minimalAppVersion() const { return m_minimalAppVersion; }

    // Offered now: the display moment, when there is one, has passed, and neither the last day of
    // installation nor the last day of play has.
    bool shouldDeckAppear() const;

    std::string description() const;

private:
    ZEQDeckWebInfo() = default;

    std::string m_deckIdentifier;
    std::string m_contentVersion;
    std::optional<std::string> m_storeContentVersion;
    std::optional<std::string> m_downloadContentsURL;
    std::optional<std::string> m_storeContentsURL;
    std::optional<ZEQDate> m_allowInstallationUntilDate;
    std::optional<ZEQDate> m_allowPlayingUntilDate;
    std::optional<ZEQDate> m_displayAfterDate;
    std::optional<std::string> m_minimalAppVersion;
};
