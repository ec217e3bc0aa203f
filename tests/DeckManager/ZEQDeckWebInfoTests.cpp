/*
 * Feeds dictionaries to the parser of a deck's web entry and reads the resulting object back. A
 * helper supplies a valid entry, and the cases add or replace keys in it. The identifier and the
 * content version decide whether an object is made at all, while an unusable optional key only
 * leaves its own property empty.
 */
#include "ZEQDeckWebInfo.h"

#include "NSDate+ZEQAdditions.h"
#include "ZEQTestSupport.h"

namespace {

// Keys in extra replace the defaults, so an empty DeckIdentifier overrides the valid one. A key
// cannot be taken away like this, which is why the case without an identifier builds its own
// dictionary.
ZEQValue entry(ZEQDictionary extra)
{
    ZEQDictionary dictionary = {{"DeckIdentifier", "net.brovix.Brovix.Deck.Animals"}, {"ContentVersion", "1.2"}};
    for (auto& [key, value] : extra)
        dictionary[key] = value;
    return ZEQValue(dictionary);
}

} // namespace

// A missing or empty required key gives null, and so does a version of the wrong type: the number
// 1 is not turned into text.
TEST(ZEQDeckWebInfo, NeedsAnIdentifierAndAContentVersion)
{
    struct Case {
        const char* name;
        ZEQValue dictionary;
        bool made;
    };
    const Case cases[] = {
        {"both", entry({}), true},
        {"no-identifier", ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}}), false},
        {"empty-identifier", entry({{"DeckIdentifier", ""}}), false},
        {"numeric-version", entry({{"ContentVersion", 1}}), false},
        {"empty-version", entry({{"ContentVersion", ""}}), false},
        {"not-a-dictionary", ZEQValue(ZEQArray{"a"}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZEQDeckWebInfo::initWithDictionary(c.dictionary) != nullptr, c.made);
    }
}

TEST(ZEQDeckWebInfo, ReadsOptionalKeysOnlyFromNonEmptyStrings)
{
    auto full = ZEQDeckWebInfo::initWithDictionary(entry({{"StoreContentVersion", "1.1"},
                                                          {"DownloadContentsURL", "http://host/a.zip"},
                                                          {"StoreContentsURL", "http://host/a-Preview.zip"},
                                                          {"MinimalAppVersion", "2.3"},
                                                          {"AllowInstallingUntilDate", "2099-01-02"},
                                                          {"AllowPlayingUntilDate", "2099-01-03"},
                                                          {"DisplayAfterDate", "2016-03-01T18:00:00Z"}}));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->deckIdentifier(), "net.brovix.Brovix.Deck.Animals");
    EXPECT_EQ(full->contentVersion(), "1.2");
    EXPECT_EQ(full->storeContentVersion(), "1.1");
    EXPECT_EQ(full->downloadContentsURL(), "http://host/a.zip");
    EXPECT_EQ(full->storeContentsURL(), "http://host/a-Preview.zip");
    EXPECT_EQ(full->minimalAppVersion(), "2.3");
    // The two dates are a day apart, so a mix-up of their keys would show.
    EXPECT_EQ(full->allowInstallationUntilDate(), NSDate::dateWithExpirationDateStringRepresentation("2099-01-02"));
    EXPECT_EQ(full->allowPlayingUntilDate(), NSDate::dateWithExpirationDateStringRepresentation("2099-01-03"));
    ASSERT_TRUE(full->displayAfterDate());
    // 18:00 on that day is 16861 days and 18 hours after the start of 1970: 16861 * 86400 + 64800
    // = 1456855200.
    EXPECT_EQ(full->displayAfterDate()->secondsSince1970, 1456855200.0) << "read in UTC";

    // The keys are unusable in different ways: an empty string, a number, dates in the wrong form,
    // and StoreContentsURL is absent. The object is still made.
    auto sparse = ZEQDeckWebInfo::initWithDictionary(entry({{"StoreContentVersion", ""},
                                                            {"DownloadContentsURL", 5},
                                                            {"AllowPlayingUntilDate", "1.3.2016"},
                                                            {"DisplayAfterDate", "2016-03-01 18:00"}}));
    ASSERT_TRUE(sparse);
    EXPECT_FALSE(sparse->storeContentVersion());
    EXPECT_FALSE(sparse->downloadContentsURL());
    EXPECT_FALSE(sparse->storeContentsURL());
    EXPECT_FALSE(sparse->allowPlayingUntilDate()) << "a date that does not parse means no limit";
    EXPECT_FALSE(sparse->displayAfterDate());
    EXPECT_TRUE(sparse->shouldDeckAppear());
}

// The dates lie far on either side of the present, 2001 and 2099, so the result does not hang on
// the moment of the run. A display date has to have passed, the other two must not have.
TEST(ZEQDeckWebInfo, AppearsWhileShownAndNeitherDateHasPassed)
{
    struct Case {
        const char* name;
        ZEQDictionary dates;
        bool appears;
    };
    const Case cases[] = {
        {"no-dates", {}, true},
        {"display-passed", {{"DisplayAfterDate", "2001-01-01T00:00:00Z"}}, true},
        {"display-ahead", {{"DisplayAfterDate", "2099-01-01T00:00:00Z"}}, false},
        {"installing-passed", {{"AllowInstallingUntilDate", "2001-01-01"}}, false},
        {"playing-passed", {{"AllowPlayingUntilDate", "2001-01-01"}}, false},
        {"both-ahead", {{"AllowInstallingUntilDate", "2099-01-01"}, {"AllowPlayingUntilDate", "2099-01-01"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = ZEQDeckWebInfo::initWithDictionary(entry(c.dates));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->shouldDeckAppear(), c.appears);
    }
}

// The entry also carries ContentVersion 1.2, so finding 1.1 in the text shows that the store
// version is printed. The varying address is left out of the comparison.
TEST(ZEQDeckWebInfo, DescribesItselfWithIdentifierAndPreviewVersion)
{
    auto info = ZEQDeckWebInfo::initWithDictionary(entry({{"StoreContentVersion", "1.1"}}));
    ASSERT_TRUE(info);
    const std::string text = info->description();
    EXPECT_EQ(text.rfind("<ZEQDeckWebInfo: 0x", 0), 0u) << text;
    EXPECT_NE(text.find(" identifier:net.brovix.Brovix.Deck.Animals version:1.1>"), std::string::npos) << text;
}
