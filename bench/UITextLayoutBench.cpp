// How long laying out one long paragraph takes, as a text view lays out a deck's description: a
// paragraph of a million characters of words broken into lines 300 points wide in the shipped
// font at 17 points, then ten times that text, on one core, the median of several runs each. The
// first must take at most 100 ms, and the second about ten times as long (at most 13 times): the
// layout is linear in the text's length. The first run of each, which maps fresh memory, is
// printed beside them. A caret place and the position under a point on the paragraph's last line
// are asked for too (each shapes one line only). The same holds for text in many scripts, whose
// words take the shaper's and the fallback fonts' slower ways: the text of the fuzzer's
// mixed-scripts seed, repeated to a million bytes and to ten times that, must grow at most 13
// times as well. The fuzzer's time limit per input is set for a loaded machine; this ratio is what
// holds the layout to linear time.
//   UITextLayoutBench [runs]

#include "ZEQBenchScreen.h"
#include "ZEQBenchShortRun.h"
#include "private/UITextLayout.h"

#include <fstream>
#include <iterator>
#include <malloc.h>
#include <random>

namespace {

constexpr double kBudgetMs = 100;
constexpr double kAllowedGrowth = 13;
constexpr std::size_t kMixedLength = 1'000'000;

// Words of two to four syllables with some punctuation, from a fixed seed: text that looks like a
// description, in one paragraph.
std::string makeParagraph(std::size_t length)
{
    static const char* const syllables[] = {"ka", "lo",  "mi", "ten", "ra", "vos", "qui", "del",
                                            "an", "tur", "pe", "shi", "go", "ber", "nu"};
    std::mt19937 random(7);
    std::string text;
    text.reserve(length + 16);
    while (text.size() < length) {
        const int count = 2 + static_cast<int>(random() % 3);
        for (int i = 0; i < count; ++i)
            text += syllables[random() % std::size(syllables)];
        const auto mark = random() % 12;
        text += mark == 0 ? ", " : mark == 1 ? ". " : " ";
    }
    text.resize(length);
    return text;
}

// The text of the fuzzer's mixed-scripts seed (after its three bytes of settings): Latin with
// accents, Arabic, Hebrew, Chinese, Devanagari, Thai and emoji.
std::string mixedScriptsPiece()
{
    std::ifstream file(std::string(BROVIX_BENCH_SOURCE_DIR) + "/tests/ui/fixtures/text-layout/mixed-scripts", std::ios::binary);
    const std::string seed{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (seed.size() <= 3) {
        std::printf("the mixed-scripts text could not be read\n");
        std::exit(2);
    }
    return seed.substr(3);
}

// `piece` over and over, `length` bytes of it, cut before a character.
std::string repeated(const std::string& piece, std::size_t length)
{
    std::string text;
    text.reserve(length + piece.size());
    while (text.size() <= length)
        text += piece;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    text.resize(length);
    return text;
}

// The median time of the runs; the first run's, which maps the memory, in `first`, and the fastest
// run's in `fastest`.
double layOutMs(const std::string& text, int runs, double* first = nullptr, double* fastest = nullptr)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ui::detail::TextLines lines(text, ui::Font::systemFont(17), 300, true, ui::TextAlignment::Left);
        times.push_back(ZEQBench::milliseconds(std::chrono::steady_clock::now() - start));
        if (lines.lineCount() < text.size() / 100) {
            std::printf("too few lines: %zu\n", lines.lineCount());
            std::exit(2);
        }
    }
    if (first)
        *first = times.front();
    std::sort(times.begin(), times.end());
    if (fastest)
        *fastest = times.front();
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Freed memory stays with the process, so that each run after the first measures the layout and
    // not the system mapping fresh pages (which costs more than the layout on a virtual machine and
    // happens at different sizes for texts of different lengths).
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    ZEQBench::Screen screen(argc, argv);
    const int runs = argc > 1 ? std::max(2, std::atoi(argv[1])) : ZEQBench::repetitions(5);
    const std::string million = makeParagraph(1'000'000);
    const std::string tenMillion = makeParagraph(10'000'000);
    layOutMs(makeParagraph(10'000), 1);

    double oneFirstMs = 0;
    double tenFirstMs = 0;
    const double oneMs = layOutMs(million, runs, &oneFirstMs);
    const double tenMs = layOutMs(tenMillion, runs, &tenFirstMs);
    const double growth = tenMs / oneMs;

    const std::string piece = mixedScriptsPiece();
    const std::string mixed = repeated(piece, kMixedLength);
    const std::string tenMixed = repeated(piece, kMixedLength * 10);
    layOutMs(mixed, 1);
    // The fastest runs are compared: another process on the core only ever makes a run slower, and
    // the ten-megabyte layout of many scripts, with its larger memory, is the more exposed of the two.
    double mixedMs = 0;
    double tenMixedMs = 0;
    layOutMs(mixed, runs, nullptr, &mixedMs);
    layOutMs(tenMixed, runs, nullptr, &tenMixedMs);
    const double mixedGrowth = tenMixedMs / mixedMs;

    ui::detail::TextLines lines(million, ui::Font::systemFont(17), 300, true, ui::TextAlignment::Left);
    const auto start = std::chrono::steady_clock::now();
    const ui::Rect caret = lines.caretRect(999'990);
    const std::size_t under = lines.positionAt({150, caret.midY()});
    const double queryMs = ZEQBench::milliseconds(std::chrono::steady_clock::now() - start);

    std::printf("text layout of one paragraph, 300 points wide, 17 points, one core\n");
    std::printf("1,000,000 characters:  %.1f ms  (ratio to the budget of %.0f ms: %.3f)\n", oneMs, kBudgetMs, oneMs / kBudgetMs);
    std::printf("10,000,000 characters: %.1f ms  (ratio to the million: %.2f, allowed %.0f)\n", tenMs, growth, kAllowedGrowth);
    std::printf("mixed scripts, %zu bytes: %.1f ms; ten times the text: %.1f ms (fastest runs; ratio %.2f, allowed %.0f)\n", mixed.size(),
                mixedMs, tenMixedMs, mixedGrowth, kAllowedGrowth);
    std::printf("first runs, in fresh memory: %.1f ms and %.1f ms\n", oneFirstMs, tenFirstMs);
    std::printf("caret place and position under a point on line %zu of %zu: %.3f ms (position %zu)\n", lines.lineCount() - 1,
                lines.lineCount(), queryMs, under);
    const bool ok = oneMs <= kBudgetMs && growth <= kAllowedGrowth && mixedGrowth <= kAllowedGrowth;
    std::printf("%s: a million characters in at most %.0f ms, ten times the text (in one script or in many) at most %.0f times as long\n",
                ok ? "OK" : "TOO SLOW", kBudgetMs, kAllowedGrowth);
    return ZEQBench::verdict(ok);
}
