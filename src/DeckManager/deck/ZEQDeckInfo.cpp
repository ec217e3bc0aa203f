/*
 * Turns the property lists of a deck folder or contents package into an info object without
 * creating a deck. Every initialiser ends in makeInfo, which fills the fields, and in
 * withPlainIdentifier, which turns an info with an unusable identifier into null. Initialisers
 * that replace the identifier do so between those two steps, so the check sees the final value.
 * The remaining methods answer questions from the stored fields, checking the disk again where a
 * file or folder must exist, and load cover images for delivery on the main queue.
 */
#include "ZEQDeckInfo.h"

#include "NSDate+ZEQAdditions.h"
#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "NSString+ZEQAdditions.h"
#include "NSURL+ZEQAdditions.h"
#include "ZEQDeckDates.h"
#include "ZEQDeckFolder.h"
#include "ZEQPropertyList.h"
#include "ZEQQueue.h"

#include <cstdio>

namespace {

// Reads the property list; none when it is no dictionary.
std::optional<ZEQValue> readInfoDictionaryFile(const std::string& path)
{
    auto value = ZEQPropertyList::readFile(path);
    if (!value.ok() || !value.value().isDictionary())
        return std::nullopt;
    return std::move(value.value());
}

// Reads the property list under a coordinated read without a presenter; none when it is no dictionary.
std::optional<ZEQValue> readInfoDictionary(const std::string& path)
{
    // Stays empty if the coordinator never runs the reader, so a failed coordination looks the
    // same to callers as an unreadable file.
    std::optional<ZEQValue> dictionary;
    NSFileCoordinator::coordinateReadingItemAtURL(
        path, 0, nullptr, [&](const std::string& readingPath) { dictionary = readInfoDictionaryFile(readingPath); });
    return dictionary;
}

// The identifier names the deck's folder, so an info whose identifier could not be one is no info.
std::shared_ptr<ZEQDeckInfo> withPlainIdentifier(std::shared_ptr<ZEQDeckInfo> info)
{
    // A null info passes straight through as null.
    if (info && !ZEQDeckFolder::isPlainPathComponent(info->deckIdentifier()))
        return nullptr;
    return info;
}

// A value of another type counts as absent, which lets makeInfo chain value_or for its defaults.
std::optional<std::string> optionalString(const ZEQValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.asString();
}

} // namespace

std::shared_ptr<ZEQDeckInfo> ZEQDeckInfo::initWithDeckPropertyListForDeckURL(const std::string& deckURL,
                                                                             const std::optional<std::string>& fallbackIdentifier)
{
    auto dictionary = readInfoDictionary(ZEQDeckFolder::appendingPathComponent(deckURL, ZEQDeckFolder::kInfoPlist));
    if (!dictionary)
        return nullptr;
    auto info = makeInfo(*dictionary, deckURL);
    // makeInfo has already tried the folder name, so the identifier is empty here only if the file
    // holds an empty string or the folder path yields no last component.
    if (info->m_deckIdentifier.empty() && fallbackIdentifier)
        info->m_deckIdentifier = *fallbackIdentifier;
    return withPlainIdentifier(std::move(info));
}

std::shared_ptr<ZEQDeckInfo> ZEQDeckInfo::initWithDeckPropertyListInCoordinatedDeckURL(const std::string& deckURL)
{
    auto dictionary = readInfoDictionaryFile(ZEQDeckFolder::appendingPathComponent(deckURL, ZEQDeckFolder::kInfoPlist));
    if (!dictionary)
        return nullptr;
    return withPlainIdentifier(makeInfo(*dictionary, deckURL));
}

std::shared_ptr<ZEQDeckInfo> ZEQDeckInfo::initWithContentInfoPropertyListForDeckURL(const std::string& deckURL)
{
    return initWithDictionary(readInfoDictionary(ZEQDeckFolder::appendingPathComponent(deckURL, ZEQDeckFolder::kContentInfoPlist)),
                              deckURL);
}

std::shared_ptr<ZEQDeckInfo> ZEQDeckInfo::initWithContentInfoPropertyListForDeckURL(const std::string& deckURL,
                                                                                    const std::string& deckIdentifier)
{
    auto dictionary = readInfoDictionary(ZEQDeckFolder::appendingPathComponent(deckURL, ZEQDeckFolder::kContentInfoPlist));
    if (!dictionary)
        return nullptr;
    auto info = makeInfo(*dictionary, deckURL);
    // Replaced before the check, so an unusable identifier in the file does not reject the
    // package; only the given one has to pass.
    info->m_deckIdentifier = deckIdentifier;
    return withPlainIdentifier(std::move(info));
}

std::shared_ptr<ZEQDeckInfo> ZEQDeckInfo::initWithDictionary(const std::optional<ZEQValue>& dictionary, const std::string& deckURL)
{
    if (!dictionary || !dictionary->isDictionary())
        return nullptr;
    return withPlainIdentifier(makeInfo(*dictionary, deckURL));
}

// Expects a dictionary, which callers check first. Entries that are missing or of the wrong type
// never fail the build: the field takes a default or stays unset. The identifier is not validated
// here.
std::shared_ptr<ZEQDeckInfo> ZEQDeckInfo::makeInfo(const ZEQValue& dictionary, const std::string& deckURL)
{
    using namespace ZEQDeckFolder;
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<ZEQDeckInfo> info(new ZEQDeckInfo());
    info->m_deckURL = deckURL;
    // Only a missing or non-string entry falls back to the folder name: for a folder "/decks/abc"
    // that gives "abc". An empty string in the file is kept as it is.
    info->m_deckIdentifier = optionalString(dictionary[kIAPProductIdentifierKey]).value_or(lastPathComponent(deckURL));
    info->m_contentVersion = optionalString(dictionary[kContentVersionKey]).value_or(kNoContentVersion);
    info->m_storeContentVersion = optionalString(dictionary[kStoreContentVersionKey]).value_or(kNoContentVersion);
    info->m_mainBundleContentsPath = optionalString(dictionary[kMainBundleContentsPathKey]);
    // A named path that resolves to no folder leaves the contents URL unset; it does not fall back
    // to "Contents", so the info then has no playable content and no cover URL.
    if (info->m_mainBundleContentsPath)
        info->m_contentsURL = mainBundleContentsFolder(*info->m_mainBundleContentsPath);
    else
        info->m_contentsURL = appendingPathComponent(deckURL, kContents);
    info->m_minimalAppVersion = optionalString(dictionary[kMinimalAppVersionKey]);
    if (const ZEQValue& playInOrder = dictionary[kPlayInOrderKey]; playInOrder.isNumber())
        info->m_playInOrder = playInOrder.toBool();
    // Without an array the list stays unset, which differs from an empty list. Elements that are
    // not strings are dropped and later ones move up: "a", 7, "b" becomes "a", "b".
    if (const ZEQValue& shuffled = dictionary[kCardsShuffledKey]; shuffled.isArray()) {
        std::vector<std::string> identifiers;
        identifiers.reserve(shuffled.count());
        for (const auto& element : shuffled.asArray()) {
            if (element.isString())
                identifiers.push_back(element.asString());
        }
        info->m_cardIDsShuffled = std::move(identifiers);
    }
    if (const ZEQValue& lastIndex = dictionary[kCardLastIndexKey]; lastIndex.isNumber())
        info->m_cardLastIndex = lastIndex.toInteger();
    info->m_allowPlayingUntilDate = ZEQDeckDates::dayDateFromValue(dictionary[kAllowPlayingUntilDateKey]);
    info->m_allowInstallationUntilDate = ZEQDeckDates::dayDateFromValue(dictionary[kAllowInstallingUntilDateKey]);
    info->m_displayAfterDate = ZEQDeckDates::displayAfterDateFromValue(dictionary[kDisplayAfterDateKey]);
    return info;
}

bool ZEQDeckInfo::hasPlayableContent() const
{
    // The URL is tested before it is dereferenced. A missing version was stored as
    // kNoContentVersion, which is not newer than itself, so such a deck is not playable even if
    // its folder exists.
    return m_contentsURL && NSURL::quicklyCheckResourceIsReachableAndReturnError(*m_contentsURL, nullptr)
           && NSString::isVersionNewerThan(m_contentVersion, ZEQDeckFolder::kNoContentVersion);
}

bool ZEQDeckInfo::shouldDeckAppear() const
{
    // All three dates have the same type, so a swapped argument would still compile; keep the
    // order display, installation, playing.
    return ZEQDeckDates::shouldDeckAppear(m_displayAfterDate, m_allowInstallationUntilDate, m_allowPlayingUntilDate);
}

bool ZEQDeckInfo::hasDeckAllowInstallationUntilDateExpired() const
{
    // Without a date the permission never expires.
    return m_allowInstallationUntilDate && NSDate::hasDatePassed(*m_allowInstallationUntilDate);
}

bool ZEQDeckInfo::hasDeckAllowPlayingUntilDateExpired() const
{
    return m_allowPlayingUntilDate && NSDate::hasDatePassed(*m_allowPlayingUntilDate);
}

std::string ZEQDeckInfo::coverThumbnailImageURL() const
{
    return ZEQDeckFolder::appendingPathComponent(m_deckURL, ZEQDeckFolder::kCoverThumbnail);
}

std::optional<std::string> ZEQDeckInfo::coverImageURL() const
{
    if (!m_contentsURL)
        return std::nullopt;
    return ZEQDeckFolder::appendingPathComponent(*m_contentsURL, ZEQDeckFolder::kCover);
}

void ZEQDeckInfo::loadPreferredCoverThumbnailWithCompletionHandler(ZEQImageCompletion completion) const
{
    std::string thumbnail = coverThumbnailImageURL();
    // Looks at the disk on each call, so a thumbnail added later is picked up. Without one, the
    // cover URL may itself be unset, which loadImageWithURL reports as an error.
    if (NSURL::quicklyCheckResourceIsReachableAndReturnError(thumbnail, nullptr))
        loadImageWithURL(thumbnail, std::move(completion));
    else
        loadImageWithURL(coverImageURL(), std::move(completion));
}

void ZEQDeckInfo::loadImageWithURL(const std::optional<std::string>& imageURL, ZEQImageCompletion completion)
{
    ZEQImage image;
    std::optional<ZEQError> error;
    if (imageURL) {
        // A decoding failure becomes a null image and leaves the error unset; the check below then
        // supplies the file-not-found error. An error set by the coordinator is kept.
        NSFileCoordinator::coordinateReadingItemAtURL(
            *imageURL, 0, &error, [&](const std::string& readingPath) { image = ZEQImage::readFile(readingPath).valueOr(ZEQImage()); });
    }
    if (image.isNull() && !error)
        error = ZEQFileError(ZEQFileNoSuchFileError, imageURL.value_or(""),
                             "The file couldn\u2019t be opened because there is no such file.");
    // The values are moved into the block because it may run after this function has returned and
    // its locals are gone. Failures take this path too, so a caller has one place to handle both
    // results.
    ZEQQueue::main().async([completion = std::move(completion), image = std::move(image), error = std::move(error)] {
        if (completion)
            completion(image, error);
    });
}

std::string ZEQDeckInfo::description() const
{
    // With a 64-bit pointer printed as "0x" and 16 digits, the text takes 33 characters plus the
    // terminator, well within 64.
    char base[64];
    std::snprintf(base, sizeof base, "<ZEQDeckInfo: %p>", static_cast<const void*>(this));
    // hasPlayableContent checks the disk, so building this text is not free of file access.
    return std::string(base) + ": identifier: " + m_deckIdentifier + " version: " + m_contentVersion
           + " has playable content: " + (hasPlayableContent() ? "YES" : "NO");
}
