// Downloading and installing a deck of about 50 MB from a content host on 127.0.0.1: the deck
// manager's download (the transfer to a temporary file, the safe extraction, the exchange of the
// contents, the save and the loading of the cards) against `curl -o` followed by `unzip` of the same
// archive from the same server, in turns. Prints the median time of each and their ratio; fails
// when the download takes more than 1.5 times as long.

#include "ZEQBenchAllocator.h"
#include "ZEQHTTPTestServer.h"
#include "ZEQBenchNoiseImage.h"
#include "ZEQBenchSupport.h"

#include "ZEQAppEnvironment.h"
#include "ZEQDeckManager.h"
#include "ZEQImage.h"
#include "ZEQPropertyList.h"
#include "ZEQQueue.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using ZEQBench::median;
using ZEQBench::writePlist;
using ZEQBench::writeText;

namespace {

// A short run downloads a deck of fewer cards.
const int kImages = ZEQBench::repetitions(580, 40);
// The count goes through ZEQBench::repetitions() before use, so the report prints the resulting
// `rounds` and not this constant.
constexpr int kRounds = 5;
// The bound is inclusive: with a reference median of 2.0 s, the deck manager may take up to 3.0 s.
constexpr double kAllowedRatio = 1.5;

// Ends the process with status 2 when there is nothing valid to measure. std::exit does not unwind
// main, so its locals are not destroyed and the temporary root stays on disk.
[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(2);
}

// Single quotes stop the shell from splitting or expanding the text, which must therefore contain
// no single quote of its own.
std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

// A deck's contents; with images, one noise picture per card.
void writeContents(const std::string& folder, bool withImages)
{
    writePlist(folder + "/Deck.plist", ZEQValue(ZEQDictionary{{"ZEQDeckType", 0}}));
    writeText(folder + "/en.lproj/Deck.strings", "\"DeckTitle\" = \"Big deck\";\n");
    std::string cards;
    // Keys run from "0" to kImages - 1 and match the picture names below (card "7" has
    // Cards/7.png). The install check in main compares the card set's size with the same kImages.
    for (int i = 0; i < kImages; ++i)
        cards += "\"" + std::to_string(i) + "\" = \"Card " + std::to_string(i) + "\";\n";
    writeText(folder + "/en.lproj/Cards.strings", cards);
    if (!withImages)
        return;
    // The fixed seed gives the same random sequence in each run. Noise hardly compresses, so the
    // archive stays about as large as its pictures.
    std::mt19937 random(2024);
    fs::create_directories(folder + "/Cards");
    for (int i = 0; i < kImages; ++i)
        writeNoisePNG(random, folder + "/Cards/" + std::to_string(i) + ".png");
}

// Zips from inside the folder so that entries start at the deck's contents (Deck.plist,
// en.lproj/...) without the folder's own name. Because of the cd, `archive` must be an absolute
// path.
void zipFolder(const std::string& folder, const std::string& archive)
{
    fs::create_directories(fs::path(archive).parent_path());
    if (std::system(("cd " + quoted(folder) + " && zip -q -r " + quoted(archive) + " .").c_str()) != 0)
        fail("zip failed");
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (!ZEQBench::limitAllocatorArenasAsTheGameDoes())
        return 2;
    QCoreApplication app(argc, argv);
    // mkdtemp overwrites the six X's in place, so `root` names the real folder from then on.
    std::string root = (fs::temp_directory_path() / "brovix-download-bench-XXXXXX").string();
    if (!::mkdtemp(root.data()))
        fail("mkdtemp failed");

    // A container whose resources hold no decks, so that start-up is quick.
    const std::string resources = root + "/resources";
    writePlist(resources + "/Info.plist", ZEQValue(ZEQDictionary{{"CFBundleIdentifier", ZEQAppEnvironment::kWordBundleIdentifier}}));
    ZEQAppEnvironment::Options options;
    options.containerPath = root + "/container";
    options.resourcesPath = resources;
    options.albumPath = root + "/album";
    auto environment = std::make_shared<ZEQAppEnvironment>(options);
    environment->ensureContainerFolders();
    ZEQAppEnvironment::setShared(environment);

    const std::string host = root + "/host";
    writeContents(root + "/big", true);
    writeContents(root + "/preview", false);
    zipFolder(root + "/big", host + "/brovix/decks/Big.zip");
    zipFolder(root + "/preview", host + "/brovix/decks/Big-Preview.zip");
    const auto archiveBytes = fs::file_size(host + "/brovix/decks/Big.zip");

    const std::string supportFolder = std::string(BROVIX_BENCH_SOURCE_DIR) + "/tests/support";
    ZEQTest::HTTPTestServer server(host, supportFolder, root + "/requests.log");
    const std::string identifier = environment->bundleIdentifier() + ".Deck.Big";
    // One URL serves both contestants: curl fetches it directly and the catalogue gives it to the
    // deck manager, so both transfer the same archive.
    const std::string archiveURL = server.url("brovix/decks/Big.zip");
    writePlist(
        host + "/brovix/" + environment->bundleIdentifier() + ".Decks.plist",
        ZEQValue(ZEQDictionary{{"Decks", ZEQArray{ZEQDictionary{{"DeckIdentifier", identifier},
                                                                {"ContentVersion", "1.0"},
                                                                {"DownloadContentsURL", archiveURL},
                                                                {"StoreContentsURL", server.url("brovix/decks/Big-Preview.zip")}}}}}));
    ::setenv("BROVIX_CONTENT_HOST", server.baseURL().c_str(), 1);

    auto manager = ZEQDeckManager::init();
    manager->loadDecks();
    std::shared_ptr<ZEQDeck> deck;
    // The predicate also fetches `deck`, which the rounds below use. Waiting until the initial
    // updates and the resource update are over keeps their work out of the timed rounds.
    if (!ZEQQueue::runMainUntil(
            [&] {
                deck = manager->deckWithIdentifier(identifier);
                return deck && deck->deckState() == ZEQDeckStateObtainable && manager->didFinishAllInitialDeckUpdates()
                       && !manager->isUpdatingDownloadableResources();
            },
            120))
        fail("the catalogue never offered the deck");

    std::vector<double> ours;
    std::vector<double> reference;
    const int rounds = ZEQBench::repetitions(kRounds);
    for (int round = 0; round < rounds; ++round) {
        const std::string copy = root + "/curl.zip";
        const std::string unpacked = root + "/unzipped";
        // The previous round's output is deleted before the clock starts, so its removal is not
        // timed and unzip fills a new folder.
        fs::remove_all(unpacked);
        fs::remove(copy);
        auto start = std::chrono::steady_clock::now();
        // With -f curl returns an error for an HTTP failure status, and && then skips unzip. The
        // measured time includes starting the shell and both programs.
        if (std::system(
                ("curl -s -f -o " + quoted(copy) + " " + quoted(archiveURL) + " && unzip -q -o " + quoted(copy) + " -d " + quoted(unpacked))
                    .c_str())
            != 0)
            fail("curl or unzip failed");
        reference.push_back(secondsSince(start));

        // Each round announces a new version ("2.0", "2.1", ...), and the check below expects
        // exactly that one, so an earlier round's installation cannot pass for this one.
        deck->setRemoteContentVersion("2." + std::to_string(round));
        bool done = false;
        bool updated = false;
        start = std::chrono::steady_clock::now();
        // The handler writes to this round's locals by reference. The loop is left only once
        // `done` is set, or the process ends, so they outlive the call.
        manager->downloadDeck(deck, [&](bool installed, std::optional<ZEQError> error) {
            if (error)
                std::fprintf(stderr, "download failed: %s\n", error->description().c_str());
            updated = installed;
            done = true;
        });
        if (!ZEQQueue::runMainUntil([&] { return done; }, 300))
            fail("the download never completed");
        // The time is taken before the checks, which therefore do not count towards it.
        ours.push_back(secondsSince(start));
        if (!updated || deck->contentVersion() != "2." + std::to_string(round) || !deck->cardSet()
            || deck->cardSet()->size() != static_cast<std::size_t>(kImages))
            fail("the deck was not installed");
    }

    const double oursMedian = median(ours);
    const double referenceMedian = median(reference);
    // This is the ratio of two medians, not the median of each round's ratio: 1.2 s against 1.0 s
    // gives 1.20 and passes.
    const double ratio = oursMedian / referenceMedian;
    std::printf("Download and installation of a %.1f MB deck from 127.0.0.1, median of %d rounds:\n",
                static_cast<double>(archiveBytes) / 1e6, rounds);
    std::printf("  deck manager            %.3f s\n", oursMedian);
    std::printf("  curl -o, then unzip     %.3f s\n", referenceMedian);
    std::printf("  ratio                   %.2f (allowed: %.2f)\n", ratio, kAllowedRatio);

    // The manager is let go before the folders it worked in are removed.
    manager.reset();
    // With an error code remove_all does not throw for a file it cannot delete, so cleaning up
    // does not change the verdict.
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return ZEQBench::verdict(ratio <= kAllowedRatio);
}
