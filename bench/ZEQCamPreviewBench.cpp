// Runs the still camera's live preview (the synthetic camera at 640 x 480, 30 frames a second)
// with the whole process held to one core, and measures for each new frame the time from its
// capture to the preview drawn at the screen's scale, and the process's processor time per wall
// second. Targets: at most a quarter of a 30 Hz frame per frame, and at most 0.3 of one core.
//   ZEQCamPreviewBench [seconds to run, 20 by default]

#include "UIDisplayLink.h"
#include "UIWindow.h"
#include "ZEQAppEnvironment.h"
#include "ZEQBenchAllocator.h"
#include "ZEQBenchSupport.h"
#include "ZEQCamCaptureSession.h"
#include "ZEQCamPreviewView.h"
#include "ZEQCamViewController.h"
#include "ZEQCaptureDevices.h"
#include "ZEQClock.h"
#include "ZEQQueue.h"

#include <QApplication>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {
constexpr double kFrameMs = 1000.0 / 30;
}

int main(int argc, char** argv)
{
    if (!ZEQBench::limitAllocatorArenasAsTheGameDoes())
        return 2;
    // Held to one core: the one `taskset` chose, else the first the process may use.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int core = 0;
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        while (core < CPU_SETSIZE - 1 && !CPU_ISSET(core, &allowed))
            ++core;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    if (::sched_setaffinity(0, sizeof(one), &one) != 0)
        std::fprintf(stderr, "could not hold the process to one core\n");
    const std::string work = ZEQBench::prepareOffscreenWork("cam-bench");
    QApplication app(argc, argv);
    auto options = ZEQAppEnvironment::optionsFromProcess(argc, argv);
    options.containerPath = work + "/home";
    ZEQAppEnvironment::setShared(std::make_shared<ZEQAppEnvironment>(options));
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
    const double seconds = argc > 1 ? std::clamp(std::atof(argv[1]), 2.0, 600.0) : ZEQBench::repetitions(20.0, 2.0);

    auto window = std::make_shared<ui::Window>();
    auto camera = ZEQCamViewController::make();
    window->setRootViewController(camera);
    window->makeKeyAndVisible();
    ZEQQueue::runMainUntil([&] { return camera->sessionRunningAndDeviceAuthorized(); }, 30);
    auto preview = camera->previewView();
    auto session = camera->session();

    std::vector<double> latencyMs;
    std::uint64_t lastShown = preview->framesShown();
    auto link = ui::DisplayLink::make([&](ui::DisplayLink&) {
        if (preview->framesShown() == lastShown)
            return;
        lastShown = preview->framesShown();
        const double captured = session->latestFrame().time();
        ZEQImage drawn = preview->renderImage(true, 0);
        latencyMs.push_back((ZEQClock::shared().monotonicSeconds() - captured) * 1000);
    });
    link->start();

    const double cpuStart = ZEQBench::processSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    const auto framesBefore = session->frameCount();
    ZEQQueue::runMainUntil([] { return false; }, seconds);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = ZEQBench::processSeconds() - cpuStart;
    link->invalidate();

    double meanMs = 0;
    for (double ms : latencyMs)
        meanMs += ms / static_cast<double>(latencyMs.size());
    std::vector<double> sorted = latencyMs;
    std::sort(sorted.begin(), sorted.end());
    const double medianMs = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    // The slowest tenth shows how much of the mean other work on the same core took.
    const double p90Ms = sorted.empty() ? 0 : sorted[sorted.size() * 9 / 10];
    const double cores = cpu / wall;
    std::printf("ran %.1f s on core %d: %llu frames captured, %zu drawn\n", wall, core,
                static_cast<unsigned long long>(session->frameCount() - framesBefore), latencyMs.size());
    std::printf(
        "capture to drawn per frame: %.2f ms mean, %.2f ms median, %.2f ms at the 90th percentile (ratio to a 30 Hz frame of %.1f ms: %.3f; target at most 0.250)\n",
        meanMs, medianMs, p90Ms, kFrameMs, meanMs / kFrameMs);
    std::printf("process CPU per wall second: %.3f of one core (target at most 0.300)\n", cores);
    const bool ok = !latencyMs.empty() && meanMs <= kFrameMs / 4 && cores <= 0.3;
    std::printf("%s\n", latencyMs.empty() ? "NO FRAME DRAWN" : ok ? "OK" : "OVER TARGET");
    window->setHidden(true);
    camera.reset();
    window.reset();
    std::error_code error;
    std::filesystem::remove_all(work, error);
    return ZEQBench::verdict(ok, !latencyMs.empty());
}
