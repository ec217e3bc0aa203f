#pragma once

#include "ZEQError.h"

#include <optional>
#include <string>

// The codes of the deck error domain. Their names are also the keys of their texts in the
// application's string table.
enum ZEQDeckErrorCode : int {
    ZEQDeckErrorCodeInvalidDeckIdentifier = 0xA000,
    ZEQDeckErrorCodeDeckPlayingExpiredIdentifier = 0xA001,
    ZEQDeckErrorCodeUnknownDeckTypeIdentifier = 0xA002,
    ZEQDeckErrorCodeContentModificationNotAllowedIdentifier = 0xA003,
    ZEQDeckErrorCodeDeckAlreadyExists = 0xA004,
    ZEQDeckErrorCodeContentUpToDateOrNewer = 0xA006,
    ZEQDeckErrorCodeDeckInstallationExpiredIdentifier = 0xA008,
    ZEQDeckErrorCodeNoDownloadableContentsIdentifier = 0xA009,
    ZEQDeckErrorCodeNoCardsAvailableIdentifier = 0xA010,
    ZEQDeckErrorCodeNoLegacyCustomContentFound = 0xA011,
    ZEQDeckErrorCodeLowDiskSpace = 0xA012,
    ZEQDeckErrorCodeFileWritingFailed = 0xA013,

    ZEQDeckErrorCodeUnarchiveFailure = 0xB001,
    ZEQDeckErrorCodeUnknownDeckState = 0xB002,
    ZEQDeckErrorCodeWrongParameterSet = 0xB003,
    ZEQDeckErrorCodeImageCaptureError = 0xB004,
    ZEQDeckErrorCodeImageCacheError = 0xB005,
    ZEQDeckErrorCodeWrongAppError = 0xB006,
    ZEQDeckErrorCodeGenericUpdateError = 0xB007,
    ZEQDeckErrorCodeContentNotAvailable = 0xB008,
};

inline constexpr const char* kZEQDeckErrorDomain = "ZEQDeckError";
inline constexpr const char* kZEQCardErrorDomain = "ZEQCardError";
// The user-info key of the deck an error concerns.
inline constexpr const char* kZEQDeckIdentifierErrorKey = "deckIdentifier";

// Factories of deck errors. Every deck error carries the text of its code as its localised
// description; a code outside the list above gets the text of an unknown error.
namespace NSError {

using ::ZEQDeckErrorCode;
using enum ::ZEQDeckErrorCode;
using ::kZEQCardErrorDomain;
using ::kZEQDeckErrorDomain;

ZEQError errorWithZEQErrorCode(ZEQDeckErrorCode code);
ZEQError errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCode code, const std::string& deckIdentifier);
ZEQError errorWithZEQErrorCodeUnderlayingError(ZEQDeckErrorCode code, const ZEQError& underlyingError);
// The full form: the underlying error goes to `underlyingError`, the identifier to
// userInfo["deckIdentifier"], each only when given.
ZEQError errorWithZEQErrorCode(ZEQDeckErrorCode code, std::optional<ZEQError> underlyingError, std::optional<std::string> deckIdentifier);

// The code's text from the application's string table, the English text when the table has none.
std::string localizedDescriptionForZEQErrorCode(ZEQDeckErrorCode code);

// The error of a card that refuses a change of its image or term: domain "ZEQCardError", code
// 40960, no user information. It is not a deck error.
ZEQError cardRefusalError();

} // namespace NSError
