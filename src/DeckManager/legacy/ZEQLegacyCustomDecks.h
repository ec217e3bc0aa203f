#pragma once

#include "ZEQDeck.h"
#include "ZEQImage.h"
#include "ZEQValue.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What an older custom-deck folder holds for the import. Empty texts and an empty placement were
// never set in the older version and count as absent.
struct ZEQLegacyCustomDeckContent {
    bool infoRead = false;        // "info.plist" gave a dictionary
    bool photoFileExists = false; // "image.png" exists, whether it decodes or not
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<ZEQDictionary> placement;
    std::vector<std::string> words; // the most recently added first
    ZEQImage photo;                 // null when missing or undecodable

    bool hasAnythingToImport() const;
};

// The custom decks of the older version of the game: one folder per deck in "Decks" of the
// private container's Documents, named "BuildYourOwn" and the deck's index with at least two
// digits, which is also the deck name of the present custom deck that takes it over. The deck
// manager's start-up finds them here and starts their imports (ZEQDeck's
// updateLegacyCustomDeckContentWithURL); the folders themselves are only read.
class ZEQLegacyCustomDecks {
public:
    ZEQLegacyCustomDecks() = delete;

    static constexpr const char* kDecksFolder = "Decks";
    static constexpr const char* kInfoPlist = "info.plist";
    static constexpr const char* kPhoto = "image.png";
    static constexpr const char* kTitleKey = "title";
    static constexpr const char* kDescriptionKey = "description";
    static constexpr const char* kImagePlacementKey = "imagePlacement";
    static constexpr const char* kWordsKey = "words";
    // The highest content version of a custom deck that may still take over an older folder, and
    // the version an import gives it.
    static constexpr const char* kImportableContentVersion = "1.0";
    static constexpr const char* kImportedContentVersion = "2.0";

    // "Decks" in the private container's Documents.
    static std::string legacyDecksFolderURL();
    // The older folder of the deck name inside legacyDecksFolderURL(); none for a name that is
    // no plain folder name.
    static std::optional<std::string> legacyDeckFolderURLForDeckName(const std::string& deckName);

    // Reads "info.plist" and "image.png" of an older folder on the caller's thread, without file
    // coordination (the caller coordinates).
    static ZEQLegacyCustomDeckContent readContentAtURL(const std::string& legacyDeckURL);

    // Deck identifier to older folder, for every folder of legacyDecksFolderURL() whose name is
    // "BuildYourOwn" followed by its index. A name without an index is logged and skipped. None
    // when the folder does not exist or cannot be listed (logged). Runs on the caller's thread.
    static std::optional<std::map<std::string, std::string>> legacyCustomDeckContents();

    // Whether the deck may still take over an older folder: a custom deck whose content version
    // is not newer than "1.0".
    static bool mayImportLegacyContent(const ZEQDeck& deck);

    // Answers each started import: the deck, whether it succeeded and its error. Main queue.
    using ImportCompletion = std::function<void(std::shared_ptr<ZEQDeck> deck, bool success, std::optional<ZEQError> error)>;

    // The start-up step: starts, one deck after the other, the import of every deck that may take
    // over an older folder and has one in `legacyDeckURLs` (see legacyCustomDeckContents), and
    // returns how many were started without waiting for them. Each import runs on its deck's
    // update queue; a successful one makes the deck's version "2.0", so the next start-up skips it.
    static std::size_t importLegacyCustomDeckContents(const std::vector<std::shared_ptr<ZEQDeck>>& decks,
                                                      const std::map<std::string, std::string>& legacyDeckURLs,
                                                      ImportCompletion completion);
};
