/*
 * Finds the folders in which an older version of the game kept its custom decks, reads what such a
 * folder holds, and starts the imports into the present custom decks. legacyCustomDeckContents
 * builds a map from deck identifier to folder path; importLegacyCustomDeckContents matches that
 * map against the present decks and hands each matching folder to its deck, which answers through
 * a callback. readContentAtURL turns one folder into a plain struct in which missing or malformed
 * values are simply absent. No state is kept here between calls, and the older folders are not
 * written to.
 */
#include "ZEQLegacyCustomDecks.h"

#include "NSString+ZEQAdditions.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeckFolder.h"
#include "ZEQLog.h"
#include "ZEQPropertyList.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A missing key, a value of another type and an empty string all give none, so callers need to
// test only for presence.
std::optional<std::string> nonEmptyString(const ZEQDictionary& info, const char* key)
{
    auto found = info.find(key);
    if (found == info.end() || !found->second.isString() || found->second.asString().empty())
        return std::nullopt;
    return found->second.asString();
}

bool isDigit(char character)
{
    // The cast is needed because std::isdigit is undefined for negative values, which a signed
    // char holds for bytes above 127.
    return std::isdigit(static_cast<unsigned char>(character)) != 0;
}

// The index in a folder name such as "BuildYourOwn03": what is left after the characters that
// are not decimal digits have been taken from both ends, when that is a number.
bool hasIndex(const std::string& name)
{
    // For "BuildYourOwn03" the range runs from the 0 to just past the 3, so "03" is tested and
    // passes. "Own1a2" leaves "1a2" and fails on the letter. Without any digit, first is the end
    // and last the beginning, so first < last fails.
    auto first = std::find_if(name.begin(), name.end(), isDigit);
    auto last = std::find_if(name.rbegin(), name.rend(), isDigit).base();
    return first < last && std::all_of(first, last, isDigit);
}

} // namespace

bool ZEQLegacyCustomDeckContent::hasAnythingToImport() const
{
    // infoRead and photoFileExists do not count: an undecodable photo or a dictionary without
    // usable values gives nothing to import.
    return !photo.isNull() || title || description || placement || !words.empty();
}

std::string ZEQLegacyCustomDecks::legacyDecksFolderURL()
{
    return ZEQDeckFolder::appendingPathComponent(ZEQAppEnvironment::shared().documentsPath(), kDecksFolder);
}

std::optional<std::string> ZEQLegacyCustomDecks::legacyDeckFolderURLForDeckName(const std::string& deckName)
{
    if (!ZEQDeckFolder::isPlainPathComponent(deckName))
        return std::nullopt;
    return ZEQDeckFolder::appendingPathComponent(legacyDecksFolderURL(), deckName);
}

ZEQLegacyCustomDeckContent ZEQLegacyCustomDecks::readContentAtURL(const std::string& legacyDeckURL)
{
    ZEQLegacyCustomDeckContent content;
    // An unreadable plist, or one that is no dictionary, leaves the texts absent but does not end
    // the read, so a folder with only a photo still yields content.
    auto info = ZEQPropertyList::readFile(ZEQDeckFolder::appendingPathComponent(legacyDeckURL, kInfoPlist));
    if (info.ok() && info.value().isDictionary()) {
        const ZEQDictionary& dictionary = info.value().asDictionary();
        content.infoRead = true;
        content.title = nonEmptyString(dictionary, kTitleKey);
        content.description = nonEmptyString(dictionary, kDescriptionKey);
        auto placement = dictionary.find(kImagePlacementKey);
        if (placement != dictionary.end() && placement->second.isDictionary() && !placement->second.asDictionary().empty())
            content.placement = placement->second.asDictionary();
        if (auto words = dictionary.find(kWordsKey); words != dictionary.end() && words->second.isArray()) {
            for (const auto& word : words->second.asArray()) {
                if (word.isString() && !word.asString().empty())
                    content.words.push_back(word.asString());
            }
        }
    }
    const std::string photo = ZEQDeckFolder::appendingPathComponent(legacyDeckURL, kPhoto);
    // Passing an error code keeps fs::exists from throwing; a check that fails counts as no photo.
    std::error_code ignored;
    content.photoFileExists = fs::exists(photo, ignored);
    // A file that does not decode becomes a null image while photoFileExists stays true, so a
    // caller can tell a broken photo from a missing one.
    if (content.photoFileExists)
        content.photo = ZEQImage::readFile(photo).valueOr(ZEQImage());
    return content;
}

std::optional<std::map<std::string, std::string>> ZEQLegacyCustomDecks::legacyCustomDeckContents()
{
    const std::string folder = legacyDecksFolderURL();
    std::error_code error;
    // A missing folder gives none, whereas an existing folder without matching entries gives an
    // empty map.
    if (!fs::is_directory(folder, error))
        return std::nullopt;

    std::map<std::string, std::string> folders;
    // Construction and increment report failures through the error code instead of throwing. A
    // failure also ends the loop, so the code has to be tested afterwards to tell it from a
    // complete listing.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(ZEQDeck::customDeckNamePrefix()))
            continue;
        // A separate code, so that one entry whose kind cannot be determined is skipped without
        // ending the whole listing.
        std::error_code kind;
        // Only folders hold older decks; a stray file of that name is nothing to import.
        if (!it->is_directory(kind))
            continue;
        auto identifier = ZEQDeck::deckIdentifierForDeckName(name);
        if (!hasIndex(name) || !identifier) {
            ZEQLog(ZEQ_FUNCTION_NAME + ":" + std::to_string(__LINE__) + " - No index for custom deck " + name + " found");
            continue;
        }
        folders[identifier.value()] = it->path().string();
    }
    if (error) {
        ZEQLog(ZEQ_FUNCTION_NAME + ":" + std::to_string(__LINE__)
               + " - Error loading legacy custom deck folder contents: " + ZEQPOSIXError(error.value(), folder).description());
        // The folders found before the failure are dropped, so callers get a complete map or none.
        return std::nullopt;
    }
    return folders;
}

bool ZEQLegacyCustomDecks::mayImportLegacyContent(const ZEQDeck& deck)
{
    // The limit itself is included: a deck at "1.0", the version the template gives, qualifies,
    // and one at "2.0" does not.
    return deck.isCustomDeck() && !NSString::isVersionNewerThan(deck.contentVersion(), kImportableContentVersion);
}

std::size_t ZEQLegacyCustomDecks::importLegacyCustomDeckContents(const std::vector<std::shared_ptr<ZEQDeck>>& decks,
                                                                 const std::map<std::string, std::string>& legacyDeckURLs,
                                                                 ImportCompletion completion)
{
    const std::string function = ZEQ_FUNCTION_NAME;
    std::size_t started = 0;
    // The decks lead, not the folders: an older folder whose deck is not in the list is left
    // alone.
    for (const auto& deck : decks) {
        if (!deck || !mayImportLegacyContent(*deck))
            continue;
        auto folder = legacyDeckURLs.find(deck->deckIdentifier());
        if (folder == legacyDeckURLs.end())
            continue;
        ZEQLog("restoring custom deck " + deck->deckIdentifier());
        ++started;
        // The callback shares ownership of the deck, which keeps it alive until the import
        // answers, and holds its own copy of the completion because each deck answers separately.
        deck->updateLegacyCustomDeckContentWithURL(
            folder->second, [deck, function, completion](bool success, std::optional<ZEQError> error) {
                ZEQLog("restored custom deck " + deck->deckIdentifier());
                if (error)
                    ZEQLog(function + " - ERROR updating legacy custom deck " + deck->deckIdentifier() + ": " + error->description());
                if (completion)
                    completion(deck, success, error);
            });
    }
    return started;
}
