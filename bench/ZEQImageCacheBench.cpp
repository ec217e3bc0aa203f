// A cover thumbnail answered from the image cache's memory part against decoding the same
// thumbnail from its PNG data. The shelf asks for thumbnails while it scrolls; the memory part
// exists so that those answers skip the decoder. Measured two ways: the cache's look-up alone, and
// the deck's thumbnail loader, whose answer from memory also passes through the main queue.
// Prints the times and the ratios; fails when the loader is less than 20 times faster.

#include "UIImage+ZEQAdditions.h"
#include "ZEQAppEnvironment.h"
#include "ZEQBenchAllocator.h"
#include "ZEQBenchShortRun.h"
#include "ZEQDeck.h"
#include "ZEQImageCache.h"
#include "ZEQQueue.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The key that only the deck manager may make; the benchmark stands in for it.
class ZEQDeckTestAccess {
public:
    static std::shared_ptr<ZEQDeck> makeDeck(const std::string& folder) { return ZEQDeck::initWithURL({}, folder, "en", nullptr, nullptr); }
};

namespace {

constexpr int kIterations = 2000;
constexpr int kRepetitions = 5;
constexpr double kRequiredRatio = 20.0;

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds per operation, the median of several runs.
template <typename Operation>
double secondsPerOperation(Operation&& operation)
{
    std::vector<double> runs;
    const int iterations = ZEQBench::repetitions(kIterations, 100);
    for (int run = 0; run < ZEQBench::repetitions(kRepetitions); ++run) {
        auto start = Clock::now();
        for (int index = 0; index < iterations; ++index)
            operation();
        runs.push_back(std::chrono::duration<double>(Clock::now() - start).count() / iterations);
    }
    return median(runs);
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    if (!ZEQBench::limitAllocatorArenasAsTheGameDoes())
        return 2;
    std::string root = fs::temp_directory_path().string() + "/brovix-bench-XXXXXX";
    if (!::mkdtemp(root.data()))
        fail("no temporary folder");
    ::setenv("BROVIX_HOME", (root + "/home").c_str(), 1);
    ::setenv("BROVIX_RESOURCES", BROVIX_BENCH_RESOURCES, 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    auto environment = std::make_shared<ZEQAppEnvironment>(ZEQAppEnvironment::optionsFromProcess(argc, argv));
    environment->ensureContainerFolders();
    ZEQAppEnvironment::setShared(environment);

    // A deck whose cover thumbnail is a photo-like gradient of the phone's thumbnail size.
    const ZEQSize size = ZEQDeck::thumbnailSize();
    ZEQImage source = ZEQImage::make(static_cast<int>(size.width), static_cast<int>(size.height), 1.0, 0xFF000000);
    for (int y = 0; y < source.pixelHeight(); ++y)
        for (int x = 0; x < source.pixelWidth(); ++x)
            source.setPixel(x, y,
                            0xFF000000u | static_cast<std::uint32_t>((x * 7) % 256) << 16 | static_cast<std::uint32_t>((y * 5) % 256) << 8
                                | static_cast<std::uint32_t>((x ^ y) % 256));
    ZEQImage thumbnail = UIImage::resizedImageWithSize(source, size);
    std::string folder = environment->applicationSupportPath() + "/Decks/" + environment->bundleIdentifier() + ".Deck.Bench";
    fs::create_directories(folder);
    auto deck = ZEQDeckTestAccess::makeDeck(folder);
    bool saved = false;
    deck->saveCoverThumbnailImage(thumbnail, [&](std::optional<ZEQError> error) {
        if (error)
            fail("the thumbnail could not be saved");
        saved = true;
    });
    auto cache = ZEQImageCache::sharedCache();
    const std::string key = deck->keyForURL(deck->coverThumbnailImageURL());
    if (!ZEQQueue::runMainUntil([&] { return saved && !cache->memoryCachedImageForKey(key).isNull(); }, 20))
        fail("the thumbnail never reached the memory cache");
    auto png = cache->memoryCachedImageForKey(key).pngData();
    if (!png)
        fail("the thumbnail could not be encoded");

    double decode = secondsPerOperation([&] {
        if (ZEQImage::decode(png.value()).value().isNull())
            fail("decoding failed");
    });
    double lookUp = secondsPerOperation([&] {
        if (cache->memoryCachedImageForKey(key).isNull())
            fail("the memory cache lost the thumbnail");
    });
    double loader = secondsPerOperation([&] {
        bool answered = false;
        deck->loadCoverThumbnailWithCompletionHandler([&](ZEQImage image, std::optional<ZEQError>) {
            if (image.isNull())
                fail("the loader answered no image");
            answered = true;
        });
        while (!answered)
            ZEQQueue::drainMain();
    });

    const double loaderRatio = decode / loader;
    std::printf("Cover thumbnail of %d x %d pixels, %zu bytes of PNG (medians of %d runs of %d):\n", thumbnail.pixelWidth(),
                thumbnail.pixelHeight(), png->size(), ZEQBench::repetitions(kRepetitions), ZEQBench::repetitions(kIterations, 100));
    std::printf("  decoding the PNG:             %9.2f us\n", decode * 1e6);
    std::printf("  memory cache look-up:         %9.2f us\n", lookUp * 1e6);
    std::printf("  deck loader answering from memory, through the main queue: %9.2f us\n", loader * 1e6);
    std::printf("ratio decoding / look-up: %.0f\n", decode / lookUp);
    std::printf("ratio decoding / deck loader from memory: %.1f (required: at least %.0f)\n", loaderRatio, kRequiredRatio);

    std::error_code ignored;
    fs::remove_all(root, ignored);
    return ZEQBench::verdict(loaderRatio >= kRequiredRatio);
}
