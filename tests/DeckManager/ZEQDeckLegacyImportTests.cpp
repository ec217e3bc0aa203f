/*
 * Runs the import of older custom deck folders into current custom decks and checks finding the
 * folders, importing one, and importing several across two starts. The fixture folders are copied
 * into a temporary container, then a deck is written to disk, loaded and given an import. Imports
 * answer later on the main thread, so the helpers run the main queue until the callback has
 * reported. Results are compared in memory, in the deck's folder and, where it matters, in a
 * second deck loaded from that folder. The content version links the steps: "2.0" stands for a
 * deck that was taken over, and a version above "1.0" keeps a deck out of the next import.
 */
#include "ZEQDeckCardsTestSupport.h"

#include "NSError+ZEQAdditions.h"
#include "ZEQLegacyCustomDecks.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

using ZEQCardsTest::identifiers;
using ZEQCardsTest::loadCards;
using ZEQCardsTest::terms;

using Strings = std::vector<std::string>;
using StringSet = std::set<std::string>;

namespace {

// The renderer answers every request with this image, so a Cover.png that equals it proves that
// the renderer's answer was stored, not the photo.
const ZEQImage kRenderedCover = ZEQImage::make(16, 24, 1.0, 0xFF336699);

std::string olderDecksFixture()
{
    return ZEQTest::fixturesPath() + "/DeckManager/fixtures/older-custom-decks/Decks";
}

// Puts the older folders where the older version left them: "Decks" in the private container's
// Documents.
std::string installOlderDecks(ZEQTest::TemporaryContainer& container)
{
    std::string folder = container.environment().documentsPath() + "/Decks";
    // fs::copy makes at most the last folder of its target, so the parents have to exist first.
    // The contents of the fixture folder land directly in this folder, without a second "Decks"
    // inside it.
    fs::create_directories(folder);
    fs::copy(olderDecksFixture(), folder, fs::copy_options::recursive);
    return folder;
}

// A custom deck as the start-up leaves it before the import: restored with the template's
// contents in the resources, content version "1.0".
std::string writeCustomDeck(const std::string& decksFolder, const std::string& name, const std::string& version = "1.0")
{
    // The folder name carries the deck's identifier: bundle identifier, ".Deck.", then the deck
    // name. Log lines and the map of older folders use the same form.
    std::string folder = decksFolder + "/" + ZEQCardsTest::bundleIdentifier() + ".Deck." + name;
    // StoreContentVersion starts at "1.0" whatever version is passed, so the "0.0" expected after
    // a successful import is a visible change.
    ZEQDeckTest::writePropertyList(folder + "/Info.plist",
                                   ZEQValue(ZEQDictionary{{"ContentVersion", version},
                                                          {"StoreContentVersion", "1.0"},
                                                          {"MainBundleContentsPath", "DeckTemplates/BuildYourOwn/Contents"}}));
    return folder;
}

// Records what the cover renderer was asked to draw and answers a fixed cover.
struct CoverRenderer {
    std::vector<std::pair<ZEQImage, std::string>> calls;

    // The block holds a plain pointer to this object, so the renderer has to stay alive and at the
    // same address as long as the deck may ask for a cover.
    ZEQCustomCoverImageCreationBlock block()
    {
        return [this](std::shared_ptr<ZEQDeck>, ZEQImage photo, std::string title, std::function<void(ZEQImage)> done) {
            // calls is filled without a lock; that works because requests arrive on the main
            // thread, where the tests also read it.
            EXPECT_TRUE(ZEQQueue::isMainThread());
            calls.emplace_back(photo, title);
            // The answer is given before the block returns, so the renderer adds no waiting of its
            // own to an import.
            done(kRenderedCover);
        };
    }
};

// Fails the test when the load reports an error, but still returns the deck. The renderer is
// attached after the load, so the calls it records come from later steps such as the import.
// Without a renderer the deck keeps whatever block it has.
std::shared_ptr<ZEQDeck> loadDeck(const std::string& folder, CoverRenderer* renderer = nullptr)
{
    auto deck = ZEQDeckTestAccess::makeDeck(folder);
    EXPECT_FALSE(ZEQDeckTest::load(deck));
    if (renderer)
        deck->setCustomCoverImageCreationBlock(renderer->block());
    return deck;
}

// One test's world: a fresh container with the older folders in place, and the custom deck named
// like `olderFolderName` (or `deckName`), loaded and given a cover renderer.
struct ImportSetup {
    // All fixture folders are installed, and olderFolderName just picks the one to import; it need
    // not exist. With "BuildYourOwn08" and deck name "BuildYourOwn03" the import reads folder 08
    // into deck 03. An empty deckName gives both the same name.
    explicit ImportSetup(const std::string& olderFolderName, const std::string& deckName = {})
        : olderFolder(installOlderDecks(container) + "/" + olderFolderName)
        , deckFolder(writeCustomDeck(ZEQDeckTest::makeDecksFolder(), deckName.empty() ? olderFolderName : deckName))
        , deck(loadDeck(deckFolder, &renderer))
    {
    }

    // Members are initialised in this order, and the order matters: the container must exist
    // before the folders are copied into it, and the renderer before loadDeck takes its address.
    // On destruction the deck reference goes first, while the renderer it points to is still
    // there.
    ZEQTest::TemporaryContainer container;
    std::string olderFolder;
    std::string deckFolder;
    CoverRenderer renderer;
    std::shared_ptr<ZEQDeck> deck;
};

// The defaults describe a failure without an error, so an import that never answers cannot pass
// for a success.
struct ImportAnswer {
    bool success = false;
    std::optional<ZEQError> error;
};

ImportAnswer runImport(const std::shared_ptr<ZEQDeck>& deck, const std::string& legacyDeckURL)
{
    bool done = false;
    ImportAnswer answer;
    deck->updateLegacyCustomDeckContentWithURL(legacyDeckURL, [&](bool success, std::optional<ZEQError> error) {
        EXPECT_TRUE(ZEQQueue::isMainThread());
        answer = {success, std::move(error)};
        done = true;
    });
    // The callback writes into locals of this function, so returning has to wait until it has run.
    // The limit turns an import that never answers into a test failure instead of a hang.
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return done; }, 20.0)) << "the import never completed";
    return answer;
}

// Takes no folder, unlike runImport: the deck has to find the older folder itself, so both need
// the same name. An empty result means success.
std::optional<ZEQError> runSecondForm(const std::shared_ptr<ZEQDeck>& deck)
{
    return ZEQDeckTest::runUntilCompleted(
        [&](ZEQDeckCompletion completion) { deck->checkForLegacyCustomContentWithCompletionHandler(std::move(completion)); });
}

// Reads the file and not the deck, which shows whether an import was saved. An unreadable file
// gives an empty string, which matches no version the tests expect.
std::string savedContentVersion(const std::string& deckFolder)
{
    auto saved = ZEQPropertyList::readFile(deckFolder + "/Info.plist");
    if (!saved.ok())
        return {};
    return saved.value().asDictionary().at("ContentVersion").asString();
}

// Used where the order of the cards does not matter. Duplicates collapse in a set, so a card added
// twice shows up in the separate size checks instead.
StringSet asSet(const Strings& strings)
{
    return StringSet(strings.begin(), strings.end());
}

} // namespace

TEST(ZEQDeckLegacyImport, AnOlderFolderBecomesAPlayableCustomDeckWithItsTextsCoverAndCards)
{
    ImportSetup setup("BuildYourOwn01");
    const std::string& olderFolder = setup.olderFolder;
    const std::string& deckFolder = setup.deckFolder;
    const CoverRenderer& renderer = setup.renderer;
    auto deck = setup.deck;
    // Both counters start after the deck was loaded, so notices from the load do not enter the
    // counts.
    ZEQDeckTest::NotificationCounter covers(ZEQDeckCustomCoverImageDidChangeNotification, deck);
    ZEQDeckTest::NotificationCounter cardChanges(ZEQDeckCardsDidChangeNotification, deck);
    const ZEQImage photo = ZEQImage::readFile(olderFolder + "/image.png").value();

    auto answer = runImport(deck, olderFolder);

    EXPECT_TRUE(answer.success);
    EXPECT_FALSE(answer.error);
    EXPECT_EQ(deck->contentVersion(), "2.0");
    // Goes back from the "1.0" that writeCustomDeck stored, while the content version goes up to
    // "2.0".
    EXPECT_EQ(deck->storeContentVersion(), "0.0");
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
    EXPECT_EQ(deck->downloadProgress(), 0.0f);
    EXPECT_EQ(deck->localizedTitle(), "Road Trip");
    EXPECT_EQ(deck->localizedDescription(), "Things we saw on the way to the coast");
    // The whole dictionary is compared, so a missing or additional key fails too, and "rotated"
    // must be stored even though it is false.
    ZEQDictionary placement = {{"scale", 1.25}, {"offsetX", 12.5}, {"offsetY", -8.0}, {"rotated", false}};
    EXPECT_EQ(deck->customImagePlacementDict(), placement);

    auto base = ZEQImage::readFile(deckFolder + "/UserContents/CoverBase.png");
    ASSERT_TRUE(base.ok());
    EXPECT_TRUE(base.value() == photo) << "the photo is kept whole under the cover";
    // Stops the test unless there was exactly one render, because the next lines read calls[0].
    ASSERT_EQ(renderer.calls.size(), 1u);
    EXPECT_TRUE(renderer.calls[0].first == photo);
    EXPECT_EQ(renderer.calls[0].second, "Road Trip");
    auto cover = ZEQImage::readFile(deckFolder + "/UserContents/Cover.png");
    ASSERT_TRUE(cover.ok());
    EXPECT_TRUE(cover.value() == kRenderedCover);
    // Notices are sent per import and not per change: three cards arrive, yet one card notice is
    // counted.
    EXPECT_EQ(covers.count(), 1);
    EXPECT_EQ(cardChanges.count(), 1);

    auto cards = deck->cards();
    EXPECT_EQ(asSet(terms(cards)), (StringSet{"Lighthouse", "Cactus", "Windmill"}));
    EXPECT_EQ(savedContentVersion(deckFolder), "2.0");
    EXPECT_TRUE(fs::exists(olderFolder + "/info.plist")) << "the older folder stays in place";

    // The next start of the game reads the same deck back from disk.
    auto reloaded = loadDeck(deckFolder);
    EXPECT_EQ(reloaded->contentVersion(), "2.0");
    EXPECT_EQ(reloaded->localizedTitle(), "Road Trip");
    auto reloadedCards = loadCards(reloaded);
    // Identifiers have to survive the save. If cards got new ones at load time, this comparison
    // would fail although the terms still match.
    EXPECT_EQ(identifiers(reloadedCards), identifiers(cards));
    EXPECT_EQ(terms(reloadedCards), terms(cards));
    EXPECT_EQ(reloadedCards->size(), 3u);
}

// Shows that one usable part is enough for success. What cannot be read leaves the template's
// value in place, and the version still moves to "2.0", so the folder counts as taken over.
TEST(ZEQDeckLegacyImport, APartlyReadableFolderImportsWhatItHoldsAndLogsTheRest)
{
    struct Case {
        const char* name;
        const char* folder;
        std::string title; // the template's unless the folder has one
        StringSet words;
        bool coverBase;
        const char* log;
    };
    // In the damaged-dictionary case the title falls back to the template's "Build Your Own" and
    // no words arrive, but the photo alone carries the import. The other two cases are the
    // reverse: texts and words come in, CoverBase.png is missing and the log says so. A null log
    // means that no line is checked.
    const Case cases[] = {
        {"no-photo", "BuildYourOwn02", "Kitchen", {"Whisk", "Colander"}, false, "Error while saving custom cover base image"},
        {"damaged-dictionary", "BuildYourOwn04", "Build Your Own", {}, true, nullptr},
        {"photo-that-is-no-image", "BuildYourOwn05", "Garden", {"Rake"}, false, "Error while saving custom cover base image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportSetup setup(c.folder);
        const std::string& deckFolder = setup.deckFolder;
        auto deck = setup.deck;
        // Has to be read before the import, while the deck still shows the template's own text.
        const auto templateDescription = deck->localizedDescription();
        ZEQTest::LogCapture log;

        auto answer = runImport(deck, setup.olderFolder);

        EXPECT_TRUE(answer.success);
        EXPECT_FALSE(answer.error);
        EXPECT_EQ(deck->contentVersion(), "2.0");
        EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
        EXPECT_EQ(deck->localizedTitle(), c.title);
        EXPECT_EQ(deck->localizedDescription(), templateDescription) << "an empty or missing description was never set";
        EXPECT_EQ(asSet(terms(deck->cards())), c.words);
        EXPECT_EQ(fs::exists(deckFolder + "/UserContents/CoverBase.png"), c.coverBase);
        EXPECT_TRUE(fs::exists(deckFolder + "/UserContents/Cover.png")) << "the cover is rendered in every case";
        if (c.log) {
            EXPECT_TRUE(log.contains(std::string(ZEQCardsTest::bundleIdentifier() + ".Deck.") + c.folder + " - " + c.log));
        }
    }
}

TEST(ZEQDeckLegacyImport, AFolderWithNothingToTakeOverFailsAndChangesNothing)
{
    const struct {
        const char* name;
        const char* folder;
    } cases[] = {
        {"only-rendered-images", "BuildYourOwn03"},
        {"empty-texts-and-no-words", "BuildYourOwn08"},
        {"missing-folder", "BuildYourOwn09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The deck is BuildYourOwn03 in all three cases and just the folder handed to the import
        // changes. For "missing-folder" that path leads nowhere, which gives the same error as a
        // folder without usable content.
        ImportSetup setup(c.folder, "BuildYourOwn03");
        const std::string& deckFolder = setup.deckFolder;
        auto deck = setup.deck;

        auto answer = runImport(deck, setup.olderFolder);

        EXPECT_FALSE(answer.success);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->domain, kZEQDeckErrorDomain);
        EXPECT_EQ(answer.error->code, ZEQDeckErrorCodeNoLegacyCustomContentFound);
        EXPECT_EQ(deck->contentVersion(), "1.0") << "the next start may try again";
        // Finding nothing is not a failure of the deck: the error goes to the callback, and the
        // deck stays playable.
        EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
        EXPECT_FALSE(fs::exists(deckFolder + "/UserContents")) << "nothing is written";
        EXPECT_TRUE(setup.renderer.calls.empty());
        EXPECT_EQ(savedContentVersion(deckFolder), "1.0");
    }
}

TEST(ZEQDeckLegacyImport, TheImportIsRefusedForADeckThatIsNotCustomAndFailsWithItsAccess)
{
    ZEQTest::TemporaryContainer container;
    const std::string olderFolders = installOlderDecks(container);
    const std::string decksFolder = ZEQDeckTest::makeDecksFolder();

    {
        SCOPED_TRACE("not-custom");
        // The builder is given ZEQDeckTypeCustom and the import still refuses the deck, so that
        // argument alone does not make a deck custom in the eyes of the import.
        ZEQCardsTest::DeckBuilder builder(ZEQDeckTypeCustom, "Animals");
        auto deck = builder.makeLoadedDeck();
        ZEQTest::LogCapture log;

        auto answer = runImport(deck, olderFolders + "/BuildYourOwn01");

        EXPECT_FALSE(answer.success);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->code, ZEQDeckErrorCodeGenericUpdateError);
        EXPECT_TRUE(log.contains(" - Error: deck " + deck->deckIdentifier() + " is no custom deck"));
        EXPECT_EQ(deck->contentVersion(), "1.0");
        EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
    }
    {
        SCOPED_TRACE("access-fails");
        auto deck = loadDeck(writeCustomDeck(decksFolder, "BuildYourOwn01"));

        // An empty path makes the access itself fail, unlike the path of a missing folder, which
        // ends in the deck's own "no content found" error. Here the Cocoa error is passed on,
        // stored in the deck and puts it into the error state.
        auto answer = runImport(deck, "");

        EXPECT_FALSE(answer.success);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->domain, ZEQCocoaErrorDomain);
        EXPECT_EQ(deck->error(), answer.error);
        EXPECT_EQ(deck->deckState(), ZEQDeckStateError);
        EXPECT_EQ(deck->contentVersion(), "1.0");
    }
}

TEST(ZEQDeckLegacyImport, OlderFoldersAreFoundByTheirIndexInThePrivateDocumentsFolder)
{
    ZEQTest::TemporaryContainer container;
    // The path is answered even though nothing exists there yet; the search below reports the
    // absence with an empty result instead of an empty map.
    EXPECT_EQ(ZEQLegacyCustomDecks::legacyDecksFolderURL(), container.environment().documentsPath() + "/Decks");
    EXPECT_FALSE(ZEQLegacyCustomDecks::legacyCustomDeckContents()) << "no older folder at all";

    const std::string olderFolders = installOlderDecks(container);
    ZEQTest::LogCapture log;
    auto found = ZEQLegacyCustomDecks::legacyCustomDeckContents();

    ASSERT_TRUE(found);
    std::map<std::string, std::string> expected;
    // The names jump from 05 to 08, so a gap in the numbers does not end the search.
    // BuildYourOwn03 and 08 are listed although importing them fails: the search goes by folder
    // names, not by contents.
    for (const char* name : {"BuildYourOwn01", "BuildYourOwn02", "BuildYourOwn03", "BuildYourOwn04", "BuildYourOwn05", "BuildYourOwn08"})
        expected[ZEQCardsTest::bundleIdentifier() + ".Deck." + name] = olderFolders + "/" + name;
    EXPECT_EQ(*found, expected);
    // A name without a number is logged and left out of the map.
    EXPECT_TRUE(log.contains(" - No index for custom deck BuildYourOwn found"));

    EXPECT_EQ(ZEQLegacyCustomDecks::legacyDeckFolderURLForDeckName("BuildYourOwn02"), olderFolders + "/BuildYourOwn02");
    // Names that would not lead to a direct child of the decks folder: an empty one means the
    // folder itself, ".." its parent, and "a/b" something one level deeper.
    for (const char* name : {"", "..", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ZEQLegacyCustomDecks::legacyDeckFolderURLForDeckName(name));
    }
}

TEST(ZEQDeckLegacyImport, EachOlderFolderIsImportedOnceAcrossStarts)
{
    ZEQTest::TemporaryContainer container;
    installOlderDecks(container);
    const std::string decksFolder = ZEQDeckTest::makeDecksFolder();
    writeCustomDeck(decksFolder, "BuildYourOwn01");
    // "0.9" is below "1.0", so this deck still takes part in the import.
    writeCustomDeck(decksFolder, "BuildYourOwn02", "0.9");
    writeCustomDeck(decksFolder, "BuildYourOwn03", "1.1"); // newer than "1.0": already taken over
    writeCustomDeck(decksFolder, "BuildYourOwn07");        // no older folder
    writeCustomDeck(decksFolder, "Animals");               // not a custom deck

    // One start of the game: the decks as the deck manager loads them, then the import step.
    auto start = [&](std::vector<std::shared_ptr<ZEQDeck>>& decks, CoverRenderer& renderer) {
        // Dropping the decks of the previous start forces everything to come from disk again, so a
        // second start knows just what the first one saved.
        decks.clear();
        for (const auto& entry : fs::directory_iterator(decksFolder))
            decks.push_back(loadDeck(entry.path().string(), &renderer));
        std::vector<std::pair<std::string, bool>> answers;
        // The import returns how many decks it started, and the wait below ends when that many
        // answers are in. With 0 started it ends at once and the list stays empty.
        std::size_t started = ZEQLegacyCustomDecks::importLegacyCustomDeckContents(
            decks, ZEQLegacyCustomDecks::legacyCustomDeckContents().value(),
            [&](std::shared_ptr<ZEQDeck> deck, bool success, std::optional<ZEQError> error) {
                EXPECT_TRUE(ZEQQueue::isMainThread());
                EXPECT_FALSE(error);
                answers.emplace_back(deck->deckName(), success);
            });
        EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return answers.size() == started; }, 20.0));
        // Neither the directory order nor the order of the answers is defined, so the list is
        // sorted before it is compared.
        std::sort(answers.begin(), answers.end());
        return answers;
    };
    // The named deck has to be in the list. Its cards are loaded here, since loading a deck does
    // not read them.
    auto cardsOf = [](std::vector<std::shared_ptr<ZEQDeck>>& decks, const std::string& name) {
        auto deck = std::find_if(decks.begin(), decks.end(), [&](const auto& each) { return each->deckName() == name; });
        return terms(loadCards(*deck));
    };

    std::vector<std::shared_ptr<ZEQDeck>> decks;
    CoverRenderer firstRenderer;
    ZEQTest::LogCapture firstLog;
    auto first = start(decks, firstRenderer);
    // Of five decks two are imported: 01 at "1.0" and 02 at "0.9". Deck 03 is at "1.1", 07 has no
    // older folder and Animals is not custom.
    EXPECT_EQ(first, (std::vector<std::pair<std::string, bool>>{{"BuildYourOwn01", true}, {"BuildYourOwn02", true}}));
    EXPECT_TRUE(firstLog.contains("restoring custom deck " + ZEQCardsTest::bundleIdentifier() + ".Deck.BuildYourOwn01"));
    EXPECT_TRUE(firstLog.contains("restored custom deck " + ZEQCardsTest::bundleIdentifier() + ".Deck.BuildYourOwn02"));
    EXPECT_EQ(firstRenderer.calls.size(), 2u);

    CoverRenderer secondRenderer;
    // The older folders are still there after the first start, so it is the saved "2.0" that keeps
    // decks 01 and 02 out this time.
    auto second = start(decks, secondRenderer);
    EXPECT_TRUE(second.empty()) << "a second start imports nothing";
    EXPECT_TRUE(secondRenderer.calls.empty());
    EXPECT_EQ(cardsOf(decks, "BuildYourOwn01").size(), 3u) << "no card was added twice";
    EXPECT_EQ(cardsOf(decks, "BuildYourOwn02").size(), 2u);
    EXPECT_TRUE(cardsOf(decks, "BuildYourOwn03").empty());
}

TEST(ZEQDeckLegacyImport, TheSecondFormDeletesTheOlderFolderOnlyWhenEverythingInItWasTakenOver)
{
    struct Case {
        const char* name;
        const char* folder;
        std::optional<int> code;
        bool deleted;
        const char* log;
    };
    // Success and deletion are separate results. BuildYourOwn05 succeeds but keeps its folder,
    // because the photo in it could not be taken over, while 02 has no photo to lose and is
    // deleted. BuildYourOwn04 fails here although the first form accepts it for its photo: this
    // form needs a readable dictionary.
    const Case cases[] = {
        {"everything", "BuildYourOwn01", std::nullopt, true, nullptr},
        {"texts-and-words-without-photo", "BuildYourOwn02", std::nullopt, true, nullptr},
        {"photo-that-is-no-image", "BuildYourOwn05", std::nullopt, false, "Error while saving custom cover base image"},
        {"nothing-to-take-over", "BuildYourOwn08", ZEQDeckErrorCodeNoLegacyCustomContentFound, false, "Nothing to import"},
        {"no-dictionary", "BuildYourOwn03", ZEQDeckErrorCodeNoLegacyCustomContentFound, false, "Can't read old custom deck info from URL "},
        {"damaged-dictionary", "BuildYourOwn04", ZEQDeckErrorCodeNoLegacyCustomContentFound, false,
         "Can't read old custom deck info from URL "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportSetup setup(c.folder);
        auto deck = setup.deck;
        ZEQTest::LogCapture log;

        auto error = runSecondForm(deck);

        // Compares presence first, so an unexpected error and a missing one both fail; the codes
        // are compared when both exist.
        EXPECT_EQ(error.has_value(), c.code.has_value());
        if (error && c.code) {
            EXPECT_EQ(error->code, *c.code);
        }
        EXPECT_EQ(!fs::exists(setup.olderFolder), c.deleted);
        EXPECT_EQ(deck->contentVersion(), "1.0") << "the second form sets no versions";
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log));
        }
    }
}
