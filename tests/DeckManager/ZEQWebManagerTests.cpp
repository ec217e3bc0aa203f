/*
 * Runs the web manager against a local HTTP server that serves a temporary folder, and checks
 * catalogue loads, file downloads, synchronous text reads and the addresses it builds. A test
 * writes files below the host's brovix folder, makes a manager on a base address and waits for a
 * completion to fill an outcome. A path segment such as __status-503 or __stall picks how the
 * server answers. Catalogue completions come on the main thread, so waiting has to keep the main
 * queue running; download completions come on the manager's delegate queue, except for local
 * files, which are answered on the main queue.
 */
#include "ZEQWebManager.h"

#include "ZEQClock.h"
#include "ZEQDeckTestAccess.h"
#include "ZEQHTTPClient.h"
#include "ZEQHTTPTestServer.h"
#include "ZEQOperationQueue.h"
#include "ZEQTestSupport.h"
#include "ZEQUserDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

const std::string kWordIdentifier = ZEQAppEnvironment::kWordBundleIdentifier;

// Builds a catalogue entry that is complete by default. Values in extra replace the defaults key
// by key, so {"ContentVersion", nullptr} turns the version "1.0" into a null and a given
// DeckIdentifier replaces the built one.
ZEQDictionary entry(const std::string& name, ZEQDictionary extra = {})
{
    ZEQDictionary dictionary = {{"DeckIdentifier", kWordIdentifier + ".Deck." + name}, {"ContentVersion", "1.0"}};
    for (auto& [key, value] : extra)
        dictionary[key] = value;
    return dictionary;
}

// What one catalogue load reported. A failure leaves entries without a value, while a catalogue
// without decks gives an empty array, so the two can be told apart. A plain bool is enough for
// done because the completion and the wait both run on the main thread.
struct CatalogueOutcome {
    bool done = false;
    std::shared_ptr<ZEQWebGlobalSettingsInfo> settings;
    std::optional<ZEQDeckWebInfoArray> entries;
    std::optional<ZEQError> error;
};

// What one download reported, filled from two threads: progress on the main queue, the rest on the
// queue of the completion. Only done and completions are atomic, so the other fields are to be
// read after done has been seen.
struct DownloadOutcome {
    std::atomic<bool> done{false};
    // Counts the calls, since done alone would look the same after a second completion.
    std::atomic<int> completions{0};
    std::optional<std::string> location;
    bool fileExistedInCompletion = false;
    std::string queueName;
    std::optional<ZEQError> error;
    std::vector<float> progress;
    bool progressOnMain = true;
};

class ZEQWebManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host = ZEQTest::makeTemporaryFolder("web-host");
        fs::create_directories(m_host + "/brovix");
        // The tests look only at how this is transferred, never inside it, so 200,000 equal bytes
        // serve as the archive.
        std::string blob(200'000, 'z');
        ZEQTest::writeBytes(m_host + "/brovix/blob.zip", blob);
        m_server = std::make_unique<ZEQTest::HTTPTestServer>(m_host, ZEQTest::fixturesPath() + "/support", m_host + "-requests.log");
    }

    // The name matches the last part of deckIdentifiersURL, so what a test writes here is what a
    // manager based on the server's brovix/ address fetches.
    std::string catalogueFile(bool staging = false) const
    {
        return m_host + "/brovix/" + kWordIdentifier + (staging ? ".Decks-Staging.plist" : ".Decks.plist");
    }

    // Turns the asynchronous load into a call that returns its outcome. The completion is
    // delivered on the main thread, which is this one, so the wait must run the main queue; simply
    // blocking would keep the completion from ever arriving.
    CatalogueOutcome loadCatalogue(ZEQWebManager& manager)
    {
        CatalogueOutcome outcome;
        manager.loadDecksPlistWithCompletionHandler([&](std::shared_ptr<ZEQWebGlobalSettingsInfo> settings,
                                                        std::optional<ZEQDeckWebInfoArray> entries, std::optional<ZEQError> error) {
            EXPECT_TRUE(ZEQQueue::isMainThread());
            outcome = {true, std::move(settings), std::move(entries), std::move(error)};
        });
        EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return outcome.done; }, 20.0));
        return outcome;
    }

    // Starts a download and returns before it ends; the caller waits for done. Both callbacks
    // share ownership of the outcome, because they run after this function has returned.
    std::shared_ptr<DownloadOutcome> download(ZEQWebManager& manager, const std::string& url)
    {
        auto outcome = std::make_shared<DownloadOutcome>();
        manager.loadResourceWithURL(
            url,
            [outcome](float fraction) {
                // One call off the main thread leaves this false for good, whatever later calls
                // do.
                outcome->progressOnMain = outcome->progressOnMain && ZEQQueue::isMainThread();
                outcome->progress.push_back(fraction);
            },
            [outcome](std::optional<std::string> location, std::optional<ZEQError> error) {
                auto* queue = ZEQOperationQueue::currentQueue();
                // The main thread is tested first; elsewhere the name comes from the current
                // operation queue, if there is one.
                outcome->queueName = ZEQQueue::isMainThread() ? "main" : (queue ? queue->name() : "");
                outcome->location = location;
                // Looked up inside the completion, because the downloaded file is removed soon
                // afterwards and a later check would miss it.
                outcome->fileExistedInCompletion = location && fs::exists(*location);
                outcome->error = error;
                outcome->completions.fetch_add(1);
                // Set last, so a waiter that sees it finds the other completion fields already
                // written.
                outcome->done = true;
            });
        return outcome;
    }

    std::string m_host;
    std::unique_ptr<ZEQTest::HTTPTestServer> m_server;
};

} // namespace

TEST_F(ZEQWebManagerTest, CatalogueIsNamedByBundleIdentifierAndStagingMode)
{
    ZEQTest::TemporaryContainer word;
    auto manager = ZEQWebManager::initWithBaseURL("http://127.0.0.1:8765/brovix/");
    EXPECT_EQ(manager->deckIdentifiersURL(), "http://127.0.0.1:8765/brovix/net.brovix.Brovix.Decks.plist");
    ZEQUserDefaults::standardUserDefaults().setBool(true, "ZEQAppStagingModeEnabled");
    // The same manager now gives another address, so the staging setting is read at each call and
    // not fixed when the manager is made.
    EXPECT_EQ(manager->deckIdentifiersURL(), "http://127.0.0.1:8765/brovix/net.brovix.Brovix.Decks-Staging.plist");

    // A container of the other edition changes the bundle identifier, and with it the file name,
    // while the first container still exists.
    ZEQTest::TemporaryContainer tamlo(ZEQEdition::Tamlo);
    auto tamloManager = ZEQWebManager::initWithBaseURL("http://127.0.0.1:8765/tamlo/");
    EXPECT_EQ(tamloManager->deckIdentifiersURL(), "http://127.0.0.1:8765/tamlo/net.brovix.BrovixTamlo.Decks.plist");
}

// Six items go in and three come out. The null version, the string and the identifier with ../
// steps cost the whole item; a bad address or a store version of the wrong type costs only that
// field.
TEST_F(ZEQWebManagerTest, CatalogueKeepsUsableEntriesInOrderAndDropsTheRest)
{
    ZEQTest::TemporaryContainer container;
    ZEQDeckTest::writePropertyList(
        catalogueFile(),
        ZEQValue(ZEQDictionary{
            {"Decks",
             ZEQArray{
                 entry("First", {{"DownloadContentsURL", m_server->url("brovix/First.zip")}}),
                 entry("NoVersion", {{"ContentVersion", nullptr}}),
                 "not a dictionary",
                 entry("Sneaky", {{"DeckIdentifier", kWordIdentifier + ".Deck.../../../Outside"}}),
                 entry("Local", {{"DownloadContentsURL", "file:///etc/passwd"}, {"StoreContentsURL", "javascript:alert(1)"}}),
                 entry("Last", {{"StoreContentVersion", 7}}),
             }},
            {"NewDecksArtworkURL", m_server->url("brovix/artwork.zip")},
            {"Unknown", "ignored"},
        }));
    auto manager = ZEQWebManager::initWithBaseURL(m_server->url("brovix/"));
    auto outcome = loadCatalogue(*manager);
    ASSERT_FALSE(outcome.error) << outcome.error->description();
    ASSERT_TRUE(outcome.entries);
    std::vector<std::string> identifiers;
    for (const auto& info : *outcome.entries)
        identifiers.push_back(info->deckIdentifier());
    EXPECT_EQ(identifiers,
              (std::vector<std::string>{kWordIdentifier + ".Deck.First", kWordIdentifier + ".Deck.Local", kWordIdentifier + ".Deck.Last"}));
    EXPECT_EQ((*outcome.entries)[0]->downloadContentsURL(), m_server->url("brovix/First.zip"));
    EXPECT_FALSE((*outcome.entries)[1]->downloadContentsURL()) << "only http and https addresses are kept";
    EXPECT_FALSE((*outcome.entries)[1]->storeContentsURL());
    // The store version was given as the number 7, not as a string, and so counts as absent while
    // its entry stays.
    EXPECT_FALSE((*outcome.entries)[2]->storeContentVersion());
    ASSERT_TRUE(outcome.settings);
    EXPECT_EQ(outcome.settings->decksButtonArtworkURL(), m_server->url("brovix/artwork.zip"));
}

// Each row pairs a server behaviour and a catalogue file with the expected error code. HTTP
// failures carry the status itself as the code, and a status of 399 still counts as success, so
// the limit lies at 400.
TEST_F(ZEQWebManagerTest, CatalogueFailuresComeBackAsErrors)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        std::string base;
        // Run just before the load, not when the table is built: the rows share one catalogue
        // file, and each replaces or removes what the row before it left.
        std::function<void()> write;
        std::optional<std::int64_t> code; // none: success with no entries
    };
    const Case cases[] = {
        {"no file", m_server->url("brovix/"), [&] { fs::remove(catalogueFile()); }, 404},
        {"server error", m_server->url("__status-503/brovix/"), [&] { ZEQDeckTest::writeText(catalogueFile(), "x"); }, 503},
        {"status 399 is read", m_server->url("__status-399/brovix/"),
         [&] { ZEQDeckTest::writePropertyList(catalogueFile(), ZEQValue(ZEQDictionary{})); }, std::nullopt},
        {"web page", m_server->url("__type-text~html/brovix/"),
         [&] { ZEQDeckTest::writePropertyList(catalogueFile(), ZEQValue(ZEQDictionary{})); }, ZEQURLErrorBadServerResponse},
        {"cut short", m_server->url("__truncate/brovix/"),
         [&] {
             ZEQDeckTest::writePropertyList(catalogueFile(), ZEQValue(ZEQDictionary{{"Decks", ZEQArray{entry("A")}}}));
         },
         ZEQURLErrorNetworkConnectionLost},
        {"root is a string", m_server->url("brovix/"), [&] { ZEQDeckTest::writePropertyList(catalogueFile(), ZEQValue("Decks")); },
         ZEQPropertyListReadCorruptError},
        {"no Decks", m_server->url("brovix/"), [&] { ZEQDeckTest::writePropertyList(catalogueFile(), ZEQValue(ZEQDictionary{})); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        auto manager = ZEQWebManager::initWithBaseURL(c.base);
        auto outcome = loadCatalogue(*manager);
        // A load gives either an error alone or both entries and settings. An empty root
        // dictionary is a success with no decks.
        if (c.code) {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->code, *c.code) << outcome.error->description();
            EXPECT_FALSE(outcome.entries);
            EXPECT_FALSE(outcome.settings);
        } else {
            EXPECT_FALSE(outcome.error);
            ASSERT_TRUE(outcome.entries);
            EXPECT_TRUE(outcome.entries->empty());
            EXPECT_TRUE(outcome.settings);
        }
    }
}

TEST_F(ZEQWebManagerTest, CatalogueFromABinaryPropertyList)
{
    ZEQTest::TemporaryContainer container;
    // Python's plistlib writes the file, so the reader meets a binary list that the program's own
    // writer did not produce. The script sits in double quotes for the shell and therefore uses
    // only single quotes itself.
    const std::string script = "import plistlib,sys; plistlib.dump({'Decks': [{'DeckIdentifier': '" + kWordIdentifier
                               + ".Deck.Binary', 'ContentVersion': '2.1'}]}, open(sys.argv[1], 'wb'), fmt=plistlib.FMT_BINARY)";
    ASSERT_EQ(std::system((std::string(ZEQTest::python3()) + " -c \"" + script + "\" '" + catalogueFile() + "'").c_str()), 0);
    auto manager = ZEQWebManager::initWithBaseURL(m_server->url("brovix/"));
    auto outcome = loadCatalogue(*manager);
    ASSERT_TRUE(outcome.entries);
    ASSERT_EQ(outcome.entries->size(), 1u);
    EXPECT_EQ(outcome.entries->front()->contentVersion(), "2.1");
}

// Uses virtual time to bracket the limit: nothing may have ended at 19 seconds, and the time-out
// must come within the steps that follow.
TEST_F(ZEQWebManagerTest, SilentCatalogueServerTimesOutAfterTwentySeconds)
{
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    auto manager = ZEQWebManager::initWithBaseURL(m_server->url("__stall/brovix/"));
    CatalogueOutcome outcome;
    manager->loadDecksPlistWithCompletionHandler([&](auto settings, auto entries, std::optional<ZEQError> error) {
        outcome = {true, settings, entries, error};
    });
    // Time may move only once the request has reached the server and a timer is pending; advancing
    // earlier would spend the seconds before the limit had started to count.
    ZEQ_WAIT_UNTIL(m_server->totalRequestCount() == 1 && clock->pendingCount() > 0);
    clock->advance(19);
    // A short real wait gives a completion that came too early the chance to show itself.
    ZEQQueue::runMainUntil([&] { return outcome.done; }, 0.3);
    EXPECT_FALSE(outcome.done);
    // Quarter-second steps go from 19 towards 20 and at most to 29 virtual seconds, stopping as
    // soon as the load has ended.
    for (int i = 0; i < 40 && !outcome.done; ++i) {
        // Waits for a timer to be pending again before each step, so that the step is not taken
        // while nothing is waiting on the clock.
        ZEQQueue::runMainUntil([&] { return outcome.done || clock->pendingCount() > 0; }, 30.0);
        clock->advance(0.25);
        ZEQQueue::runMainUntil([&] { return outcome.done; }, 0.05);
    }
    ZEQ_WAIT_UNTIL(outcome.done);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, ZEQURLErrorTimedOut);
}

TEST_F(ZEQWebManagerTest, DownloadsCompleteOnTheDelegateQueueWithAFileThatThenGoes)
{
    ZEQTest::TemporaryContainer container;
    auto manager = ZEQWebManager::initWithBaseURL(m_server->url("brovix/"));
    auto first = download(*manager, m_server->url("brovix/blob.zip"));
    auto second = download(*manager, m_server->url("brovix/blob.zip"));
    ZEQ_WAIT_UNTIL(first->done && second->done);
    for (const auto& outcome : {first, second}) {
        EXPECT_FALSE(outcome->error);
        EXPECT_EQ(outcome->queueName, "ZEQWebManager.delegateQueue");
        EXPECT_TRUE(outcome->fileExistedInCompletion);
        // The file lasts only as long as the completion is sure to need it, so a receiver has to
        // move or copy it there. The removal follows at its own pace, hence a wait and not a
        // single check.
        ZEQ_WAIT_UNTIL(!fs::exists(*outcome->location));
        EXPECT_TRUE(outcome->progressOnMain);
        ASSERT_FALSE(outcome->progress.empty());
        EXPECT_FLOAT_EQ(outcome->progress.back(), 1.0f);
    }
    EXPECT_NE(first->location, second->location) << "two downloads of one address are two tasks";
    EXPECT_EQ(manager->runningTaskCount(), 0u);

    auto missing = download(*manager, m_server->url("brovix/missing.zip"));
    ZEQ_WAIT_UNTIL(missing->done);
    ASSERT_TRUE(missing->error);
    EXPECT_EQ(missing->error->code, 404);
    EXPECT_EQ(missing->queueName, "ZEQWebManager.delegateQueue");

    // Without a content length no fraction can be worked out, so the progress block is not called
    // at all, not even with 1 at the end.
    auto unknownLength = download(*manager, m_server->url("__no-length/brovix/blob.zip"));
    ZEQ_WAIT_UNTIL(unknownLength->done);
    EXPECT_FALSE(unknownLength->error);
    EXPECT_TRUE(unknownLength->progress.empty());
}

// A host that sends the headers and the first 1,000 bytes and then nothing, keeping the
// connection open: a download and a text load each end once, at the idle limit, with a time-out.
TEST_F(ZEQWebManagerTest, StalledTransfersEndOnceAtTheIdleLimit)
{
    ZEQTest::TemporaryContainer container;
    ZEQTest::writeBytes(m_host + "/brovix/stalled.zip", std::string(2000, 's')); // half of it is sent
    const std::string stalled = m_server->url("__stall-body/brovix/stalled.zip");
    auto manager = ZEQWebManager::initWithBaseURL(m_server->url("brovix/"));
    EXPECT_EQ(manager->idleTimeoutSeconds(), ZEQHTTPClient::kDefaultTimeoutSeconds);
    // Half a second keeps the test short, as it runs on real time.
    manager->setIdleTimeoutSeconds(0.5);

    auto file = download(*manager, stalled);
    std::optional<std::string> text;
    std::atomic<bool> textEnded{false};
    // The synchronous read blocks its thread until the transfer ends, so it runs on a global queue
    // while this thread goes on waiting for both transfers.
    ZEQQueue::global().async([&] {
        text = manager->loadTextSynchronouslyWithURL(stalled);
        textEnded = true;
    });
    // Far less than the default limit.
    ZEQ_WAIT_UNTIL_TIMEOUT(file->done && textEnded, 30.0);
    ASSERT_TRUE(file->error);
    EXPECT_EQ(file->error->domain, ZEQURLErrorDomain);
    EXPECT_EQ(file->error->code, ZEQURLErrorTimedOut);
    EXPECT_EQ(file->queueName, "ZEQWebManager.delegateQueue");
    EXPECT_FALSE(file->location);
    // The bytes that did arrive are not handed out as a shortened text.
    EXPECT_FALSE(text);

    // Keeps the main queue running a little longer, so that a second completion would be counted
    // below.
    ZEQQueue::runMainUntil([] { return false; }, 0.3);
    EXPECT_EQ(file->completions.load(), 1);
    EXPECT_EQ(manager->runningTaskCount(), 0u);
    // The partly received file must not stay behind in the container's temporary folder.
    EXPECT_TRUE(fs::is_empty(container.environment().temporaryPath()));
}

TEST_F(ZEQWebManagerTest, LocalFileIsHandedBackAtOnceOnTheMainQueue)
{
    ZEQTest::TemporaryContainer container;
    auto manager = ZEQWebManager::initWithBaseURL(m_server->url("brovix/"));
    const std::string local = m_host + "/brovix/blob.zip";
    for (const std::string& url : {local, "file://" + local}) {
        SCOPED_TRACE(url);
        auto outcome = download(*manager, url);
        ZEQ_WAIT_UNTIL(outcome->done);
        EXPECT_FALSE(outcome->error);
        EXPECT_EQ(outcome->location, local);
        EXPECT_EQ(outcome->queueName, "main");
        EXPECT_TRUE(fs::exists(local)) << "the caller's file stays";
    }
    // The server saw no request, so the local file was not fetched over HTTP.
    EXPECT_EQ(m_server->totalRequestCount(), 0);
}

TEST_F(ZEQWebManagerTest, TextIsReadSynchronouslyOffTheMainThread)
{
    ZEQTest::TemporaryContainer container;
    ZEQTest::writeBytes(m_host + "/brovix/words.txt", "alpha\nbeta\n");
    ZEQTest::writeBytes(m_host + "/brovix/empty.txt", "");
    // In UTF-8 the byte E9 opens a three-byte sequence; here the text ends after it, so it cannot
    // be decoded.
    ZEQTest::writeBytes(m_host + "/brovix/latin1.txt", "caf\xe9");
    auto manager = ZEQWebManager::initWithBaseURL(m_server->url("brovix/"));
    // Written only by the queued block until done is set, and read here only after that.
    std::map<std::string, std::optional<std::string>> texts;
    std::atomic<bool> done{false};
    ZEQQueue::global().async([&] {
        for (const char* name : {"words.txt", "empty.txt", "latin1.txt", "missing.txt"})
            texts[name] = manager->loadTextSynchronouslyWithURL(m_server->url(std::string("brovix/") + name));
        done = true;
    });
    ZEQ_WAIT_UNTIL(done.load());
    EXPECT_EQ(texts["words.txt"], "alpha\nbeta\n");
    // An empty file gives no text, the same answer as undecodable bytes or a missing file, so
    // callers cannot tell these apart.
    EXPECT_FALSE(texts["empty.txt"]);
    EXPECT_FALSE(texts["latin1.txt"]) << "not UTF-8";
    EXPECT_FALSE(texts["missing.txt"]);
}
