// A deck's presentation settings (Deck.plist), its string tables and its display texts.

#include "ZEQDeck.h"

#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "UIColor+ZEQColor.h"
#include "ZEQDeckDates.h"
#include "ZEQDeckFolder.h"
#include "ZEQDeckStringTable.h"
#include "ZEQLog.h"
#include "ZEQPropertyList.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultLocalization = "en";

// A missing file, an unreadable one and one whose root is not a dictionary all come back as none,
// so the callers simply keep the settings they already have.
std::optional<ZEQValue> readDictionary(const std::string& path)
{
    auto value = ZEQPropertyList::readFile(path);
    if (!value.ok() || !value.value().isDictionary())
        return std::nullopt;
    return std::move(value.value());
}

std::string languageFolderName(const std::string& localization)
{
    return localization + "." + ZEQDeckFolder::kLanguageFolderExtension;
}

// The language codes of the folder's "<code>.lproj" entries, in name order.
ZEQResult<std::vector<std::string>> listLocalizations(const std::string& folder)
{
    std::vector<std::string> languages;
    std::error_code error;
    // The error_code form makes a missing or unreadable folder come back as a result the caller
    // can handle, where the plain constructor would throw.
    fs::directory_iterator entries(folder, error);
    if (error)
        return ZEQPOSIXError(error.value(), folder);
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        if (ZEQDeckFolder::pathExtension(name) == ZEQDeckFolder::kLanguageFolderExtension)
            languages.push_back(ZEQDeckFolder::deletingPathExtension(name));
    }
    // Directory iteration has no defined order; sorting makes the result the same on each run and
    // file system.
    std::sort(languages.begin(), languages.end());
    return languages;
}

// A table as the deck keeps it: its titles, descriptions and terms no longer than a deck shows.
ZEQStringTable readBoundedTable(const std::string& path, ZEQDeckStringTable::TableKind kind)
{
    return ZEQDeckStringTable::boundTexts(ZEQDeckStringTable::readFile(path), kind, path);
}

} // namespace

using ZEQDeckStringTable::stringForKey;

// Settings are applied key by key: a key that is missing or holds the wrong type leaves the deck's
// present value alone. The contents are read first and the user's folder second, so a colour
// chosen by the user replaces the shipped one.
void ZEQDeck::loadDecksPropertyList()
{
    using namespace ZEQDeckFolder;
    // The deck is handed to the coordinator as the presenter of both reads. shared_from_this needs
    // a deck already owned by a shared_ptr, so this cannot be called from a constructor.
    auto deck = shared_from_this();
    if (auto contents = contentsURL()) {
        // File paths are built from the folder the coordinator passes in, not from the URL it was
        // asked for. Keep to that when adding files here.
        NSFileCoordinator::coordinateReadingItemAtURL(*contents, 0, deck, nullptr, [&](const std::string& folder) {
            auto settings = readDictionary(appendingPathComponent(folder, kDeckPlist));
            if (!settings)
                return;
            const ZEQValue& plist = *settings;
            if (plist[kTextColorKey].isString())
                setTextColor(UIColor::colorWithZEQString(plist[kTextColorKey].asString()));
            if (plist[kDarkShadowKey].isNumber())
                setHasDarkShadow(plist[kDarkShadowKey].toBool());
            if (plist[kCardAspectRatioKey].isNumber())
                setCardAspectRatio(plist[kCardAspectRatioKey].toInteger());
            if (plist[kDeckTypeKey].isNumber())
                setDeckType(static_cast<ZEQDeckType>(plist[kDeckTypeKey].toInteger()));
            // A date string of the right length is taken even when it does not parse: the deck
            // then has no such date.
            if (const ZEQValue& playing = plist[kAllowPlayingUntilDateKey]; playing.isString() && playing.asString().size() == 10)
                setAllowPlayingUntilDate(ZEQDeckDates::dayDateFromValue(playing));
            if (const ZEQValue& installing = plist[kAllowInstallingUntilDateKey];
                installing.isString() && installing.asString().size() == 10)
                setAllowInstallationUntilDate(ZEQDeckDates::dayDateFromValue(installing));
            // There is no length test as for the two dates above: a non-empty string that does not
            // parse passes no date to the setter, while an empty one leaves the present date
            // untouched.
            if (const ZEQValue& displayAfter = plist[kDisplayAfterDateKey]; displayAfter.isString() && !displayAfter.asString().empty())
                setDisplayAfterDate(ZEQDeckDates::displayAfterDateFromValue(displayAfter));
        });
    }
    // The user's own Deck.plist may only change the text colour.
    if (auto userContents = userContentsURL()) {
        NSFileCoordinator::coordinateReadingItemAtURL(*userContents, 0, deck, nullptr, [&](const std::string& folder) {
            auto settings = readDictionary(appendingPathComponent(folder, kDeckPlist));
            if (settings && (*settings)[kTextColorKey].isString())
                setTextColor(UIColor::colorWithZEQString((*settings)[kTextColorKey].asString()));
        });
    }
}

void ZEQDeck::loadLocalizations()
{
    using namespace ZEQDeckFolder;
    // All four tables are dropped before anything is read. Without this, a deck that has lost its
    // contents or user folder, or whose coordinated read fails, would go on showing texts from the
    // previous load, perhaps in another language.
    setDeckLocalizations(nullptr);
    setCardsLocalizations(nullptr);
    setCustomDeckLocalizations(nullptr);
    setCustomCardsLocalizations(nullptr);

    auto deck = shared_from_this();
    if (auto contents = contentsURL()) {
        NSFileCoordinator::coordinateReadingItemAtURL(*contents, 0, deck, nullptr, [&](const std::string& folder) {
            auto languages = localizationsAtURL(folder);
            std::string selected = selectedLocalization();
            // With "de" and "en" in the folder and "fr" selected, English is chosen. The first two
            // candidates are then the same folder, which costs a second look but does not change
            // the result.
            std::string chosen = std::find(languages.begin(), languages.end(), selected) != languages.end()
                ? selected
                : std::string(kDefaultLocalization);
            // The chosen language, then English, then the contents folder itself: the first place
            // with a table serves both tables, so languages are never mixed table by table.
            const std::string candidates[] = {
                appendingPathComponent(folder, languageFolderName(chosen)),
                appendingPathComponent(folder, languageFolderName(kDefaultLocalization)),
                folder,
            };
            for (const auto& candidate : candidates) {
                // This return leaves only the reading block; the user's tables below are still
                // loaded.
                if (loadLocalizationsAtURL(candidate))
                    return;
            }
            ZEQLog(ZEQ_FUNCTION_NAME + ":" + std::to_string(__LINE__) + ": No localizations found for deck '"
                   + deckIdentifier() + "'");
        });
    }
    // The user's tables do not depend on the language: they lie directly in the user folder and
    // are kept apart from the shipped ones, so that the text getters can decide which of the two
    // wins.
    if (auto userContents = userContentsURL()) {
        NSFileCoordinator::coordinateReadingItemAtURL(*userContents, 0, deck, nullptr, [&](const std::string& folder) {
            setCustomDeckLocalizations(readBoundedTable(appendingPathComponent(folder, kDeckStrings), ZEQDeckStringTable::TableKind::Deck));
            setCustomCardsLocalizations(readBoundedTable(appendingPathComponent(folder, kCardsStrings), ZEQDeckStringTable::TableKind::Cards));
        });
    }
}

std::vector<std::string> ZEQDeck::localizationsAtURL(const std::string& folder) const
{
    // A folder that cannot be listed is logged and counts as having no languages, which makes
    // loadLocalizations fall back to English and then to the folder itself.
    auto languages = listLocalizations(folder);
    if (!languages) {
        ZEQLog(ZEQ_FUNCTION_NAME + ":" + std::to_string(__LINE__) + " - Error loading localizations for deck '"
               + deckIdentifier() + "': " + languages.error().description());
        return {};
    }
    return std::move(languages.value());
}

// Both tables are stored even when neither was found, so each try overwrites what the one before
// it left. One table is enough for success: a folder with only the cards' table ends the search,
// and the deck's title then comes from deckName.
bool ZEQDeck::loadLocalizationsAtURL(const std::string& folder)
{
    auto deckTable = readBoundedTable(ZEQDeckFolder::appendingPathComponent(folder, ZEQDeckFolder::kDeckStrings), ZEQDeckStringTable::TableKind::Deck);
    auto cardsTable = readBoundedTable(ZEQDeckFolder::appendingPathComponent(folder, ZEQDeckFolder::kCardsStrings), ZEQDeckStringTable::TableKind::Cards);
    bool found = deckTable || cardsTable;
    setDeckLocalizations(std::move(deckTable));
    setCardsLocalizations(std::move(cardsTable));
    return found;
}

// Lists the folder afresh on each call, and an error counts as "not supported" without a log
// entry. The match is exact, so "en" does not match a folder named "en-GB.lproj".
bool ZEQDeck::supportsLocalization(const std::string& localization) const
{
    auto contents = contentsURL();
    if (!contents)
        return false;
    auto languages = listLocalizations(*contents);
    return languages && std::find(languages->begin(), languages->end(), localization) != languages->end();
}

// The order is the user's title, the shipped title, then the deck's name. An empty user title
// counts as not set: a custom deck with "" and the shipped title "Party" shows "Party". A shipped
// title is taken even when it is empty.
std::string ZEQDeck::localizedTitle() const
{
    if (deckType() == ZEQDeckTypeCustom) {
        auto custom = stringForKey(customDeckLocalizations(), ZEQDeckFolder::kDeckTitleKey);
        if (custom && !custom->empty())
            return *custom;
    }
    if (auto title = stringForKey(deckLocalizations(), ZEQDeckFolder::kDeckTitleKey))
        return *title;
    return deckName();
}

// Follows the same order as localizedTitle but has no last resort, so a deck described in neither
// table yields none.
std::optional<std::string> ZEQDeck::localizedDescription() const
{
    if (deckType() == ZEQDeckTypeCustom) {
        auto custom = stringForKey(customDeckLocalizations(), ZEQDeckFolder::kDeckDescriptionKey);
        if (custom && !custom->empty())
            return custom;
    }
    return stringForKey(deckLocalizations(), ZEQDeckFolder::kDeckDescriptionKey);
}

// Gives the user's own text alone, without falling back to the shipped description, and passes an
// empty string on as it stands. That lets a caller tell what the user entered from what
// localizedDescription displays.
std::optional<std::string> ZEQDeck::customDescription() const
{
    if (deckType() != ZEQDeckTypeCustom)
        return std::nullopt;
    return stringForKey(customDeckLocalizations(), ZEQDeckFolder::kDeckDescriptionKey);
}

std::optional<ZEQDictionary> ZEQDeck::customImagePlacementDict() const
{
    // The local pointer keeps this table alive while it is searched, even if a reload gives the
    // deck another one meanwhile; the dictionary is returned as a copy for the same reason.
    auto table = customDeckLocalizations();
    if (deckType() != ZEQDeckTypeCustom || !table)
        return std::nullopt;
    auto found = table->find(ZEQDeckFolder::kDeckCustomImagePlacementDictKey);
    if (found == table->end() || !found->second.isDictionary())
        return std::nullopt;
    return found->second.asDictionary();
}
