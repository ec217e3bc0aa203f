#pragma once

// One installation of contents into a deck: from a folder of the application's resources used in
// place, from a ZIP archive, or from a folder copied into the deck. It keeps what the deck held
// before, to put back when the new contents cannot be placed, and the caller's completion, which
// it answers exactly once on the main queue. The deck makes one per request and runs it on its
// update queue, so that installations of one deck run one after another.

#include "ZEQDeck.h"

#include <memory>
#include <optional>
#include <string>

class ZEQDeckInstallation {
public:
    ZEQDeckInstallation(std::shared_ptr<ZEQDeck> deck, std::optional<std::string> source, std::optional<std::string> version,
                        ZEQDeckContentType type, ZEQDeckContentSource kind, ZEQDeck::ZEQContentInstallCompletion completion);
    ZEQDeckInstallation(const ZEQDeckInstallation&) = delete;
    ZEQDeckInstallation& operator=(const ZEQDeckInstallation&) = delete;

    // Runs every step on the calling thread (the deck's update queue); waits there for the answers
    // of the save and the image cache, which arrive on the main queue.
    void run();

private:
    bool acceptInstallation();
    void setAsideInstalledContent();
    std::optional<ZEQError> placeContentsCoordinated();
    void adoptPlacedContents();
    void completeInstallation();
    std::optional<ZEQError> placeContents(const std::string& source, const std::string& deckFolder);
    std::optional<ZEQError> refuseContentsWithoutDeck(const std::string& folder);
    std::optional<ZEQError> placeArchivedContents(const std::string& source, const std::string& deckFolder);
    std::optional<ZEQError> placeBundledContents(const std::string& source);
    std::optional<ZEQError> placeCopiedContents(const std::string& source, const std::string& deckFolder);
    std::optional<ZEQError> renewCoverThumbnail();
    void renewImageCache();
    void failInstallation(ZEQError error, bool keptOldContents);

    const std::shared_ptr<ZEQDeck> m_deck;
    const std::optional<std::string> m_source;
    const std::optional<std::string> m_version;
    const ZEQDeckContentType m_type;
    const ZEQDeckContentSource m_kind;
    ZEQDeck::ZEQContentInstallCompletion m_completion;

    // What the deck held before, put back when the installation fails.
    std::string m_previousContentVersion;
    std::string m_previousStoreContentVersion;
    std::optional<std::string> m_previousMainBundleContentsPath;
    std::optional<std::string> m_previousContentsURL;
    // A contents folder that the new contents made unused; removed once the deck is saved.
    std::optional<std::string> m_unusedContentsFolder;
};
