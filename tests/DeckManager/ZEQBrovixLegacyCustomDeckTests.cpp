/*
 * Checks the older custom decks against real folders: their IDs, texts, words, images and
 * archives. Fixture decks are copied into the legacy decks folder, opened through deckWithID and
 * changed, and ZEQLegacyCustomDecks or the file system then shows what reached the disk. A test
 * that uses a TemporaryContainer makes it before it installs or opens decks, and a
 * ScopedSharedManager stands in the shared place wherever words or texts change.
 */
#include "ZEQDeckCardsTestSupport.h"
#include "ZEQDeckManagerTestSupport.h"
#include "ZEQDeckTestAccess.h"

#include "ZEQBrovixLegacyCustomDeck.h"
#include "ZEQLegacyCustomDecks.h"
#include "ZEQZipArchive.h"

#include <filesystem>

namespace fs = std::filesystem;

using Strings = std::vector<std::string>;

namespace {

// Copies the fixture decks into the legacy decks folder and returns that folder. Call it after the
// container is made, because the folder is looked up at the time of the call, and once per
// container: fs::copy gets no overwrite option and throws on a file that is already there.
std::string installOlderDecks()
{
    std::string folder = ZEQLegacyCustomDecks::legacyDecksFolderURL();
    fs::create_directories(folder);
    fs::copy(ZEQTest::fixturesPath() + "/DeckManager/fixtures/older-custom-decks/Decks", folder, fs::copy_options::recursive);
    return folder;
}

// Writes a picture of one colour as a PNG, making the folders above it, such as en.lproj.
// ASSERT_TRUE needs a function that returns void, and when it fails it leaves only this helper, so
// the calling test goes on without the file.
void writeImage(const std::string& path, int width, int height, std::uint32_t argb)
{
    fs::create_directories(fs::path(path).parent_path());
    auto data = ZEQImage::make(width, height, 1.0, argb).pngData();
    ASSERT_TRUE(data.ok());
    ZEQTest::writeBytes(path, std::string(data.value().begin(), data.value().end()));
}

// A deck manager of the test's own in the shared place, which changed words ask to reshuffle.
class ScopedSharedManager {
public:
    // The manager is declared further down but is ready here, because default member initialisers
    // run before the constructor's body.
    ScopedSharedManager() { ZEQDeckManager::setSharedManager(manager); }
    ~ScopedSharedManager() { ZEQDeckManager::setSharedManager(nullptr); }
    // A copy would empty the shared place when it is destroyed, while the first object still
    // counts on it.
    ScopedSharedManager(const ScopedSharedManager&) = delete;
    ScopedSharedManager& operator=(const ScopedSharedManager&) = delete;

    std::shared_ptr<ZEQDeckManager> manager = ZEQDeckManager::init();
};

} // namespace

TEST(ZEQBrovixLegacyCustomDeck, DecksAreKnownByTheirIDOnceEachAndListedFromTheOlderDecksFolder)
{
    ZEQTest::TemporaryContainer container;
    installOlderDecks();

    struct Case {
        const char* deckID;
        bool taken;
    };
    // The fourth ID begins like a good one but carries a path, and an ID becomes the name of a
    // folder below Decks, so the whole text has to match and not just its start.
    const Case cases[] = {
        {"BuildYourOwn01", true}, {"BuildYourOwn", true}, {"Animals", false}, {"BuildYourOwn01/../../x", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deckID);
        EXPECT_EQ(ZEQBrovixLegacyCustomDeck::deckWithID(c.deckID) != nullptr, c.taken);
    }
    auto deck = ZEQBrovixLegacyCustomDeck::deckWithID("BuildYourOwn01");
    EXPECT_EQ(ZEQBrovixLegacyCustomDeck::deckWithID("BuildYourOwn01"), deck) << "one deck per ID";
    EXPECT_EQ(deck->folderURL(), container.environment().documentsPath() + "/Decks/BuildYourOwn01");

    // The number is filled up to two digits and never cut: 1 gives 01, 12 stays as it is and 123
    // keeps its three digits.
    EXPECT_EQ(ZEQBrovixLegacyCustomDeck::deckIDForIndex(1), "BuildYourOwn01");
    EXPECT_EQ(ZEQBrovixLegacyCustomDeck::deckIDForIndex(12), "BuildYourOwn12");
    EXPECT_EQ(ZEQBrovixLegacyCustomDeck::deckIDForIndex(123), "BuildYourOwn123");

    Strings stored;
    for (const auto& each : ZEQBrovixLegacyCustomDeck::storedDecks())
        stored.push_back(each->deckID());
    // The comparison covers the order as well as the choice. 06 and 07 are absent, so the list is
    // not simply counted up, and the ID without a number comes first.
    EXPECT_EQ(stored, (Strings{"BuildYourOwn", "BuildYourOwn01", "BuildYourOwn02", "BuildYourOwn03", "BuildYourOwn04", "BuildYourOwn05",
                               "BuildYourOwn08"}));
}

TEST(ZEQBrovixLegacyCustomDeck, ReadsAFolderWrittenByAnotherToolAndWritesWhatTheImportReads)
{
    ZEQTest::TemporaryContainer container;
    ScopedSharedManager shared;
    installOlderDecks();

    auto older = ZEQBrovixLegacyCustomDeck::deckWithID("BuildYourOwn01");
    EXPECT_EQ(older->title(), "Road Trip");
    EXPECT_EQ(older->description(), "Things we saw on the way to the coast");
    EXPECT_EQ(older->imagePlacement(), (ZEQDictionary{{"scale", 1.25}, {"offsetX", 12.5}, {"offsetY", -8.0}, {"rotated", false}}));
    EXPECT_EQ(older->words(), (Strings{"Lighthouse", "Cactus", "Windmill"}));
    EXPECT_FALSE(older->needsRendering());
    EXPECT_EQ(older->backTextColor(), ZEQColor::white());

    // Index 7 is not among the stored fixture decks, so this deck starts with an empty title and
    // no words, and what is read back later comes from the calls below.
    auto deck = ZEQBrovixLegacyCustomDeck::deckWithID(ZEQBrovixLegacyCustomDeck::deckIDForIndex(7));
    EXPECT_EQ(deck->title(), "");
    EXPECT_TRUE(deck->description().starts_with("Here's your chance to design your very own Brovix! deck."))
        << "an empty description reads as the default text";
    deck->setTitle("Zoo");
    deck->setDescription("Animals we like");
    deck->setImagePlacement(ZEQDictionary{{"scale", 2.0}});
    // The list grows at the front: Lion, then Otter and Lion, then Gnu, Otter and Lion, with the
    // empty word and the second Lion refused. Taking Otter out leaves Gnu and Lion, and removing
    // Yak, which was never there, changes nothing.
    for (const char* word : {"Lion", "", "Otter", "Lion", "Gnu"})
        deck->addWord(word);
    deck->removeWord("Otter");
    deck->removeWord("Yak");
    ASSERT_TRUE(deck->setImage(ZEQImage::make(6, 4, 1.0, 0xFF00FF00), ZEQBrovixLegacyCustomDeck::kImage).ok());
    EXPECT_EQ(deck->words(), (Strings{"Gnu", "Lion"})) << "new words go first, empty and repeated ones are refused";

    // Read by the import's own reader, which knows nothing of the deck object, so this shows the
    // state of the disk and not of the memory.
    auto content = ZEQLegacyCustomDecks::readContentAtURL(deck->folderURL());
    EXPECT_TRUE(content.infoRead);
    EXPECT_EQ(content.words, (Strings{"Gnu", "Lion"})) << "every word change is written at once";
    // The title Zoo was set before the words and went to disk with a later write. Nothing has been
    // written since this change, so the file still holds the old title.
    deck->setTitle("Zoo!");
    EXPECT_EQ(ZEQLegacyCustomDecks::readContentAtURL(deck->folderURL()).title, "Zoo") << "texts wait for the next write";
    deck->setTitle("Zoo");
    ASSERT_TRUE(deck->writeDict().ok());
    content = ZEQLegacyCustomDecks::readContentAtURL(deck->folderURL());
    EXPECT_EQ(content.title, "Zoo");
    EXPECT_EQ(content.description, "Animals we like");
    EXPECT_EQ(content.placement, (ZEQDictionary{{"scale", 2.0}}));
    EXPECT_TRUE(content.photo == ZEQImage::make(6, 4, 1.0, 0xFF00FF00));
}

// Adding or removing a word has the deck manager deal the words of the present custom deck of the
// same name anew, from the start of a new stack.
TEST(ZEQBrovixLegacyCustomDeck, ChangedWordsAreReshuffledByTheDeckManager)
{
    ZEQTest::TemporaryContainer container;
    ScopedSharedManager shared;
    const std::string identifier = ZEQManagerTest::identifierFor("BuildYourOwn03");
    // The installed deck has the same name as the older one and a stored shuffle of three cards,
    // which gives the steps below an order and an index to lose.
    ZEQManagerTest::writeInstalledDeck(shared.manager->decksDirectoryURL(), identifier,
                                       {{"ContentVersion", "1.0"}, {"CardsShuffled", ZEQArray{"2", "0", "1"}}, {"CardLastIndex", 2}},
                                       ZEQDeckTypeDefault, 3);
    auto present = ZEQManagerTest::makeDeck(shared.manager, identifier);
    ASSERT_FALSE(ZEQDeckTest::load(present));
    ASSERT_TRUE(ZEQCardsTest::loadCards(present));
    // The two decks never meet directly. The older deck can reach the present one only through the
    // shared manager, so the present deck has to be added there before a word changes.
    shared.manager->addDeck(present, false);
    auto older = ZEQBrovixLegacyCustomDeck::deckWithID("BuildYourOwn03");
    ASSERT_TRUE(older);

    struct Step {
        const char* name;
        std::function<void()> change;
        bool reshuffles;
    };
    // The steps build on one another: the second needs the word added by the first, and the last
    // needs it to be gone already.
    const Step steps[] = {
        {"add", [&] { older->addWord("Otter"); }, true},
        {"add-again", [&] { older->addWord("Otter"); }, false},
        {"remove", [&] { older->removeWord("Otter"); }, true},
        {"remove-missing", [&] { older->removeWord("Otter"); }, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        present->loadShuffledCardsStack();
        // Each step starts from index 2, so a 0 afterwards means a new stack and a 2 means that
        // nothing was dealt. Without this, the 0 left by the first step would hide what the second
        // one does.
        present->setCardLastIndex(2);
        step.change();
        EXPECT_EQ(present->cardLastIndex(), step.reshuffles ? 0u : 2u);
        ASSERT_TRUE(present->cardsShuffled());
        EXPECT_EQ(present->cardsShuffled()->size(), 3u);
    }
}

TEST(ZEQBrovixLegacyCustomDeck, ANewTitleOrPlacementAsksForRenderingAndWordsShuffleForward)
{
    ZEQTest::TemporaryContainer container;
    ScopedSharedManager shared;
    auto deck = ZEQBrovixLegacyCustomDeck::deckWithID("BuildYourOwn02");

    struct Step {
        const char* name;
        std::function<void()> change;
        bool needsRendering;
    };
    // The steps run in this order on one deck that starts with an empty title and no placement,
    // which is why setting an empty title or nullopt counts as no change. A new description is a
    // change, but it asks for no rendering.
    const Step steps[] = {
        {"same-title", [&] { deck->setTitle(""); }, false},
        {"new-description", [&] { deck->setDescription("Text"); }, false},
        {"new-title", [&] { deck->setTitle("Kitchen"); }, true},
        {"same-placement", [&] { deck->setImagePlacement(std::nullopt); }, false},
        {"new-placement",
         [&] {
             deck->setImagePlacement(ZEQDictionary{{"x", 1}});
         },
         true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared before each step, or the flag raised by the new title would still stand when the
        // same placement is checked.
        deck->setNeedsRendering(false);
        step.change();
        EXPECT_EQ(deck->needsRendering(), step.needsRendering);
    }

    // Added from last to first, because each new word goes to the front.
    for (const char* word : {"d", "c", "b", "a"})
        deck->addWord(word);
    ASSERT_EQ(deck->words(), (Strings{"a", "b", "c", "d"}));
    // With 1 from the generator each time, a forward shuffle swaps every place with the next one:
    // b a c d, then b c a d, then b c d a. With 0 each place is swapped with itself and the order
    // stays.
    EXPECT_EQ(deck->shuffledWords([] { return 1u; }), (Strings{"b", "c", "d", "a"}));
    EXPECT_EQ(deck->shuffledWords([] { return 0u; }), (Strings{"a", "b", "c", "d"}));
    EXPECT_EQ(deck->words(), (Strings{"a", "b", "c", "d"})) << "shuffling works on a copy";
}

TEST(ZEQBrovixLegacyCustomDeck, MissingImagesFallBackToTheResourcesPictureWithItsOverlay)
{
    ZEQDeckTest::TemporaryResources resources;
    const std::uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, green = 0xFF00FF00;
    // Only the back gets an overlay. Centred, its 4 by 4 pixels cover 2 to 5 of the 8 by 8 picture
    // in both directions, so pixel (0, 0) shows the back and pixel (4, 4) the overlay. The three
    // colours tell which file a pixel came from.
    writeImage(resources.path() + "/BuildYourOwn@2x.png", 8, 8, red);
    writeImage(resources.path() + "/BuildYourOwn-back@2x.png", 8, 8, blue);
    writeImage(resources.path() + "/en.lproj/BuildYourOwn-back-overlay@2x.png", 4, 4, green);
    auto deck = ZEQBrovixLegacyCustomDeck::deckWithID("BuildYourOwn01");

    ZEQImage back = deck->imageNamed(ZEQBrovixLegacyCustomDeck::kBackImage);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.pixel(0, 0), blue);
    EXPECT_EQ(back.pixel(4, 4), green) << "the localised overlay lies centred over the back";
    ZEQImage blank = deck->imageNamed(ZEQBrovixLegacyCustomDeck::kBlankBackImage);
    EXPECT_EQ(blank.pixel(4, 4), blue) << "the blank back has no overlay";
    ZEQImage cover = deck->imageNamed(ZEQBrovixLegacyCustomDeck::kImage);
    EXPECT_EQ(cover.pixel(4, 4), red) << "a missing overlay leaves the picture alone";
    // No thumbnail picture was written above, yet the deck answers one, in its own size and not
    // the 8 by 8 of the sources.
    ZEQImage thumbnail = deck->imageNamed(ZEQBrovixLegacyCustomDeck::kThumbnailImage);
    EXPECT_EQ(thumbnail.size(), (ZEQSize{138, 217}));

    ASSERT_TRUE(deck->setImage(ZEQImage::make(3, 3, 1.0, green), ZEQBrovixLegacyCustomDeck::kBackImage).ok());
    EXPECT_EQ(deck->imageNamed(ZEQBrovixLegacyCustomDeck::kBackImage).pixel(0, 0), green) << "a stored image wins";
    // An empty name, a step to the parent folder and a name with a slash are refused both in
    // reading and in storing.
    for (const char* name : {"", "..", "../image", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(deck->imageNamed(name).isNull());
        EXPECT_FALSE(deck->setImage(ZEQImage::make(3, 3), name).ok());
    }
}

TEST(ZEQBrovixLegacyCustomDeck, ArchiveNamesAreThePlainTrimmedTitle)
{
    struct Case {
        const char* title;
        const char* fileName;
    };
    // The title is trimmed first, and an empty rest or a bare .. becomes Untitled. Each slash
    // turns into a hyphen while dots inside a longer name stay, so the three slashes of the fifth
    // title give three hyphens.
    const Case cases[] = {
        {"  Road Trip \n", "Road Trip.deck"},
        {"", "Untitled.deck"},
        {"   ", "Untitled.deck"},
        {"..", "Untitled.deck"},
        {"../../Documents/evil", "..-..-Documents-evil.deck"},
        {"/", "-.deck"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(ZEQBrovixLegacyCustomDeck::archiveFileNameForTitle(c.title), c.fileName);
    }
}

TEST(ZEQBrovixLegacyCustomDeck, AnArchiveHoldsTheDeckWithoutItsRenderingsAndUnpacksOnlyWhole)
{
    ZEQTest::TemporaryContainer container;
    ScopedSharedManager shared;
    const std::string decks = installOlderDecks();
    auto deck = ZEQBrovixLegacyCustomDeck::deckWithID("BuildYourOwn01");
    // Made before anything is unpacked, so that the count covers every attempt below.
    ZEQDeckTest::NotificationCounter unarchived(ZEQBrovixLegacyCustomDeck::kUnarchivedDeckNotification, nullptr);

    auto archived = deck->archive();

    ASSERT_TRUE(archived.ok()) << archived.error().description();
    EXPECT_EQ(archived.value(), decks + "/Road Trip.deck");
    auto archive = ZEQZipArchive::open(archived.value());
    ASSERT_TRUE(archive.ok());
    Strings names;
    for (const auto& entry : archive.value()->entries())
        names.push_back(entry.name);
    EXPECT_EQ(names, (Strings{"image.png", "info.plist"}));
    EXPECT_FALSE(fs::exists(deck->folderURL() + "/image-thumb.png"));

    // Changed after archiving, so the old words and title can come back only out of the archive.
    deck->addWord("Harbour");
    deck->setTitle("Changed");
    auto unpacked = deck->unarchive(archived.value());
    ASSERT_TRUE(unpacked.ok());
    EXPECT_EQ(deck->words(), (Strings{"Lighthouse", "Cactus", "Windmill"}));
    EXPECT_EQ(deck->title(), "Road Trip");
    // Runs what still waits on the main queue before the notifications are counted.
    ZEQQueue::drainMain();
    EXPECT_EQ(unarchived.count(), 1);

    // The bytes begin with the signature of a zip entry but no valid entry follows, so the start
    // looks right and the archive still cannot be opened.
    ZEQTest::writeBytes(decks + "/damaged.deck", "PK\x03\x04 not really");
    EXPECT_FALSE(deck->unarchive(decks + "/damaged.deck").ok());
    EXPECT_TRUE(fs::exists(deck->folderURL() + "/info.plist")) << "a damaged archive leaves the deck as it was";
    EXPECT_EQ(deck->words(), (Strings{"Lighthouse", "Cactus", "Windmill"}));
    EXPECT_EQ(unarchived.count(), 1);

    // The folder gets a subfolder, so removing it has to work on a folder that is not empty.
    fs::create_directories(ZEQBrovixLegacyCustomDeck::archivedDecksFolderURL() + "/Old");
    ASSERT_TRUE(ZEQBrovixLegacyCustomDeck::removeArchivedDecks().ok());
    // The path is spelled out from the container, which also checks where archivedDecksFolderURL
    // points.
    EXPECT_FALSE(fs::exists(container.environment().documentsPath() + "/ArchivedDecks"));
}
