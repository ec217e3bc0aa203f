// Loading decks through the deck library against reading and parsing the same files in a plain
// loop. The library adds file coordination, queue hops, the cover thumbnail and the main-queue
// report to the file work; this measures what that costs. Prints both times and their ratio;
// fails above 1.5. The allocator runs with the game's settings (the same call as the game's main).

#include "ZEQBenchSupport.h"

#include "ZEQAppEnvironment.h"
#include "ZEQDeck.h"
#include "ZEQDeckFolder.h"
#include "ZEQProcessMemory.h"
#include "ZEQPropertyList.h"
#include "ZEQQueue.h"
#include "ZEQStringsFile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

namespace fs = std::filesystem;

using ZEQBench::median;
using ZEQBench::processSeconds;
using ZEQBench::writePlist;
using ZEQBench::writeText;

namespace {

const int kDeckCount = ZEQBench::repetitions(200, 20); // fewer decks in a short run
constexpr int kCardsPerDeck = 100;
constexpr int kRepetitions = 7;
constexpr double kAllowedRatio = 1.5;

std::vector<std::string> makeDecks(const std::string& decksFolder, const std::string& bundleIdentifier)
{
    std::vector<std::string> folders;
    for (int d = 0; d < kDeckCount; ++d) {
        std::string folder = decksFolder + "/" + bundleIdentifier + ".Deck.Bench" + std::to_string(d);
        ZEQArray stack;
        std::string cards = "/* Card terms */\n";
        for (int c = 0; c < kCardsPerDeck; ++c) {
            std::string identifier = "card" + std::to_string(c);
            stack.push_back(identifier);
            cards += "\"" + identifier + "\" = \"Term number " + std::to_string(c) + " of deck " + std::to_string(d) + "\";\n";
        }
        writePlist(folder + "/Info.plist", ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"},
                                                                  {"StoreContentVersion", "0.0"},
                                                                  {"CardsShuffled", std::move(stack)},
                                                                  {"CardLastIndex", 42},
                                                                  {"AllowPlayingUntilDate", "2099-12-31"}}));
        writePlist(folder + "/Contents/Deck.plist",
                   ZEQValue(ZEQDictionary{{"ZEQDeckTextColor", "255,128,0"}, {"ZEQDarkShadow", true}, {"ZEQDeckType", 0}}));
        writeText(folder + "/Contents/en.lproj/Deck.strings",
                  "\"DeckTitle\" = \"Bench deck " + std::to_string(d) + "\";\n\"DeckDescription\" = \"A deck for timing.\";\n");
        writeText(folder + "/Contents/en.lproj/Cards.strings", cards);
        fs::create_directories(folder + "/Contents/Cards");
        folders.push_back(folder);
    }
    return folders;
}

// The same files, read and parsed one after the other on this thread.
double plainLoopSeconds(const std::vector<std::string>& folders)
{
    auto start = std::chrono::steady_clock::now();
    std::size_t entries = 0;
    for (const auto& folder : folders) {
        entries += ZEQPropertyList::readFile(folder + "/Info.plist").value().count();
        entries += ZEQPropertyList::readFile(folder + "/Contents/Deck.plist").value().count();
        entries += ZEQStringsFile::readDictionaryFile(folder + "/Contents/en.lproj/Deck.strings").value().size();
        entries += ZEQStringsFile::readDictionaryFile(folder + "/Contents/en.lproj/Cards.strings").value().size();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (entries != static_cast<std::size_t>(kDeckCount) * (5 + 3 + 2 + kCardsPerDeck)) {
        std::fprintf(stderr, "the plain loop read %zu entries\n", entries);
        std::exit(2);
    }
    return seconds;
}

// Creates the decks and loads them all through the library, until every completion has run. The
// main thread waits in Qt's event loop, as the game's does, until the last completion.
double libraryLoadSeconds(const std::vector<std::string>& folders)
{
    auto start = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<ZEQDeck>> decks;
    decks.reserve(folders.size());
    QEventLoop loop;
    int finished = 0;
    bool failed = false;
    for (const auto& folder : folders) {
        decks.push_back(ZEQDeckTestAccess::makeDeck(folder));
        decks.back()->loadWithCompletionHandler([&](std::optional<ZEQError> error) {
            failed = failed || error.has_value();
            if (++finished == kDeckCount)
                loop.quit();
        });
    }
    bool timedOut = false;
    QTimer::singleShot(120000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    if (timedOut) {
        std::fprintf(stderr, "the decks did not finish loading\n");
        std::exit(2);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const auto& deck : decks) {
        if (failed || deck->deckState() != ZEQDeckStatePlayable || !deck->cardsLocalizations()
            || deck->cardsLocalizations()->size() != kCardsPerDeck) {
            std::fprintf(stderr, "a deck did not load: %s\n", deck->description().c_str());
            std::exit(2);
        }
    }
    return seconds;
}

struct Cost {
    double wallSeconds = 0;
    double processorSeconds = 0;
};

template <typename Run>
Cost measure(Run run)
{
    double processorStart = processSeconds();
    double wall = run();
    return {wall, processSeconds() - processorStart};
}

} // namespace

int main(int argc, char** argv)
{
    if (!ZEQProcessMemory::limitAllocatorArenas()) {
        std::fprintf(stderr, "the allocator could not be set up as the game's\n");
        return 2;
    }
    std::string root = fs::temp_directory_path().string() + "/brovix-bench-XXXXXX";
    if (!::mkdtemp(root.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    ::setenv("BROVIX_HOME", (root + "/home").c_str(), 1);
    ::setenv("BROVIX_RESOURCES", BROVIX_BENCH_RESOURCES, 0);
    QCoreApplication app(argc, argv);
    ZEQAppEnvironment::Options options = ZEQAppEnvironment::optionsFromProcess(argc, argv);
    auto environment = std::make_shared<ZEQAppEnvironment>(options);
    environment->ensureContainerFolders();
    ZEQAppEnvironment::setShared(environment);

    auto folders = makeDecks(root + "/Decks", environment->bundleIdentifier());

    // One round of each first, so that both find the files in the page cache.
    plainLoopSeconds(folders);
    libraryLoadSeconds(folders);
    std::vector<double> plainWall, plainProcessor, libraryWall, libraryProcessor;
    for (int i = 0; i < ZEQBench::repetitions(kRepetitions); ++i) {
        Cost plain = measure([&] { return plainLoopSeconds(folders); });
        Cost library = measure([&] { return libraryLoadSeconds(folders); });
        plainWall.push_back(plain.wallSeconds);
        plainProcessor.push_back(plain.processorSeconds);
        libraryWall.push_back(library.wallSeconds);
        libraryProcessor.push_back(library.processorSeconds);
    }
    // The library spreads the decks over the pool's threads, so its elapsed time profits from
    // more cores; the processor time of all threads is the cost that the bound applies to.
    double wallRatio = median(libraryWall) / median(plainWall);
    double ratio = median(libraryProcessor) / median(plainProcessor);
    std::printf("Loading %d decks of %d cards (medians of %d runs):\n", kDeckCount, kCardsPerDeck, ZEQBench::repetitions(kRepetitions));
    std::printf("  plain loop:   %.1f ms elapsed, %.1f ms processor time\n", median(plainWall) * 1000, median(plainProcessor) * 1000);
    std::printf("  deck library: %.1f ms elapsed, %.1f ms processor time\n", median(libraryWall) * 1000, median(libraryProcessor) * 1000);
    std::printf("ratio deck library / plain loop: %.2f processor time, %.2f elapsed (allowed: %.1f)\n", ratio, wallRatio, kAllowedRatio);

    ZEQQueue::runMainUntil([] { return false; }, 0.05);
    std::error_code error;
    fs::remove_all(root, error);
    return ZEQBench::verdict(ratio <= kAllowedRatio);
}
