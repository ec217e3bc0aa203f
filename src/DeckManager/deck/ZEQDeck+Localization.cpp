// A deck's presentation settings (Deck.plist), its string tables and its display texts.

#include "ZEQDeck.h"

#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "NSURL+ZEQAdditions.h"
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

std::optional<ZEQValue> dictionaryOfResult(ZEQResult<ZEQValue> value)
{
    if (!value.ok() || !value.value().isDictionary())
        return std::nullopt;
    return std::move(value.value());
}

std::optional<ZEQValue> readDictionary(const std::string& path)
{
    return dictionaryOfResult(ZEQPropertyList::readFile(path));
}

// The file's bytes, read before; `path` names it in errors.
std::optional<ZEQValue> dictionaryOfData(const ZEQData& data, const std::string& path)
{
    return dictionaryOfResult(ZEQPropertyList::readData(data, path));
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
    fs::directory_iterator entries(folder, error);
    if (error)
        return ZEQPOSIXError(error.value(), folder);
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        if (ZEQDeckFolder::pathExtension(name) == ZEQDeckFolder::kLanguageFolderExtension)
            languages.push_back(ZEQDeckFolder::deletingPathExtension(name));
    }
    std::sort(languages.begin(), languages.end());
    return languages;
}

// Whether the folder is a child of the folder the caller holds a coordinated read of.
bool liesInClaimedFolder(const std::string& folder, const std::string* claimedFolder)
{
    if (!claimedFolder)
        return false;
    auto name = ZEQDeckFolder::componentAfterFolder(folder, *claimedFolder);
    return name && ZEQDeckFolder::isPlainPathComponent(*name);
}

// Runs the reader on the folder: at once when it lies in the claimed folder, else under a
// coordinated read of its own with the deck as presenter.
void readContentsFolder(const std::shared_ptr<ZEQDeck>& deck, const std::string& folder, const std::string* claimedFolder,
                        const std::function<void(const std::string&)>& reader)
{
    if (liesInClaimedFolder(folder, claimedFolder))
        reader(folder);
    else
        NSFileCoordinator::coordinateReadingItemAtURL(folder, 0, deck, nullptr, reader);
}

// Most decks have no folder of the user's own: nothing in it is then tried. A load that holds the
// deck folder has looked for it already.
bool userContentsFolderExists(const std::string& folder, const std::string* claimedFolder, bool existsInClaimedFolder)
{
    if (liesInClaimedFolder(folder, claimedFolder))
        return existsInClaimedFolder;
    return NSURL::quicklyCheckResourceIsReachableAndReturnError(folder, nullptr);
}

} // namespace

using ZEQDeckStringTable::stringForKey;

void ZEQDeck::loadDecksPropertyList()
{
    loadDecksPropertyList(nullptr);
}

void ZEQDeck::loadDecksPropertyList(const ClaimedDeckFolder* claimed)
{
    const std::string* claimedFolder = claimed ? &claimed->path : nullptr;
    using namespace ZEQDeckFolder;
    auto deck = shared_from_this();
    if (auto contents = contentsURL()) {
        readContentsFolder(deck, *contents, claimedFolder, [&](const std::string& folder) {
            // A load may have read the file already, while it looked for the contents folder.
            const std::string path = appendingPathComponent(folder, kDeckPlist);
            auto settings = claimed && claimed->contentsSettings && componentAfterFolder(folder, claimed->path) == kContents
                                ? dictionaryOfData(*claimed->contentsSettings, path)
                                : readDictionary(path);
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
            if (const ZEQValue& displayAfter = plist[kDisplayAfterDateKey]; displayAfter.isString() && !displayAfter.asString().empty())
                setDisplayAfterDate(ZEQDeckDates::displayAfterDateFromValue(displayAfter));
        });
    }
    // The user's own Deck.plist may only change the text colour.
    if (auto userContents = userContentsURL()) {
        readContentsFolder(deck, *userContents, claimedFolder, [&](const std::string& folder) {
            if (!userContentsFolderExists(folder, claimedFolder, claimed && claimed->userContentsExists))
                return;
            auto settings = readDictionary(appendingPathComponent(folder, kDeckPlist));
            if (settings && (*settings)[kTextColorKey].isString())
                setTextColor(UIColor::colorWithZEQString((*settings)[kTextColorKey].asString()));
        });
    }
}

void ZEQDeck::loadLocalizations()
{
    loadLocalizations(nullptr);
}

void ZEQDeck::loadLocalizations(const ClaimedDeckFolder* claimed)
{
    const std::string* claimedFolder = claimed ? &claimed->path : nullptr;
    using namespace ZEQDeckFolder;
    setDeckLocalizations(nullptr);
    setCardsLocalizations(nullptr);
    setCustomDeckLocalizations(nullptr);
    setCustomCardsLocalizations(nullptr);

    auto deck = shared_from_this();
    if (auto contents = contentsURL()) {
        readContentsFolder(deck, *contents, claimedFolder, [&](const std::string& folder) {
            // The selected language, then English, then the contents folder itself: the first place
            // with a table serves both tables, so languages are never mixed table by table. A
            // language without a folder has no table there, so its folder is simply tried.
            std::vector<std::string> candidates;
            const std::string selected = selectedLocalization();
            if (selected != kDefaultLocalization && isPlainPathComponent(selected))
                candidates.push_back(appendingPathComponent(folder, languageFolderName(selected)));
            candidates.push_back(appendingPathComponent(folder, languageFolderName(kDefaultLocalization)));
            candidates.push_back(folder);
            for (const auto& candidate : candidates) {
                if (loadLocalizationsAtURL(candidate))
                    return;
            }
            // A contents folder that cannot be listed says why.
            (void)localizationsAtURL(folder);
            ZEQLog(ZEQ_FUNCTION_NAME + ":" + std::to_string(__LINE__) + ": No localizations found for deck '" + deckIdentifier() + "'");
        });
    }
    if (auto userContents = userContentsURL()) {
        readContentsFolder(deck, *userContents, claimedFolder, [&](const std::string& folder) {
            if (!userContentsFolderExists(folder, claimedFolder, claimed && claimed->userContentsExists))
                return;
            setCustomDeckLocalizations(ZEQDeckStringTable::readFile(appendingPathComponent(folder, kDeckStrings)));
            setCustomCardsLocalizations(ZEQDeckStringTable::readFile(appendingPathComponent(folder, kCardsStrings)));
        });
    }
}

std::vector<std::string> ZEQDeck::localizationsAtURL(const std::string& folder) const
{
    auto languages = listLocalizations(folder);
    if (!languages) {
        ZEQLog(ZEQ_FUNCTION_NAME + ":" + std::to_string(__LINE__) + " - Error loading localizations for deck '" + deckIdentifier()
               + "': " + languages.error().description());
        return {};
    }
    return std::move(languages.value());
}

bool ZEQDeck::loadLocalizationsAtURL(const std::string& folder)
{
    auto deckTable = ZEQDeckStringTable::readFile(ZEQDeckFolder::appendingPathComponent(folder, ZEQDeckFolder::kDeckStrings));
    auto cardsTable = ZEQDeckStringTable::readFile(ZEQDeckFolder::appendingPathComponent(folder, ZEQDeckFolder::kCardsStrings));
    bool found = deckTable || cardsTable;
    setDeckLocalizations(std::move(deckTable));
    setCardsLocalizations(std::move(cardsTable));
    return found;
}

bool ZEQDeck::supportsLocalization(const std::string& localization) const
{
    auto contents = contentsURL();
    if (!contents)
        return false;
    auto languages = listLocalizations(*contents);
    return languages && std::find(languages->begin(), languages->end(), localization) != languages->end();
}

std::string ZEQDeck::storedTitle() const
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

// The screens lay these texts out: they get no more than any screen shows.
std::string ZEQDeck::localizedTitle() const
{
    return ZEQDeckStringTable::boundedText(storedTitle(), ZEQDeckStringTable::kMaximumTitleLength);
}

std::optional<std::string> ZEQDeck::storedDescription() const
{
    if (deckType() == ZEQDeckTypeCustom) {
        auto custom = stringForKey(customDeckLocalizations(), ZEQDeckFolder::kDeckDescriptionKey);
        if (custom && !custom->empty())
            return custom;
    }
    return stringForKey(deckLocalizations(), ZEQDeckFolder::kDeckDescriptionKey);
}

std::optional<std::string> ZEQDeck::localizedDescription() const
{
    auto description = storedDescription();
    if (description)
        description = ZEQDeckStringTable::boundedText(std::move(*description), ZEQDeckStringTable::kMaximumDescriptionLength);
    return description;
}

std::optional<std::string> ZEQDeck::customDescription() const
{
    if (deckType() != ZEQDeckTypeCustom)
        return std::nullopt;
    return stringForKey(customDeckLocalizations(), ZEQDeckFolder::kDeckDescriptionKey);
}

std::optional<ZEQDictionary> ZEQDeck::customImagePlacementDict() const
{
    auto table = customDeckLocalizations();
    if (deckType() != ZEQDeckTypeCustom || !table)
        return std::nullopt;
    auto found = table->find(ZEQDeckFolder::kDeckCustomImagePlacementDictKey);
    if (found == table->end() || !found->second.isDictionary())
        return std::nullopt;
    return found->second.asDictionary();
}
