// How long the blurred backdrop of a sliding screen takes: a 640 x 1136 picture of the screen
// (scale 2) blurred with radius 3 and tinted black at 0.3, on one core, against the 8 ms it may
// take (about half a 60 Hz frame): the median and the slowest frame alike.
//
// The blur before the timed frames is the process's first. The one after it is printed on its
// own with the pages it faulted in: it writes its 3 MB result into memory the process has never
// touched (the C library hands the first large blocks out by mapping fresh pages, and only after
// one is freed keeps such blocks in its heap), so it pays the kernel for mapping those pages once.
// Every blur after it reuses that memory, as a screen's blur does once the heap has held one
// result: those are the frames the limits apply to.
//   ZEQImageBlurBench [runs]

#include "ZEQBenchScreen.h"
#include "ZEQBenchShortRun.h"
#include "ZEQImageBlur.h"

#include <sys/resource.h>

namespace {

// The pages this thread has faulted in so far, and the times it was taken off the core for
// another thread (on a busy machine, the frames that wait for someone else's time slice).
rusage ZEQImageBlurBenchUsage()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage;
}

} // namespace

int main(int argc, char** argv)
{
    ZEQBench::Screen screen(argc, argv);
    int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : ZEQBench::repetitions(30);
    ZEQImage backdrop = ZEQBench::makeArtwork(640, 1136, 120);
    ZEQImageBlur::applyBlur(backdrop, 3, ZEQColor{0, 0, 0, 0.3});

    const rusage firstBefore = ZEQImageBlurBenchUsage();
    auto firstStart = std::chrono::steady_clock::now();
    ZEQImageBlur::applyBlur(backdrop, 3, ZEQColor{0, 0, 0, 0.3});
    const double firstMs = ZEQBench::milliseconds(std::chrono::steady_clock::now() - firstStart);
    std::printf("first blur into untouched memory: %.2f ms, %ld pages faulted in\n", firstMs,
                ZEQImageBlurBenchUsage().ru_minflt - firstBefore.ru_minflt);

    std::vector<double> times;
    long faults = 0;
    int preempted = 0;
    for (int i = 0; i < runs; ++i) {
        const rusage before = ZEQImageBlurBenchUsage();
        auto start = std::chrono::steady_clock::now();
        ZEQImage blurred = ZEQImageBlur::applyBlur(backdrop, 3, ZEQColor{0, 0, 0, 0.3});
        times.push_back(ZEQBench::milliseconds(std::chrono::steady_clock::now() - start));
        const rusage after = ZEQImageBlurBenchUsage();
        faults += after.ru_minflt - before.ru_minflt;
        preempted += after.ru_nivcsw != before.ru_nivcsw ? 1 : 0;
    }
    std::printf("pages faulted in by the timed frames: %ld; frames taken off the core for another thread: %d\n", faults, preempted);
    return ZEQBench::verdict(ZEQBench::reportFrames("backdrop blur of 640x1136, radius 3, tint 0.3", times, 8.0, 8.0));
}
