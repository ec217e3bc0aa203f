/*
 * Checks the manager's registry and folder work directly, without the start-up: splitting decks
 * into owned and obtainable, sorting, adding, deleting, and reading deck infos from a folder. Each
 * test makes a TemporaryContainer before anything else, so that the manager's folders and the user
 * defaults are its own. Registry changes are visible as soon as the call returns, while deletions
 * from disk and notifications arrive later and are waited for through a NotificationRecorder.
 */
#include "ZEQDeckManagerTestSupport.h"

#include "NSError+ZEQAdditions.h"
#include "ZEQUserDefaults.h"

#include <atomic>
#include <filesystem>
#include <thread>

using namespace ZEQManagerTest;
namespace fs = std::filesystem;

namespace {

// The strings are borrowed, not copied, so a setup must not outlive the text it points to.
struct DeckSetup {
    const char* name;
    const char* contentVersion;
    const char* storeContentVersion;
    bool contentsFolder;
    ZEQDeckState state;
    ZEQDeckType type;
};

// A registry deck with the versions and state given, and a contents folder when asked for.
std::shared_ptr<ZEQDeck> addDeck(const std::shared_ptr<ZEQDeckManager>& manager, const DeckSetup& setup)
{
    // A name that already contains ".Deck." is taken as a whole identifier; other names go through
    // identifierFor(). This lets one table hold short names while custom decks pass their full
    // identifier.
    auto deck = makeDeck(manager, std::string(setup.name).find(".Deck.") == std::string::npos ? identifierFor(setup.name) : setup.name);
    if (setup.contentsFolder)
        fs::create_directories(deck->presentedItemURL() + "/Contents");
    deck->setContentVersion(setup.contentVersion);
    deck->setStoreContentVersion(setup.storeContentVersion);
    deck->setDeckType(setup.type);
    deck->setDeckState(setup.state);
    // Added last, so that the registry receives the deck with its final versions, type and state.
    // With false the addition posts no change notification.
    manager->addDeck(deck, false);
    return deck;
}

std::string customIdentifier(const std::string& number)
{
    // The number is text, so leading zeros are kept: "02" and "2" would be different decks.
    return ZEQDeck::customDeckIdentifierPrefix() + number;
}

} // namespace

TEST(ZEQDeckManager, SharedManagerIsMadeOnceAndCanBeReplaced)
{
    ZEQTest::TemporaryContainer container;
    // Clears whatever manager an earlier test may have left, so that the next call has to make
    // one.
    ZEQDeckManager::setSharedManager(nullptr);
    auto first = ZEQDeckManager::sharedManager();
    EXPECT_EQ(ZEQDeckManager::sharedManager(), first);
    auto replacement = ZEQDeckManager::init();
    ZEQDeckManager::setSharedManager(replacement);
    EXPECT_EQ(ZEQDeckManager::sharedManager(), replacement);
    // The replacement belongs to this test's container, so it must not stay behind as the shared
    // manager of later tests.
    ZEQDeckManager::setSharedManager(nullptr);
}

TEST(ZEQDeckManager, CreationMakesItsFoldersInApplicationSupport)
{
    ZEQTest::TemporaryContainer container;
    // Nothing but init() runs before the checks, so creation alone has to make both folders.
    auto manager = ZEQDeckManager::init();
    const std::string support = ZEQAppEnvironment::shared().applicationSupportPath();
    EXPECT_EQ(manager->presentedItemPath(), support);
    EXPECT_EQ(manager->decksDirectoryURL(), support + "/Decks");
    EXPECT_EQ(manager->resourcesDirectoryURL(), support + "/Resources");
    EXPECT_TRUE(fs::is_directory(manager->decksDirectoryURL()));
    EXPECT_TRUE(fs::is_directory(manager->resourcesDirectoryURL()));
    ASSERT_NE(manager->presentedItemOperationQueue(), nullptr);
}

TEST(ZEQDeckManager, SplitsTheRegistryIntoOwnedAndObtainableDecks)
{
    ZEQTest::TemporaryContainer container;
    auto manager = ZEQDeckManager::init();
    // Rows differ in small ways that decide the split. Two share the state of fetching a preview:
    // the one with content version 1.0 and a folder is owned, the other obtainable.
    // PreviewVersionWithoutFolder equals Offered but for its folder, and like ListedWithoutPreview
    // it ends up in neither list.
    const DeckSetup setups[] = {
        {"Playable", "1.0", "0.0", true, ZEQDeckStatePlayable, ZEQDeckTypeDefault},
        {"DownloadingOverPreview", "0.0", "1.0", true, ZEQDeckStateDownloadingContent, ZEQDeckTypeDefault},
        {"InstallingWithoutContents", "0.0", "0.0", false, ZEQDeckStateInstallingContent, ZEQDeckTypeDefault},
        {"OwnedFetchingPreview", "1.0", "0.0", true, ZEQDeckStateDownloadingStoreContent, ZEQDeckTypeDefault},
        {"Offered", "0.0", "1.0", true, ZEQDeckStateObtainable, ZEQDeckTypeDefault},
        {"FetchingPreview", "0.0", "0.0", false, ZEQDeckStateDownloadingStoreContent, ZEQDeckTypeDefault},
        {"InstallingPreview", "0.0", "0.0", false, ZEQDeckStateInstallingStoreContent, ZEQDeckTypeDefault},
        {"ListedWithoutPreview", "0.0", "0.0", false, ZEQDeckStateListed, ZEQDeckTypeDefault},
        {"PreviewVersionWithoutFolder", "0.0", "1.0", false, ZEQDeckStateObtainable, ZEQDeckTypeDefault},
    };
    for (const auto& setup : setups)
        addDeck(manager, setup);
    // The temporary string behind c_str() lives until the end of this statement. That suffices,
    // because addDeck() turns the name into a string of its own before it returns.
    addDeck(manager, {customIdentifier("02").c_str(), "0.0", "1.0", true, ZEQDeckStateObtainable, ZEQDeckTypeCustom});
    addDeck(manager, {customIdentifier("00").c_str(), "0.0", "1.0", true, ZEQDeckStateObtainable, ZEQDeckTypeCustom});
    // The obtainable order puts the other offered decks first; offered custom decks still lead.
    manager->setObtainableSortKeys(ZEQDeckOrder{identifierFor("InstallingPreview"), identifierFor("Offered"), customIdentifier("02")});

    ZEQDeckArray owned;
    ZEQDeckArray obtainable;
    manager->getOwnedDecks(&owned, &obtainable);
    // No owned order has been set, so the owned decks come in identifier order.
    EXPECT_EQ(identifiersOf(owned),
              (std::vector<std::string>{identifierFor("DownloadingOverPreview"), identifierFor("InstallingWithoutContents"),
                                        identifierFor("OwnedFetchingPreview"), identifierFor("Playable")}));
    // The custom deck 02 leads although its key is the third. InstallingPreview and Offered follow
    // in key order, and FetchingPreview, which has no key, comes last.
    EXPECT_EQ(identifiersOf(obtainable), (std::vector<std::string>{customIdentifier("02"), identifierFor("InstallingPreview"),
                                                                   identifierFor("Offered"), identifierFor("FetchingPreview")}))
        << "the word edition never lists the custom deck numbered 00";
    EXPECT_EQ(identifiersOf(manager->ownedDecks()), identifiersOf(owned));
    EXPECT_EQ(identifiersOf(manager->obtainableDecks()), identifiersOf(obtainable));

    manager->getOwnedDecks(nullptr, nullptr); // nothing asked for, nothing filled
}

TEST(ZEQDeckManager, TheTamloEditionListsTheCustomDeckNumberedZero)
{
    ZEQTest::TemporaryContainer container(ZEQEdition::Tamlo);
    auto manager = ZEQDeckManager::init();
    // The same setup as the deck 00 that the preceding test leaves unlisted; only the edition of
    // the container differs.
    addDeck(manager, {customIdentifier("00").c_str(), "0.0", "1.0", true, ZEQDeckStateObtainable, ZEQDeckTypeCustom});
    EXPECT_EQ(identifiersOf(manager->obtainableDecks()), std::vector<std::string>{customIdentifier("00")});
}

TEST(ZEQDeckManager, SortsByTheKeysThenByIdentifier)
{
    ZEQTest::TemporaryContainer container;
    auto manager = ZEQDeckManager::init();
    // Makes a new object for each identifier and adds none to the registry. For {"A", "A"} these
    // are two objects with one identifier, so the repeated deck has to be recognised by its
    // identifier and not by its address.
    auto decks = [&](std::vector<std::string> identifiers) {
        ZEQDeckArray result;
        for (const auto& identifier : identifiers)
            result.push_back(makeDeck(manager, identifier));
        return result;
    };
    struct Case {
        const char* name;
        std::vector<std::string> decks;
        std::optional<ZEQDeckOrder> keys;
        std::vector<std::string> sorted;
    };
    // In the first row A and B follow the keys, X matches no deck and leaves no gap, and C comes
    // last for want of a key. Without keys, characters are compared one by one: "Deck10" comes
    // before "Deck2" because '1' is less than '2', and capitals come before small letters.
    const Case cases[] = {
        {"keys-then-rest", {"B", "C", "A"}, ZEQDeckOrder{"A", "X", "B"}, {"A", "B", "C"}},
        {"no-keys", {"B", "C", "A"}, std::nullopt, {"A", "B", "C"}},
        {"character-order", {"Deck2", "Deck10"}, std::nullopt, {"Deck10", "Deck2"}},
        {"case-sensitive", {"b", "A", "a"}, std::nullopt, {"A", "a", "b"}},
        {"empty-keys", {"B", "A"}, ZEQDeckOrder{}, {"A", "B"}},
        {"repeated-deck-once", {"A", "A"}, ZEQDeckOrder{"A", "A"}, {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(identifiersOf(ZEQDeckManager::sortDecks(decks(c.decks), c.keys)), c.sorted);
    }

    const std::string folder = ZEQTest::makeTemporaryFolder("infos");
    ZEQDeckInfoArray infos;
    for (const char* identifier : {"B", "C", "A"}) {
        // An info is read from a deck folder on disk, so each needs a property list there. The
        // list names no identifier, so the folder's name serves as one.
        ZEQDeckTest::writePropertyList(folder + "/" + identifier + "/Info.plist", ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}}));
        infos.push_back(ZEQDeckInfo::initWithDeckPropertyListForDeckURL(folder + "/" + identifier));
    }
    EXPECT_EQ(identifiersOf(ZEQDeckManager::sortDeckInfos(infos, ZEQDeckOrder{"C"})), (std::vector<std::string>{"C", "A", "B"}));
}

TEST(ZEQDeckManager, AddsLooksUpAndReplacesDecks)
{
    ZEQTest::TemporaryContainer container;
    auto manager = ZEQDeckManager::init();
    NotificationRecorder recorder(manager);
    auto first = makeDeck(manager, identifierFor("Animals"));
    auto second = makeDeck(manager, identifierFor("Animals"));

    EXPECT_EQ(manager->deckWithIdentifier(identifierFor("Animals")), nullptr);
    manager->addDeck(first, false);
    EXPECT_EQ(manager->deckWithIdentifier(identifierFor("Animals")), first);
    EXPECT_EQ(manager->deckWithName("Animals"), first);
    // A name is not a path: one with a step to the parent folder finds nothing, even though its
    // last part is a registered deck.
    EXPECT_EQ(manager->deckWithName("../Animals"), nullptr);
    manager->addDeck(second, true);
    EXPECT_EQ(manager->deckWithIdentifier(identifierFor("Animals")), second) << "the later deck replaces the earlier one";
    EXPECT_EQ(manager->allDecks().size(), 1u);
    // The wait ends at the first notification. Draining the main queue afterwards lets a surplus
    // one arrive, so that the comparison of names would catch it.
    ZEQ_WAIT_UNTIL(recorder.count(ZEQDeckManagerDecksDidChangeNotification) == 1);
    ZEQQueue::drainMain();
    EXPECT_EQ(recorder.names(), std::vector<std::string>{ZEQDeckManagerDecksDidChangeNotification}) << "only the notifying add posts";
}

TEST(ZEQDeckManager, ListsNewlyOfferedDecksFromTheUserDefault)
{
    ZEQTest::TemporaryContainer container;
    auto manager = ZEQDeckManager::init();
    EXPECT_TRUE(manager->newObtainableDecks().empty());
    EXPECT_FALSE(manager->newlyAddedDeckIdentifiers());

    auto d2 = makeDeck(manager, identifierFor("D2"));
    manager->addDeck(d2, false);
    // D1 has no deck in the registry. It stays in the stored default, which therefore counts 2,
    // but the lists of decks and identifiers leave it out.
    manager->setNewlyAddedDeckIdentifiers(ZEQDeckOrder{identifierFor("D1"), identifierFor("D2")});
    EXPECT_EQ(ZEQUserDefaults::standardUserDefaults().arrayForKey("OldObtainableDeckIdentifiers").size(), 2u);
    EXPECT_EQ(manager->newObtainableDecks(), ZEQDeckArray{d2});
    EXPECT_EQ(manager->newDeckIDs(), std::vector<std::string>{identifierFor("D2")});

    // Setting no value removes the default altogether instead of storing an empty array, and
    // newDeckIDs() then returns no value, not an empty list.
    manager->setNewlyAddedDeckIdentifiers(std::nullopt);
    EXPECT_TRUE(ZEQUserDefaults::standardUserDefaults().objectForKey("OldObtainableDeckIdentifiers").isNull());
    EXPECT_FALSE(manager->newDeckIDs());
}

// Notes whether a notification was posted on the main thread (method observers run where it is posted).
struct PostingThreadProbe {
    // Atomic because note() may run on a background thread while the test reads the counts on the
    // main one.
    std::atomic<int> posts{0};
    std::atomic<int> postsOnMain{0};
    void note(const ZEQNotification&)
    {
        ++posts;
        if (ZEQQueue::isMainThread())
            ++postsOnMain;
    }
};

TEST(ZEQDeckManager, DeletesTheDeckFromTheRegistryAndItsFolderInTheBackground)
{
    ZEQTest::TemporaryContainer container;
    auto manager = ZEQDeckManager::init();
    NotificationRecorder recorder(manager);
    auto probe = std::make_shared<PostingThreadProbe>();
    auto token = ZEQNotificationCenter::defaultCenter().addObserver(probe, &PostingThreadProbe::note,
                                                                    ZEQDeckManagerDidDeleteDeckNotification, manager.get());

    // The folder on disk and the registered deck object are made separately and are tied together
    // by the identifier alone.
    std::string folder = writeInstalledDeck(manager->decksDirectoryURL(), identifierFor("Animals"));
    auto deck = makeDeck(manager, identifierFor("Animals"));
    manager->addDeck(deck, false);
    // Two effects with different timing: the registry entry is gone when the call returns, while
    // the folder is removed in the background and reported afterwards. The flag true asks for the
    // registry change to be announced as well.
    manager->deleteDeck(deck, true);
    EXPECT_EQ(manager->deckWithIdentifier(identifierFor("Animals")), nullptr) << "the registry entry goes at once";
    waitForDeletions(recorder, 1);
    EXPECT_FALSE(fs::exists(folder));
    auto entries = recorder.entries();
    // The deletion notice is searched for by name because the recorder also holds the registry
    // change, and nothing here fixes which of the two comes first.
    auto deleted = std::find_if(entries.begin(), entries.end(),
                                [](const auto& e) { return e.name == ZEQDeckManagerDidDeleteDeckNotification; });
    ASSERT_NE(deleted, entries.end());
    EXPECT_EQ(deleted->deck, deck);
    EXPECT_FALSE(deleted->error);
    EXPECT_EQ(recorder.count(ZEQDeckManagerDecksDidChangeNotification), 1u);
    // The recorder may hear of it on the main queue before the posting thread reaches the probe.
    ZEQ_WAIT_UNTIL(probe->posts.load() == 1);
    EXPECT_EQ(probe->postsOnMain.load(), 0) << "the deletion is reported from the background";

    // Deleting again finds no folder: the failure is reported with the deck.
    recorder.clear();
    // The deck is no longer registered and has no folder, yet the call still ends in a notice, now
    // with an error. Clearing the recorder first lets the wait for one deletion count from zero.
    manager->deleteDeck(deck, false);
    waitForDeletions(recorder, 1);
    auto again = recorder.entries();
    ASSERT_EQ(again.size(), 1u) << "no registry change is announced without the notify flag";
    ASSERT_TRUE(again[0].error);
    EXPECT_EQ(again[0].error->code, ZEQFileNoSuchFileError);
    EXPECT_EQ(again[0].deck, deck);
}

// Whatever folder a deck object names, only a folder directly inside the decks folder, named by
// the deck's identifier, is ever removed.
TEST(ZEQDeckManager, DeletesOnlyFoldersDirectlyInsideTheDecksFolder)
{
    ZEQTest::TemporaryContainer container;
    auto manager = ZEQDeckManager::init();
    NotificationRecorder recorder(manager);
    // Animals exists twice under one identifier, outside and inside the decks folder, so deleting
    // by identifier alone would hit the wrong folder. Sports lies within the decks folder but one
    // level too deep.
    const std::string elsewhere = ZEQTest::makeTemporaryFolder("elsewhere");
    std::string outside = writeInstalledDeck(elsewhere, identifierFor("Animals"));
    std::string nested = writeInstalledDeck(manager->decksDirectoryURL() + "/Nested", identifierFor("Sports"));
    std::string sameName = writeInstalledDeck(manager->decksDirectoryURL(), identifierFor("Animals"));

    manager->deleteDeck(ZEQDeckTestAccess::makeDeck(outside), false);
    manager->deleteDeck(ZEQDeckTestAccess::makeDeck(nested), false);
    waitForDeletions(recorder, 2);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(nested));
    EXPECT_TRUE(fs::exists(sameName)) << "a deck of another folder does not stand for the decks folder's deck";
    for (const auto& entry : recorder.entries()) {
        ASSERT_TRUE(entry.error);
        // A refused folder is reported with a code of its own, not the one for a missing file, so
        // the two kinds of failure can be told apart.
        EXPECT_EQ(entry.error->code, ZEQDeckErrorCodeInvalidDeckIdentifier);
    }
}

TEST(ZEQDeckManager, ReadsTheInfosOfAFolder)
{
    ZEQTest::TemporaryContainer container;
    const std::string folder = ZEQTest::makeTemporaryFolder("infos");
    writeInstalledDeck(folder, "installed");
    ZEQDeckTest::writePropertyList(folder + "/withoutContents/Info.plist", ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}}));
    // This folder is called "package" but its list names an identifier, which takes precedence:
    // the info is found under "named".
    ZEQDeckTest::writePropertyList(folder + "/package/ContentInfo.plist",
                                   ZEQValue(ZEQDictionary{{"IAPProductIdentifier", "named"}, {"ContentVersion", "2.0"}}));
    // An empty file suffices, since the package then counts as having contents; the second call
    // below keeps it.
    ZEQDeckTest::writeText(folder + "/package/Contents/Deck.plist", "");
    ZEQDeckTest::writeText(folder + "/stray.txt", "not a deck");

    ZEQTest::LogCapture log;
    auto all = ZEQDeckManager::deckInfosForDirectoryURL(folder, false);
    std::vector<std::string> identifiers;
    for (const auto& [identifier, info] : all)
        identifiers.push_back(identifier);
    // Compared without sorting, so this depends on the result being iterated in the order of its
    // identifiers.
    EXPECT_EQ(identifiers, (std::vector<std::string>{"installed", "named", "withoutContents"}));
    EXPECT_TRUE(log.contains(" -  No info for deck: " + folder + "/stray.txt"));

    // With true, decks without a contents folder are left out, so "installed" and "named" remain.
    auto playable = ZEQDeckManager::deckInfosForDirectoryURL(folder, true);
    EXPECT_EQ(playable.size(), 2u);
    EXPECT_FALSE(playable.count("withoutContents"));
    // A folder that does not exist gives an empty result instead of a failure.
    EXPECT_TRUE(ZEQDeckManager::deckInfosForDirectoryURL(folder + "/none", false).empty());
}
