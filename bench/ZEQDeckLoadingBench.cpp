// Loading decks, three ways in one process over the same decks:
//   P  the plain loop: the four files of each deck read and parsed one after the other on the
//      main thread;
//   F  the floor of the library's design: the same four reads of a deck as one job on the global
//      queue, one report per deck on the main queue, the main thread waiting in Qt's event loop,
//      the results kept to the end;
//   L  the deck library as built: the deck objects made and loaded until every completion ran.
// F against P is what the machine charges for using other cores; L against F is what the library
// adds to its design's floor, and the verdict: the median of the repetitions' L/F processor time
// at most 1.25 on any number of cores; on one core L/P at most 1.5 as well; and with four cores or
// more the fastest elapsed L at most 0.75 of the fastest P (the load must still spread). The runs
// take turns, each repetition starting with the next shape, so that a change of the machine's
// speed meets all three. The allocator runs with the game's settings (the same call as the game's
// main, first); the allocations are counted in a run of their own.

#include "ZEQBenchAllocationCount.h"
#include "ZEQBenchSupport.h"

#include "ZEQAppEnvironment.h"
#include "ZEQBackgroundJobs.h"
#include "ZEQDeck.h"
#include "ZEQLog.h"
#include "ZEQProcessMemory.h"
#include "ZEQPropertyList.h"
#include "ZEQQueue.h"
#include "ZEQStringsFile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>

namespace fs = std::filesystem;

using ZEQBench::median;
using ZEQBench::writePlist;
using ZEQBench::writeText;

namespace {

const int kDeckCount = ZEQBench::repetitions(200, 20); // fewer decks in a short run
constexpr int kCardsPerDeck = 100;
constexpr int kRepetitions = 15;
constexpr std::size_t kEntriesPerDeck = 5 + 3 + 2 + kCardsPerDeck;
constexpr double kAllowedLibraryToFloor = 1.25;
constexpr double kAllowedLibraryToPlainOnOneCore = 1.5;
constexpr double kAllowedElapsedLibraryToPlain = 0.75;
constexpr int kCoresForSpreading = 4;
constexpr int kLoadTimeoutMs = 120000;
const char* const kMissingCoverLog = "Error loading thumbnail for deck ";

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

[[noreturn]] void cannotRun(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(2);
}

// The four files of one deck, parsed.
struct DeckFiles {
    ZEQValue info;
    ZEQValue settings;
    ZEQDictionary deckTexts;
    ZEQDictionary cardTexts;

    // The four reads, on the calling thread; false when one failed.
    bool read(const std::string& folder)
    {
        auto readInfo = ZEQPropertyList::readFile(folder + "/Info.plist");
        auto readSettings = ZEQPropertyList::readFile(folder + "/Contents/Deck.plist");
        auto readDeckTexts = ZEQStringsFile::readDictionaryFile(folder + "/Contents/en.lproj/Deck.strings");
        auto readCardTexts = ZEQStringsFile::readDictionaryFile(folder + "/Contents/en.lproj/Cards.strings");
        if (!readInfo || !readSettings || !readDeckTexts || !readCardTexts)
            return false;
        info = std::move(readInfo).value();
        settings = std::move(readSettings).value();
        deckTexts = std::move(readDeckTexts).value();
        cardTexts = std::move(readCardTexts).value();
        return true;
    }
    std::size_t entries() const { return info.count() + settings.count() + deckTexts.size() + cardTexts.size(); }
};

// How a run of the queued shapes waits. Timed runs wait in Qt's event loop from the start, as the
// game does. The counting run first lets the background work finish and only then runs the main
// queue, so that how often the main thread wakes, which depends on the machine's timing, does not
// change the count.
enum class MainThread { WaitsInEventLoop, LetsBackgroundFinishFirst };

// Runs Qt's event loop until finished() is called; a load that never finishes ends the program.
class ReportLoop {
public:
    void finished() { m_loop.quit(); }

    void run(MainThread mode, const std::function<bool()>& backgroundFinished)
    {
        if (mode == MainThread::LetsBackgroundFinishFirst) {
            ZEQBench::NotCounted lookingOn;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLoadTimeoutMs);
            while (!backgroundFinished() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        bool timedOut = false;
        QTimer::singleShot(kLoadTimeoutMs, &m_loop, [&] {
            timedOut = true;
            m_loop.quit();
        });
        m_loop.exec();
        if (timedOut)
            cannotRun("the decks did not finish loading");
    }

private:
    QEventLoop m_loop;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// P: the same files, read and parsed one after the other on this thread.
double plainLoopSeconds(const std::vector<std::string>& folders, MainThread)
{
    auto start = std::chrono::steady_clock::now();
    std::size_t entries = 0;
    for (const auto& folder : folders) {
        entries += ZEQPropertyList::readFile(folder + "/Info.plist").value().count();
        entries += ZEQPropertyList::readFile(folder + "/Contents/Deck.plist").value().count();
        entries += ZEQStringsFile::readDictionaryFile(folder + "/Contents/en.lproj/Deck.strings").value().size();
        entries += ZEQStringsFile::readDictionaryFile(folder + "/Contents/en.lproj/Cards.strings").value().size();
    }
    double seconds = secondsSince(start);
    if (entries != folders.size() * kEntriesPerDeck)
        cannotRun("the plain loop did not read every entry");
    return seconds;
}

// F: one global-queue job per deck makes the four reads; one main-queue report per deck. The jobs
// capture no more than fits in a job without an allocation of its own.
struct FloorRun {
    const std::vector<std::string>* folders = nullptr;
    std::vector<DeckFiles> results;
    std::vector<char> readOk;
    ReportLoop loop;
    std::size_t reported = 0;
    std::size_t entries = 0;
    bool failed = false;
    std::atomic<std::size_t> read{0};
};

double floorLoadSeconds(const std::vector<std::string>& folders, MainThread mode)
{
    auto start = std::chrono::steady_clock::now();
    FloorRun run;
    run.folders = &folders;
    run.results.resize(folders.size());
    run.readOk.resize(folders.size());
    for (std::size_t d = 0; d < folders.size(); ++d) {
        ZEQQueue::global().async([run = &run, d] {
            run->readOk[d] = run->results[d].read((*run->folders)[d]);
            // Counted before the report is posted: once the last report has run, the run is gone.
            ++run->read;
            ZEQQueue::main().async([run, d] {
                run->failed = run->failed || !run->readOk[d];
                run->entries += run->results[d].entries();
                if (++run->reported == run->results.size())
                    run->loop.finished();
            });
        });
    }
    run.loop.run(mode, [&run] { return run.read.load() == run.results.size(); });
    double seconds = secondsSince(start);
    if (run.failed || run.entries != folders.size() * kEntriesPerDeck)
        cannotRun("the floor's reads did not read every entry");
    return seconds;
}

// Counts the library's missing-cover log lines (every bench deck lacks a cover) and keeps them
// off the terminal, whose speed would otherwise be measured too; other lines go through.
std::atomic<int> g_missingCoverLines{0};

void countMissingCoverLines(const std::string& line)
{
    if (line.find(kMissingCoverLog) != std::string::npos)
        ++g_missingCoverLines;
    else
        std::fprintf(stderr, "Brovix: %s\n", line.c_str());
}

// L: the deck objects made and loaded through the library until every completion has run.
double libraryLoadSeconds(const std::vector<std::string>& folders, MainThread mode)
{
    auto start = std::chrono::steady_clock::now();
    const int linesBefore = g_missingCoverLines.load();
    std::vector<std::shared_ptr<ZEQDeck>> decks;
    decks.reserve(folders.size());
    ReportLoop loop;
    std::size_t finished = 0;
    bool failed = false;
    for (const auto& folder : folders) {
        decks.push_back(ZEQDeckTestAccess::makeDeck(folder));
        decks.back()->loadWithCompletionHandler([&](std::optional<ZEQError> error) {
            failed = failed || error.has_value();
            if (++finished == folders.size())
                loop.finished();
        });
    }
    loop.run(mode, [] { return ZEQBackgroundJobs::busyQueues().empty(); });
    double seconds = secondsSince(start);
    for (const auto& deck : decks) {
        if (failed || deck->deckState() != ZEQDeckStatePlayable || !deck->cardsLocalizations()
            || deck->cardsLocalizations()->size() != kCardsPerDeck) {
            std::fprintf(stderr, "a deck did not load: %s\n", deck->description().c_str());
            std::exit(2);
        }
    }
    if (g_missingCoverLines.load() - linesBefore != static_cast<int>(folders.size()))
        cannotRun("the library did not log each deck's missing cover once");
    return seconds;
}

using Shape = double (*)(const std::vector<std::string>&, MainThread);

struct Cost {
    double wallSeconds = 0;
    double processorSeconds = 0;  // every thread of the process
    double mainThreadSeconds = 0; // the main thread alone
    double threadSwitches = 0;    // times a thread of the process waited (voluntary context switches)
};

double voluntaryContextSwitches()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_nvcsw);
}

// What the run before freed lies in the allocator's quick lists until a large request gathers it,
// at a cost in proportion to what was freed. Gathering it before each measured run keeps one run
// from paying for another's frees: a block beyond the small sizes gathers the main thread's arena
// (the only one on one core).
void* volatile g_largeBlock = nullptr;

void gatherFreedMemory()
{
    constexpr std::size_t kLargeRequestBytes = 4096;
    g_largeBlock = std::malloc(kLargeRequestBytes);
    std::free(g_largeBlock);
    g_largeBlock = nullptr;
}

Cost measure(Shape shape, const std::vector<std::string>& folders)
{
    gatherFreedMemory();
    double processorStart = ZEQBench::processSeconds();
    double mainStart = ZEQBench::threadSeconds();
    double switchesStart = voluntaryContextSwitches();
    double wall = shape(folders, MainThread::WaitsInEventLoop);
    return {wall, ZEQBench::processSeconds() - processorStart, ZEQBench::threadSeconds() - mainStart,
            voluntaryContextSwitches() - switchesStart};
}

double allocationsPerDeck(Shape shape, const std::vector<std::string>& folders)
{
    ZEQBench::AllocationCount count;
    shape(folders, MainThread::LetsBackgroundFinishFirst);
    return static_cast<double>(count.allocations()) / static_cast<double>(folders.size());
}

std::string processorModel()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            auto colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(line.find_first_not_of(" \t", colon + 1));
        }
    }
    return "unknown";
}

int usableCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return 1;
    return CPU_COUNT(&allowed);
}

struct Series {
    const char* name;
    Shape shape;
    std::vector<Cost> costs;
    double allocationsPerDeck = 0;

    std::vector<double> values(double Cost::*member) const
    {
        std::vector<double> out;
        for (const auto& cost : costs)
            out.push_back(cost.*member);
        return out;
    }
    double medianOf(double Cost::*member) const { return median(values(member)); }
    double fastest(double Cost::*member) const
    {
        auto all = values(member);
        return *std::min_element(all.begin(), all.end());
    }
};

std::vector<double> ratios(const Series& numerator, const Series& denominator, double Cost::*member)
{
    std::vector<double> out;
    for (std::size_t i = 0; i < numerator.costs.size(); ++i)
        out.push_back(numerator.costs[i].*member / denominator.costs[i].*member);
    return out;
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
    ZEQSetLogSink(countMissingCoverLines);

    const auto folders = makeDecks(root + "/Decks", environment->bundleIdentifier());
    std::array<Series, 3> series{Series{"P plain loop", plainLoopSeconds}, Series{"F design's floor", floorLoadSeconds},
                                 Series{"L deck library", libraryLoadSeconds}};
    Series& plain = series[0];
    Series& floor = series[1];
    Series& library = series[2];

    // One run of each first, so that all find the files in the page cache and the pool's workers
    // started; then the allocation counts; then the timed runs, taking turns.
    for (auto& s : series)
        s.shape(folders, MainThread::WaitsInEventLoop);
    for (auto& s : series)
        s.allocationsPerDeck = allocationsPerDeck(s.shape, folders);
    const int repetitions = ZEQBench::repetitions(kRepetitions);
    for (int r = 0; r < repetitions; ++r) {
        for (std::size_t k = 0; k < series.size(); ++k) {
            Series& s = series[(static_cast<std::size_t>(r) + k) % series.size()];
            s.costs.push_back(measure(s.shape, folders));
        }
    }

    const double decks = static_cast<double>(folders.size());
    const int cores = usableCores();
    std::printf("Processor: %s; cores this process may run on: %d\n", processorModel().c_str(), cores);
    std::printf("Loading %d decks of %d cards, %d repetitions taking turns (medians):\n", kDeckCount, kCardsPerDeck, repetitions);
    std::printf("  %-18s %11s %13s %19s %21s %17s %15s\n", "", "elapsed ms", "processor ms", "processor us/deck", "main thread us/deck",
                "allocations/deck", "waits/deck");
    for (const auto& s : series) {
        std::printf("  %-18s %11.1f %13.1f %19.1f %21.1f %17.1f %15.2f\n", s.name, s.medianOf(&Cost::wallSeconds) * 1e3,
                    s.medianOf(&Cost::processorSeconds) * 1e3, s.medianOf(&Cost::processorSeconds) * 1e6 / decks,
                    s.medianOf(&Cost::mainThreadSeconds) * 1e6 / decks, s.allocationsPerDeck, s.medianOf(&Cost::threadSwitches) / decks);
    }

    const double libraryToFloor = median(ratios(library, floor, &Cost::processorSeconds));
    const double floorToPlain = median(ratios(floor, plain, &Cost::processorSeconds));
    const double libraryToPlain = median(ratios(library, plain, &Cost::processorSeconds));
    const double fastestElapsed = library.fastest(&Cost::wallSeconds) / plain.fastest(&Cost::wallSeconds);
    std::vector<double> extraPerDeck;
    for (std::size_t i = 0; i < library.costs.size(); ++i)
        extraPerDeck.push_back((library.costs[i].processorSeconds - floor.costs[i].processorSeconds) * 1e6 / decks);
    std::printf("L - F processor time: %.1f us per deck\n", median(extraPerDeck));
    std::printf("F/P processor time: %.2f (what using other cores costs here)\n", floorToPlain);
    std::printf("L/F processor time: %.2f (allowed: %.2f)\n", libraryToFloor, kAllowedLibraryToFloor);
    std::printf("L/P processor time: %.2f (allowed on one core: %.2f)\n", libraryToPlain, kAllowedLibraryToPlainOnOneCore);
    std::printf("fastest elapsed L/P: %.2f (allowed with %d cores or more: %.2f)\n", fastestElapsed, kCoresForSpreading,
                kAllowedElapsedLibraryToPlain);

    bool within = libraryToFloor <= kAllowedLibraryToFloor;
    if (cores == 1)
        within = within && libraryToPlain <= kAllowedLibraryToPlainOnOneCore;
    if (cores >= kCoresForSpreading)
        within = within && fastestElapsed <= kAllowedElapsedLibraryToPlain;

    ZEQQueue::runMainUntil([] { return false; }, 0.05);
    ZEQSetLogSink(nullptr);
    std::error_code error;
    fs::remove_all(root, error);
    return ZEQBench::verdict(within);
}
