/*
 * Checks how a deck's property list becomes a ZEQDeckInfo: defaults, type checks, the choice of
 * identifier, dates, the contents location and the preferred cover thumbnail. Most tests write a
 * small property list into a temporary folder, create the info from that folder and read its
 * accessors. An unusable value makes its key count as missing, whereas an unusable identifier or a
 * list that is no dictionary yields no info at all. Date tests fix the time zone, and where needed
 * the clock, so their results do not depend on the machine.
 */
#include "ZEQDeckInfo.h"

#include "ZEQDeckDates.h"
#include "ZEQDeckTestAccess.h"
#include "ZEQScopedTimeZone.h"

#include "ZEQClock.h"

namespace {

// The last part of the returned path is exactly the given name, which matters because the info may
// use the folder name as its identifier. The value need not be a dictionary, so malformed lists
// can be written too. A different file name turns the folder into a package with
// ContentInfo.plist.
std::string writeInfoFolder(const std::string& name, const ZEQValue& info, const char* fileName = "Info.plist")
{
    std::string folder = ZEQTest::makeTemporaryFolder("Infos") + "/" + name;
    ZEQDeckTest::writePropertyList(folder + "/" + fileName, info);
    return folder;
}

} // namespace

// Only the content version is given, so every other accessor shows its default. Optional keys
// answer with no value instead of an empty one, which lets a caller tell an absent shuffle order
// from an empty list.
TEST(ZEQDeckInfo, FillsMissingKeysWithTheirDefaults)
{
    ZEQTest::TemporaryContainer container;
    std::string folder = writeInfoFolder("net.brovix.Brovix.Deck.Animals", ZEQDictionary{{"ContentVersion", "1.3"}});
    auto info = ZEQDeckInfo::initWithDeckPropertyListForDeckURL(folder);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->deckURL(), folder);
    EXPECT_EQ(info->deckIdentifier(), "net.brovix.Brovix.Deck.Animals");
    EXPECT_EQ(info->contentVersion(), "1.3");
    EXPECT_EQ(info->storeContentVersion(), "0.0");
    // No Contents folder was created here, so this path is derived from the deck folder without
    // asking whether it exists. Whether there is something to play is a separate question,
    // answered by hasPlayableContent.
    EXPECT_EQ(info->contentsURL(), folder + "/Contents");
    EXPECT_FALSE(info->mainBundleContentsPath());
    EXPECT_FALSE(info->minimalAppVersion());
    EXPECT_FALSE(info->playInOrder());
    EXPECT_FALSE(info->cardIDsShuffled());
    EXPECT_EQ(info->cardLastIndex(), 0);
    EXPECT_FALSE(info->allowPlayingUntilDate());
    EXPECT_FALSE(info->allowInstallationUntilDate());
    EXPECT_FALSE(info->displayAfterDate());
    EXPECT_EQ(info->coverThumbnailImageURL(), folder + "/CoverThumbnail.png");
    EXPECT_EQ(info->coverImageURL(), folder + "/Contents/Cover.png");
}

// The first list gives each key a value that differs from its default, so a key that is not read
// shows up at once. The second gives keys the wrong type and expects the defaults back, without
// any conversion.
TEST(ZEQDeckInfo, ReadsEveryKeyOfTheFormatAndIgnoresValuesOfAnotherType)
{
    ZEQTest::TemporaryContainer container;
    ZEQDictionary full = {
        {"ContentVersion", "1.3"},
        {"StoreContentVersion", "1.1"},
        {"IAPProductIdentifier", "net.brovix.Brovix.Deck.Other"},
        {"MinimalAppVersion", "2.4"},
        {"PlayInOrder", true},
        {"CardsShuffled", ZEQArray{"c", "a", "b"}},
        {"CardLastIndex", 17},
        {"DisplayAfterDate", "2015-06-01T18:00:00Z"},
    };
    auto info = ZEQDeckInfo::initWithDeckPropertyListForDeckURL(writeInfoFolder("folder", full));
    ASSERT_TRUE(info);
    // The identifier in the list wins over the folder name, which is simply "folder" here.
    EXPECT_EQ(info->deckIdentifier(), "net.brovix.Brovix.Deck.Other");
    EXPECT_EQ(info->storeContentVersion(), "1.1");
    EXPECT_EQ(info->minimalAppVersion(), "2.4");
    EXPECT_TRUE(info->playInOrder());
    EXPECT_EQ(info->cardIDsShuffled(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(info->cardLastIndex(), 17);
    ASSERT_TRUE(info->displayAfterDate());
    EXPECT_EQ(info->displayAfterDate()->secondsSince1970, 1433181600.0);

    // Several values are tempting to convert: 13 could become "13", "17" could become 17 and "yes"
    // could become true. None of them may be, so the version stays "0.0", the index 0 and the flag
    // false.
    ZEQDictionary mistyped = {
        {"ContentVersion", 13}, {"StoreContentVersion", true}, {"IAPProductIdentifier", 5}, {"MinimalAppVersion", ZEQArray{}},
        {"PlayInOrder", "yes"}, {"CardsShuffled", "c,a,b"},    {"CardLastIndex", "17"},     {"MainBundleContentsPath", 1},
    };
    info = ZEQDeckInfo::initWithDeckPropertyListForDeckURL(writeInfoFolder("mistyped", mistyped));
    ASSERT_TRUE(info);
    // The number 5 is no usable identifier, so the folder name steps in as if the key were absent.
    EXPECT_EQ(info->deckIdentifier(), "mistyped");
    EXPECT_EQ(info->contentVersion(), "0.0");
    EXPECT_EQ(info->storeContentVersion(), "0.0");
    EXPECT_FALSE(info->minimalAppVersion());
    EXPECT_FALSE(info->playInOrder());
    EXPECT_FALSE(info->cardIDsShuffled());
    EXPECT_EQ(info->cardLastIndex(), 0);
    EXPECT_FALSE(info->mainBundleContentsPath());
}

// The second argument means different things in the two initialisers. For a package it overrides
// the identifier in the file, while for an installed deck it is only a last resort after the
// folder name.
TEST(ZEQDeckInfo, TakesTheIdentifierFromTheFileTheFolderOrTheCaller)
{
    ZEQTest::TemporaryContainer container;
    std::string package = writeInfoFolder("PackageFolder", ZEQDictionary{{"IAPProductIdentifier", "net.brovix.Brovix.Deck.Named"}},
                                          "ContentInfo.plist");
    auto info = ZEQDeckInfo::initWithContentInfoPropertyListForDeckURL(package);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->deckIdentifier(), "net.brovix.Brovix.Deck.Named");
    info = ZEQDeckInfo::initWithContentInfoPropertyListForDeckURL(package, "net.brovix.Brovix.Deck.Given");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->deckIdentifier(), "net.brovix.Brovix.Deck.Given");
    EXPECT_FALSE(ZEQDeckInfo::initWithDeckPropertyListForDeckURL(package)) << "a package has no Info.plist";

    std::string plain = writeInfoFolder("FolderName", ZEQDictionary{});
    info = ZEQDeckInfo::initWithDeckPropertyListForDeckURL(plain, std::string("Fallback"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->deckIdentifier(), "FolderName") << "the fallback serves only when the folder gives no name";
}

// An identifier that contains a slash or is a relative folder name could lead out of the intended
// place once it becomes part of a path. Such a value refuses the whole info, whether it comes from
// the file or from the caller.
TEST(ZEQDeckInfo, RejectsIdentifierWithPathSeparator)
{
    ZEQTest::TemporaryContainer container;
    const char* identifiers[] = {"../escaped", "a/b", "..", ".", ""};
    for (const char* identifier : identifiers) {
        SCOPED_TRACE(identifier);
        std::string folder = writeInfoFolder("Package", ZEQDictionary{{"IAPProductIdentifier", identifier}}, "ContentInfo.plist");
        EXPECT_FALSE(ZEQDeckInfo::initWithContentInfoPropertyListForDeckURL(folder));
        // This folder has a valid name and a list without an identifier. A refusal shows that a
        // bad identifier from the caller is not quietly replaced by the folder name.
        std::string good = writeInfoFolder("Good", ZEQDictionary{}, "ContentInfo.plist");
        EXPECT_FALSE(ZEQDeckInfo::initWithContentInfoPropertyListForDeckURL(good, identifier));
    }
}

// Goes through the ways to end up without a dictionary: no file, a list whose top level is an
// array, a file that does not parse, no value at all, and a plain text value. All give an empty
// result.
TEST(ZEQDeckInfo, GivesNoInfoWithoutADictionary)
{
    ZEQTest::TemporaryContainer container;
    std::string missing = ZEQTest::makeTemporaryFolder("Infos") + "/empty";
    // The folder itself must exist, so that only the missing Info.plist can be the reason for the
    // empty result.
    std::filesystem::create_directories(missing);
    EXPECT_FALSE(ZEQDeckInfo::initWithDeckPropertyListForDeckURL(missing));
    EXPECT_FALSE(ZEQDeckInfo::initWithDeckPropertyListForDeckURL(writeInfoFolder("array", ZEQArray{"1.0"})));
    std::string garbage = ZEQTest::makeTemporaryFolder("Infos") + "/garbage";
    ZEQDeckTest::writeText(garbage + "/Info.plist", "not a property list");
    EXPECT_FALSE(ZEQDeckInfo::initWithDeckPropertyListForDeckURL(garbage));
    EXPECT_FALSE(ZEQDeckInfo::initWithDictionary(std::nullopt, "/x"));
    EXPECT_FALSE(ZEQDeckInfo::initWithDictionary(ZEQValue("text"), "/x"));
}

// Day dates mean local midnight, display dates carry a Z and mean UTC. Every value goes through
// both parsers, so the table also shows that neither accepts the other's format. Day "2020-01-05"
// gives 1578150000, which is 15:00 UTC on 4 January.
TEST(ZEQDeckInfo, ReadsDayDatesInTheLocalTimeZoneAndDisplayDatesInUTC)
{
    // Nine hours ahead of UTC all year: local midnight is 15:00 UTC the day before.
    ZEQScopedTimeZone timeZone("JST-9");
    struct Case {
        const char* name;
        ZEQValue value;
        std::optional<double> daySeconds;
        std::optional<double> displaySeconds;
    };
    // The rejected values show how strict the parsers are. The short form "2020-1-5", a trailing
    // space, 30 February, hour 24 and a missing Z are refused, not corrected to a nearby date.
    const Case cases[] = {
        {"day", "2020-01-05", 1578150000.0, std::nullopt},
        {"day-short-form", "2020-1-5", std::nullopt, std::nullopt},
        {"day-too-long", "2020-01-05 ", std::nullopt, std::nullopt},
        {"day-not-a-day", "2020-02-30", std::nullopt, std::nullopt},
        {"day-not-a-string", 20200105, std::nullopt, std::nullopt},
        {"display", "2015-06-01T18:00:00Z", std::nullopt, 1433181600.0},
        {"display-empty", "", std::nullopt, std::nullopt},
        {"display-without-zone", "2015-06-01T18:00:00", std::nullopt, std::nullopt},
        {"display-with-space", "2015-06-01 18:00:00Z", std::nullopt, std::nullopt},
        {"display-hour-24", "2015-06-01T24:00:00Z", std::nullopt, std::nullopt},
        {"display-leap-day", "2016-02-29T00:00:00Z", std::nullopt, 1456704000.0},
        {"display-no-leap-day", "2015-02-29T00:00:00Z", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto day = ZEQDeckDates::dayDateFromValue(c.value);
        // Stops the test when only one side has a value. Without it the comparison below could
        // read an empty optional.
        ASSERT_EQ(day.has_value(), c.daySeconds.has_value());
        if (day) {
            EXPECT_EQ(day->secondsSince1970, *c.daySeconds);
        }
        auto display = ZEQDeckDates::displayAfterDateFromValue(c.value);
        ASSERT_EQ(display.has_value(), c.displaySeconds.has_value());
        if (display) {
            EXPECT_EQ(display->secondsSince1970, *c.displaySeconds);
        }
    }
}

// Connects the parsers with the keys and the current time. The allowed date counts from its first
// moment: one hour into 5 January, a deck playable until "2020-01-05" has already expired.
TEST(ZEQDeckInfo, AppliesTheDateRulesToItsKeys)
{
    ZEQTest::TemporaryContainer container;
    ZEQScopedTimeZone timeZone("JST-9");
    ZEQScopedVirtualClock clock;
    clock->setCurrentDate(ZEQDate{1578150000.0 + 3600}); // 2020-01-05 01:00 in that zone
    ZEQDictionary dates = {
        {"AllowPlayingUntilDate", "2020-01-05"},
        {"AllowInstallingUntilDate", "2020-1-5"},
        {"DisplayAfterDate", "2020-01-04T15:00:00Z"},
    };
    auto info = ZEQDeckInfo::initWithDeckPropertyListForDeckURL(writeInfoFolder("dates", dates));
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->allowPlayingUntilDate());
    EXPECT_EQ(info->allowPlayingUntilDate()->secondsSince1970, 1578150000.0);
    EXPECT_FALSE(info->allowInstallationUntilDate());
    EXPECT_TRUE(info->hasDeckAllowPlayingUntilDateExpired());
    EXPECT_FALSE(info->hasDeckAllowInstallationUntilDateExpired());
    EXPECT_FALSE(info->shouldDeckAppear()) << "the playing date has passed";
}

// Both conditions are needed, and each failing case breaks just one of them. Version "0.0" is also
// the default for a missing key, so a deck without a version counts as not playable.
TEST(ZEQDeckInfo, HasPlayableContentOnlyWithContentsAndAVersion)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        const char* version;
        bool contentsFolder;
        bool playable;
    };
    const Case cases[] = {
        {"contents", "1.0", true, true},
        {"no-version", "0.0", true, false},
        {"no-contents-folder", "1.0", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = writeInfoFolder("deck", ZEQDictionary{{"ContentVersion", c.version}});
        if (c.contentsFolder)
            std::filesystem::create_directories(folder + "/Contents");
        auto info = ZEQDeckInfo::initWithDeckPropertyListForDeckURL(folder);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->hasPlayableContent(), c.playable);
        std::string description = info->description();
        // The address after "0x" changes from run to run, so only the start and the end of the
        // text are compared. The identifier "deck" in the ending is the name of the folder written
        // above.
        EXPECT_TRUE(description.starts_with("<ZEQDeckInfo: 0x")) << description;
        EXPECT_TRUE(description.ends_with(std::string(": identifier: deck version: ") + c.version
                                          + " has playable content: " + (c.playable ? "YES" : "NO")))
            << description;
    }
}

// A relative path into the application's resources may replace the deck's own Contents folder, but
// only if it names an existing folder below the resources. A path that leaves them gives no
// contents location, and the deck is then not playable.
TEST(ZEQDeckInfo, ResolvesMainBundleContentsOnlyInsideTheResources)
{
    ZEQDeckTest::TemporaryResources temporaryResources;
    const std::string& resources = temporaryResources.path();
    std::string inside = "Decks/SomeDeck/Contents";
    std::filesystem::create_directories(resources + "/" + inside);
    // A folder beside the resources that a climbing path would reach.
    std::string outside = std::filesystem::path(resources).parent_path().string() + "/outside-contents";
    // The folder is really created, so the climbing and absolute cases are refused because of
    // where they lead and not because nothing is there.
    std::filesystem::create_directories(outside);
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> contents;
    };
    // The path "Decks/../../outside-contents" enters a folder, returns to the resources and only
    // then climbs out. Looking just at the start of the path would miss it, so the resolved
    // location has to count.
    const Case cases[] = {
        {"inside", inside, resources + "/" + inside},
        {"missing", "Decks/Missing/Contents", std::nullopt},
        {"climbs-out", "../outside-contents", std::nullopt},
        {"climbs-out-through-a-folder", "Decks/../../outside-contents", std::nullopt},
        {"absolute", outside, std::nullopt},
        {"the-resources-themselves", ".", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = ZEQDeckInfo::initWithDeckPropertyListForDeckURL(
            writeInfoFolder("deck", ZEQDictionary{{"ContentVersion", "1.0"}, {"MainBundleContentsPath", c.path}}));
        ASSERT_TRUE(info);
        // The path is reported as written even when it was refused. Only contentsURL shows whether
        // it can be used.
        EXPECT_EQ(info->mainBundleContentsPath(), c.path);
        EXPECT_EQ(info->contentsURL(), c.contents);
        EXPECT_EQ(info->hasPlayableContent(), c.contents.has_value());
    }
}

// Covers a folder with a good thumbnail, one with no picture and one whose thumbnail cannot be
// decoded. The last two end with the same error, so a damaged file counts as a missing one.
TEST(ZEQDeckInfo, LoadsThePreferredCoverThumbnailOnTheMainQueue)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        std::string folder;
        bool image;
    };
    std::string empty = writeInfoFolder("empty", ZEQDictionary{{"ContentVersion", "1.0"}});
    std::string damaged = writeInfoFolder("damaged", ZEQDictionary{{"ContentVersion", "1.0"}});
    ZEQTest::writeBytes(damaged + "/CoverThumbnail.png", "not an image");
    const Case cases[] = {
        {"thumbnail", ZEQTest::fixturesPath() + "/DeckManager/fixtures/deck-with-cover-thumbnail", true},
        {"neither-thumbnail-nor-cover", empty, false},
        {"thumbnail-that-is-no-image", damaged, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = ZEQDeckInfo::initWithDeckPropertyListForDeckURL(c.folder);
        ASSERT_TRUE(info);
        bool done = false;
        ZEQImage image;
        std::optional<ZEQError> error;
        // The completion writes to local variables by reference, so the loop body may not end
        // before it has run. The wait on done below takes care of that.
        info->loadPreferredCoverThumbnailWithCompletionHandler([&](ZEQImage loaded, std::optional<ZEQError> failure) {
            EXPECT_TRUE(ZEQQueue::isMainThread());
            image = loaded;
            error = failure;
            done = true;
        });
        // Checked directly after the call: a completion run inside the call would already have set
        // done. Callers can therefore finish their own setup before the answer arrives.
        EXPECT_FALSE(done) << "the completion runs later, on the main queue";
        ZEQ_WAIT_UNTIL(done);
        EXPECT_EQ(!image.isNull(), c.image);
        if (c.image) {
            EXPECT_FALSE(error);
            // The expected sides differ, 2 by 3, so exchanged width and height would be noticed.
            EXPECT_EQ(image.pixelWidth(), 2);
            EXPECT_EQ(image.pixelHeight(), 3);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain, ZEQCocoaErrorDomain);
            EXPECT_EQ(error->code, ZEQFileNoSuchFileError);
        }
    }
}
