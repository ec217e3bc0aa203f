// Deck identifiers: their form, the deck names inside them, and the translation between the
// internal names and the external ones that the content host and older records use.

#include "ZEQDeck.h"

#include "NSError+ZEQAdditions.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeckFolder.h"

namespace {

// Marks a custom deck: its name begins with this, and more text may follow.
constexpr const char* kCustomDeckNamePrefix = "BuildYourOwn";
constexpr const char* kDeckIdentifierInfix = "Deck";

// "com.example.app.Deck.Colors" gives "Colors". Text without a dot comes back whole, and text
// ending in a dot gives an empty string.
std::string lastDotComponent(const std::string& identifier)
{
    std::size_t dot = identifier.find_last_of('.');
    return dot == std::string::npos ? identifier : identifier.substr(dot + 1);
}

std::string replacingOccurrences(std::string text, const std::string& target, const std::string& replacement)
{
    // An empty target matches at every position, so the loop would never end.
    if (target.empty())
        return text;
    std::size_t position = 0;
    while ((position = text.find(target, position)) != std::string::npos) {
        text.replace(position, target.size(), replacement);
        // The search goes on after the inserted text, so a replacement that contains the target
        // isn't replaced again.
        position += replacement.size();
    }
    return text;
}

} // namespace

std::string ZEQDeck::customDeckNamePrefix()
{
    return kCustomDeckNamePrefix;
}

std::string ZEQDeck::customDeckIdentifierPrefix()
{
    // With the bundle identifier "com.example.app" this is "com.example.app.Deck.BuildYourOwn".
    return ZEQAppEnvironment::shared().bundleIdentifier() + "." + kDeckIdentifierInfix + "." + kCustomDeckNamePrefix;
}

ZEQResult<std::string> ZEQDeck::deckIdentifierForDeckName(const std::optional<std::string>& deckName)
{
    // The name ends up as part of a folder name, so it must be a plain path component itself.
    if (!deckName || !ZEQDeckFolder::isPlainPathComponent(*deckName))
        return NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeInvalidDeckIdentifier);
    std::string identifier = ZEQAppEnvironment::shared().bundleIdentifier() + "." + kDeckIdentifierInfix + "." + *deckName;
    // A name that passes alone can still fail here, since the length limit applies to the whole
    // identifier.
    if (auto status = validateDeckIdentifier(identifier); !status)
        return status.error();
    return identifier;
}

std::string ZEQDeck::deckNameForDeckIdentifier(const std::string& deckIdentifier)
{
    return lastDotComponent(deckIdentifier);
}

ZEQStatus ZEQDeck::validateDeckIdentifier(const std::string& deckIdentifier)
{
    // The identifier names the deck's folder and passes through the interface's strings, so it
    // must be a name the file system takes and text without control characters.
    if (!ZEQDeckFolder::isPlainPathComponent(deckIdentifier) || deckIdentifier.size() > ZEQDeckFolder::kLongestNameBytes
        || !ZEQDeckFolder::isValidUTF8(deckIdentifier) || ZEQDeckFolder::containsControlCharacters(deckIdentifier)) {
        // The refused identifier may be long or binary: the error carries only a readable start of it.
        std::string shown = deckIdentifier.substr(0, 64);
        // The cut at 64 bytes can split a multi-byte character. Replacing every byte outside
        // printable ASCII leaves text that can be shown anyway; a 100-byte identifier ends up as
        // 64 characters and "...".
        for (char& byte : shown) {
            const auto value = static_cast<unsigned char>(byte);
            if (value < 0x20 || value >= 0x7F)
                byte = '?';
        }
        if (deckIdentifier.size() > shown.size())
            shown += "...";
        return NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeInvalidDeckIdentifier, shown);
    }
    return {};
}

ZEQResult<std::string> ZEQDeck::deckFolderURLForIdentifier(const std::string& decksFolder, const std::string& deckIdentifier)
{
    // Checked before joining, so a refused identifier never becomes a path.
    if (auto status = validateDeckIdentifier(deckIdentifier); !status)
        return status.error();
    return ZEQDeckFolder::appendingPathComponent(decksFolder, deckIdentifier);
}

std::string ZEQDeck::deckName() const
{
    return lastDotComponent(deckIdentifier());
}

// Judges by the identifier's text, not by deckType(), and against the running app's bundle
// identifier: a custom deck named under another bundle identifier doesn't count.
bool ZEQDeck::isCustomDeck() const
{
    return deckIdentifier().starts_with(customDeckIdentifierPrefix());
}

// All custom decks report the bare prefix, whatever follows it in their names, so they count as
// one. Other decks report their external name, so "SeventiesFever" becomes "70sFever".
std::string ZEQDeck::reportingName() const
{
    std::string name = lastDotComponent(translatedDeckIdentifierToExternal());
    if (name.starts_with(kCustomDeckNamePrefix))
        return kCustomDeckNamePrefix;
    return name;
}

std::string ZEQDeck::translatedDeckIdentifierToExternal() const
{
    // The translation answers nullopt only for a missing identifier or table, and both are given
    // here, so value_or merely unwraps the result.
    return translatedDeckIdentifierToExternal(std::optional<std::string>(deckIdentifier())).value_or(deckIdentifier());
}

const ZEQDeckIdentifierTranslationTable& ZEQDeck::internalToExternalTranslationsDict()
{
    // Holds bare deck names, not whole identifiers. External names must be unique too, because the
    // reverse table uses them as keys.
    static const ZEQDeckIdentifierTranslationTable table = {{"SeventiesFever", "70sFever"}};
    return table;
}

const ZEQDeckIdentifierTranslationTable& ZEQDeck::externalToInternalTranslationsDict()
{
    // Built from the other table on first use, so a new pair is entered in one place only and the
    // two directions can't disagree.
    static const ZEQDeckIdentifierTranslationTable table = [] {
        ZEQDeckIdentifierTranslationTable inverted;
        for (const auto& [internalName, externalName] : internalToExternalTranslationsDict())
            inverted[externalName] = internalName;
        return inverted;
    }();
    return table;
}

std::optional<std::string> ZEQDeck::translateDeckIdentifier(const std::optional<std::string>& deckIdentifier,
                                                            const ZEQDeckIdentifierTranslationTable* table)
{
    if (!deckIdentifier || !table)
        return std::nullopt;
    std::string name = lastDotComponent(*deckIdentifier);
    auto found = table->find(name);
    // Only an exact match of the last component is translated; an unknown name such as
    // "SeventiesFever2" leaves the identifier as it was, which is not an error.
    if (found == table->end())
        return deckIdentifier;
    // The name is replaced wherever it occurs in the identifier:
    // "com.example.app.Deck.SeventiesFever" becomes "com.example.app.Deck.70sFever".
    return replacingOccurrences(*deckIdentifier, name, found->second);
}

std::vector<std::string> ZEQDeck::translateDeckIdentifiers(const std::vector<std::string>& deckIdentifiers,
                                                           const ZEQDeckIdentifierTranslationTable* table)
{
    // Without a table the list comes back unchanged, whereas translateDeckIdentifier answers
    // nullopt in that case.
    if (deckIdentifiers.empty() || !table || table->empty())
        return deckIdentifiers;
    std::vector<std::string> translated;
    translated.reserve(deckIdentifiers.size());
    for (const auto& identifier : deckIdentifiers) {
        // The table is known to be there, so each identifier gives a result and the list keeps its
        // length and order.
        if (auto result = translateDeckIdentifier(identifier, table))
            translated.push_back(std::move(*result));
    }
    return translated;
}

std::optional<std::string> ZEQDeck::translatedDeckIdentifierToExternal(const std::optional<std::string>& deckIdentifier)
{
    return translateDeckIdentifier(deckIdentifier, &internalToExternalTranslationsDict());
}

// An identifier that already has its internal name isn't a key of this table and passes unchanged,
// so both forms may be given.
std::optional<std::string> ZEQDeck::translatedDeckIdentifierFromExternal(const std::optional<std::string>& deckIdentifier)
{
    return translateDeckIdentifier(deckIdentifier, &externalToInternalTranslationsDict());
}

std::vector<std::string> ZEQDeck::translatedDeckIdentifiersToExternal(const std::vector<std::string>& deckIdentifiers)
{
    return translateDeckIdentifiers(deckIdentifiers, &internalToExternalTranslationsDict());
}

std::vector<std::string> ZEQDeck::translatedDeckIdentifiersFromExternal(const std::vector<std::string>& deckIdentifiers)
{
    return translateDeckIdentifiers(deckIdentifiers, &externalToInternalTranslationsDict());
}
