// Unpacking a deck-sized archive: about 50 MB in 500 images, made by Info-ZIP's zip, unpacked
// with the game's safe extraction and with Info-ZIP's `unzip -o -q` in turns. Prints the median
// time of each and their ratio; fails when the extraction takes more than 1.3 times as long.

#include "ZEQBenchNoiseImage.h"
#include "ZEQBenchShortRun.h"
#include "ZEQImage.h"
#include "ZEQZipArchive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A short run unpacks an archive of fewer images.
const int kImages = ZEQBench::repetitions(500, 40);
constexpr int kRounds = 7;
constexpr double kAllowedRatio = 1.3;

std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

void makeImages(const fs::path& folder)
{
    std::mt19937 random(2020);
    fs::create_directories(folder / "Cards" / "Thumbnails");
    for (int i = 0; i < kImages; ++i)
        writeNoisePNG(random, (folder / "Cards" / (i % 5 == 0 ? "Thumbnails" : "") / (std::to_string(i) + ".png")).string());
}

double seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    std::string rootTemplate = (fs::temp_directory_path() / "brovix-zip-bench-XXXXXX").string();
    if (!::mkdtemp(rootTemplate.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    fs::path root = rootTemplate;
    fs::path archive = root / "Deck.zip";
    makeImages(root / "source");
    if (std::system(("cd " + quoted((root / "source").string()) + " && zip -q -r " + quoted(archive.string()) + " .").c_str()) != 0) {
        std::fprintf(stderr, "zip failed\n");
        return 2;
    }
    std::printf("Archive: %.1f MB, %d images\n", static_cast<double>(fs::file_size(archive)) / 1e6, kImages);

    fs::path byUnzip = root / "unzip" / "Contents";
    fs::path byUs = root / "ours" / "Contents";
    std::vector<double> unzipTimes, ourTimes;
    // The first round of each warms the page cache and is not counted.
    const int rounds = ZEQBench::repetitions(kRounds);
    for (int round = 0; round <= rounds; ++round) {
        fs::remove_all(byUnzip);
        fs::remove_all(byUs);
        fs::create_directories(byUnzip);
        auto start = std::chrono::steady_clock::now();
        int status = std::system(("unzip -o -q " + quoted(archive.string()) + " -d " + quoted(byUnzip.string())).c_str());
        auto unzipTime = seconds(std::chrono::steady_clock::now() - start);
        if (status != 0) {
            std::fprintf(stderr, "unzip failed\n");
            return 2;
        }
        start = std::chrono::steady_clock::now();
        auto extracted = extractArchiveSafely(archive.string(), byUs.string());
        auto ourTime = seconds(std::chrono::steady_clock::now() - start);
        if (!extracted) {
            std::fprintf(stderr, "%s\n", extracted.error().localizedDescription.c_str());
            return 2;
        }
        if (round > 0) {
            unzipTimes.push_back(unzipTime);
            ourTimes.push_back(ourTime);
        }
    }
    double unzipMedian = median(unzipTimes), ourMedian = median(ourTimes);
    double ratio = ourMedian / unzipMedian;
    std::printf("unzip -o -q: %.1f ms, extractArchiveSafely: %.1f ms (medians of %d rounds)\n", unzipMedian * 1000, ourMedian * 1000,
                rounds);
    std::printf("Ratio to unzip: %.2f (allowed: %.2f)\n", ratio, kAllowedRatio);
    fs::remove_all(root);
    return ZEQBench::verdict(ratio <= kAllowedRatio);
}
