#pragma once

#include "ZEQColor.h"
#include "ZEQError.h"
#include "ZEQGeometry.h"
#include "ZEQImage.h"
#include "ZEQValue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A custom deck of the older version of the game, in that version's own folder format:
// "BuildYourOwn<index>" in "Decks" of the private container's Documents, holding "info.plist" (a
// dictionary of "title", "description", "imagePlacement" and "words") and PNG images ("image",
// "image-thumb", "image-back", "image-back-blank"). It writes and reads that format; the import
// into present custom decks (ZEQLegacyCustomDecks, ZEQDeck) reads the same folders.
//
// Every operation runs on the caller's thread; one deck may be used from several threads.
class ZEQBrovixLegacyCustomDeck : public std::enable_shared_from_this<ZEQBrovixLegacyCustomDeck> {
public:
    static constexpr const char* kInvalidDeckID = "invalid-deck-didnt-set-deck-id";
    static constexpr const char* kUnarchivedDeckNotification = "UnarchivedDeck";
    static constexpr const char* kImage = "image";
    static constexpr const char* kThumbnailImage = "image-thumb";
    static constexpr const char* kBackImage = "image-back";
    static constexpr const char* kBlankBackImage = "image-back-blank";
    static constexpr const char* kArchiveExtension = "deck";
    static constexpr const char* kArchivedDecksFolder = "ArchivedDecks";

    using RandomSource = std::function<std::uint32_t()>;

    // The one deck of the ID in this process, read from its folder when it is made. Only IDs that
    // begin with "BuildYourOwn" and can name a folder are taken; others give none.
    static std::shared_ptr<ZEQBrovixLegacyCustomDeck> deckWithID(const std::string& deckID);
    // "BuildYourOwn" followed by the index with at least two digits ("BuildYourOwn01").
    static std::string deckIDForIndex(int index);
    // One deck per folder of the older decks folder whose name begins with "BuildYourOwn", by name.
    static std::vector<std::shared_ptr<ZEQBrovixLegacyCustomDeck>> storedDecks();
    // "ArchivedDecks" in the private container's Documents, and its removal as a whole.
    static std::string archivedDecksFolderURL();
    static ZEQStatus removeArchivedDecks();
    // The thumbnail's size in points: 138 x 217 on a phone, 238 x 368 on a tablet.
    static ZEQSize thumbnailSize();

    std::string deckID() const;
    // The deck's folder in the older decks folder.
    std::string folderURL() const;

    // --- Texts (absent values are stored as empty strings) ---

    std::string title() const;
    void setTitle(const std::optional<std::string>& title);
    // The stored description; when it is empty, the game's default description of custom decks.
    std::string description() const;
    void setDescription(const std::optional<std::string>& description);
    ZEQDictionary imagePlacement() const;
    void setImagePlacement(const std::optional<ZEQDictionary>& placement);
    // Set by a changed title or placement: the cover and back must be rendered again.
    bool needsRendering() const;
    void setNeedsRendering(bool flag);
    // White.
    ZEQColor backTextColor() const;

    // --- Words, the most recently added first ---

    std::vector<std::string> words() const;
    // Puts a word that is not empty and not yet present first, writes the dictionary and has the
    // shared deck manager reshuffle the words of the custom deck of the same name.
    void addWord(const std::string& word);
    // Removes the word when present, writes the dictionary and has the words reshuffled as above.
    void removeWord(const std::string& word);
    // The words in a random order: each position in turn is exchanged with a random position at
    // or after it. Without a source the system's random numbers are used.
    std::vector<std::string> shuffledWords(const RandomSource& random = {}) const;

    // --- Storage ---

    // Writes the dictionary as an XML property list, atomically, creating the folder.
    ZEQStatus writeDict();
    // The image of that name from the deck's folder or its memory cache; when the file is missing,
    // the resources' picture for custom decks: "BuildYourOwn" (the cover photo) or
    // "BuildYourOwn-back" with their localised overlays, without the overlay for the blank back,
    // and scaled to thumbnailSize() for the thumbnail. Names other than plain file names give the
    // null image.
    ZEQImage imageNamed(const std::string& name);
    // Writes the image as "<name>.png" in the deck's folder and keeps it in the memory cache.
    ZEQStatus setImage(const ZEQImage& image, const std::string& name);

    // --- Archives ---

    // Writes the dictionary, deletes the rendered thumbnail and backs, and packs the folder into
    // "<title>.deck" in the older decks folder (the title trimmed and made a plain file name,
    // "Untitled" when nothing is left), replacing an earlier archive. Answers the archive's path.
    ZEQResult<std::string> archive();
    // Replaces the deck's folder with the archive's contents, only once they were unpacked whole,
    // reads the deck again and posts "UnarchivedDeck" (object: the deck) on the caller's thread.
    ZEQStatus unarchive(const std::string& archivePath);
    // The archive's file name for a title.
    static std::string archiveFileNameForTitle(const std::string& title);

private:
    explicit ZEQBrovixLegacyCustomDeck(std::string deckID);

    void readDict();
    ZEQDictionary dictionary() const;
    std::string pathForImageNamed(const std::string& name) const;
    ZEQImage fallbackImageNamed(const std::string& name) const;
    void reshuffleWords() const;

    std::string m_deckID = kInvalidDeckID;
    mutable std::mutex m_mutex;
    std::string m_title;
    std::string m_description;
    ZEQDictionary m_imagePlacement;
    std::vector<std::string> m_words;
    bool m_needsRendering = false;
    std::map<std::string, ZEQImage> m_imageCache; // by path
};
