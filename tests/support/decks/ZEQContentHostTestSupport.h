/*
 * Lets a test drive the deck manager through real downloads: it writes archives and a catalogue
 * into a folder, and the manager fetches them over HTTP. The fixture installs its own environment,
 * starts the server, sets BROVIX_CONTENT_HOST to its address and only then creates the manager and
 * a recorder of its notifications. A test usually writes archives and entries first, then calls
 * startUp or runUpdate, then runDownload. Those calls run the main queue until the manager
 * answers, so the test body reads as straight-line code.
 */
#pragma once

// A content host for one test: a folder served by a real HTTP server on 127.0.0.1, with the
// catalogue and the deck archives the test writes, and a private container whose resources hold
// nothing but an information property list of the application version the test chooses.

#include "ZEQDeckManagerTestSupport.h"
#include "ZEQHTTPTestServer.h"
#include "ZEQLocalization.h"
#include "ZEQPropertyList.h"
#include "ZEQUserDefaults.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ZEQContentHostTest {

// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, so that one closes the word, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
inline std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Zips the folder's files (and the extra entries, names as given) with Python's zipfile.
inline void makeZip(const std::string& archive, const std::string& folder,
                    const std::vector<std::pair<std::string, std::string>>& extraEntries = {})
{
    std::string command = std::string(ZEQTest::python3()) + " " + quoted(ZEQTest::fixturesPath() + "/support/make-zip.py") + " "
                          + quoted(archive);
    if (!folder.empty())
        command += " " + quoted(folder);
    for (const auto& [name, text] : extraEntries)
        command += " --entry " + quoted(name) + " " + quoted(text);
    // A fatal assertion returns from makeZip alone. The test is marked as failed, but a caller
    // such as writeDeckArchive carries on and still answers the address.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value)
        : m_name(std::move(name))
    {
        if (const char* previous = std::getenv(m_name.c_str()))
            m_previous = previous;
        ::setenv(m_name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (m_previous)
            ::setenv(m_name.c_str(), m_previous->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    // Empty when the variable was not set at all, which differs from set to an empty string: the
    // first is unset again at the end, the second is set back to "".
    std::optional<std::string> m_previous;
};

// The environment of a test of the content host: a fresh container, resources without decks,
// the served folder with its server, and the manager pointed at it.
class ContentHost : public ::testing::Test {
protected:
    void SetUp() override { setUpWithVersion("10.0.5"); }

    // Meant to run once per test, through SetUp or an override that wants another version: a
    // second call would save the first call's environment as the previous one, and TearDown would
    // restore that. The prefix only changes the address given to the manager; the files stay under
    // m_host/brovix.
    void setUpWithVersion(const std::string& applicationVersion, const std::string& hostPrefix = {})
    {
        m_resources = ZEQTest::makeTemporaryFolder("resources");
        ZEQDictionary info = {{"CFBundleIdentifier", ZEQAppEnvironment::kWordBundleIdentifier},
                              {"CFBundleShortVersionString", applicationVersion}};
        ZEQDeckTest::writePropertyList(m_resources + "/Info.plist", ZEQValue(info));
        m_previousEnvironment = ZEQAppEnvironment::sharedPointer();
        ZEQAppEnvironment::Options options;
        options.containerPath = ZEQTest::makeTemporaryFolder("container");
        options.resourcesPath = m_resources;
        options.albumPath = options.containerPath + "-album";
        auto environment = std::make_shared<ZEQAppEnvironment>(options);
        environment->ensureContainerFolders();
        ZEQAppEnvironment::setShared(environment);
        ZEQUserDefaults::resetStandardUserDefaults();
        ZEQLocalization::reset();

        m_host = ZEQTest::makeTemporaryFolder("host");
        // Only the folders exist at this point. There is no catalogue to serve until the test
        // calls writeCatalogue or writeCatalogueEntries.
        std::filesystem::create_directories(m_host + "/brovix/decks");
        m_server = std::make_unique<ZEQTest::HTTPTestServer>(m_host, ZEQTest::fixturesPath() + "/support", m_host + "-requests.log");
        // The test main points this variable at a port where nothing listens. It is replaced
        // before the manager is created, so the manager finds this server whenever it reads the
        // variable.
        m_contentHost = std::make_unique<ZEQContentHostTest::ScopedEnvironment>("BROVIX_CONTENT_HOST", m_server->url(hostPrefix));
        manager = ZEQDeckManager::init();
        recorder = std::make_unique<ZEQManagerTest::NotificationRecorder>(manager);
    }

    void TearDown() override
    {
        // Undoes the set-up backwards: the recorder observes the manager, so it goes first, and
        // the manager goes before the address and the server it uses. The defaults and the
        // localization are reset after the environment is back, so that what is loaded next
        // belongs to the restored one.
        recorder.reset();
        manager.reset();
        m_contentHost.reset();
        m_server.reset();
        ZEQAppEnvironment::setShared(m_previousEnvironment);
        ZEQUserDefaults::resetStandardUserDefaults();
        ZEQLocalization::reset();
    }

    std::string identifierFor(const std::string& name) const { return ZEQManagerTest::identifierFor(name); }
    std::string decks() const { return manager->decksDirectoryURL(); }
    const std::string& resourcesFolder() const { return m_resources; }
    ZEQTest::HTTPTestServer& server() { return *m_server; }
    const std::string& hostFolder() const { return m_host; }
    // The name contains the bundle identifier of the shared environment, so the path is right only
    // once setUpWithVersion has installed the fixture's own.
    std::string catalogueFile() const { return m_host + "/brovix/" + ZEQManagerTest::bundleIdentifier() + ".Decks.plist"; }

    // A deck's contents archive on the host ("decks/<file>"); answers its address.
    std::string writeDeckArchive(const std::string& file, int cardCount = 3,
                                 const std::vector<std::pair<std::string, std::string>>& extraEntries = {})
    {
        // Each call fills a new folder, so an archive holds no files left from an earlier one.
        // Writing the same file name again gives a new version of the deck at the same address.
        std::string folder = ZEQTest::makeTemporaryFolder("contents");
        ZEQManagerTest::writeContents(folder, ZEQDeckTypeDefault, cardCount);
        makeZip(m_host + "/brovix/decks/" + file, folder, extraEntries);
        return m_server->url("brovix/decks/" + file);
    }

    // A catalogue entry whose archives are on the host (written by the caller when needed).
    ZEQDictionary entryFor(const std::string& name, const std::string& version, ZEQDictionary extra = {}) const
    {
        ZEQDictionary entry = {{"DeckIdentifier", identifierFor(name)},
                               {"ContentVersion", version},
                               {"StoreContentVersion", version},
                               {"DownloadContentsURL", m_server->url("brovix/decks/" + name + ".zip")},
                               {"StoreContentsURL", m_server->url("brovix/decks/" + name + "-Preview.zip")}};
        // The extra values are laid over the defaults, and a null one removes its key. With
        // {"StoreContentsURL", null} the entry has no preview address; with
        // {"StoreContentVersion", "2.0"} and version "1.0" the two versions differ.
        for (auto& [key, value] : extra) {
            if (value.isNull())
                entry.erase(key);
            else
                entry[key] = value;
        }
        return entry;
    }

    void writeCatalogue(ZEQDictionary root) { ZEQDeckTest::writePropertyList(catalogueFile(), ZEQValue(std::move(root))); }
    void writeCatalogueEntries(const ZEQArray& entries) { writeCatalogue({{"Decks", entries}}); }

    // Runs the start-up chain and the catalogue update that ends it.
    void startUp()
    {
        ZEQManagerTest::runStartUp(manager);
        // Both halves are needed: before the update starts the manager is not updating either, so
        // the notification has to have been seen as well. The recorder counts from its creation or
        // its last clear().
        ZEQ_WAIT_UNTIL(recorder->count(ZEQDeckManagerDidUpdateDownloadableResourcesNotification) >= 1
                       && !manager->isUpdatingDownloadableResources());
    }

    // done tells an update that completed with a failure (true, false) from one that never
    // completed (false, false).
    struct UpdateOutcome {
        bool done = false;
        bool success = false;
        std::optional<ZEQError> error;
    };
    // Runs one catalogue update to its completion.
    UpdateOutcome runUpdate()
    {
        UpdateOutcome outcome;
        manager->updateDownloadableResourcesWithCompletionHandler([&](bool success, std::optional<ZEQError> error) {
            EXPECT_TRUE(ZEQQueue::isMainThread());
            outcome = {true, success, std::move(error)};
        });
        // EXPECT, not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that has a result. After a time-out the test has failed and the
        // caller gets the outcome with done still false.
        EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return outcome.done; }, 60.0)) << "the update never completed";
        return outcome;
    }

    struct DownloadOutcome {
        bool done = false;
        bool updated = false;
        std::optional<ZEQError> error;
    };
    // Returns once the completion has run on the main queue. An outcome with updated false and an
    // error set is passed on as it is, so tests of failing downloads can check it.
    DownloadOutcome runDownload(const std::shared_ptr<ZEQDeck>& deck)
    {
        DownloadOutcome outcome;
        manager->downloadDeck(deck, [&](bool updated, std::optional<ZEQError> error) {
            EXPECT_TRUE(ZEQQueue::isMainThread());
            outcome = {true, updated, std::move(error)};
        });
        EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return outcome.done; }, 60.0)) << "the download never completed";
        return outcome;
    }

    // Whether the deck's cards load: the test of a deck that can be played.
    static bool cardsLoad(const std::shared_ptr<ZEQDeck>& deck, std::size_t expectedCount)
    {
        bool done = false;
        std::optional<ZEQCardSet> cards;
        deck->loadCardsWithCompletionHandler([&](std::optional<ZEQCardSet> loaded, std::optional<ZEQError>) {
            cards = std::move(loaded);
            done = true;
        });
        if (!ZEQQueue::runMainUntil([&] { return done; }, 20.0))
            return false;
        // A load that ends without a set counts as false, and so does a wrong number: two cards
        // where three are expected do not pass. The error is dropped, since only the yes or no
        // matters here.
        return cards && cards->size() == expectedCount;
    }

    std::shared_ptr<ZEQDeckManager> manager;
    std::unique_ptr<ZEQManagerTest::NotificationRecorder> recorder;

private:
    std::string m_resources;
    std::string m_host;
    std::shared_ptr<ZEQAppEnvironment> m_previousEnvironment;
    std::unique_ptr<ZEQTest::HTTPTestServer> m_server;
    std::unique_ptr<ScopedEnvironment> m_contentHost;
};

} // namespace ZEQContentHostTest
