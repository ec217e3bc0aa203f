/*
 * Pins the numbers, texts and contents of the errors built for deck and card failures. A scoped
 * string table replaces the localized one during a test, so a description can be followed through
 * its three sources: the table entry, the built-in English text, and the key itself where that
 * text is empty. The factories are then checked for domain, code, user info and underlying error,
 * and a card refusal must differ from the deck error of the same code name.
 */
#include "NSError+ZEQAdditions.h"

#include "ZEQLocalization.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the application's string table for one test.
class ScopedStringTable {
public:
    // The table is taken by value and moved on, so a test can write its entries in place as a
    // braced list.
    explicit ScopedStringTable(ZEQLocalization::Table table) { ZEQLocalization::setTableOverride("Localizable", std::move(table)); }
    // Passing none drops the override instead of bringing back an earlier one, so two of these
    // should not be nested: the inner one would take the outer one's table away as well.
    ~ScopedStringTable() { ZEQLocalization::setTableOverride("Localizable", std::nullopt); }
};

} // namespace

TEST(NSErrorAdditions, EveryCodeHasItsValueAndEnglishText)
{
    // With an empty table no entry can replace the built-in texts, so the strings below hold
    // whatever the application's own table contains.
    ScopedStringTable noEntries({});
    struct Case {
        ZEQDeckErrorCode code;
        int value;
        const char* text;
    };
    // The number is written out beside the enumerator, so a renumbering shows up here. The last
    // four rows are made by casts: 40965 lies between the listed 40964 and 40966, 40970 comes
    // right after 40969, 45056 right before 45057, and -1 is below them all.
    const Case cases[] = {
        {ZEQDeckErrorCodeInvalidDeckIdentifier, 40960, "The deck identifier provided is invalid or there's no deck with this identifier."},
        {ZEQDeckErrorCodeDeckPlayingExpiredIdentifier, 40961, "Playing of the deck is not possible anymore cause it has expired."},
        {ZEQDeckErrorCodeUnknownDeckTypeIdentifier, 40962, "The type of this deck is not known, so its cards cannot be loaded."},
        {ZEQDeckErrorCodeContentModificationNotAllowedIdentifier, 40963,
         "Modification of this deck's content is now allowed. This is not a custom or scavenger hunt deck."},
        {ZEQDeckErrorCodeDeckAlreadyExists, 40964, "This deck cannot be created cause it already exists."},
        {ZEQDeckErrorCodeContentUpToDateOrNewer, 40966,
         "Content update cannot be performed cause the current content version is the same or newer."},
        {ZEQDeckErrorCodeDeckInstallationExpiredIdentifier, 40968,
         "Installation of the deck is not possible anymore cause it has expired."},
        // An empty English text and no table entry: the key describes the code.
        {ZEQDeckErrorCodeNoDownloadableContentsIdentifier, 40969, "ZEQDeckErrorCodeNoDownloadableContentsIdentifier"},
        {ZEQDeckErrorCodeNoCardsAvailableIdentifier, 40976, "ZEQDeckErrorCodeNoCardsAvailableIdentifier"},
        {ZEQDeckErrorCodeNoLegacyCustomContentFound, 40977, "Unable to read deck data from old custom deck."},
        {ZEQDeckErrorCodeLowDiskSpace, 40978, "Unable to execute the operation due to insufficient disk space."},
        {ZEQDeckErrorCodeFileWritingFailed, 40979, "Error writing file."},
        {ZEQDeckErrorCodeUnarchiveFailure, 45057, "Error while unarchiving content."},
        {ZEQDeckErrorCodeUnknownDeckState, 45058, "Deck is in an unknown state"},
        {ZEQDeckErrorCodeWrongParameterSet, 45059, "Wrong parameter set"},
        {ZEQDeckErrorCodeImageCaptureError, 45060, "Error while capturing image."},
        {ZEQDeckErrorCodeImageCacheError, 45061, "Error in image cache."},
        {ZEQDeckErrorCodeWrongAppError, 45062,
         "Wrong App. If this app is Tamlo this method should only by called in Brovix and vice versa."},
        {ZEQDeckErrorCodeGenericUpdateError, 45063, "Something went wrong while updating a deck's content. Time to debug."},
        {ZEQDeckErrorCodeContentNotAvailable, 45064, "There's no content available for the deck."},
        // Codes outside the list, the gaps inside its ranges included.
        {static_cast<ZEQDeckErrorCode>(40965), 40965, "An unknown error occured."},
        {static_cast<ZEQDeckErrorCode>(40970), 40970, "An unknown error occured."},
        {static_cast<ZEQDeckErrorCode>(45056), 45056, "An unknown error occured."},
        {static_cast<ZEQDeckErrorCode>(-1), -1, "An unknown error occured."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(static_cast<int>(c.code), c.value);
        // The text is checked through the lookup alone and again in the finished error below, so
        // the two ways cannot drift apart.
        EXPECT_EQ(NSError::localizedDescriptionForZEQErrorCode(c.code), c.text);
        auto error = NSError::errorWithZEQErrorCode(c.code);
        EXPECT_EQ(error.domain, "ZEQDeckError");
        EXPECT_EQ(error.code, c.value);
        EXPECT_EQ(error.localizedDescription, c.text);
        // Built from a code alone, the error carries neither a deck identifier nor a cause.
        EXPECT_TRUE(error.userInfo.empty());
        EXPECT_EQ(error.underlyingError, nullptr);
    }
}

TEST(NSErrorAdditions, TextsComeFromTheStringTableWhenItHasThem)
{
    // The entries cover three cases: a code that has an English text, a code whose English text is
    // empty, and the key shared by codes outside the list.
    ScopedStringTable table({{"ZEQDeckErrorCodeWrongParameterSet", "Falscher Parametersatz"},
                             {"ZEQDeckErrorCodeNoDownloadableContentsIdentifier", "Nichts zu laden"},
                             {"ZEQDeckErrorCodeUnknown", "Unbekannter Fehler"}});
    EXPECT_EQ(NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeWrongParameterSet).localizedDescription, "Falscher Parametersatz");
    EXPECT_EQ(NSError::localizedDescriptionForZEQErrorCode(ZEQDeckErrorCodeNoDownloadableContentsIdentifier), "Nichts zu laden");
    // 40970 has no key of its own, so its text comes from the shared unknown entry.
    EXPECT_EQ(NSError::localizedDescriptionForZEQErrorCode(static_cast<ZEQDeckErrorCode>(40970)), "Unbekannter Fehler");
    // This code has no entry in the table above, so the English text still answers; a partly
    // translated table is enough.
    EXPECT_EQ(NSError::localizedDescriptionForZEQErrorCode(ZEQDeckErrorCodeUnarchiveFailure), "Error while unarchiving content.");
}

TEST(NSErrorAdditions, FactoriesPutTheIdentifierAndTheUnderlyingErrorInPlace)
{
    ScopedStringTable noEntries({});
    const ZEQError cause = ZEQPOSIXError(28, "/some/file");

    // The identifier becomes the single user info entry, and no underlying error is attached.
    auto withIdentifier = NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeNoDownloadableContentsIdentifier,
                                                                       "net.brovix.Brovix.Deck.Animals");
    EXPECT_EQ(withIdentifier.userInfoString("deckIdentifier"), "net.brovix.Brovix.Deck.Animals");
    EXPECT_EQ(withIdentifier.userInfo.size(), 1u);
    EXPECT_EQ(withIdentifier.underlyingError, nullptr);

    auto withCause = NSError::errorWithZEQErrorCodeUnderlayingError(ZEQDeckErrorCodeUnarchiveFailure, cause);
    // ASSERT leaves the test on failure, which matters because the next line dereferences the
    // pointer.
    ASSERT_NE(withCause.underlyingError, nullptr);
    EXPECT_EQ(*withCause.underlyingError, cause);
    // The cause travels in its own field and adds nothing to the user info.
    EXPECT_TRUE(withCause.userInfo.empty());
    EXPECT_EQ(withCause.localizedDescription, "Error while unarchiving content.");

    // This form takes the cause and the identifier together, and each must land in the same place
    // as with the single-purpose factories above.
    auto full = NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeGenericUpdateError, cause, std::string("deck.id"));
    EXPECT_EQ(full.domain, kZEQDeckErrorDomain);
    EXPECT_EQ(full.code, ZEQDeckErrorCodeGenericUpdateError);
    EXPECT_EQ(full.userInfoString("deckIdentifier"), "deck.id");
    ASSERT_NE(full.underlyingError, nullptr);
    // The cause keeps its own domain instead of taking on the deck domain of the error around it.
    EXPECT_EQ(full.underlyingError->domain, "NSPOSIXErrorDomain");
}

TEST(NSErrorAdditions, CardRefusalIsNoDeckError)
{
    auto refusal = NSError::cardRefusalError();
    EXPECT_EQ(refusal.domain, "ZEQCardError");
    EXPECT_EQ(refusal.domain, NSError::kZEQCardErrorDomain);
    EXPECT_EQ(refusal.code, NSError::ZEQDeckErrorCodeInvalidDeckIdentifier);
    EXPECT_TRUE(refusal.userInfo.empty());
    EXPECT_EQ(refusal.underlyingError, nullptr);
    // The domains differ, ZEQCardError here and ZEQDeckError there, so code that tells errors
    // apart must look at the domain as well as the code.
    EXPECT_NE(refusal, NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeInvalidDeckIdentifier));
}
