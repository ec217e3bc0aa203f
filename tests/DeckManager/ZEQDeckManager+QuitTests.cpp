// Quitting in the middle of the first start-up: the test starts its own program again as a child
// that begins a first start-up on a shared container (decks installing from the resources, covers
// and thumbnails being drawn, the catalogue and its previews coming from a server on 127.0.0.1),
// quits at a random moment and ends the process the way the game does. Every child must exit with
// status 0, and the next start on that container must load every deck.

#include "ZEQContentHostTestSupport.h"

#include "ZEQBackgroundJobs.h"
#include "ZEQBusyNeighbours.h"
#include "ZEQImageCache.h"
#include "ZEQShutdown.h"
#include "ZEQTestSupport.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kChildContainer = "BROVIX_QUIT_TEST_CONTAINER";
constexpr const char* kChildMoment = "BROVIX_QUIT_TEST_MOMENT";
constexpr const char* kChildHost = "BROVIX_QUIT_TEST_HOST";

// Installs an environment on the given container with the build's resources while it lives.
class ContainerEnvironment {
public:
    explicit ContainerEnvironment(const std::string& container)
        : m_previous(ZEQAppEnvironment::sharedPointer())
    {
        ZEQAppEnvironment::Options options;
        options.containerPath = container;
        options.resourcesPath = ZEQTest::resourcesPath();
        options.albumPath = container + "-album";
        auto environment = std::make_shared<ZEQAppEnvironment>(options);
        environment->ensureContainerFolders();
        ZEQAppEnvironment::setShared(environment);
        ZEQUserDefaults::resetStandardUserDefaults();
        ZEQLocalization::reset();
        ZEQImageCache::resetSharedCache();
    }
    ~ContainerEnvironment()
    {
        ZEQImageCache::resetSharedCache();
        ZEQAppEnvironment::setShared(m_previous);
        ZEQUserDefaults::resetStandardUserDefaults();
        ZEQLocalization::reset();
    }

private:
    std::shared_ptr<ZEQAppEnvironment> m_previous;
};

std::set<std::string> identifiersOf(const ZEQDeckArray& decks)
{
    std::set<std::string> identifiers;
    for (const auto& deck : decks)
        identifiers.insert(deck->deckIdentifier());
    return identifiers;
}

// Runs the main queue until the manager's start-up work, its catalogue update included, has
// ended: the environment may go only then.
void settle(const std::shared_ptr<ZEQDeckManager>& manager)
{
    EXPECT_TRUE(ZEQQueue::runMainUntil(
        [&] {
            return !manager->isUpdatingDownloadableResources() && ZEQBackgroundJobs::busyQueues().empty()
                   && !ZEQBackgroundJobs::hasPendingMainJobs();
        },
        120));
}

// Starts this test program as a child that runs only the child test; answers its wait status.
int runChild(const std::string& log, const std::vector<std::string>& environment)
{
    std::vector<std::string> variables(environment);
    for (char** entry = environ; *entry; ++entry)
        variables.emplace_back(*entry);
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=ZEQDeckManagerQuitChild.*";
    char* argv[] = {program.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    // A child that hangs fails the test instead of holding up the suite.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}

} // namespace

// The child's side: a first start-up on the container it is given, quit at the given moment.
TEST(ZEQDeckManagerQuitChild, StartsUpAndQuitsAtTheGivenMoment)
{
    const char* container = std::getenv(kChildContainer);
    if (!container)
        GTEST_SKIP() << "runs only as the child of ZEQDeckManagerQuit";
    ZEQQueue::configureGlobalPool(2, 64);
    ZEQTest::BusyNeighbours neighbours(2);
    ContainerEnvironment environment(container);
    ZEQContentHostTest::ScopedEnvironment host("BROVIX_CONTENT_HOST", std::getenv(kChildHost));

    auto manager = ZEQDeckManager::init();
    manager->loadDecks();
    // Ask for covers and thumbnails as the shelf does while decks arrive.
    std::set<std::string> asked;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(std::getenv(kChildMoment)));
    ZEQQueue::runMainUntil(
        [&] {
            for (const auto& deck : manager->allDecks()) {
                if (asked.insert(deck->deckIdentifier()).second) {
                    deck->loadPreferredCoverThumbnailWithCompletionHandler([](ZEQImage, std::optional<ZEQError>) {});
                    deck->loadCoverImageWithCompletionHandler([](ZEQImage, std::optional<ZEQError>) {});
                }
            }
            return std::chrono::steady_clock::now() >= until;
        },
        60);

    const ZEQShutdown::Result result = ZEQShutdown::quit(60);
    std::string waiting;
    for (const auto& name : result.stillRunning)
        waiting += name + "; ";
    ASSERT_TRUE(result.finishedInTime) << waiting;
    ZEQUserDefaults::standardUserDefaults().synchronize();
    // The manager, the caches and the static objects go away as the process ends.
}

TEST(ZEQDeckManagerQuit, QuitAtRandomMomentsOfTheFirstStartUpThenTheNextStartLoadsEveryDeck)
{
    if (std::getenv(kChildContainer))
        GTEST_SKIP() << "the child runs only its own side";

    // The content host: a catalogue of two decks whose previews the start-up downloads.
    const std::string hostFolder = ZEQTest::makeTemporaryFolder("quit-host");
    fs::create_directories(hostFolder + "/brovix/decks");
    ZEQTest::HTTPTestServer server(hostFolder, ZEQTest::fixturesPath() + "/support", hostFolder + "-requests.log");
    ZEQArray entries;
    for (const std::string name : {"QuitTestAnimals", "QuitTestPlanets"}) {
        for (const auto& [file, cards] : {std::pair{name + ".zip", 6}, std::pair{name + "-Preview.zip", 2}}) {
            const std::string contents = ZEQTest::makeTemporaryFolder("quit-contents");
            ZEQManagerTest::writeContents(contents, ZEQDeckTypeDefault, cards, true);
            ZEQContentHostTest::makeZip(hostFolder + "/brovix/decks/" + file, contents);
        }
        entries.push_back(ZEQValue(ZEQDictionary{{"DeckIdentifier", ZEQManagerTest::identifierFor(name)},
                                                 {"ContentVersion", "1.0"},
                                                 {"StoreContentVersion", "1.0"},
                                                 {"DownloadContentsURL", server.url("brovix/decks/" + name + ".zip")},
                                                 {"StoreContentsURL", server.url("brovix/decks/" + name + "-Preview.zip")}}));
    }
    ZEQDeckTest::writePropertyList(hostFolder + "/brovix/" + ZEQManagerTest::bundleIdentifier() + ".Decks.plist",
                                   ZEQValue(ZEQDictionary{{"Decks", entries}}));
    ZEQContentHostTest::ScopedEnvironment contentHost("BROVIX_CONTENT_HOST", server.url(""));

    // What a start-up that is never interrupted owns.
    std::set<std::string> expectedOwned;
    {
        ContainerEnvironment reference(ZEQTest::makeTemporaryFolder("quit-reference"));
        auto manager = ZEQDeckManager::init();
        ZEQManagerTest::runStartUp(manager, 120);
        expectedOwned = identifiersOf(manager->ownedDecks());
        settle(manager);
    }
    ASSERT_FALSE(expectedOwned.empty());

    const std::string container = ZEQTest::makeTemporaryFolder("quit-container");
    std::mt19937 random(std::random_device{}());
    std::uniform_real_distribution<double> moments(0.0, 1.5);
    constexpr int kStarts = 3;
    for (int start = 0; start < kStarts; ++start) {
        char moment[16];
        std::snprintf(moment, sizeof moment, "%.2f", moments(random));
        SCOPED_TRACE(std::string("start ") + std::to_string(start) + ", quit after " + moment + " s");
        const std::string log = container + "-child-" + std::to_string(start) + ".log";
        const int status = runChild(log, {std::string(kChildContainer) + "=" + container, std::string(kChildMoment) + "=" + moment,
                                          std::string(kChildHost) + "=" + server.url("")});
        const bool exitedCleanly = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!exitedCleanly) {
            const auto output = fs::exists(log) ? ZEQTest::readBytes(log) : std::vector<std::uint8_t>{};
            ADD_FAILURE() << "wait status " << status << " (-1: not started, -2: hung); the child's output:\n"
                          << std::string(output.begin(), output.end());
        }
    }

    ContainerEnvironment environment(container);
    ZEQTest::LogCapture log;
    auto manager = ZEQDeckManager::init();
    ZEQManagerTest::runStartUp(manager, 120);
    EXPECT_EQ(identifiersOf(manager->ownedDecks()), expectedOwned);
    for (const auto& deck : manager->ownedDecks())
        EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable) << deck->deckIdentifier();
    EXPECT_FALSE(log.contains("Error loading deck"));
    EXPECT_FALSE(log.contains("Error while updating bundled content"));
    settle(manager);
}
