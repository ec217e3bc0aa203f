// The deck manager's start-up chain, up to the end of loading, against loading the same installed
// decks one after another through the deck library in the same run. The chain adds the order
// files, the owned decks' infos for its notices, the resource steps and the registry to the
// loads; this measures what that costs. Prints both costs and their ratio; fails above 2.

#include "ZEQBenchAllocator.h"
#include "ZEQBenchSupport.h"

#include "ZEQAppEnvironment.h"
#include "ZEQDeckManager.h"
#include "ZEQLog.h"
#include "ZEQQueue.h"

#include <QCoreApplication>

#include <chrono>

namespace fs = std::filesystem;
using ZEQBench::median;
using ZEQBench::processSeconds;
using ZEQBench::writePlist;
using ZEQBench::writeText;

namespace {

const int kDeckCount = ZEQBench::repetitions(60, 10); // fewer decks in a short run
constexpr int kCardsPerDeck = 100;
constexpr int kRepetitions = 7;
constexpr double kAllowedRatio = 2.0;

std::string sampleCover()
{
    for (const auto& item : fs::directory_iterator(std::string(BROVIX_BENCH_RESOURCES) + "/Decks")) {
        std::string cover = item.path().string() + "/Contents/Cover.png";
        if (fs::exists(cover))
            return cover;
    }
    std::fprintf(stderr, "the game's resources hold no deck cover\n");
    std::exit(2);
}

// Installed decks as the game leaves them: saved state, contents with a cover, texts and cards.
std::vector<std::string> makeDecks(const std::string& decksFolder, const std::string& bundleIdentifier)
{
    const std::string cover = sampleCover();
    std::vector<std::string> folders;
    for (int d = 0; d < kDeckCount; ++d) {
        std::string folder = decksFolder + "/" + bundleIdentifier + ".Deck.Bench" + std::to_string(d);
        ZEQArray stack;
        std::string cards;
        for (int c = 0; c < kCardsPerDeck; ++c) {
            std::string identifier = "card" + std::to_string(c);
            stack.push_back(identifier);
            cards += "\"" + identifier + "\" = \"Term number " + std::to_string(c) + " of deck " + std::to_string(d) + "\";\n";
        }
        writePlist(folder + "/Info.plist",
                   ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}, {"CardsShuffled", std::move(stack)}, {"CardLastIndex", 42}}));
        writePlist(folder + "/Contents/Deck.plist",
                   ZEQValue(ZEQDictionary{{"ZEQDeckTextColor", "255,128,0"}, {"ZEQDarkShadow", true}, {"ZEQDeckType", 0}}));
        writeText(folder + "/Contents/en.lproj/Deck.strings", "\"DeckTitle\" = \"Bench deck " + std::to_string(d) + "\";\n");
        writeText(folder + "/Contents/en.lproj/Cards.strings", cards);
        fs::copy_file(cover, folder + "/Contents/Cover.png", fs::copy_options::overwrite_existing);
        folders.push_back(folder);
    }
    return folders;
}

struct Cost {
    double wallSeconds = 0;
    double processorSeconds = 0;
};

template <typename Run>
Cost measure(Run run)
{
    double processorStart = processSeconds();
    auto wallStart = std::chrono::steady_clock::now();
    run();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count(), processSeconds() - processorStart};
}

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(2);
}

// Each deck loaded and reported before the next one starts.
void loadOneAfterAnother(const std::vector<std::string>& folders)
{
    for (const auto& folder : folders) {
        auto deck = ZEQDeckTestAccess::makeDeck(folder);
        bool done = false;
        deck->loadWithCompletionHandler([&](std::optional<ZEQError> error) {
            if (error)
                fail("a deck did not load");
            done = true;
        });
        if (!ZEQQueue::runMainUntil([&] { return done; }, 60))
            fail("a deck never reported");
    }
}

// A new manager's start-up, measured until the end of loading; the rest of the chain is let run
// out afterwards, outside the measurement.
std::shared_ptr<ZEQDeckManager> startUp(Cost& cost)
{
    std::shared_ptr<ZEQDeckManager> manager;
    cost = measure([&] {
        manager = ZEQDeckManager::init();
        bool finished = false;
        auto token = ZEQNotificationCenter::defaultCenter().addObserverForName(
            ZEQDeckManagerDidFinishLoadingDecksNotification, manager.get(), [&](const ZEQNotification&) { finished = true; });
        manager->loadDecks();
        if (!ZEQQueue::runMainUntil([&] { return finished; }, 120))
            fail("the start-up never finished loading");
    });
    if (manager->ownedDecks().size() != static_cast<std::size_t>(kDeckCount))
        fail("the start-up did not load every deck");
    if (!ZEQQueue::runMainUntil([&] { return manager->didFinishAllInitialDeckUpdates(); }, 60))
        fail("the start-up never ended");
    ZEQQueue::runMainUntil([] { return false; }, 0.05);
    return manager;
}

} // namespace

int main(int argc, char** argv)
{
    if (!ZEQBench::limitAllocatorArenasAsTheGameDoes())
        return 2;
    std::string root = fs::temp_directory_path().string() + "/brovix-bench-XXXXXX";
    if (!::mkdtemp(root.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    // Resources with nothing but the bundle's information, so that the chain loads exactly the
    // installed decks that the reference loads.
    const std::string resources = root + "/resources";
    fs::create_directories(resources);
    fs::copy_file(std::string(BROVIX_BENCH_RESOURCES) + "/Info.plist", resources + "/Info.plist");
    ::setenv("BROVIX_HOME", (root + "/home").c_str(), 1);
    ::setenv("BROVIX_RESOURCES", resources.c_str(), 1);
    QCoreApplication app(argc, argv);
    // Decks without a cover thumbnail say so at every load; the measurement has no use for it.
    ZEQSetLogSink([](const std::string&) {});
    auto environment = std::make_shared<ZEQAppEnvironment>(ZEQAppEnvironment::optionsFromProcess(argc, argv));
    environment->ensureContainerFolders();
    ZEQAppEnvironment::setShared(environment);

    auto folders = makeDecks(environment->applicationSupportPath() + "/Decks", environment->bundleIdentifier());

    // One round of each first: the files reach the page cache and the artwork the image cache,
    // and the chain finds its saved orders as it does at every start-up but the first.
    Cost ignored;
    startUp(ignored);
    loadOneAfterAnother(folders);
    std::vector<double> chainWall, chainProcessor, referenceWall, referenceProcessor;
    const int repetitions = ZEQBench::repetitions(kRepetitions);
    for (int i = 0; i < repetitions; ++i) {
        Cost chain;
        auto manager = startUp(chain);
        manager.reset();
        Cost reference = measure([&] { loadOneAfterAnother(folders); });
        chainWall.push_back(chain.wallSeconds);
        chainProcessor.push_back(chain.processorSeconds);
        referenceWall.push_back(reference.wallSeconds);
        referenceProcessor.push_back(reference.processorSeconds);
    }
    // The chain loads its decks side by side, so its elapsed time profits from more cores; the
    // processor time of all threads is the cost the bound applies to, and elapsed time is held to
    // it as well.
    double ratio = median(chainProcessor) / median(referenceProcessor);
    double wallRatio = median(chainWall) / median(referenceWall);
    std::printf("Start-up with %d installed decks of %d cards, up to the end of loading (medians of %d runs):\n", kDeckCount, kCardsPerDeck,
                repetitions);
    std::printf("  one deck after another: %.1f ms elapsed, %.1f ms processor time\n", median(referenceWall) * 1000,
                median(referenceProcessor) * 1000);
    std::printf("  start-up chain:         %.1f ms elapsed, %.1f ms processor time\n", median(chainWall) * 1000,
                median(chainProcessor) * 1000);
    std::printf("ratio start-up chain / one deck after another: %.2f processor time, %.2f elapsed (allowed: %.1f)\n", ratio, wallRatio,
                kAllowedRatio);

    ZEQQueue::runMainUntil([] { return false; }, 0.1);
    std::error_code error;
    fs::remove_all(root, error);
    return ZEQBench::verdict(ratio <= kAllowedRatio && wallRatio <= kAllowedRatio);
}
