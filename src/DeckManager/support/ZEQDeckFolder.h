#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The names of a deck folder's items and of the keys of its property lists, and the path rules
// that keep a deck's files inside the folders they belong to.
namespace ZEQDeckFolder {

// Items of a deck folder.
inline constexpr const char* kInfoPlist = "Info.plist";
inline constexpr const char* kContentInfoPlist = "ContentInfo.plist";
inline constexpr const char* kCoverThumbnail = "CoverThumbnail.png";
inline constexpr const char* kContents = "Contents";
inline constexpr const char* kUserContents = "UserContents";
inline constexpr const char* kCover = "Cover.png";
inline constexpr const char* kDeckPlist = "Deck.plist";
inline constexpr const char* kDeckStrings = "Deck.strings";
inline constexpr const char* kCardsStrings = "Cards.strings";
inline constexpr const char* kCustomCardsOrder = "CustomCardsOrder.plist";
inline constexpr const char* kLanguageFolderExtension = "lproj";

// Keys of "Info.plist" and "ContentInfo.plist".
inline constexpr const char* kContentVersionKey = "ContentVersion";
inline constexpr const char* kStoreContentVersionKey = "StoreContentVersion";
inline constexpr const char* kMainBundleContentsPathKey = "MainBundleContentsPath";
inline constexpr const char* kPlayInOrderKey = "PlayInOrder";
inline constexpr const char* kAllowPlayingUntilDateKey = "AllowPlayingUntilDate";
inline constexpr const char* kAllowInstallingUntilDateKey = "AllowInstallingUntilDate";
inline constexpr const char* kCardsShuffledKey = "CardsShuffled";
inline constexpr const char* kCardLastIndexKey = "CardLastIndex";
inline constexpr const char* kIAPProductIdentifierKey = "IAPProductIdentifier";
inline constexpr const char* kMinimalAppVersionKey = "MinimalAppVersion";
inline constexpr const char* kDisplayAfterDateKey = "DisplayAfterDate";

// Keys of "Deck.plist".
inline constexpr const char* kTextColorKey = "ZEQDeckTextColor";
inline constexpr const char* kDarkShadowKey = "ZEQDarkShadow";
inline constexpr const char* kCardAspectRatioKey = "ZEQCardAspectRatio";
inline constexpr const char* kDeckTypeKey = "ZEQDeckType";

// Keys of the "Deck.strings" tables.
inline constexpr const char* kDeckTitleKey = "DeckTitle";
inline constexpr const char* kDeckDescriptionKey = "DeckDescription";
inline constexpr const char* kDeckCustomImagePlacementDictKey = "DeckCustomImagePlacementDict";

// The version that stands for "no contents of this kind".
inline constexpr const char* kNoContentVersion = "0.0";

// Whether the name can stand as one folder or file name: not empty, not "." or "..", and without
// "/" or NUL. Deck identifiers and deck names become folder names and must pass this test.
bool isPlainPathComponent(std::string_view name);

// The longest name a folder or file may have on the file systems the game runs on, in bytes.
inline constexpr std::size_t kLongestNameBytes = 255;

// Whether the bytes are well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates and nothing beyond U+10FFFF.
bool isValidUTF8(std::string_view text);
// Whether well-formed UTF-8 text holds a control character (U+0000 to U+001F, U+007F to U+009F)
// or a line or paragraph separator (U+2028, U+2029), which the order files read as line breaks.
bool containsControlCharacters(std::string_view text);

std::string appendingPathComponent(const std::string& folder, const std::string& component);
// The component that appendingPathComponent(folder, component) would have to be given to make the
// path, when the path is the folder's and one name longer; else none. Copies nothing.
std::optional<std::string_view> componentAfterFolder(std::string_view path, std::string_view folder);
// The last component, trailing slashes ignored ("/a/b/" gives "b").
std::string lastPathComponent(const std::string& path);
// The name without its last extension ("Deck.strings" gives "Deck").
std::string deletingPathExtension(const std::string& name);
// The extension without the dot, or empty.
std::string pathExtension(const std::string& name);

// The folder of contents used in place inside the application's resources. The stored path is
// relative to the resources' root folder and must stay inside it: an absolute path, or one that
// climbs out with "..", gives none, as does a path to nothing.
std::optional<std::string> mainBundleContentsFolder(const std::string& relativePath);

// Whether the path names an item inside the application's resources (not the resources folder
// itself), with links followed: a link inside that leads out does not count.
bool isInsideResources(const std::string& path);

} // namespace ZEQDeckFolder
