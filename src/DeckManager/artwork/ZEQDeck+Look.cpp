// The deck's look: the "Additions" folder of its contents and its "Additions.plist" (colours, text
// attributes, card backgrounds, a promotion link). Nothing is kept in memory: every reader goes to
// the folder, and missing or mistyped values give the reader's default.

#include "ZEQDeck.h"

#include "NSURL+ZEQAdditions.h"
#include "UIColor+ZEQColor.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeckFolder.h"
#include "ZEQLog.h"
#include "ZEQPropertyList.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

constexpr const char* kAdditionsFolder = "Additions";
constexpr const char* kAdditionsPlist = "Additions.plist";
constexpr const char* kCardBackgroundsFolder = "CardBackgrounds";
constexpr const char* kCardBackgroundMappingsKey = "CardBackgroundMappings";
constexpr const char* kCardBackgroundResizingEdgeInsetsKey = "CardBackgroundResizingEdgeInsets";
constexpr const char* kCardBackgroundCommonResizingEdgeInsetKey = "CardBackgroundCommonResizingEdgeInset";

bool isTablet()
{
    return ZEQAppEnvironment::shared().deviceProfile().isTablet();
}

// The names of a folder's entries, hidden ones skipped, sorted so that "the first" is the same
// on every machine.
std::vector<std::string> visibleEntries(const std::string& folder)
{
    // A folder that is missing or can't be opened only sets the error code and leaves the loop
    // nothing to visit, so the result is empty, the same as for an empty folder.
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (!name.empty() && name.front() != '.')
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The platform's insets string: "{top, left, bottom, right}". Anything else gives zero insets.
ZEQEdgeInsets edgeInsetsFromString(const std::string& text)
{
    // Braces and spaces go first, so "{10, 20, 10, 20}" is parsed as "10,20,10,20" and the loop
    // has only numbers and commas to deal with.
    std::string inner = text;
    inner.erase(std::remove_if(inner.begin(), inner.end(), [](char c) { return c == '{' || c == '}' || c == ' '; }), inner.end());
    double values[4] = {};
    const char* cursor = inner.c_str();
    for (int index = 0; index < 4; ++index) {
        char* end = nullptr;
        values[index] = std::strtod(cursor, &end);
        // strtod leaves end at cursor when it finds no number, which also covers empty text. Too
        // few numbers fail at the comma test instead: "{1, 2}" stops after the 2, where the text
        // ends.
        if (end == cursor)
            return {};
        cursor = end;
        if (index < 3) {
            if (*cursor != ',')
                return {};
            ++cursor;
        }
    }
    return {values[0], values[1], values[2], values[3]};
}

// A colour needs at least three components, so text with fewer than two commas is turned away
// before it is parsed: "255,0,0" goes on to the parser, "255,0" gives nullopt. So does a value
// that is not a string.
std::optional<ZEQColor> colorFromValue(const ZEQValue& value)
{
    if (!value.isString() || std::count(value.asString().begin(), value.asString().end(), ',') < 2)
        return std::nullopt;
    return UIColor::colorWithZEQString(value.asString());
}

} // namespace

// --- Generic readers ---

std::optional<std::string> ZEQDeck::additionsDirectoryURL() const
{
    // This only builds the path. A result doesn't mean that the folder exists; nullopt means that
    // the deck has no contents location.
    auto contents = contentsURL();
    if (!contents)
        return std::nullopt;
    return ZEQDeckFolder::appendingPathComponent(*contents, kAdditionsFolder);
}

// Reads and parses the plist on each call. Code that needs several keys together should take the
// dictionary once and look them up in it, as the resizing insets do.
std::optional<ZEQDictionary> ZEQDeck::additionsDictionary() const
{
    auto folder = additionsDirectoryURL();
    if (!folder)
        return std::nullopt;
    auto value = ZEQPropertyList::readFile(ZEQDeckFolder::appendingPathComponent(*folder, kAdditionsPlist));
    if (!value || !value.value().isDictionary())
        return std::nullopt;
    return value.value().asDictionary();
}

// A null value stands alike for an empty key, an unreadable plist and an absent key; callers can't
// tell these apart.
ZEQValue ZEQDeck::additionsValueForKey(const std::string& key) const
{
    if (key.empty())
        return ZEQValue();
    auto dictionary = additionsDictionary();
    if (!dictionary)
        return ZEQValue();
    auto found = dictionary->find(key);
    return found == dictionary->end() ? ZEQValue() : found->second;
}

std::optional<std::string> ZEQDeck::additionsStringForKey(const std::string& key) const
{
    ZEQValue value = additionsValueForKey(key);
    if (!value.isString())
        return std::nullopt;
    return value.asString();
}

// Only a number can switch a flag on. A string such as "1" counts as false, like a missing key.
bool ZEQDeck::additionsFlagForKey(const std::string& key) const
{
    ZEQValue value = additionsValueForKey(key);
    return value.isNumber() && value.toBool();
}

std::optional<ZEQColor> ZEQDeck::additionsColorForKey(const std::string& key) const
{
    return colorFromValue(additionsValueForKey(key));
}

// Gives a path only for something that is there now, so callers can take nullopt as "the deck
// doesn't have this file". The name is checked before it is joined to the folder, and a refused
// name is the one case that is logged.
std::optional<std::string> ZEQDeck::additionsURLForFileName(const std::string& fileName) const
{
    auto folder = additionsDirectoryURL();
    if (!folder || fileName.empty())
        return std::nullopt;
    // The names come from downloaded contents; one that is not a plain file name could reach
    // outside the folder.
    if (!ZEQDeckFolder::isPlainPathComponent(fileName)) {
        ZEQ_LOG_ERROR("Refused the additions file name \"" + fileName + "\" of deck " + deckIdentifier()
                      + ": it is not a plain file name.");
        return std::nullopt;
    }
    std::string url = ZEQDeckFolder::appendingPathComponent(*folder, fileName);
    if (!NSURL::quicklyCheckResourceIsReachableAndReturnError(url, nullptr))
        return std::nullopt;
    return url;
}

// The set sorts the names and folds variants together: Logo.png and Logo@2x~iphone.png give one
// "Logo.png". Entries are not filtered by kind, so the plist and the card backgrounds folder are
// listed too when they are there.
std::vector<std::string> ZEQDeck::availableAdditions() const
{
    auto folder = additionsDirectoryURL();
    if (!folder)
        return {};
    std::set<std::string> names;
    for (const auto& entry : visibleEntries(*folder)) {
        // Device and resolution variants count as their plain name: Logo@2x~iphone.png is Logo.png.
        std::string base = ZEQDeckFolder::deletingPathExtension(entry);
        std::string extension = ZEQDeckFolder::pathExtension(entry);
        // Without an '@', find gives npos and substr keeps the whole base.
        base = base.substr(0, base.find('@'));
        names.insert(extension.empty() ? base : base + "." + extension);
    }
    return {names.begin(), names.end()};
}

// The exact name wins. If that file is absent or can't be decoded, the variant for this device is
// tried: "Logo.png" becomes "Logo@2x~ipad.png" on a tablet and "Logo@2x~iphone.png" elsewhere. The
// variant passes the same file name check, and a null image is the answer when both fail.
ZEQImage ZEQDeck::imageAdditionWithName(const std::string& fileName) const
{
    if (auto url = additionsURLForFileName(fileName)) {
        auto image = ZEQImage::readFile(*url);
        if (image)
            return image.value();
    }
    std::string extension = ZEQDeckFolder::pathExtension(fileName);
    std::string variant = ZEQDeckFolder::deletingPathExtension(fileName) + "@2x~" + (isTablet() ? "ipad" : "iphone") + "." + extension;
    if (auto url = additionsURLForFileName(variant))
        return ZEQImage::readFile(*url, 2.0).valueOr(ZEQImage());
    return ZEQImage();
}

// This getter and the three after it look for a fixed file name each, so a deck may have some of
// the files and not others.
std::optional<std::string> ZEQDeck::acvNormalFileURL() const
{
    return additionsURLForFileName("Normal Curves.acv");
}

std::optional<std::string> ZEQDeck::acvCorrectFileURL() const
{
    return additionsURLForFileName("Correct Curves.acv");
}

std::optional<std::string> ZEQDeck::acvPassFileURL() const
{
    return additionsURLForFileName("Pass Curves.acv");
}

std::optional<std::string> ZEQDeck::acvTimeIsUpFileURL() const
{
    return additionsURLForFileName("TimeIsUp Curves.acv");
}

// --- Colours and flags ---

std::optional<ZEQColor> ZEQDeck::cardColorNormal() const
{
    // Every colour getter here goes back to the plist, so keep the result when drawing repeatedly.
    // With nullopt the caller picks its own colour.
    return additionsColorForKey("CardColorNormal");
}
std::optional<ZEQColor> ZEQDeck::cardColorCorrect() const
{
    return additionsColorForKey("CardColorCorrect");
}
std::optional<ZEQColor> ZEQDeck::cardColorPass() const
{
    return additionsColorForKey("CardColorPass");
}
std::optional<ZEQColor> ZEQDeck::cardColorTimeIsUp() const
{
    return additionsColorForKey("CardColorTimeIsUp");
}

std::optional<ZEQColor> ZEQDeck::scoreCardWordLabelBackgroundColor() const
{
    return additionsColorForKey("ScoreCardWordLabelBackgroundColor");
}

std::optional<ZEQColor> ZEQDeck::scoreCardWordLabelTextColorEndedOn() const
{
    return additionsColorForKey("ScoreCardWordLabelTextColorEndedOn");
}

std::optional<ZEQColor> ZEQDeck::scoreCardWordLabelTextColorCorrect() const
{
    return additionsColorForKey("ScoreCardWordLabelTextColorCorrect");
}

std::optional<ZEQColor> ZEQDeck::scoreCardWordLabelTextColorPass() const
{
    return additionsColorForKey("ScoreCardWordLabelTextColorPass");
}

std::optional<ZEQColor> ZEQDeck::scoreCardBackgroundColor() const
{
    return additionsColorForKey("ScoreCardBackgroundColor");
}
std::optional<ZEQColor> ZEQDeck::scoreCardAssetTintColor() const
{
    return additionsColorForKey("ScoreCardAssetTintColor");
}

bool ZEQDeck::scorecardImageIncludesPullDownCopy() const
{
    return additionsFlagForKey("ScoreCardImageIncludesPullDownCopy");
}

bool ZEQDeck::scorecardImageIncludesWatchVideoCopy() const
{
    return additionsFlagForKey("ScoreCardImageIncludesWatchVideoCopy");
}

bool ZEQDeck::videoPreviewCardImageIncludesShareButtonCopy() const
{
    return additionsFlagForKey("VideoPreviewCardImageIncludesShareButtonCopy");
}

// An empty string counts as no link, which also keeps the deck from being featured. The text is
// not checked for being a well-formed URL.
std::optional<std::string> ZEQDeck::promotionURL() const
{
    auto url = additionsStringForKey("PromotionURL");
    if (!url || url->empty())
        return std::nullopt;
    return url;
}

bool ZEQDeck::isFeaturedDeck() const
{
    return promotionURL().has_value();
}

// The value is passed on as it stands, whatever its type, so the caller must check it. A margin
// given only for the other kind of device is not used as a fallback.
std::optional<ZEQValue> ZEQDeck::deckDescriptionTopMargin() const
{
    ZEQValue margin = additionsValueForKey(isTablet() ? "DescriptionTopMarginPad" : "DescriptionTopMarginPhone");
    if (margin.isNull())
        return std::nullopt;
    return margin;
}

// --- Text attributes ---

std::optional<ZEQTextDrawingAttributes> ZEQDeck::textDrawingAttributesNamed(const std::string& key) const
{
    // A missing entry gives nullopt, while a dictionary with none of the known keys still gives
    // attributes, with no colours and a zero stroke width.
    ZEQValue description = additionsValueForKey(key);
    if (!description.isDictionary())
        return std::nullopt;
    ZEQTextDrawingAttributes attributes;
    // The colour decides whether there is a shadow at all; a blur radius without a usable colour
    // has no effect.
    if (auto shadowColor = colorFromValue(description["ShadowColor"]))
        attributes.shadow = ZEQTextShadow{*shadowColor, description["ShadowBlurRadius"].toDouble(0)};
    attributes.foregroundColor = colorFromValue(description["ForegroundColor"]);
    attributes.strokeColor = colorFromValue(description["StrokeColor"]);
    // Negative: the text is stroked and filled.
    attributes.strokeWidth = -static_cast<double>(description["StrokeWidth"].toInteger(0));
    return attributes;
}

std::optional<ZEQTextDrawingAttributes> ZEQDeck::cardTextDrawingAttributes() const
{
    return textDrawingAttributesNamed("CardTextAttributes");
}

std::optional<ZEQTextDrawingAttributes> ZEQDeck::deckDescriptionTextDrawingAttributes() const
{
    return textDrawingAttributesNamed("DescriptionTextAttributes");
}

std::optional<ZEQTextDrawingAttributes> ZEQDeck::scoreCardWordLabelCorrectTextAttributes() const
{
    auto attributes = textDrawingAttributesNamed("ScoreCardWordLabelTextAttributesCorrect");
    // The separate text colour only fills a gap: a foreground colour in the attributes wins, and
    // without the attributes entry the result stays nullopt even if the separate colour is set.
    if (attributes && !attributes->foregroundColor)
        attributes->foregroundColor = scoreCardWordLabelTextColorCorrect();
    return attributes;
}

// --- Card backgrounds ---

bool ZEQDeck::hasCardBackgrounds() const
{
    auto folder = additionsDirectoryURL();
    if (!folder)
        return false;
    std::string backgrounds = ZEQDeckFolder::appendingPathComponent(*folder, kCardBackgroundsFolder);
    // Hidden files don't count, so a folder that holds only those has no backgrounds. The mappings
    // are not consulted: true doesn't promise a background for a particular card.
    return NSURL::quicklyCheckResourceIsReachableAndReturnError(backgrounds, nullptr) && !visibleEntries(backgrounds).empty();
}

ZEQImage ZEQDeck::cardBackgroundImageForName(const std::string& name) const
{
    auto folder = additionsDirectoryURL();
    if (!folder || name.empty())
        return ZEQImage();
    // The name is only compared with the folder's entries, never made into a path.
    std::string backgrounds = ZEQDeckFolder::appendingPathComponent(*folder, kCardBackgroundsFolder);
    // Names are compared without their extension, so "Blue" finds Blue.png. If Blue.jpg is there
    // as well, it comes first in the sorted list and is the one read; should it fail to decode,
    // Blue.png is not tried.
    for (const auto& entry : visibleEntries(backgrounds)) {
        if (ZEQDeckFolder::deletingPathExtension(entry) == name)
            return ZEQImage::readFile(ZEQDeckFolder::appendingPathComponent(backgrounds, entry)).valueOr(ZEQImage());
    }
    return ZEQImage();
}

ZEQEdgeInsets ZEQDeck::resizingEdgeInsetsForCardBackgroundImageWithName(const std::string& name) const
{
    auto dictionary = additionsDictionary();
    if (!dictionary)
        return {};
    // As a value the dictionary allows the chained lookup below, and one read of the plist serves
    // both keys.
    const ZEQValue all(*dictionary);
    // The image's own insets come before the common ones. Once a string is found here its result
    // is final: a malformed one gives zero insets and doesn't fall through to the common entry.
    if (const ZEQValue& own = all[kCardBackgroundResizingEdgeInsetsKey][name]; own.isString())
        return edgeInsetsFromString(own.asString());
    if (const ZEQValue& common = all[kCardBackgroundCommonResizingEdgeInsetKey]; common.isString())
        return edgeInsetsFromString(common.asString());
    return {};
}

// The plist and the image are read on the calling thread; only the completion is deferred to the
// main queue. It is queued on every path, with a null image when the card is null or has no
// mapping.
void ZEQDeck::loadBackgroundImageForCard(const std::shared_ptr<ZEQCard>& card, ZEQCardBackgroundCompletion completion) const
{
    ZEQImage image;
    ZEQEdgeInsets insets;
    if (card) {
        const ZEQValue mappings = additionsValueForKey(kCardBackgroundMappingsKey);
        // The mapping leads from card identifier to image name: with "42" mapped to "Blue", card
        // 42 gets the image and the insets named "Blue".
        const ZEQValue& mapped = mappings[card->cardIdentifier()];
        if (mapped.isString()) {
            image = cardBackgroundImageForName(mapped.asString());
            insets = resizingEdgeInsetsForCardBackgroundImageWithName(mapped.asString());
        }
    }
    // The closure holds its own image and insets and not the deck, so the deck may be gone when it
    // runs. Calling an empty std::function would throw, hence the test.
    ZEQQueue::main().async([completion = std::move(completion), image = std::move(image), insets] {
        if (completion)
            completion(image, insets);
    });
}
