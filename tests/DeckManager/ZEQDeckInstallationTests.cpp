/*
 * Installs deck contents from zip archives, plain folders and packaged resources into throwaway
 * deck folders, then compares the deck object, the files on disk and the order of notices with
 * what is expected. writeContents builds the new contents, zipFolder packs them where an archive
 * is wanted, and InstalledDeck supplies a deck that already holds older ones. The helper install()
 * starts the update, runs the main queue until the answer is in and hands back an Outcome. Where
 * state changes matter, a StateRecorder is created after drainMain and before install(), so that
 * it hears the installation alone. Loading a second deck object from the same folder stands for a
 * restart, and one test starts this binary again as a child process that gets killed.
 */
#include "ZEQDeckCardsTestSupport.h"

#include "NSError+ZEQAdditions.h"
#include "ZEQImageCache.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using ZEQCardsTest::identifiers;
using ZEQCardsTest::loadCards;
using Strings = std::vector<std::string>;

namespace {

// What one call of install() produced. The error stays empty unless the completion passed one, and
// events holds "completion" and "notification" as they came in, so a test can check both their
// order and their absence.
struct Outcome {
    bool success = false;
    std::optional<ZEQError> error;
    // Completion and content notification in the order they arrived.
    std::vector<std::string> events;
};

// Installs and runs the main queue until the completion has run and the queue is quiet.
Outcome install(const std::shared_ptr<ZEQDeck>& deck, const std::optional<std::string>& source, const std::optional<std::string>& version,
                ZEQDeckContentType type, ZEQDeckContentSource kind)
{
    // Both blocks below write to these locals by reference, so the function has to wait for the
    // answer before it returns.
    Outcome outcome;
    auto owner = std::make_shared<int>(0);
    auto token = ZEQNotificationCenter::defaultCenter().addObserverForName(
        ZEQDeckContentDidUpdateNotification, deck.get(), owner, [&](const ZEQNotification&) { outcome.events.push_back("notification"); });
    bool done = false;
    // The completion must come on the main thread and just once; a second call would find done
    // already true and fail the expectation.
    deck->updateContentWithURL(source, version, type, false, kind, [&](bool success, std::optional<ZEQError> error) {
        EXPECT_TRUE(ZEQQueue::isMainThread());
        EXPECT_FALSE(done) << "one answer per installation";
        outcome.success = success;
        outcome.error = std::move(error);
        outcome.events.push_back("completion");
        done = true;
    });
    // Installation needs the main queue to make progress, so the queue is run here instead of
    // blocking the thread. After 60 seconds without an answer the test is marked as failed.
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return done; }, 60.0)) << "the installation never answered";
    // The condition is never true, so this runs the queue for the full 0.05 seconds. That collects
    // a content notification posted after the completion and would also expose a second
    // completion.
    ZEQQueue::runMainUntil([] { return false; }, 0.05);
    return outcome;
}

// Records the deck's state whenever a state notification arrives.
class StateRecorder {
public:
    // The state is read when the notice is delivered, not when it changed. If a deck goes to
    // installing and then to error before the queue gets to run, both notices record the error
    // state.
    explicit StateRecorder(const std::shared_ptr<ZEQDeck>& deck)
    {
        // The block holds the deck weakly, so that recording does not prolong the deck's life.
        std::weak_ptr<ZEQDeck> weak = deck;
        // The block keeps a pointer to this recorder, which therefore has to stay where it was
        // constructed for as long as notices may arrive.
        m_token = ZEQNotificationCenter::defaultCenter().addObserverForName(ZEQDeckStateDidChangeNotification, deck.get(), m_owner,
                                                                            [this, weak](const ZEQNotification&) {
                                                                                if (auto strong = weak.lock())
                                                                                    states.push_back(strong->deckState());
                                                                            });
    }
    std::vector<ZEQDeckState> states;

private:
    // Members are destroyed in reverse order of declaration: first the token, then the owner, and
    // last the vector that the block appends to.
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
    ZEQObserverToken m_token;
};

// Gives a one-coloured image of exactly this many pixels (the scale is 1.0), so tests can tell
// covers and thumbnails apart by their width. Encoding is expected to succeed; the result is used
// without a check.
std::string pngBytes(int width, int height)
{
    auto data = ZEQImage::make(width, height, 1.0, 0xFF3366CC).pngData();
    return std::string(data.value().begin(), data.value().end());
}

// Writes a contents folder: Deck.plist, English texts, a cover and `cards` cards named
// "<prefix><n>". `cardBytes` gives each card file that many bytes of noise that does not compress.
void writeContents(const std::string& folder, const std::string& title, const std::string& prefix, int cards, std::size_t cardBytes = 16,
                   ZEQDeckType type = ZEQDeckTypeDefault)
{
    ZEQDeckTest::writePropertyList(folder + "/Deck.plist", ZEQValue(ZEQDictionary{{"ZEQDeckType", static_cast<int>(type)}}));
    ZEQDeckTest::writeText(folder + "/en.lproj/Deck.strings", "\"DeckTitle\" = \"" + title + "\";\n");
    std::string terms;
    // An xorshift generator with a fixed start, which must not be zero because zero would stay
    // zero. It runs on from card to card, so the cards of one call differ from each other, while
    // two calls with the same size write the same bytes. Tests therefore tell old and new contents
    // apart by card names and titles, not by bytes.
    std::uint32_t noise = 2463534242u;
    for (int i = 0; i < cards; ++i) {
        std::string identifier = prefix + std::to_string(i);
        // Each card gets one line in the table, for example "card57" = "Hundred 57"; for prefix
        // "card" and title "Hundred" the numbers run from 0 to cards - 1.
        terms += "\"" + identifier + "\" = \"" + title + " " + std::to_string(i) + "\";\n";
        std::string bytes(cardBytes, '\0');
        for (auto& byte : bytes) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            byte = static_cast<char>(noise);
        }
        ZEQDeckTest::writeText(folder + "/Cards/" + identifier + ".jpg", bytes);
    }
    // With cards == 0 the table is still written, but empty, and no card file is made. Two tests
    // use this: one expects such an archive to be refused, the other accepts it for a custom deck.
    ZEQDeckTest::writeText(folder + "/en.lproj/Cards.strings", terms);
    ZEQDeckTest::writeText(folder + "/Cover.png", pngBytes(40, 60));
}

// Packs the folder's contents with Info-ZIP, as the content host's archives are made.
std::string zipFolder(const std::string& folder, const std::string& extraOptions = "")
{
    // Each archive goes into a temporary folder of its own, because zip would add to an existing
    // contents.zip instead of starting afresh.
    std::string archive = ZEQTest::makeTemporaryFolder("archives") + "/contents.zip";
    // Changing into the folder first makes the entry names relative to the contents, so Deck.plist
    // sits at the top of the archive. The paths stand in single quotes and must not contain one;
    // extraOptions is left unquoted so that the shell splits it into separate options.
    std::string command = "cd '" + folder + "' && zip -q -r -X " + extraOptions + " '" + archive + "' .";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return archive;
}

// An installed deck at version 1.0 with ten "old" cards.
struct InstalledDeck {
    // Only writes files; no ZEQDeck exists until load() is called. A test can therefore replace
    // Info.plist in between to begin with other versions.
    explicit InstalledDeck(const std::string& name = "Animals", ZEQDeckType type = ZEQDeckTypeDefault)
        : path(ZEQDeckTest::makeDecksFolder() + "/" + ZEQCardsTest::bundleIdentifier() + ".Deck." + name)
    {
        writeContents(path + "/Contents", "Old", "old", 10, 16, type);
        ZEQDeckTest::writePropertyList(path + "/Info.plist", ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}}));
    }
    // Makes a new deck object from the folder at each call, so a second call shows what a
    // restarted program would find on disk.
    std::shared_ptr<ZEQDeck> load() const
    {
        auto deck = ZEQDeckTestAccess::makeDeck(path);
        EXPECT_FALSE(ZEQDeckTest::load(deck));
        return deck;
    }
    // Reads the saved file and not the deck object, which tells whether a version was really
    // written. The text for an unreadable file matches no version a test expects, so such a read
    // shows up as a failure.
    std::string infoVersion() const
    {
        auto info = ZEQPropertyList::readFile(path + "/Info.plist");
        return info.ok() ? info.value()["ContentVersion"].asString() : std::string("(unreadable)");
    }
    std::string path;
};

bool hasHiddenEntryStartingWith(const std::string& folder, const std::string& prefix)
{
    // With the error_code form a folder that is missing or cannot be opened gives an empty range
    // instead of an exception, and the answer is then false.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        // rfind with position 0 can match only at the start of the name, which makes this a plain
        // test for a prefix.
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

} // namespace

// Follows one installation from end to end for a deck that has no contents yet: state changes,
// versions, files, thumbnail and the saved result.
TEST(ZEQDeckInstallation, InstallsAnInfoZipArchiveOfAHundredCards)
{
    ZEQTest::TemporaryContainer container;
    std::string contents = ZEQTest::makeTemporaryFolder("new-contents");
    writeContents(contents, "Hundred", "card", 100, 700);
    std::string archive = zipFolder(contents);
    std::string deckFolder = ZEQDeckTest::makeDecksFolder() + "/" + ZEQCardsTest::bundleIdentifier() + ".Deck.Hundred";
    auto deck = ZEQDeckTestAccess::makeDeck(deckFolder);
    deck->setDownloadProgress(0.5);
    // The state before the installation decides which installing state is shown. From
    // DownloadingContent the deck goes to InstallingContent, as the recorded list below expects.
    deck->setDeckState(ZEQDeckStateDownloadingContent);
    // Notices still waiting from setDeckState are delivered before the recorder exists, otherwise
    // they would stand at the head of its list.
    ZEQQueue::drainMain();
    StateRecorder recorder(deck);

    auto outcome = install(deck, archive, "1.0", ZEQDeckContentTypeContent, ZEQDeckContentSourceDownloadedArchive);

    EXPECT_TRUE(outcome.success);
    EXPECT_FALSE(outcome.error);
    // The caller gets its answer before observers are told of the new contents.
    EXPECT_EQ(outcome.events, (Strings{"completion", "notification"}));
    EXPECT_EQ(recorder.states, (std::vector<ZEQDeckState>{ZEQDeckStateInstallingContent, ZEQDeckStatePlayable}));
    EXPECT_EQ(deck->contentVersion(), "1.0");
    // Version "0.0" stands for having no contents of that kind; installing full contents leaves
    // the preview version there.
    EXPECT_EQ(deck->storeContentVersion(), "0.0");
    EXPECT_EQ(deck->downloadProgress(), 0.0f);
    EXPECT_FALSE(deck->error());
    EXPECT_EQ(deck->contentsURL(), deckFolder + "/Contents");
    EXPECT_EQ(deck->localizedTitle(), "Hundred");
    auto cards = loadCards(deck);
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->size(), 100u);
    // One card from the middle is compared byte for byte, since the number of cards alone would
    // not reveal damaged data.
    EXPECT_EQ(ZEQTest::readBytes(deckFolder + "/Contents/Cards/card57.jpg"), ZEQTest::readBytes(contents + "/Cards/card57.jpg"));
    EXPECT_TRUE((*cards)[0]->hasImage());

    // The thumbnail was made from the new cover, and the deck is saved at its new version.
    auto thumbnail = ZEQImage::readFile(deckFolder + "/CoverThumbnail.png");
    ASSERT_TRUE(thumbnail.ok());
    // The thumbnail file holds two pixels for each unit of thumbnailSize().
    EXPECT_EQ(thumbnail.value().pixelWidth(), static_cast<int>(ZEQDeck::thumbnailSize().width * 2));
    // A new object knows only what was saved, so this shows that version and state do not live
    // merely in memory.
    auto reloaded = ZEQDeckTestAccess::makeDeck(deckFolder);
    EXPECT_FALSE(ZEQDeckTest::load(reloaded));
    EXPECT_EQ(reloaded->contentVersion(), "1.0");
    EXPECT_EQ(reloaded->deckState(), ZEQDeckStatePlayable);
}

// An update is refused unless its version is greater than the installed version of the same kind.
// A refusal has to leave the state, the files and the title untouched and post no notification.
TEST(ZEQDeckInstallation, OnlyANewerVersionIsInstalled)
{
    ZEQTest::TemporaryContainer container;
    std::string contents = ZEQTest::makeTemporaryFolder("new-contents");
    writeContents(contents, "New", "new", 3);
    std::string archive = zipFolder(contents);
    struct Case {
        const char* name;
        const char* installedContent;
        const char* installedStore;
        // Kept as an int so that a case can hold 3, a value the installation does not know as a
        // content type; it is cast at the call.
        int type;
        std::optional<std::string> offered;
        bool installs;
    };
    // Versions are compared number by number: 1.9 is older than 1.10 because 9 < 10, although as
    // text it would sort after it. Preview contents are measured against the store version alone,
    // so 1.1 installs over store version 1.0 even though the full contents are at 5.0.
    const Case cases[] = {
        {"equal-version", "1.0", "0.0", ZEQDeckContentTypeContent, "1.0", false},
        {"older-version", "1.0", "0.0", ZEQDeckContentTypeContent, "0.9", false},
        {"numerically-older", "1.10", "0.0", ZEQDeckContentTypeContent, "1.9", false},
        {"no-version", "1.0", "0.0", ZEQDeckContentTypeContent, std::nullopt, false},
        {"preview-without-version", "0.0", "0.0", ZEQDeckContentTypeStoreContent, std::nullopt, false},
        {"preview-equal", "0.0", "2.0", ZEQDeckContentTypeStoreContent, "2.0", false},
        {"unknown-content-type", "1.0", "0.0", 3, "9.0", false},
        {"numerically-newer", "1.9", "0.0", ZEQDeckContentTypeContent, "1.10", true},
        {"preview-newer-than-preview-only", "5.0", "1.0", ZEQDeckContentTypeStoreContent, "1.1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with a deck of its own, so a case that installs cannot change the
        // versions the next one is compared with.
        InstalledDeck installed;
        // Replaces the Info.plist from the constructor and has to happen before load(), which
        // reads it.
        ZEQDeckTest::writePropertyList(installed.path + "/Info.plist", ZEQValue(ZEQDictionary{{"ContentVersion", c.installedContent},
                                                                                              {"StoreContentVersion", c.installedStore}}));
        auto deck = installed.load();
        // The starting state depends on the versions of the case, so the later check compares with
        // this value and not with a fixed state.
        const ZEQDeckState before = deck->deckState();
        ZEQQueue::drainMain();
        StateRecorder recorder(deck);
        ZEQTest::LogCapture log;

        auto outcome = install(deck, archive, c.offered, static_cast<ZEQDeckContentType>(c.type), ZEQDeckContentSourceDownloadedArchive);

        EXPECT_EQ(outcome.success, c.installs);
        if (c.installs) {
            EXPECT_EQ(identifiers(loadCards(deck)), (Strings{"new0", "new1", "new2"}));
            continue;
        }
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, kZEQDeckErrorDomain);
        EXPECT_EQ(outcome.error->code, 40966);
        EXPECT_EQ(outcome.error->userInfoString("deckIdentifier"), deck->deckIdentifier());
        EXPECT_EQ(outcome.events, (Strings{"completion"})) << "a refusal announces nothing";
        EXPECT_TRUE(recorder.states.empty());
        EXPECT_EQ(deck->deckState(), before);
        EXPECT_EQ(deck->contentVersion(), c.installedContent);
        EXPECT_EQ(deck->localizedTitle(), "Old");
        EXPECT_TRUE(fs::exists(installed.path + "/Contents/Cards/old3.jpg"));
        EXPECT_FALSE(fs::exists(installed.path + "/Contents/Cards/new0.jpg"));
        // A refused type and a refused version give the same error code; the log line is what
        // tells them apart.
        if (c.type == 3)
            EXPECT_TRUE(log.contains(" - Unknown content type for updating deck " + deck->deckIdentifier()));
        else
            EXPECT_TRUE(log.contains(deck->deckIdentifier() + ": Failed to updated ")) << c.name;
    }
}

// A source that cannot be found ends the update before the deck is touched. Unlike an installation
// that fails on the way, it does not put the deck into the error state.
TEST(ZEQDeckInstallation, AMissingSourceAnswersFileNotFoundAndLeavesTheDeckAlone)
{
    ZEQTest::TemporaryContainer container;
    InstalledDeck installed;
    auto deck = installed.load();
    // A state other than the one after loading makes it visible that the update does not change
    // it.
    deck->setDeckState(ZEQDeckStateDownloadingContent);
    ZEQQueue::drainMain();
    ZEQTest::LogCapture log;

    // Covers a path that leads nowhere as well as no path at all; both must give the same error.
    for (const std::optional<std::string>& source :
         {std::optional<std::string>(installed.path + "/nowhere.zip"), std::optional<std::string>()}) {
        // Version 2.0 is newer than the installed 1.0, so the missing source is what stops the
        // update and not the version check.
        auto outcome = install(deck, source, "2.0", ZEQDeckContentTypeContent, ZEQDeckContentSourceDownloadedArchive);
        EXPECT_FALSE(outcome.success);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, ZEQCocoaErrorDomain);
        EXPECT_EQ(outcome.error->code, ZEQFileNoSuchFileError);
    }
    EXPECT_TRUE(log.contains("Failed to updated content. Unable to access " + installed.path + "/nowhere.zip"));
    EXPECT_EQ(deck->deckState(), ZEQDeckStateDownloadingContent);
    EXPECT_EQ(deck->contentVersion(), "1.0");
}

// Runs through sources that exist but cannot be installed. Each one has to end in the error state
// with the old cards, title and saved version in place and no staging folder left behind.
TEST(ZEQDeckInstallation, AFailedInstallationKeepsTheOldContentsAndEndsInTheErrorState)
{
    ZEQDeckTest::TemporaryResources resources;
    std::string contents = ZEQTest::makeTemporaryFolder("new-contents");
    writeContents(contents, "New", "new", 5);
    // Stored without compression, so that the third card's bytes can be found and damaged.
    std::string archive = zipFolder(contents, "-0");
    std::string damaged = archive + ".damaged.zip";
    {
        // Finds the stored bytes of new2.jpg inside the archive. This works because the file is
        // stored as it is and because the noise differs from card to card, so the search cannot
        // stop at another card.
        auto bytes = ZEQTest::readBytes(archive);
        auto card = ZEQTest::readBytes(contents + "/Cards/new2.jpg");
        auto found = std::search(bytes.begin(), bytes.end(), card.begin(), card.end());
        ASSERT_NE(found, bytes.end());
        // Changes one byte and no length. The archive's directory stays readable, and the damage
        // shows when the card's data is compared with its stored CRC-32.
        found[3] ^= 0x5A;
        ZEQTest::writeBytes(damaged, std::string(bytes.begin(), bytes.end()));
    }
    std::string notAnArchive = ZEQTest::makeTemporaryFolder("garbage") + "/contents.zip";
    ZEQDeckTest::writeText(notAnArchive, "this is not an archive at all");
    // Valid archives and folders whose contents a load of the deck could not use.
    std::string noDeckFiles = ZEQTest::makeTemporaryFolder("no-deck-files");
    // A cover and a card image are present, but neither Deck.plist nor a card table, so finding
    // familiar file names must not be enough.
    ZEQDeckTest::writeText(noDeckFiles + "/notes/readme.txt", "nothing of a deck");
    ZEQDeckTest::writeText(noDeckFiles + "/Cover.png", pngBytes(40, 60));
    ZEQDeckTest::writeText(noDeckFiles + "/Cards/new0.jpg", "a card image without a table");
    std::string unreadableTable = ZEQTest::makeTemporaryFolder("unreadable-table");
    writeContents(unreadableTable, "New", "new", 3);
    // Overwrites the good table from writeContents with one whose last string is never closed; the
    // rest of the contents stays usable.
    ZEQDeckTest::writeText(unreadableTable + "/en.lproj/Cards.strings", "\"new0\" = \"unterminated");
    std::string withoutCards = ZEQTest::makeTemporaryFolder("without-cards");
    writeContents(withoutCards, "New", "new", 0);
    std::string settingsNoDictionary = ZEQTest::makeTemporaryFolder("settings-no-dictionary");
    writeContents(settingsNoDictionary, "New", "new", 3);
    // A well-formed property list with an array at the top where the settings need a dictionary.
    ZEQDeckTest::writePropertyList(settingsNoDictionary + "/Deck.plist", ZEQValue(ZEQArray{"ZEQDeckType"}));
    // Lies inside the resources, so it passes the check of the location and fails on its contents.
    std::string packagedWithoutDeck = resources.path() + "/Decks/Empty/Contents";
    ZEQDeckTest::writeText(packagedWithoutDeck + "/readme.txt", "nothing of a deck");
    std::string outsideResources = ZEQTest::makeTemporaryFolder("outside-resources");
    // A folder whose path merely begins with the resources' path.
    std::string besideResources = resources.path() + "-beside";
    // Holds a complete deck, so its location is the sole reason to refuse it. Comparing the paths
    // as plain text would accept this folder.
    writeContents(besideResources, "Beside", "beside", 1);

    struct Case {
        const char* name;
        std::string source;
        ZEQDeckContentSource kind;
        int code;
    };
    // Two codes are expected. WrongParameterSet means that the kind is unknown or the folder is
    // not below the resources; UnarchiveFailure means that the contents themselves cannot be used.
    // The climbing path begins with the resources' path but leaves it through "..", so it has to
    // be resolved before it is judged.
    const Case cases[] = {
        {"damaged-third-card", damaged, ZEQDeckContentSourceDownloadedArchive, ZEQDeckErrorCodeUnarchiveFailure},
        {"no-archive", notAnArchive, ZEQDeckContentSourceBundledArchive, ZEQDeckErrorCodeUnarchiveFailure},
        {"resources-folder-outside-the-resources", outsideResources, ZEQDeckContentSourceBundle, ZEQDeckErrorCodeWrongParameterSet},
        {"resources-folder-climbing-out", resources.path() + "/../" + fs::path(outsideResources).filename().string(),
         ZEQDeckContentSourceBundle, ZEQDeckErrorCodeWrongParameterSet},
        {"resources-folder-beside-the-resources", besideResources, ZEQDeckContentSourceBundle, ZEQDeckErrorCodeWrongParameterSet},
        {"the-resources-themselves", resources.path(), ZEQDeckContentSourceBundle, ZEQDeckErrorCodeWrongParameterSet},
        {"unknown-source-kind", contents, static_cast<ZEQDeckContentSource>(7), ZEQDeckErrorCodeWrongParameterSet},
        {"archive-without-deck-files", zipFolder(noDeckFiles), ZEQDeckContentSourceDownloadedArchive, ZEQDeckErrorCodeUnarchiveFailure},
        {"archive-with-an-unreadable-card-table", zipFolder(unreadableTable), ZEQDeckContentSourceDownloadedArchive,
         ZEQDeckErrorCodeUnarchiveFailure},
        {"archive-without-cards", zipFolder(withoutCards), ZEQDeckContentSourceDownloadedArchive, ZEQDeckErrorCodeUnarchiveFailure},
        {"archive-whose-settings-are-no-dictionary", zipFolder(settingsNoDictionary), ZEQDeckContentSourceDownloadedArchive,
         ZEQDeckErrorCodeUnarchiveFailure},
        {"folder-without-deck-files", noDeckFiles, ZEQDeckContentSourceFolder, ZEQDeckErrorCodeUnarchiveFailure},
        {"resources-folder-without-a-deck", packagedWithoutDeck, ZEQDeckContentSourceBundle, ZEQDeckErrorCodeUnarchiveFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledDeck installed;
        auto deck = installed.load();
        // Starts at 1 so that the later check for 0 shows a real reset.
        deck->setDownloadProgress(1);
        ZEQQueue::drainMain();
        StateRecorder recorder(deck);

        // The offered 2.0 passes the version check against 1.0, so the failure comes from the
        // source.
        auto outcome = install(deck, c.source, "2.0", ZEQDeckContentTypeContent, c.kind);

        EXPECT_FALSE(outcome.success);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, kZEQDeckErrorDomain);
        EXPECT_EQ(outcome.error->code, c.code);
        EXPECT_EQ(outcome.error->userInfoString("deckIdentifier"), deck->deckIdentifier());
        EXPECT_EQ(outcome.events, (Strings{"completion"}));
        // The deck keeps the same error that the completion was given, so it can still be asked
        // for afterwards.
        EXPECT_EQ(deck->error(), outcome.error);
        EXPECT_EQ(deck->deckState(), ZEQDeckStateError);
        // Installing, then the error; a quick failure is over before the first notice arrives.
        ASSERT_EQ(recorder.states.size(), 2u);
        EXPECT_EQ(recorder.states.back(), ZEQDeckStateError);
        EXPECT_EQ(deck->downloadProgress(), 0.0f);
        // Nothing of the new contents arrived, the old ones are whole, and the deck describes them again.
        EXPECT_FALSE(fs::exists(installed.path + "/Contents/Cards/new0.jpg"));
        EXPECT_EQ(identifiers(loadCards(deck)).size(), 10u);
        EXPECT_EQ(deck->contentVersion(), "1.0");
        EXPECT_EQ(deck->localizedTitle(), "Old");
        EXPECT_EQ(installed.infoVersion(), "1.0");
        // Unpacking and replacing work in hidden folders with these prefixes next to the contents.
        // After a failure neither may remain in the deck's folder.
        EXPECT_FALSE(hasHiddenEntryStartingWith(installed.path, ".unpack-"));
        EXPECT_FALSE(hasHiddenEntryStartingWith(installed.path, ".install-"));
        EXPECT_TRUE(fs::exists(installed.path + "/Contents/Cover.png"));
        // After a restart the deck loads with its old contents and version.
        auto restarted = installed.load();
        EXPECT_EQ(restarted->deckState(), ZEQDeckStatePlayable);
        EXPECT_EQ(restarted->contentVersion(), "1.0");
        EXPECT_EQ(identifiers(loadCards(restarted)).size(), 10u);
    }
}

// Packaged contents are not copied: the deck points at them and drops its own Contents folder. A
// later archive has to undo this and give the deck a folder of its own again.
TEST(ZEQDeckInstallation, ContentsInsideTheResourcesAreUsedInPlaceAndTheOldFolderGoes)
{
    ZEQDeckTest::TemporaryResources resources;
    std::string packaged = resources.path() + "/Decks/Animals/Contents";
    writeContents(packaged, "Packaged", "pack", 4);
    InstalledDeck installed;
    auto deck = installed.load();

    auto outcome = install(deck, packaged, "3.0", ZEQDeckContentTypeContent, ZEQDeckContentSourceBundle);

    EXPECT_TRUE(outcome.success);
    // The path is kept relative to the resources folder: what remains of the packaged path after
    // resources.path() and its slash.
    EXPECT_EQ(deck->mainBundleContentsPath(), "Decks/Animals/Contents");
    EXPECT_EQ(deck->contentsURL(), packaged);
    EXPECT_EQ(deck->localizedTitle(), "Packaged");
    EXPECT_FALSE(fs::exists(installed.path + "/Contents")) << "the copied contents are no longer used";
    EXPECT_TRUE(fs::exists(packaged + "/Cards/pack0.jpg")) << "the resources are only read";
    auto info = ZEQPropertyList::readFile(installed.path + "/Info.plist");
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info.value()["MainBundleContentsPath"].asString(), "Decks/Animals/Contents");
    EXPECT_EQ(identifiers(loadCards(deck)), (Strings{"pack0", "pack1", "pack2", "pack3"}));

    // Contents from an archive afterwards take the deck out of the resources again.
    std::string contents = ZEQTest::makeTemporaryFolder("new-contents");
    writeContents(contents, "Archived", "zip", 2);
    // Uses the same deck, now at 3.0, so this archive has to be offered with a higher version.
    outcome = install(deck, zipFolder(contents), "4.0", ZEQDeckContentTypeContent, ZEQDeckContentSourceBundledArchive);
    EXPECT_TRUE(outcome.success);
    EXPECT_FALSE(deck->mainBundleContentsPath());
    EXPECT_EQ(deck->contentsURL(), installed.path + "/Contents");
    EXPECT_EQ(identifiers(loadCards(deck)), (Strings{"zip0", "zip1"}));
    EXPECT_TRUE(fs::exists(packaged + "/Cards/pack0.jpg"));
}

// The new folder takes the place of the old contents instead of being merged into them, so cards
// that exist only in the old set must be gone.
TEST(ZEQDeckInstallation, AFolderIsCopiedInWholeOverTheOldContents)
{
    ZEQTest::TemporaryContainer container;
    std::string contents = ZEQTest::makeTemporaryFolder("new-contents");
    writeContents(contents, "Copied", "copy", 3);
    InstalledDeck installed;
    auto deck = installed.load();

    auto outcome = install(deck, contents, "2.0", ZEQDeckContentTypeContent, ZEQDeckContentSourceFolder);

    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(identifiers(loadCards(deck)), (Strings{"copy0", "copy1", "copy2"}));
    EXPECT_FALSE(fs::exists(installed.path + "/Contents/Cards/old0.jpg"));
    EXPECT_FALSE(hasHiddenEntryStartingWith(installed.path, ".install-"));

    // A deck whose folder does not exist yet gets one.
    auto fresh = ZEQDeckTestAccess::makeDeck(ZEQDeckTest::makeDecksFolder() + "/" + ZEQCardsTest::bundleIdentifier() + ".Deck.Fresh");
    EXPECT_TRUE(install(fresh, contents, "1.0", ZEQDeckContentTypeContent, ZEQDeckContentSourceFolder).success);
    EXPECT_EQ(fresh->deckState(), ZEQDeckStatePlayable);
}

// A deck holds either full or preview contents. Installing one kind sets the version of the other
// back to "0.0", and the resulting state follows from that.
TEST(ZEQDeckInstallation, EachKindOfContentsClearsTheOtherVersion)
{
    ZEQTest::TemporaryContainer container;
    std::string contents = ZEQTest::makeTemporaryFolder("new-contents");
    writeContents(contents, "New", "new", 2);
    std::string archive = zipFolder(contents);

    // Full contents over preview contents that were being fetched: through state 6 to 2.
    InstalledDeck preview;
    ZEQDeckTest::writePropertyList(preview.path + "/Info.plist",
                                   ZEQValue(ZEQDictionary{{"ContentVersion", "0.0"}, {"StoreContentVersion", "1.0"}}));
    auto deck = preview.load();
    // With full version 0.0 and store version 1.0 the deck has just a preview, which makes it
    // obtainable and not playable.
    EXPECT_EQ(deck->deckState(), ZEQDeckStateObtainable);
    deck->setDeckState(ZEQDeckStateDownloadingStoreContent);
    ZEQQueue::drainMain();
    StateRecorder recorder(deck);
    EXPECT_TRUE(install(deck, archive, "2.0", ZEQDeckContentTypeContent, ZEQDeckContentSourceDownloadedArchive).success);
    // The installing state follows the download state that was set before, not the kind of
    // contents that arrive: full contents are installed here, yet the deck passes through
    // InstallingStoreContent.
    EXPECT_EQ(recorder.states, (std::vector<ZEQDeckState>{ZEQDeckStateInstallingStoreContent, ZEQDeckStatePlayable}));
    EXPECT_EQ(deck->contentVersion(), "2.0");
    EXPECT_EQ(deck->storeContentVersion(), "0.0");

    // Preview contents over full contents: the deck is offered again.
    EXPECT_TRUE(install(deck, archive, "0.5", ZEQDeckContentTypeStoreContent, ZEQDeckContentSourceDownloadedArchive).success);
    EXPECT_EQ(deck->contentVersion(), "0.0");
    EXPECT_EQ(deck->storeContentVersion(), "0.5");
    EXPECT_EQ(deck->deckState(), ZEQDeckStateObtainable);
}

TEST(ZEQDeckInstallation, ACustomDecksOwnCoverKeepsItsThumbnail)
{
    ZEQTest::TemporaryContainer container;
    std::string template_ = ZEQTest::makeTemporaryFolder("template");
    // A template without cards. For a custom deck this is valid, whereas the same lack of cards is
    // refused for a deck of the default type.
    writeContents(template_, "Template", "t", 0, 16, ZEQDeckTypeCustom);
    std::string deckFolder = ZEQDeckTest::makeDecksFolder() + "/" + ZEQCardsTest::bundleIdentifier() + ".Deck.BuildYourOwn1";
    // The user's cover lies in UserContents, outside the Contents folder that an installation
    // replaces.
    ZEQDeckTest::writeText(deckFolder + "/UserContents/Cover.png", pngBytes(10, 10));
    // The sizes all differ: 7 by 7 for the thumbnail, 10 by 10 for the user's cover and 40 by 60
    // for the template's cover. A thumbnail made anew from either cover could not equal these
    // bytes.
    std::string thumbnail = pngBytes(7, 7);
    ZEQDeckTest::writeText(deckFolder + "/CoverThumbnail.png", thumbnail);
    auto deck = ZEQDeckTestAccess::makeDeck(deckFolder);

    EXPECT_TRUE(install(deck, template_, "1.0", ZEQDeckContentTypeStoreContent, ZEQDeckContentSourceFolder).success);

    auto kept = ZEQTest::readBytes(deckFolder + "/CoverThumbnail.png");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), thumbnail);
    EXPECT_EQ(deck->deckType(), ZEQDeckTypeCustom);

    // Without the user's cover the thumbnail is made from the installed cover.
    fs::remove(deckFolder + "/UserContents/Cover.png");
    // The version has to rise to 1.1, since offering 1.0 again would be refused as equal.
    EXPECT_TRUE(install(deck, template_, "1.1", ZEQDeckContentTypeStoreContent, ZEQDeckContentSourceFolder).success);
    auto renewed = ZEQImage::readFile(deckFolder + "/CoverThumbnail.png");
    ASSERT_TRUE(renewed.ok());
    EXPECT_NE(renewed.value().pixelWidth(), 7);
}

// The other half of the next test: run in a child process, it installs and is killed on the way.
constexpr int kMissedTheKillPoint = 3;

// In an ordinary run the three variables are not set and the test skips itself. The parent test
// sets them and picks the point at which this process dies.
TEST(ZEQDeckInstallation, ChildInstallsUntilItIsKilled)
{
    const char* deckFolder = std::getenv("BROVIX_TEST_KILLED_INSTALL_DECK");
    const char* archive = std::getenv("BROVIX_TEST_KILLED_INSTALL_ARCHIVE");
    const char* point = std::getenv("BROVIX_TEST_KILLED_INSTALL_POINT");
    if (!deckFolder || !archive || !point)
        GTEST_SKIP() << "runs only as the child of AProcessKilledWhileInstallingLeavesTheDeckAtItsOldVersion";
    auto deck = ZEQDeckTestAccess::makeDeck(std::string(deckFolder));
    ASSERT_FALSE(ZEQDeckTest::load(deck));
    const std::string contents = std::string(deckFolder) + "/Contents";

    if (std::string(point) == "while-unpacking") {
        // The archive is unpacked into a hidden folder inside a hidden staging folder first: die
        // as soon as the unpacking has begun.
        std::thread([folder = std::string(deckFolder)] {
            // Looks again and again without a pause, because the folder it waits for exists only
            // briefly. The loop has no exit of its own and ends with the process; the thread is
            // detached and holds its own copy of the path.
            for (;;) {
                if (DIR* dir = ::opendir(folder.c_str())) {
                    while (dirent* entry = ::readdir(dir)) {
                        // Both levels must be there: a folder such as .install-x alone means that
                        // staging was prepared, and an .unpack- folder inside it means that
                        // unpacking has begun. SIGKILL cannot be caught, so no destructor or
                        // cleanup code gets to run.
                        if (std::string(entry->d_name).rfind(".install-", 0) == 0
                            && hasHiddenEntryStartingWith(folder + "/" + entry->d_name, ".unpack-"))
                            ::kill(::getpid(), SIGKILL);
                    }
                    ::closedir(dir);
                }
            }
        }).detach();
        deck->updateContentWithURL(std::string(archive), "2.0", ZEQDeckContentTypeContent, false, ZEQDeckContentSourceDownloadedArchive,
                                   nullptr);
        // On a busy machine the unpacking can be over before the watcher has looked: the parent
        // then tries again.
        const std::string info = std::string(deckFolder) + "/Info.plist";
        // No completion was passed, so the end of the installation is read from the saved version.
        // The main queue has to run meanwhile, or the installation would stop at its artwork
        // steps. Usually the watcher kills the process during this wait.
        ZEQQueue::runMainUntil(
            [&] {
                auto read = ZEQPropertyList::readFile(info);
                return read.ok() && read.value()["ContentVersion"].asString() == "2.0";
            },
            60.0);
        // _Exit ends the process without destructors or exit handlers while the watcher thread is
        // still running. The code 3 differs from the 0 and 1 of a normal test run, so the parent
        // can recognise a missed kill.
        std::_Exit(kMissedTheKillPoint);
    } else {
        // With the main queue held up, the installation stops after replacing the contents and
        // before saving: its artwork steps wait for answers from the main queue.
        deck->updateContentWithURL(std::string(archive), "2.0", ZEQDeckContentTypeContent, false, ZEQDeckContentSourceDownloadedArchive,
                                   nullptr);
        // The main thread sleeps here and does not run its queue, which is what holds the
        // installation back. new99.jpg is the last of the 100 new cards and no old card has that
        // name, so its presence shows that the contents were replaced. The wait gives up after
        // 60000 rounds of about a millisecond.
        for (int i = 0; i < 60000 && !fs::exists(contents + "/Cards/new99.jpg"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Gives the installation time to get from the replaced contents to the step where it waits
        // for the main queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(::getpid(), SIGKILL);
    }
    ADD_FAILURE() << "the child was not killed";
}

// The version is saved last, after the contents are in place. A process that dies earlier leaves
// the deck at 1.0, so the same 2.0 archive still counts as newer and can be installed again. If
// the version were saved first, a half-finished deck would refuse that archive as equal.
TEST(ZEQDeckInstallation, AProcessKilledWhileInstallingLeavesTheDeckAtItsOldVersion)
{
    ZEQTest::TemporaryContainer container;
    std::string contents = ZEQTest::makeTemporaryFolder("new-contents");
    // 100 cards of 48 KiB that do not compress make about 4.7 MiB, which keeps the unpacking going
    // long enough for the child's watcher to notice it.
    writeContents(contents, "New", "new", 100, 48 * 1024);
    std::string archive = zipFolder(contents);
    struct Case {
        const char* point;
        bool oldContentsLeft;
    };
    const Case cases[] = {{"while-unpacking", true}, {"after-the-contents-were-replaced", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        // Each attempt gets a new deck, because a child that missed its kill point has already
        // brought its deck to 2.0.
        for (int attempt = 1;; ++attempt) {
            InstalledDeck installed;
            std::string log = ZEQTest::makeTemporaryFolder("child") + "/output.txt";

            std::vector<std::string> environment;
            for (char** variable = environ; *variable; ++variable)
                environment.emplace_back(*variable);
            environment.push_back("BROVIX_TEST_KILLED_INSTALL_DECK=" + installed.path);
            environment.push_back("BROVIX_TEST_KILLED_INSTALL_ARCHIVE=" + archive);
            environment.push_back(std::string("BROVIX_TEST_KILLED_INSTALL_POINT=") + c.point);
            // A killed child cannot clean up after itself: its temporary files go below ours.
            environment.push_back("TMPDIR=" + ZEQTest::makeTemporaryFolder("child-tmp"));
            // These pointers lead into the strings of environment, so all entries must be added
            // before this loop; a later push_back could move the strings.
            std::vector<char*> envp;
            for (auto& variable : environment)
                envp.push_back(variable.data());
            // posix_spawn finds the end of both argv and envp by a null pointer.
            envp.push_back(nullptr);
            // The child is this same test binary, found through /proc, with the filter limiting it
            // to the single test that installs and dies.
            std::string program = fs::read_symlink("/proc/self/exe").string();
            std::string filter = "--gtest_filter=ZEQDeckInstallation.ChildInstallsUntilItIsKilled";
            char* argv[] = {program.data(), filter.data(), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // The actions are carried out in the order they were added: standard output is opened
            // on the log first, and standard error then joins it.
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
            pid_t child = 0;
            // posix_spawn returns the error number itself and leaves errno alone, so 0 is the one
            // result that means success.
            ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
            posix_spawn_file_actions_destroy(&actions);
            int status = 0;
            // Waits until the child has ended, so its output file is complete when it is read
            // below.
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            std::ifstream output(log);
            std::string childOutput((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
            // Only a missed kill point is tried again. On the fifth miss the condition is false
            // and the assertion below fails with the child's output.
            if (WIFEXITED(status) && WEXITSTATUS(status) == kMissedTheKillPoint && attempt < 5)
                continue;
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status << ":\n" << childOutput;

            // The saved file is read before a deck is loaded from the folder, so this is what the
            // killed child left.
            EXPECT_EQ(installed.infoVersion(), "1.0");
            auto deck = ZEQDeckTestAccess::makeDeck(installed.path);
            EXPECT_FALSE(ZEQDeckTest::load(deck));
            EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
            EXPECT_EQ(deck->contentVersion(), "1.0");
            auto cards = identifiers(loadCards(deck));
            if (c.oldContentsLeft) {
                EXPECT_EQ(cards.size(), 10u);
                EXPECT_EQ(cards.front(), "old0");
                EXPECT_TRUE(hasHiddenEntryStartingWith(installed.path, ".install-")) << "the child died while unpacking";
            } else {
                // The new cards are already in place under the old version number. The deck has to
                // load and be playable in this mixture too.
                EXPECT_EQ(cards.size(), 100u);
            }

            // The same installation, run again to its end, brings the deck to the new version.
            auto outcome = install(deck, archive, "2.0", ZEQDeckContentTypeContent, ZEQDeckContentSourceDownloadedArchive);
            EXPECT_TRUE(outcome.success);
            EXPECT_EQ(identifiers(loadCards(deck)).size(), 100u);
            EXPECT_EQ(installed.infoVersion(), "2.0");
            break;
        }
    }
}
