// The game's own content host, as the build makes it, served for real: a first start offers its
// decks, and one of them downloads and plays.

#include "ZEQContentHostTestSupport.h"

#include "ZEQPropertyList.h"

#include <filesystem>

using namespace ZEQContentHostTest;
using ZEQManagerTest::identifiersOf;
namespace fs = std::filesystem;

namespace {

// The build's content host, served from a copy whose catalogues name the test server's address
// in place of the one the build wrote into them.
class BuiltContentHost {
public:
    // The folder is copied first, so the build's own output is never rewritten. The server has to
    // exist before the catalogues are changed, because its address comes from baseURL().
    explicit BuiltContentHost(const std::string& built)
        : m_folder(ZEQTest::makeTemporaryFolder("built-host"))
    {
        fs::copy(built, m_folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        m_server = std::make_unique<ZEQTest::HTTPTestServer>(m_folder, ZEQTest::fixturesPath() + "/support", m_folder + "-requests.log");
        for (const auto& item : fs::recursive_directory_iterator(m_folder)) {
            if (item.path().extension() != ".plist")
                continue;
            std::string text = ZEQManagerTest::readText(item.path().string());
            // Each pass searches from the start until no match is left, so the loop ends only if
            // the server's address does not itself contain kBuiltBaseURL.
            for (std::size_t at; (at = text.find(kBuiltBaseURL)) != std::string::npos;)
                text.replace(at, std::string(kBuiltBaseURL).size(), m_server->baseURL());
            ZEQTest::writeBytes(item.path().string(), text);
        }
    }

    ZEQTest::HTTPTestServer& server() { return *m_server; }
    std::string catalogue(const std::string& edition) const
    {
        return m_folder + "/" + edition + "/" + ZEQManagerTest::bundleIdentifier() + ".Decks.plist";
    }

private:
    // The closing slash is part of what gets replaced, so baseURL() has to bring its own.
    static constexpr const char* kBuiltBaseURL = "http://127.0.0.1:8765/";
    std::string m_folder;
    std::unique_ptr<ZEQTest::HTTPTestServer> m_server;
};

} // namespace

TEST(ZEQDeckManagerContentHost, FirstStartOffersTheServedDecksAndDownloadsThem)
{
    const std::string built = ZEQTest::resourcesPath() + "/../content-host";
    if (!fs::exists(built))
        GTEST_SKIP() << "the build has not made the content host's folder";

    // Each edition gets its own container, host copy and manager, so nothing downloaded for one is
    // owned in the other.
    for (ZEQEdition edition : {ZEQEdition::Word, ZEQEdition::Tamlo}) {
        const std::string folder = edition == ZEQEdition::Word ? "brovix" : "tamlo";
        SCOPED_TRACE(folder);
        ZEQTest::TemporaryContainer container(edition);
        BuiltContentHost host(built);
        // Set before the manager is created and started, so that its first update already asks the
        // test server. Locals are destroyed in reverse, so the variable's scope ends before the
        // server goes away.
        ScopedEnvironment address("BROVIX_CONTENT_HOST", host.server().baseURL());

        auto manager = ZEQDeckManager::init();
        ZEQManagerTest::NotificationRecorder recorder(manager);
        ZEQManagerTest::runStartUp(manager);
        // The notification alone is not enough: the update must also have cleared its running flag
        // before the deck lists are read.
        ZEQ_WAIT_UNTIL(recorder.count(ZEQDeckManagerDidUpdateDownloadableResourcesNotification) == 1
                       && !manager->isUpdatingDownloadableResources());
        for (const auto& entry : recorder.entries()) {
            if (entry.name == ZEQDeckManagerDidUpdateDownloadableResourcesNotification) {
                // The streamed text is evaluated only when the expectation fails, which is when
                // there is an error to describe.
                EXPECT_FALSE(entry.error) << entry.error->description();
            }
        }

        auto catalogue = ZEQPropertyList::readFile(host.catalogue(folder));
        ASSERT_TRUE(catalogue.ok());
        const auto owned = identifiersOf(manager->ownedDecks());
        const auto offered = identifiersOf(manager->obtainableDecks());
        std::shared_ptr<ZEQDeck> toDownload;
        for (const auto& entry : catalogue.value()["Decks"].asArray()) {
            const std::string identifier = entry["DeckIdentifier"].asString();
            SCOPED_TRACE(identifier);
            // Decks the player already owns after the first start are not offered again; every
            // other catalogue entry must be.
            if (std::find(owned.begin(), owned.end(), identifier) != owned.end())
                continue;
            ASSERT_NE(std::find(offered.begin(), offered.end(), identifier), offered.end()) << "the catalogue's deck is offered";
            auto deck = manager->deckWithIdentifier(identifier);
            EXPECT_EQ(deck->deckState(), ZEQDeckStateObtainable);
            // The first offered deck serves for the download.
            if (!toDownload)
                toDownload = deck;
        }
        ASSERT_TRUE(toDownload) << "the catalogue offers decks";
        // The button image is announced separately from the update, so it is awaited before it is
        // read.
        ZEQ_WAIT_UNTIL(recorder.count(ZEQDeckManagerNewDecksButtonImageDidUpdateNotification) == 1);
        EXPECT_FALSE(manager->decksButtonImage().isNull());

        bool done = false;
        std::optional<ZEQError> error;
        // The handler writes to locals by reference and sets done last, so the error is in place
        // once the wait below ends.
        manager->downloadDeck(toDownload, [&](bool updated, std::optional<ZEQError> downloadError) {
            EXPECT_TRUE(updated);
            error = downloadError;
            done = true;
        });
        ZEQ_WAIT_UNTIL(done);
        EXPECT_FALSE(error) << error->description();
        EXPECT_EQ(toDownload->deckState(), ZEQDeckStatePlayable);
        auto ownedAfter = identifiersOf(manager->ownedDecks());
        EXPECT_NE(std::find(ownedAfter.begin(), ownedAfter.end(), toDownload->deckIdentifier()), ownedAfter.end());
        // Guards the dereference in the next check.
        ASSERT_TRUE(toDownload->cardSet());
        EXPECT_FALSE(toDownload->cardSet()->empty());
    }
}
