// How long the blurred backdrop of a sliding screen takes: a 640 x 1136 picture of the screen
// (scale 2) blurred with radius 3 and tinted black at 0.3, on one core, against the 8 ms it may
// take (about half a 60 Hz frame): the median and the slowest frame alike. The blur before the
// timed ones is the process's first; the first timed one still writes a full-size result into
// memory the process has not touched before.
//   ZEQImageBlurBench [runs]

#include "ZEQBenchScreen.h"
#include "ZEQImageBlur.h"

int main(int argc, char** argv)
{
    ZEQBench::Screen screen(argc, argv);
    int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
    ZEQImage backdrop = ZEQBench::makeArtwork(640, 1136, 120);
    ZEQImageBlur::applyBlur(backdrop, 3, ZEQColor{0, 0, 0, 0.3});
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        ZEQImage blurred = ZEQImageBlur::applyBlur(backdrop, 3, ZEQColor{0, 0, 0, 0.3});
        times.push_back(ZEQBench::milliseconds(std::chrono::steady_clock::now() - start));
    }
    return ZEQBench::reportFrames("backdrop blur of 640x1136, radius 3, tint 0.3", times, 8.0, 8.0) ? 0 : 1;
}
