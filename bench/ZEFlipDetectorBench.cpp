// What the tilt detector costs per motion sample: converting and classifying the sample and
// updating the state (with the hand-over to the main queue whenever the position changes). The
// budget is 1 microsecond a sample; the reference is the classification alone.

#include "ZEFlipDetector.h"
#include "ZEQBenchShortRun.h"
#include "ZEQMotionTracePlayer.h"
#include "ZEQQueue.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr double kBudgetNanoseconds = 1000;

// A player tilting down, back, up and back about once a second at 100 samples a second, with a
// trembling hand: the position changes every few dozen samples, as in a round.
std::vector<ZEQDeviceMotion> tiltingPlayer(std::size_t count)
{
    std::mt19937 random(7);
    std::normal_distribution<double> tremble(0, 1.5);
    std::vector<ZEQDeviceMotion> samples;
    samples.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / 100;
        double rollDegrees = -90 + 100 * std::sin(t * 2 * M_PI) + tremble(random);
        samples.push_back({t, {rollDegrees * M_PI / 180, (2 + tremble(random)) * M_PI / 180, M_PI / 180}});
    }
    return samples;
}

template <typename Body>
double nanosecondsPerSample(std::size_t samples, int passes, Body body)
{
    double best = 1e300;
    for (int pass = 0; pass < passes; ++pass) {
        auto start = std::chrono::steady_clock::now();
        body();
        std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count() / static_cast<double>(samples));
        // Let the queued reports of the changes run, as the main loop would between samples.
        ZEQQueue::drainMain();
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto source = ZEQMotionTracePlayer::playerWithText("sensors none\n");
    auto detector = ZEFlipDetector::create(source.value());
    const auto samples = tiltingPlayer(100'000);

    int changes = 0;
    ZEFlipState last = ZEFlipStateNone;
    for (const auto& sample : samples) {
        auto state = ZEFlipDetector::flipStateForRollDegrees(sample.attitude.roll * 180 / M_PI);
        changes += state != last;
        last = state;
    }

    volatile int sink = 0;
    double reference = nanosecondsPerSample(samples.size(), 5, [&] {
        int sum = 0;
        for (const auto& sample : samples)
            sum += ZEFlipDetector::flipStateForRollDegrees(sample.attitude.roll * 180 / M_PI);
        sink = sum;
    });
    double attitude = nanosecondsPerSample(samples.size(), 5, [&] {
        for (const auto& sample : samples)
            detector->handleDeviceMotion(sample);
    });
    double gravity = nanosecondsPerSample(samples.size(), 5, [&] {
        for (const auto& sample : samples)
            detector->handleAccelerometerData({sample.timestamp, {0, 0, -std::cos(sample.attitude.roll)}});
    });

    std::printf("samples: %zu, changes of position: %d\n", samples.size(), changes);
    std::printf("reference (classification alone):       %8.1f ns/sample\n", reference);
    std::printf("attitude sample, classified and updated: %8.1f ns/sample (%.2fx reference, %.3f of the budget)\n", attitude,
                attitude / reference, attitude / kBudgetNanoseconds);
    std::printf("gravity sample, classified and updated:  %8.1f ns/sample (%.2fx reference, %.3f of the budget)\n", gravity,
                gravity / reference, gravity / kBudgetNanoseconds);
    bool withinBudget = attitude < kBudgetNanoseconds && gravity < kBudgetNanoseconds;
    std::printf("%s: budget %.0f ns/sample\n", withinBudget ? "within budget" : "OVER BUDGET", kBudgetNanoseconds);
    return ZEQBench::verdict(withinBudget);
}
