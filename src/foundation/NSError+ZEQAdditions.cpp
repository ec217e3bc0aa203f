/*
 * Builds the errors that deck code reports from a numeric code. The short factories all lead to
 * the three-argument form, which assembles the domain, code, text and user information and then
 * attaches the underlying error. The text comes from a table that pairs a code's name, used as the
 * lookup key, with an English fallback. Nothing is kept between calls. The card refusal error
 * takes none of this path and has its own domain and fixed text.
 */
#include "NSError+ZEQAdditions.h"

#include "ZEQLocalization.h"

namespace NSError {

namespace {

// Both pointers refer to string literals, which live as long as the program, so the struct can be
// returned by value and owns nothing.
struct CodeText {
    const char* name;
    const char* english;
};

// Each listed code returns from inside the switch. There is no default label, so a compiler that
// checks enum switches can report a code added to the enum but not here. A value without an
// enumerator, such as 0xA005, passes the switch and reaches the return at the end.
CodeText textOf(ZEQDeckErrorCode code)
{
    switch (code) {
    case ZEQDeckErrorCodeInvalidDeckIdentifier:
        return {"ZEQDeckErrorCodeInvalidDeckIdentifier",
                "The deck identifier provided is invalid or there's no deck with this identifier."};
    case ZEQDeckErrorCodeDeckPlayingExpiredIdentifier:
        return {"ZEQDeckErrorCodeDeckPlayingExpiredIdentifier", "Playing of the deck is not possible anymore cause it has expired."};
    case ZEQDeckErrorCodeUnknownDeckTypeIdentifier:
        return {"ZEQDeckErrorCodeUnknownDeckTypeIdentifier", "The type of this deck is not known, so its cards cannot be loaded."};
    case ZEQDeckErrorCodeContentModificationNotAllowedIdentifier:
        return {"ZEQDeckErrorCodeContentModificationNotAllowedIdentifier",
                "Modification of this deck's content is now allowed. This is not a custom or scavenger hunt deck."};
    case ZEQDeckErrorCodeDeckAlreadyExists:
        return {"ZEQDeckErrorCodeDeckAlreadyExists", "This deck cannot be created cause it already exists."};
    case ZEQDeckErrorCodeContentUpToDateOrNewer:
        return {"ZEQDeckErrorCodeContentUpToDateOrNewer",
                "Content update cannot be performed cause the current content version is the same or newer."};
    case ZEQDeckErrorCodeDeckInstallationExpiredIdentifier:
        return {"ZEQDeckErrorCodeDeckInstallationExpiredIdentifier",
                "Installation of the deck is not possible anymore cause it has expired."};
    case ZEQDeckErrorCodeNoDownloadableContentsIdentifier:
        return {"ZEQDeckErrorCodeNoDownloadableContentsIdentifier", ""};
    case ZEQDeckErrorCodeNoCardsAvailableIdentifier:
        return {"ZEQDeckErrorCodeNoCardsAvailableIdentifier", ""};
    case ZEQDeckErrorCodeNoLegacyCustomContentFound:
        return {"ZEQDeckErrorCodeNoLegacyCustomContentFound", "Unable to read deck data from old custom deck."};
    case ZEQDeckErrorCodeLowDiskSpace:
        return {"ZEQDeckErrorCodeLowDiskSpace", "Unable to execute the operation due to insufficient disk space."};
    case ZEQDeckErrorCodeFileWritingFailed:
        return {"ZEQDeckErrorCodeFileWritingFailed", "Error writing file."};
    case ZEQDeckErrorCodeUnarchiveFailure:
        return {"ZEQDeckErrorCodeUnarchiveFailure", "Error while unarchiving content."};
    case ZEQDeckErrorCodeUnknownDeckState:
        return {"ZEQDeckErrorCodeUnknownDeckState", "Deck is in an unknown state"};
    case ZEQDeckErrorCodeWrongParameterSet:
        return {"ZEQDeckErrorCodeWrongParameterSet", "Wrong parameter set"};
    case ZEQDeckErrorCodeImageCaptureError:
        return {"ZEQDeckErrorCodeImageCaptureError", "Error while capturing image."};
    case ZEQDeckErrorCodeImageCacheError:
        return {"ZEQDeckErrorCodeImageCacheError", "Error in image cache."};
    case ZEQDeckErrorCodeWrongAppError:
        return {"ZEQDeckErrorCodeWrongAppError",
                "Wrong App. If this app is Tamlo this method should only by called in Brovix and vice versa."};
    case ZEQDeckErrorCodeGenericUpdateError:
        return {"ZEQDeckErrorCodeGenericUpdateError", "Something went wrong while updating a deck's content. Time to debug."};
    case ZEQDeckErrorCodeContentNotAvailable:
        return {"ZEQDeckErrorCodeContentNotAvailable", "There's no content available for the deck."};
    }
    return {"ZEQDeckErrorCodeUnknown", "An unknown error occured."};
}

} // namespace

// The two empty optionals select the three-argument overload; the argument count is what keeps
// this from calling itself.
ZEQError errorWithZEQErrorCode(ZEQDeckErrorCode code)
{
    return errorWithZEQErrorCode(code, std::nullopt, std::nullopt);
}

// The identifier becomes a filled optional even when the string is empty, so an error made here
// has the deck identifier entry in every case.
ZEQError errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCode code, const std::string& deckIdentifier)
{
    return errorWithZEQErrorCode(code, std::nullopt, deckIdentifier);
}

ZEQError errorWithZEQErrorCodeUnderlayingError(ZEQDeckErrorCode code, const ZEQError& underlyingError)
{
    return errorWithZEQErrorCode(code, underlyingError, std::nullopt);
}

// The one place where a deck error is put together; a change here reaches all the deck factories
// above.
ZEQError errorWithZEQErrorCode(ZEQDeckErrorCode code, std::optional<ZEQError> underlyingError, std::optional<std::string> deckIdentifier)
{
    ZEQDictionary userInfo;
    // This must come before the error is made, because the dictionary is moved into it there.
    if (deckIdentifier)
        userInfo[kZEQDeckIdentifierErrorKey] = *deckIdentifier;
    auto error = ZEQError::make(kZEQDeckErrorDomain, code, localizedDescriptionForZEQErrorCode(code), std::move(userInfo));
    // The result is assigned back because withUnderlyingError hands over the extended error as its
    // return value.
    if (underlyingError)
        error = error.withUnderlyingError(*underlyingError);
    return error;
}

// For 0xA004 the key is "ZEQDeckErrorCodeDeckAlreadyExists". An unlisted code looks up
// "ZEQDeckErrorCodeUnknown", a key that can be translated although no enumerator has that name.
std::string localizedDescriptionForZEQErrorCode(ZEQDeckErrorCode code)
{
    auto text = textOf(code);
    return ZEQLocalizedString(text.name, text.english);
}

// The number 40960 is 0xA000, the same value as ZEQDeckErrorCodeInvalidDeckIdentifier, so code
// that tells the two apart must compare the domain as well. The text is given directly and does
// not go through the string table.
ZEQError cardRefusalError()
{
    return ZEQError::make(kZEQCardErrorDomain, 40960, "The operation couldn't be completed. (ZEQCardError error 40960.)");
}

} // namespace NSError
