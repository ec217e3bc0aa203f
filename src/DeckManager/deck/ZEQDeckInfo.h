#pragma once

#include "ZEQDeckArtworkLoading.h"
#include "ZEQValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A read-only description of a deck folder or a contents package, read from its "Info.plist" or
// "ContentInfo.plist" without creating a deck. An info is not a file presenter.
class ZEQDeckInfo {
public:
    // Each initialiser gives no info when its file cannot be read as a dictionary, and when the
    // identifier it ends up with cannot be a folder name (it names the deck's folder).

    // The folder's "Info.plist"; the fallback identifier serves only when neither the file nor
    // the folder gives one.
    static std::shared_ptr<ZEQDeckInfo> initWithDeckPropertyListForDeckURL(
        const std::string& deckURL, const std::optional<std::string>& fallbackIdentifier = std::nullopt);
    // The same without a fallback, read without a claim of its own, for a caller that holds a
    // coordinated read of the folder already.
    static std::shared_ptr<ZEQDeckInfo> initWithDeckPropertyListInCoordinatedDeckURL(const std::string& deckURL);
    // The package folder's "ContentInfo.plist".
    static std::shared_ptr<ZEQDeckInfo> initWithContentInfoPropertyListForDeckURL(const std::string& deckURL);
    // The same, with the given identifier in place of the one read.
    static std::shared_ptr<ZEQDeckInfo> initWithContentInfoPropertyListForDeckURL(const std::string& deckURL,
                                                                                  const std::string& deckIdentifier);
    // From a dictionary read elsewhere; no dictionary gives no info.
    static std::shared_ptr<ZEQDeckInfo> initWithDictionary(const std::optional<ZEQValue>& dictionary, const std::string& deckURL);

    const std::string& deckURL() const { return m_deckURL; }
    const std::string& deckIdentifier() const { return m_deckIdentifier; }
    const std::string& contentVersion() const { return m_contentVersion; }
    const std::string& storeContentVersion() const { return m_storeContentVersion; }
    const std::optional<std::string>& mainBundleContentsPath() const { return m_mainBundleContentsPath; }
    // The resources' folder at the main-bundle contents path when the info names one (none when
    // that is not a folder inside the resources), else the folder's "Contents".
    const std::optional<std::string>& contentsURL() const { return m_contentsURL; }
    const std::optional<std::string>& minimalAppVersion() const { return m_minimalAppVersion; }
    bool playInOrder() const { return m_playInOrder; }
    const std::optional<std::vector<std::string>>& cardIDsShuffled() const& { return m_cardIDsShuffled; }
    // An info about to go hands its identifiers over instead of copying them.
    std::optional<std::vector<std::string>> cardIDsShuffled() && { return std::move(m_cardIDsShuffled); }
    std::int64_t cardLastIndex() const { return m_cardLastIndex; }
    const std::optional<ZEQDate>& allowPlayingUntilDate() const { return m_allowPlayingUntilDate; }
    const std::optional<ZEQDate>& allowInstallationUntilDate() const { return m_allowInstallationUntilDate; }
    const std::optional<ZEQDate>& displayAfterDate() const { return m_displayAfterDate; }

    // The contents folder exists and the content version is newer than "0.0".
    bool hasPlayableContent() const;
    bool shouldDeckAppear() const;
    bool hasDeckAllowInstallationUntilDateExpired() const;
    bool hasDeckAllowPlayingUntilDateExpired() const;

    std::string coverThumbnailImageURL() const;
    std::optional<std::string> coverImageURL() const;

    // The cover thumbnail when its file exists, else the cover. Reads on the caller's thread and
    // calls the completion on the main queue.
    void loadPreferredCoverThumbnailWithCompletionHandler(ZEQImageCompletion completion) const;
    // Decodes the file under a coordinated read on the caller's thread; no overlay, no cache. A
    // file that gives no image answers the file-not-found error (code 4). Calls the completion
    // on the main queue.
    static void loadImageWithURL(const std::optional<std::string>& imageURL, ZEQImageCompletion completion);

    std::string description() const;

private:
    ZEQDeckInfo() = default;
    static std::shared_ptr<ZEQDeckInfo> makeInfo(const ZEQValue& dictionary, const std::string& deckURL);

    std::string m_deckURL;
    std::string m_deckIdentifier;
    std::string m_contentVersion;
    std::string m_storeContentVersion;
    std::optional<std::string> m_mainBundleContentsPath;
    std::optional<std::string> m_contentsURL;
    std::optional<std::string> m_minimalAppVersion;
    bool m_playInOrder = false;
    std::optional<std::vector<std::string>> m_cardIDsShuffled;
    std::int64_t m_cardLastIndex = 0;
    std::optional<ZEQDate> m_allowPlayingUntilDate;
    std::optional<ZEQDate> m_allowInstallationUntilDate;
    std::optional<ZEQDate> m_displayAfterDate;
};
