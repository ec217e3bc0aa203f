/*
 * Loads decks from prepared folders and saves them again, checking the resulting state, the error
 * and the files on disk. A load ends in one state notice followed by its completion, and a
 * successful one first waits for the shared artwork loader. A save writes what the deck holds in
 * memory, so a folder with existing data has to be loaded before it is saved. Failures normally
 * leave the same error in the deck and in the completion and put the deck into the error state; a
 * UserContents folder that cannot be made is the exception that keeps the state. Both operations
 * finish asynchronously, so the tests wait by running the main queue.
 */
#include "NSDate+ZEQAdditions.h"
#include "NSError+ZEQAdditions.h"
#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "ZEQArtworkTestSupport.h"
#include "ZEQBackupExclusion.h"
#include "ZEQDeckTestAccess.h"

#include "ZEQClock.h"
#include "ZEQGroup.h"

#include <sys/xattr.h>
#include <thread>

namespace {

// Start of the deck identifiers used here. With ".Deck.Animals" added it is the folder name as
// well as the "deckIdentifier" that errors carry.
const std::string kBundle = "net.brovix.Brovix";

// Holds paths and nothing else: the deck folder is not created here and nothing is removed at the
// end, so a copied path stays usable after the object is gone. path is built from decks, which
// therefore has to be declared first.
struct DeckFolder {
    std::string decks = ZEQDeckTest::makeDecksFolder();
    std::string path = decks + "/" + kBundle + ".Deck.Animals";
};

// A loader that records that it was asked and answers what the test says.
class RecordingArtworkLoader final : public ZEQDeckArtworkLoading {
public:
    void loadPreferredCoverThumbnail(const std::shared_ptr<ZEQDeck>& deck, ZEQImageCompletion completion) override
    {
        ++requests;
        // The answer is copied when the request arrives, so a later change of the member does not
        // affect a request already under way.
        auto error = answer;
        // Answering in a later turn of the main queue leaves a gap in which a load that did not
        // wait would complete first. The block uses this object, so the loader has to live until
        // the block has run.
        ZEQQueue::main().async([this, completion = std::move(completion), error] {
            answered = true;
            completion(ZEQImage(), error);
        });
    }
    // Atomic because a request may come from another thread, while answered is set on the main
    // queue and read there by the completion.
    std::atomic<int> requests{0};
    bool answered = false;
    std::optional<ZEQError> answer;
};

class ScopedArtworkLoader {
public:
    explicit ScopedArtworkLoader(std::shared_ptr<ZEQDeckArtworkLoading> loader) { ZEQDeckArtworkLoading::setShared(std::move(loader)); }
    // Puts back null and not the loader that was set before, so two of these must not be nested.
    ~ScopedArtworkLoader() { ZEQDeckArtworkLoading::setShared(nullptr); }
};

// An unreadable file fails the test but does not stop it: the caller goes on with an empty value,
// and its own comparison then fails as well.
ZEQValue readInfoPlist(const std::string& folder)
{
    auto value = ZEQPropertyList::readFile(folder + "/Info.plist");
    EXPECT_TRUE(value.ok());
    return value.ok() ? value.value() : ZEQValue();
}

// Finds out by trying, on a throwaway folder, since not every file system keeps user attributes.
// The probe folder is removed again so that it does not stay among the decks.
bool extendedAttributesWork(const std::string& folder)
{
    std::string probe = folder + "/xattr-probe";
    std::filesystem::create_directories(probe);
    // Stores the one byte "1"; flags 0 let the call create or replace the attribute. A return of 0
    // means it was stored.
    bool works = ::setxattr(probe.c_str(), "user.brovix.probe", "1", 1, 0) == 0;
    std::filesystem::remove_all(probe);
    return works;
}

} // namespace

TEST(ZEQDeckLoading, EndsInTheStateTheFolderSupports)
{
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    const std::string yesterday = NSDate::expirationDateStringRepresentation(ZEQDate::now().addingSeconds(-86400));
    // Two days ahead, although it is called tomorrow: the string keeps the day and drops the time,
    // which takes away less than one day, so the date still lies about a day or more in the
    // future.
    const std::string tomorrow = NSDate::expirationDateStringRepresentation(ZEQDate::now().addingSeconds(2 * 86400));
    // An absent info and an empty one are different cases: without Info.plist the load fails,
    // while an empty dictionary loads into the unknown state.
    struct Case {
        const char* name;
        std::optional<ZEQDictionary> info; // none: no Info.plist
        bool contentsFolder;
        ZEQDeckState state;
        std::optional<int> errorCode;
    };
    // The content version decides between playable and obtainable: "1.0" is installed, while "0.0"
    // with a store version of "1.2" is merely on offer. When both dates have passed, the playing
    // date is the one reported. A contents path that climbs out of the resources gives the same
    // error as one that does not exist, and an identifier that cannot be a folder name counts as
    // invalid.
    const Case cases[] = {
        {"no-info-plist", std::nullopt, true, ZEQDeckStateError, ZEQDeckErrorCodeInvalidDeckIdentifier},
        {"nothing-installed", ZEQDictionary{}, true, ZEQDeckStateUnknown, std::nullopt},
        {"contents", ZEQDictionary{{"ContentVersion", "1.0"}}, true, ZEQDeckStatePlayable, std::nullopt},
        {"preview-only", ZEQDictionary{{"ContentVersion", "0.0"}, {"StoreContentVersion", "1.2"}}, true, ZEQDeckStateObtainable,
         std::nullopt},
        {"no-contents-folder", ZEQDictionary{{"ContentVersion", "1.0"}}, false, ZEQDeckStateError, ZEQDeckErrorCodeContentNotAvailable},
        {"missing-main-bundle-contents", ZEQDictionary{{"ContentVersion", "1.0"}, {"MainBundleContentsPath", "Decks/Nowhere"}}, true,
         ZEQDeckStateError, ZEQDeckErrorCodeContentNotAvailable},
        {"main-bundle-contents-outside-the-resources",
         ZEQDictionary{{"ContentVersion", "1.0"}, {"MainBundleContentsPath", "../../../../../../tmp"}}, true, ZEQDeckStateError,
         ZEQDeckErrorCodeContentNotAvailable},
        {"playing-expired-first",
         ZEQDictionary{{"ContentVersion", "1.0"}, {"AllowPlayingUntilDate", yesterday}, {"AllowInstallingUntilDate", yesterday}}, true,
         ZEQDeckStateError, ZEQDeckErrorCodeDeckPlayingExpiredIdentifier},
        {"installation-expired",
         ZEQDictionary{{"ContentVersion", "1.0"}, {"AllowPlayingUntilDate", tomorrow}, {"AllowInstallingUntilDate", yesterday}}, true,
         ZEQDeckStateError, ZEQDeckErrorCodeDeckInstallationExpiredIdentifier},
        {"identifier-that-is-no-folder-name", ZEQDictionary{{"ContentVersion", "1.0"}, {"IAPProductIdentifier", "../x"}}, true,
         ZEQDeckStateError, ZEQDeckErrorCodeInvalidDeckIdentifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeckFolder folder;
        std::filesystem::create_directories(folder.path);
        if (c.info)
            ZEQDeckTest::writePropertyList(folder.path + "/Info.plist", ZEQValue(*c.info));
        if (c.contentsFolder)
            std::filesystem::create_directories(folder.path + "/Contents");
        auto deck = ZEQDeckTestAccess::makeDeck(folder.path);
        // Has to be in place before the load, or the notice would be missed.
        ZEQDeckTest::NotificationCounter states(ZEQDeckStateDidChangeNotification, deck);

        auto error = ZEQDeckTest::load(deck);

        EXPECT_EQ(deck->deckState(), c.state);
        // Stops the test here because the code below reads errorCode as soon as there is an error.
        ASSERT_EQ(error.has_value(), c.errorCode.has_value());
        EXPECT_EQ(deck->error(), error);
        if (error) {
            EXPECT_EQ(error->domain, kZEQDeckErrorDomain);
            EXPECT_EQ(error->code, *c.errorCode);
            EXPECT_EQ(error->userInfoString("deckIdentifier"), kBundle + ".Deck.Animals");
        }
        // One notice per load in all cases, including "nothing-installed", which ends in the
        // unknown state.
        ZEQ_WAIT_UNTIL(states.count() == 1);
    }
}

TEST(ZEQDeckLoading, CopiesTheSavedStateButTakesTheDisplayDateFromDeckPlistOnly)
{
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    DeckFolder folder;
    const std::string tomorrow = NSDate::expirationDateStringRepresentation(ZEQDate::now().addingSeconds(2 * 86400));
    // CardLastIndex is 17 although the stack has three cards, which shows that a load takes the
    // number as it stands. The stack "c", "a", "b" is unsorted so that a changed order would be
    // noticed.
    ZEQDeckTest::writePropertyList(folder.path + "/Info.plist", ZEQValue(ZEQDictionary{{"ContentVersion", "1.3"},
                                                                                       {"StoreContentVersion", "1.1"},
                                                                                       {"PlayInOrder", true},
                                                                                       {"CardsShuffled", ZEQArray{"c", "a", "b"}},
                                                                                       {"CardLastIndex", 17},
                                                                                       {"AllowPlayingUntilDate", tomorrow},
                                                                                       {"AllowInstallingUntilDate", tomorrow},
                                                                                       {"DisplayAfterDate", "2015-06-01T18:00:00Z"}}));
    std::filesystem::create_directories(folder.path + "/Contents");
    auto deck = ZEQDeckTestAccess::makeDeck(folder.path);

    EXPECT_FALSE(ZEQDeckTest::load(deck));

    EXPECT_EQ(deck->contentVersion(), "1.3");
    EXPECT_EQ(deck->storeContentVersion(), "1.1");
    EXPECT_TRUE(deck->playInOrder());
    EXPECT_EQ(deck->cardIDsShuffled(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(deck->cardLastIndex(), 17u);
    // Dates are compared in their written form, because the day is all that the file keeps.
    EXPECT_EQ(NSDate::expirationDateStringRepresentation(*deck->allowPlayingUntilDate()), tomorrow);
    EXPECT_EQ(NSDate::expirationDateStringRepresentation(*deck->allowInstallationUntilDate()), tomorrow);
    // The folder has no Deck.plist, so the date written to Info.plist above has to be ignored.
    EXPECT_FALSE(deck->displayAfterDate());
    EXPECT_EQ(deck->userContentsURL(), folder.path + "/UserContents");
    EXPECT_FALSE(deck->cardSet()) << "loading reads no cards";
}

TEST(ZEQDeckLoading, TakesTheLookFromDeckPlistAndLoadsWithoutOne)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        bool deckPlistFile;   // a Deck.plist with a dark shadow
        bool deckPlistFolder; // a folder in its place
    };
    const Case cases[] = {
        {"deck-plist", true, false},
        {"no-deck-plist", false, false},
        {"deck-plist-that-is-a-folder", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeckFolder folder;
        ZEQDeckTest::writePropertyList(folder.path + "/Info.plist", ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}}));
        std::filesystem::create_directories(folder.path + "/Contents");
        if (c.deckPlistFile)
            ZEQDeckTest::writePropertyList(folder.path + "/Contents/Deck.plist", ZEQValue(ZEQDictionary{{"ZEQDarkShadow", true}}));
        // Something exists at the path but cannot be read as a property list. The load treats this
        // like a missing file and leaves the shadow at its default, false.
        if (c.deckPlistFolder)
            std::filesystem::create_directories(folder.path + "/Contents/Deck.plist");
        auto deck = ZEQDeckTestAccess::makeDeck(folder.path);

        EXPECT_FALSE(ZEQDeckTest::load(deck));

        EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
        EXPECT_EQ(deck->hasDarkShadow(), c.deckPlistFile);
    }
}

TEST(ZEQDeckLoading, UsesContentsInsideTheResourcesInPlace)
{
    // Replaces the resources for this test and has to exist before the load, which resolves the
    // relative contents path against it.
    ZEQDeckTest::TemporaryResources resources;
    std::string contents = resources.path() + "/Decks/Animals/Contents";
    ZEQDeckTest::writeText(contents + "/en.lproj/Deck.strings", "\"DeckTitle\" = \"Animals\";\n");
    DeckFolder folder;
    ZEQDeckTest::writePropertyList(
        folder.path + "/Info.plist",
        ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}, {"MainBundleContentsPath", "Decks/Animals/Contents"}}));
    // The deck's own folder holds Info.plist and no Contents, so a playable state can come from
    // the resources alone.
    auto deck = ZEQDeckTestAccess::makeDeck(folder.path);

    EXPECT_FALSE(ZEQDeckTest::load(deck));

    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
    EXPECT_EQ(deck->mainBundleContentsPath(), "Decks/Animals/Contents");
    // The deck points straight at the folder in the resources; no copy is made in the deck's
    // folder.
    EXPECT_EQ(deck->contentsURL(), contents);
    EXPECT_EQ(deck->localizedTitle(), "Animals");
}

TEST(ZEQDeckLoading, ReportsOnlyAfterTheCoverThumbnailLoaderHasAnswered)
{
    ZEQTest::TemporaryContainer container;
    auto loader = std::make_shared<RecordingArtworkLoader>();
    // The loader answers with an error on purpose, so the test covers both the waiting and the
    // rule that a missing thumbnail is logged without failing the load.
    loader->answer = ZEQFileError(ZEQFileNoSuchFileError, "/nowhere", "No such file.");
    ScopedArtworkLoader scoped(loader);
    DeckFolder folder;
    ZEQDeckTest::writePropertyList(folder.path + "/Info.plist", ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}}));
    std::filesystem::create_directories(folder.path + "/Contents");
    auto deck = ZEQDeckTestAccess::makeDeck(folder.path);
    ZEQTest::LogCapture log;

    bool done = false;
    bool loaderHadAnswered = false;
    deck->loadWithCompletionHandler([&](std::optional<ZEQError> error) {
        EXPECT_FALSE(error) << "a thumbnail error does not fail the load";
        // Has to be noted inside the completion. Read after the wait, it could be true even if the
        // loader had answered too late.
        loaderHadAnswered = loader->answered;
        done = true;
    });
    ZEQ_WAIT_UNTIL(done);
    EXPECT_EQ(loader->requests.load(), 1);
    EXPECT_TRUE(loaderHadAnswered);
    EXPECT_TRUE(log.contains("ZEQDeck::loadWithCompletionHandler:")) << "the log names the operation";
    EXPECT_TRUE(log.contains(" - Error loading thumbnail for deck " + kBundle + ".Deck.Animals: "));

    // A failed load asks for no artwork.
    auto broken = ZEQDeckTestAccess::makeDeck(ZEQDeckTest::makeDecksFolder() + "/" + kBundle + ".Deck.Broken");
    // This folder has no Info.plist, so the load has to report an error; the request count below
    // stays at 1.
    EXPECT_TRUE(ZEQDeckTest::load(broken));
    EXPECT_EQ(loader->requests.load(), 1);
}

// What observers of a load see, in order, on the main thread: the state notice (with the state the
// deck holds then) and the completion.
class LoadObserver {
public:
    explicit LoadObserver(const std::shared_ptr<ZEQDeck>& deck)
        : m_owner(std::make_shared<int>(0))
    {
        // A weak reference, so that watching a deck does not keep it alive; the event text says
        // "gone" if it has been released by then.
        std::weak_ptr<ZEQDeck> weakDeck = deck;
        // Registered for this one deck, which keeps the events apart when several decks load at
        // once. The handler holds this object's address, so the observer must not move while it is
        // registered.
        m_token = ZEQNotificationCenter::defaultCenter().addObserverForName(
            ZEQDeckStateDidChangeNotification, deck.get(), m_owner, [this, weakDeck](const ZEQNotification&) {
                EXPECT_TRUE(ZEQQueue::isMainThread());
                auto deck = weakDeck.lock();
                events.push_back("notice:" + (deck ? deck->deckStateString() : std::string("gone")));
            });
    }
    // The returned handler writes into this object, so the observer has to outlive the load it is
    // passed to.
    ZEQDeckCompletion completion()
    {
        return [this](std::optional<ZEQError> error) {
            EXPECT_TRUE(ZEQQueue::isMainThread());
            events.push_back(error ? "completion:error" : "completion");
        };
    }
    bool completed() const
    {
        // rfind with position 0 tests the start of the text: "completion" and "completion:error"
        // match, "notice:ZEQDeckStatePlayable" does not.
        return std::any_of(events.begin(), events.end(), [](const std::string& event) { return event.rfind("completion", 0) == 0; });
    }

    std::vector<std::string> events;

private:
    std::shared_ptr<int> m_owner;
    ZEQObserverToken m_token;
};

TEST(ZEQDeckLoading, ObserversSeeTheStateNoticeBeforeTheCompletion)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        // A function and not a path, so the folder is made when its case runs.
        std::function<std::string()> makeFolder;
        std::vector<std::string> expected;
    };
    // The cases cover three ways through a load: no cover to read, a cover read on the deck's
    // queue, and a failure without Info.plist. The notice comes before the completion in all of
    // them.
    const Case cases[] = {
        {"playable-without-cover",
         [] {
             DeckFolder folder;
             ZEQDeckTest::writePropertyList(folder.path + "/Info.plist", ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}}));
             std::filesystem::create_directories(folder.path + "/Contents");
             return folder.path;
         },
         {"notice:ZEQDeckStatePlayable", "completion"}},
        {"playable-with-cover-read-on-the-decks-queue",
         [] { return ZEQArtworkTest::makeDeckFolder("Covered", "deck-with-overlays"); },
         {"notice:ZEQDeckStatePlayable", "completion"}},
        {"failed", [] { return DeckFolder().path; }, {"notice:ZEQDeckStateError", "completion:error"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto deck = ZEQDeckTestAccess::makeDeck(c.makeFolder());
        LoadObserver observer(deck);

        deck->loadWithCompletionHandler(observer.completion());
        ZEQ_WAIT_UNTIL(observer.completed());
        // Nothing arrives after the completion either.
        ZEQQueue::runMainUntil([] { return false; }, 0.05);

        EXPECT_EQ(observer.events, c.expected);
        ZEQArtworkTest::settleImageCache(deck);
    }

    // Many decks at once: each deck's notice still comes before its completion, exactly once each.
    std::vector<std::shared_ptr<ZEQDeck>> decks;
    // Held by pointer because the registered handlers keep the observers' addresses, which a
    // growing vector of plain objects would change.
    std::vector<std::unique_ptr<LoadObserver>> observers;
    for (int i = 0; i < 8; ++i) {
        DeckFolder folder;
        ZEQDeckTest::writePropertyList(folder.path + "/Info.plist", ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}}));
        std::filesystem::create_directories(folder.path + "/Contents");
        decks.push_back(ZEQDeckTestAccess::makeDeck(folder.path));
        observers.push_back(std::make_unique<LoadObserver>(decks.back()));
    }
    // Loads start after all decks and observers exist, so they overlap and no early notice is
    // lost.
    for (std::size_t i = 0; i < decks.size(); ++i)
        decks[i]->loadWithCompletionHandler(observers[i]->completion());
    ZEQ_WAIT_UNTIL(std::all_of(observers.begin(), observers.end(), [](const auto& o) { return o->completed(); }));
    ZEQQueue::runMainUntil([] { return false; }, 0.05);
    for (const auto& observer : observers)
        EXPECT_EQ(observer->events, (std::vector<std::string>{"notice:ZEQDeckStatePlayable", "completion"}));
}

TEST(ZEQDeckSaving, WritesExactlyTheKeysOfTheFormat)
{
    ZEQTest::TemporaryContainer container;
    // Makes a card with nothing but an identifier, which is all that a saved stack keeps of it.
    auto card = [](const char* identifier) { return ZEQCard::cardWithImageURL(std::nullopt, "", identifier, ZEQDeckTypeDefault); };
    const ZEQDate day = *NSDate::dateWithExpirationDateStringRepresentation("2031-04-05");
    // expected is the complete content of Info.plist, so a key that is written but not listed
    // fails the case just like a missing one.
    struct Case {
        const char* name;
        std::function<void(ZEQDeck&)> setUp;
        ZEQDictionary expected;
    };
    // PlayInOrder is written for a custom deck when it is true; a default deck with it set and a
    // custom deck without it both leave it out. A deck without a stack writes neither card key,
    // but an empty stack is a stack: it writes an empty list and index 0.
    const Case cases[] = {
        {"new-deck", [](ZEQDeck&) {}, {{"ContentVersion", "0.0"}, {"StoreContentVersion", "0.0"}}},
        {"play-in-order-of-a-default-deck-is-not-written",
         [](ZEQDeck& deck) { deck.setPlayInOrder(true); },
         {{"ContentVersion", "0.0"}, {"StoreContentVersion", "0.0"}}},
        {"custom-deck-not-in-order",
         [](ZEQDeck& deck) { deck.setDeckType(ZEQDeckTypeCustom); },
         {{"ContentVersion", "0.0"}, {"StoreContentVersion", "0.0"}}},
        {"everything",
         [&](ZEQDeck& deck) {
             deck.setDeckType(ZEQDeckTypeCustom);
             deck.setPlayInOrder(true);
             deck.setContentVersion("1.3");
             deck.setStoreContentVersion("1.1");
             deck.setMainBundleContentsPath("Decks/Animals/Contents");
             deck.setAllowPlayingUntilDate(day);
             deck.setAllowInstallationUntilDate(day);
             // This date and the remote version below are set but missing from the expected keys:
             // neither belongs to the saved format.
             deck.setDisplayAfterDate(day);
             deck.setRemoteContentVersion("9.9");
             deck.setShuffledCardSet(ZEQCardSet{card("c"), card("a"), card("b")});
             deck.setCardLastIndex(2);
         },
         {{"ContentVersion", "1.3"},
          {"StoreContentVersion", "1.1"},
          {"MainBundleContentsPath", "Decks/Animals/Contents"},
          {"PlayInOrder", true},
          {"AllowPlayingUntilDate", "2031-04-05"},
          {"AllowInstallingUntilDate", "2031-04-05"},
          {"CardsShuffled", ZEQArray{"c", "a", "b"}},
          {"CardLastIndex", 2}}},
        {"empty-stack",
         [](ZEQDeck& deck) { deck.setShuffledCardSet(ZEQCardSet{}); },
         {{"ContentVersion", "0.0"}, {"StoreContentVersion", "0.0"}, {"CardsShuffled", ZEQArray{}}, {"CardLastIndex", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeckFolder folder;
        // The deck folder does not exist yet, so the save has to create it.
        auto deck = ZEQDeckTestAccess::makeDeck(folder.path);
        c.setUp(*deck);

        EXPECT_FALSE(ZEQDeckTest::save(deck));

        ZEQValue written = readInfoPlist(folder.path);
        EXPECT_EQ(written, ZEQValue(c.expected)) << written.description();
    }
}

TEST(ZEQDeckSaving, SavingTwiceWritesIdenticalBytesAndLoadsBackTheSameState)
{
    ZEQTest::TemporaryContainer container;
    DeckFolder folder;
    std::filesystem::create_directories(folder.path + "/Contents");
    auto deck = ZEQDeckTestAccess::makeDeck(folder.path);
    // "1.10" would come back as "1.1" if versions were handled as numbers.
    deck->setContentVersion("1.10");
    deck->setAllowPlayingUntilDate(NSDate::dateWithExpirationDateStringRepresentation("2099-12-31"));
    // The order "b", "a" would be lost if the stack were sorted on the way to disk or back.
    deck->setShuffledCardSet(ZEQCardSet{ZEQCard::cardWithImageURL(std::nullopt, "", "b", ZEQDeckTypeDefault),
                                        ZEQCard::cardWithImageURL(std::nullopt, "", "a", ZEQDeckTypeDefault)});
    deck->setCardLastIndex(1);

    EXPECT_FALSE(ZEQDeckTest::save(deck));
    auto first = ZEQTest::readBytes(folder.path + "/Info.plist");
    EXPECT_FALSE(ZEQDeckTest::save(deck));
    // Compares bytes and not values, so the order of the keys and the formatting have to be stable
    // as well.
    EXPECT_EQ(ZEQTest::readBytes(folder.path + "/Info.plist"), first);

    auto reloaded = ZEQDeckTestAccess::makeDeck(folder.path);
    EXPECT_FALSE(ZEQDeckTest::load(reloaded));
    EXPECT_EQ(reloaded->contentVersion(), "1.10");
    EXPECT_EQ(reloaded->cardIDsShuffled(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(reloaded->cardLastIndex(), 1u);
    EXPECT_EQ(NSDate::expirationDateStringRepresentation(*reloaded->allowPlayingUntilDate()), "2099-12-31");
}

TEST(ZEQDeckSaving, KeepsTheLoadedStackWhenTheStackWasNotRestoredYet)
{
    ZEQTest::TemporaryContainer container;
    DeckFolder folder;
    std::filesystem::create_directories(folder.path + "/Contents");
    ZEQDeckTest::writePropertyList(
        folder.path + "/Info.plist",
        ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}, {"CardsShuffled", ZEQArray{"c", "a", "b"}}, {"CardLastIndex", 2}}));
    auto deck = ZEQDeckTestAccess::makeDeck(folder.path);
    EXPECT_FALSE(ZEQDeckTest::load(deck));
    // This is the state the test is about: the load has filled the identifiers, but the cards
    // themselves are not in memory yet. A save that looked at the card set alone would drop the
    // stored stack and the player's position in it.
    ASSERT_FALSE(deck->shuffledCardSet());

    EXPECT_FALSE(ZEQDeckTest::save(deck));

    ZEQValue written = readInfoPlist(folder.path);
    EXPECT_EQ(written["CardsShuffled"], ZEQValue(ZEQArray{"c", "a", "b"}));
    EXPECT_EQ(written["CardLastIndex"], ZEQValue(2));
}

TEST(ZEQDeckSaving, LeavesTheStateAsItIsWhenTheSaveSucceeds)
{
    ZEQTest::TemporaryContainer container;
    DeckFolder folder;
    auto deck = ZEQDeckTestAccess::makeDeck(folder.path);
    // A state that is neither the initial nor an error state, so a save that put in a value of its
    // own would be noticed.
    deck->setDeckState(ZEQDeckStateDownloadingContent);
    EXPECT_FALSE(ZEQDeckTest::save(deck));
    EXPECT_EQ(deck->deckState(), ZEQDeckStateDownloadingContent);
    EXPECT_FALSE(deck->error());

    // A state set while the save waits for the folder must stand: a reader holds the folder
    // until the state has changed.
    ZEQSemaphore claimed;
    ZEQSemaphore release;
    // Claims the folder on another thread and keeps it until released, because the main thread has
    // to stay free to start the save and run its queue.
    std::thread reader([&] {
        NSFileCoordinator::coordinateReadingItemAtURL(folder.path, 0, nullptr, [&](const std::string&) {
            claimed.signal();
            release.wait(20);
        });
    });
    // The save must not start before the reader has the folder, or it could finish without having
    // to wait.
    ASSERT_TRUE(claimed.wait(20));
    bool done = false;
    std::optional<ZEQError> error;
    deck->saveWithCompletionHandler([&](std::optional<ZEQError> failure) {
        error = failure;
        done = true;
    });
    // Gives the save time to begin and reach the claimed folder before the state changes.
    ZEQQueue::runMainUntil([] { return false; }, 0.05);
    // Has to come before the release: the save is still pending, and when it ends it must not
    // bring back the state it started with.
    deck->setDeckState(ZEQDeckStatePlayable);
    release.signal();
    reader.join();
    ZEQ_WAIT_UNTIL(done);
    EXPECT_FALSE(error);
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
}

TEST(ZEQDeckSaving, FailuresEndInTheErrorStateWithAnError)
{
    ZEQTest::TemporaryContainer container;
    // Without deckErrorCode the error has to come from a domain other than the deck's own. A null
    // logLine means that the log is not checked.
    struct Case {
        const char* name;
        std::function<std::string(const std::string& decks)> makeFolder;
        std::optional<int> deckErrorCode; // none: the platform's own error
        bool custom = false;              // a custom deck with a card table to write
        const char* logLine = nullptr;
    };
    // The obstacles are made in the file system itself. A plain file in the middle of the path
    // keeps folders from being created below it. A folder named like the target file, with
    // something inside, cannot be replaced by writing a file there.
    const Case cases[] = {
        {"folder-cannot-be-created",
         [](const std::string& decks) {
             ZEQTest::writeBytes(decks + "/file", "a file where a folder would have to be");
             return decks + "/file/" + kBundle + ".Deck.Animals";
         },
         std::nullopt},
        {"info-plist-cannot-be-written",
         [](const std::string& decks) {
             std::string path = decks + "/" + kBundle + ".Deck.Animals";
             std::filesystem::create_directories(path + "/Info.plist/occupied");
             return path;
         },
         ZEQDeckErrorCodeFileWritingFailed, false, ": TODO: Could not update Deck.plist for deck "},
        {"user-table-cannot-be-written",
         [](const std::string& decks) {
             std::string path = decks + "/" + kBundle + ".Deck.Animals";
             std::filesystem::create_directories(path + "/UserContents/Cards.strings/occupied");
             return path;
         },
         ZEQDeckErrorCodeFileWritingFailed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto deck = ZEQDeckTestAccess::makeDeck(c.makeFolder(ZEQDeckTest::makeDecksFolder()));
        // Starts out playable so that the change to the error state is visible.
        deck->setDeckState(ZEQDeckStatePlayable);
        // Without the custom type and a card table the save would not write Cards.strings and
        // would not meet the blocked path.
        if (c.custom) {
            deck->setDeckType(ZEQDeckTypeCustom);
            deck->setCustomCardsLocalizations(std::make_shared<const ZEQDictionary>(ZEQDictionary{{"A1", "Watering can"}}));
        }
        ZEQTest::LogCapture log;

        auto error = ZEQDeckTest::save(deck);

        EXPECT_EQ(deck->deckState(), ZEQDeckStateError);
        ASSERT_TRUE(error);
        EXPECT_EQ(deck->error(), error);
        if (c.deckErrorCode) {
            EXPECT_EQ(error->domain, kZEQDeckErrorDomain);
            EXPECT_EQ(error->code, *c.deckErrorCode);
            EXPECT_EQ(error->userInfoString("deckIdentifier"), kBundle + ".Deck.Animals");
            // The deck's own error wraps the one that caused it, so the reason for the failed
            // write is not lost.
            EXPECT_TRUE(error->underlyingError);
        } else {
            EXPECT_NE(error->domain, kZEQDeckErrorDomain);
        }
        if (c.logLine) {
            EXPECT_TRUE(log.contains(c.logLine + kBundle + ".Deck.Animals"));
        }
    }
}

TEST(ZEQDeckSaving, WritesTheUserTablesOfCustomDecksOnly)
{
    ZEQTest::TemporaryContainer container;
    // The same two tables are given to a default and a custom deck, so the type alone decides
    // whether they are written.
    auto title = std::make_shared<const ZEQDictionary>(
        ZEQDictionary{{"DeckTitle", "Garden party"}, {"DeckCustomImagePlacementDict", ZEQDictionary{{"scale", 1.5}}}});
    auto terms = std::make_shared<const ZEQDictionary>(ZEQDictionary{{"A1", "Watering can"}});

    DeckFolder plain;
    auto defaultDeck = ZEQDeckTestAccess::makeDeck(plain.path);
    defaultDeck->setCustomDeckLocalizations(title);
    defaultDeck->setCustomCardsLocalizations(terms);
    EXPECT_FALSE(ZEQDeckTest::save(defaultDeck));
    // The save succeeds and leaves the tables out without reporting it: not even the folder for
    // them is made.
    EXPECT_FALSE(std::filesystem::exists(plain.path + "/UserContents"));

    DeckFolder custom;
    std::filesystem::create_directories(custom.path + "/Contents");
    auto customDeck = ZEQDeckTestAccess::makeDeck(custom.path);
    customDeck->setDeckType(ZEQDeckTypeCustom);
    customDeck->setContentVersion("1.0");
    customDeck->setCustomDeckLocalizations(title);
    customDeck->setCustomCardsLocalizations(terms);
    EXPECT_FALSE(ZEQDeckTest::save(customDeck));
    // The files are XML property lists; reading them back keeps the placement dictionary.
    auto deckStrings = ZEQTest::readBytes(custom.path + "/UserContents/Deck.strings");
    EXPECT_EQ(std::string(deckStrings.begin(), deckStrings.begin() + 5), "<?xml");
    // Reads the tables from disk again; without this the comparison would see the objects set
    // above.
    customDeck->loadLocalizations();
    ASSERT_TRUE(customDeck->customDeckLocalizations());
    EXPECT_EQ(*customDeck->customDeckLocalizations(), *title);
    EXPECT_EQ(*customDeck->customCardsLocalizations(), *terms);

    // An absent table leaves the file that is there.
    customDeck->setCustomCardsLocalizations(nullptr);
    EXPECT_FALSE(ZEQDeckTest::save(customDeck));
    EXPECT_TRUE(std::filesystem::exists(custom.path + "/UserContents/Cards.strings"));
}

TEST(ZEQDeckSaving, ReportsAUserContentsFolderThatCannotBeMadeWithoutTouchingTheState)
{
    ZEQTest::TemporaryContainer container;
    DeckFolder folder;
    // Blocks the UserContents folder itself. In the failure test before, the folder could be made
    // and a table inside it could not be written, which ended in the error state.
    ZEQTest::writeBytes(folder.path + "/UserContents", "a file where a folder would have to be");
    auto deck = ZEQDeckTestAccess::makeDeck(folder.path);
    deck->setDeckType(ZEQDeckTypeCustom);
    deck->setDeckState(ZEQDeckStatePlayable);

    auto error = ZEQDeckTest::save(deck);

    ASSERT_TRUE(error);
    EXPECT_EQ(deck->error(), error);
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
    // Info.plist was written although the user's folder failed, so the deck's own state is not
    // lost with it.
    EXPECT_TRUE(std::filesystem::exists(folder.path + "/Info.plist"));
}

// A deck's folder is excluded from backup unless the deck is playable and its type is not the
// default one. The mark is worked out again at each save, so it follows the deck's state.
TEST(ZEQDeckSaving, MarksTheFolderForBackupOnlyForPlayableDecksTheUserMade)
{
    ZEQTest::TemporaryContainer container;
    // Where attributes cannot be stored, the exclusion mark could not be read back, so the test is
    // skipped instead of failing.
    if (!extendedAttributesWork(ZEQDeckTest::makeDecksFolder()))
        GTEST_SKIP() << "the file system of the temporary folder keeps no extended attributes";
    struct Case {
        ZEQDeckType type;
        ZEQDeckState state;
        bool excluded;
    };
    // Type and state both count: a custom deck is kept in the backup when playable and excluded
    // when its state is unknown. An unknown type is treated like a deck the user made, so the
    // default type is the one singled out.
    const Case cases[] = {
        {ZEQDeckTypeDefault, ZEQDeckStatePlayable, true},
        {ZEQDeckTypeCustom, ZEQDeckStatePlayable, false},
        {ZEQDeckTypeCustom, ZEQDeckStateUnknown, true},
        {ZEQDeckTypeScavengerHunt, ZEQDeckStatePlayable, false},
        {ZEQDeckTypeScavengerHunt, ZEQDeckStateDownloadingContent, true},
        {ZEQDeckTypeUnknown, ZEQDeckStatePlayable, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.state));
        DeckFolder folder;
        auto deck = ZEQDeckTestAccess::makeDeck(folder.path);
        deck->setDeckType(c.type);
        deck->setDeckState(c.state);
        EXPECT_FALSE(ZEQDeckTest::save(deck));
        EXPECT_EQ(ZEQBackupExclusion::isExcludedFromBackup(folder.path), c.excluded);
    }
    // The mark goes again when the deck becomes playable.
    DeckFolder folder;
    auto deck = ZEQDeckTestAccess::makeDeck(folder.path);
    // No state is set, so the first save finds a deck that is not playable and sets the mark that
    // the second save has to remove.
    deck->setDeckType(ZEQDeckTypeCustom);
    EXPECT_FALSE(ZEQDeckTest::save(deck));
    EXPECT_TRUE(ZEQBackupExclusion::isExcludedFromBackup(folder.path));
    deck->setDeckState(ZEQDeckStatePlayable);
    EXPECT_FALSE(ZEQDeckTest::save(deck));
    EXPECT_FALSE(ZEQBackupExclusion::isExcludedFromBackup(folder.path));
}

TEST(ZEQDeckLoading, LoadsAndSavesOfManyDecksOverlapSafely)
{
    ZEQTest::TemporaryContainer container;
    std::vector<std::shared_ptr<ZEQDeck>> decks;
    std::string decksFolder = ZEQDeckTest::makeDecksFolder();
    // The decks share one decks folder and differ by name, D0 to D11, so their work overlaps
    // without two decks using the same files.
    for (int i = 0; i < 12; ++i) {
        std::string path = decksFolder + "/" + kBundle + ".Deck.D" + std::to_string(i);
        ZEQDeckTest::writePropertyList(path + "/Info.plist", ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}}));
        ZEQDeckTest::writeText(path + "/Contents/Deck.strings", "\"DeckTitle\" = \"D\";\n");
        decks.push_back(ZEQDeckTestAccess::makeDeck(path));
    }
    // Saves write what the deck holds in memory, so the first load must have filled it; after
    // that, loads and saves of the same folders may run in any order.
    std::atomic<int> finished{0};
    for (const auto& deck : decks)
        deck->loadWithCompletionHandler([&](std::optional<ZEQError> error) {
            EXPECT_FALSE(error);
            ++finished;
        });
    ZEQ_WAIT_UNTIL(finished.load() == 12);
    for (const auto& deck : decks) {
        // Saves and loads are queued without waiting in between, so those of one deck overlap too,
        // not just those of different decks.
        for (int round = 0; round < 3; ++round) {
            deck->saveWithCompletionHandler([&](std::optional<ZEQError> error) {
                EXPECT_FALSE(error);
                ++finished;
            });
            deck->loadWithCompletionHandler([&](std::optional<ZEQError> error) {
                EXPECT_FALSE(error);
                ++finished;
            });
        }
    }
    // 12 first loads plus 12 decks with 3 rounds of one save and one load: 12 + 12 * 6 = 84. The
    // handlers count into a local variable, so the test has to stay here until all have reported.
    ZEQ_WAIT_UNTIL(finished.load() == 12 + 12 * 6);
    for (const auto& deck : decks) {
        EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
        // Read from disk, so a save that had written a half-loaded deck would show up as a
        // different version.
        EXPECT_EQ(readInfoPlist(deck->presentedItemURL())["ContentVersion"], ZEQValue("1.0"));
    }
}
