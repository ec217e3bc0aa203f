// The deck's look: the fonts its contents ship. A font file is registered when its font is asked
// for and unregistered when the deck screen closes or new contents arrive.

#include "ZEQDeck.h"

#include "ZEQAppEnvironment.h"
#include "ZEQFontManager.h"
#include "ZEQFonts.h"

namespace {

// These two keys are shared by the font getters and cleanupAdditions; both must use the same ones,
// or a registered font file would not be found again for unloading.
constexpr const char* kCardCopyFontFileNameKey = "CardCopyFontFileName";
constexpr const char* kDescriptionCopyFontFileNameKey = "DescriptionCopyFontFileName";

} // namespace

std::optional<ZEQFont> ZEQDeck::cardCopyFont() const
{
    return additionsFont(kCardCopyFontFileNameKey, "CardCopyFontName", "CardCopyFontSizePad", "CardCopyFontSizePhone");
}

std::optional<ZEQFont> ZEQDeck::descriptionCopyFont() const
{
    return additionsFont(kDescriptionCopyFontFileNameKey, "DescriptionCopyFontName", "DescriptionCopyFontSizePad",
                         "DescriptionCopyFontSizePhone");
}

// The size comes first: without a number for this kind of device there is no font at all. Then the
// shipped font file is tried, and last the font named in the description.
std::optional<ZEQFont> ZEQDeck::additionsFont(const char* fileNameKey, const char* fontNameKey, const char* padSizeKey,
                                              const char* phoneSizeKey) const
{
    auto dictionary = additionsDictionary();
    if (!dictionary)
        return std::nullopt;
    const ZEQValue additions(std::move(*dictionary));
    const ZEQValue& size = additions[ZEQAppEnvironment::shared().deviceProfile().isTablet() ? padSizeKey : phoneSizeKey];
    if (!size.isNumber())
        return std::nullopt;
    // Point sizes are single-precision numbers in the look's description.
    const double pointSize = static_cast<float>(size.toDouble());

    // On success the font's name is the one reported by the font manager, not the one in the
    // description. A file that cannot be found or loaded is no error; the named font gets its
    // turn.
    if (const ZEQValue& fileName = additions[fileNameKey]; fileName.isString()) {
        std::string fontName;
        auto url = additionsURLForFileName(fileName.asString());
        if (url && ZEQFontManager::sharedManager().loadFontWithURL(*url, &fontName))
            return ZEQFont{fontName, pointSize};
    }
    if (const ZEQValue& fontName = additions[fontNameKey]; fontName.isString()) {
        // A name the system does not know gives none, so the caller can choose its own font
        // instead of receiving one that cannot be drawn.
        if (ZEQFonts::hasFont(fontName.asString()))
            return ZEQFont{fontName.asString(), pointSize};
    }
    return std::nullopt;
}

// Finds the files through the same keys and the same URL look-up as additionsFont, so it has to
// run while the description still names the fonts that were loaded. It asks for the unloading
// whether or not a getter was ever called.
void ZEQDeck::cleanupAdditions()
{
    for (const char* key : {kDescriptionCopyFontFileNameKey, kCardCopyFontFileNameKey}) {
        auto fileName = additionsStringForKey(key);
        if (!fileName)
            continue;
        if (auto url = additionsURLForFileName(*fileName))
            ZEQFontManager::sharedManager().unloadFontWithURL(*url);
    }
}
