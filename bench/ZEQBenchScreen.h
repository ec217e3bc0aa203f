#pragma once

// What the drawing benchmarks share: a process pinned to one core with the offscreen Qt platform,
// the build's resources and fonts and the app environment (a 320-point screen at scale 2), some
// pictures to draw, and the report of frame times against a 60 Hz frame.

#include "ZEQAppEnvironment.h"
#include "ZEQFonts.h"
#include "ZEQImageQt.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace ZEQBench {

constexpr double kFrameMs = 1000.0 / 60.0;

class Screen {
public:
    Screen(int& argc, char** argv)
        : m_app((prepare(), argc), argv)
    {
        auto environment = std::make_shared<ZEQAppEnvironment>(ZEQAppEnvironment::optionsFromProcess(argc, argv));
        ZEQAppEnvironment::setShared(environment);
        ZEQFonts::registerApplicationFonts();
    }
    ~Screen()
    {
        std::error_code error;
        if (!m_runtime.empty())
            std::filesystem::remove_all(m_runtime, error);
    }

private:
    void prepare()
    {
        // One core: the frame must fit on one, whatever Qt's image code might spread over others.
        // It is the first of the cores the process may use, so that taskset can pick a quiet one.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        int core = 0;
        if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
            while (core < CPU_SETSIZE - 1 && !CPU_ISSET(core, &allowed))
                ++core;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        sched_setaffinity(0, sizeof(one), &one);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The build's resources (for the shipped font) lie beside the bench folder.
        std::error_code error;
        auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error && !std::getenv("BROVIX_RESOURCES"))
            ::setenv("BROVIX_RESOURCES", (executable.parent_path().parent_path() / "resources").c_str(), 1);
        if (!std::getenv("XDG_RUNTIME_DIR")) {
            m_runtime = std::filesystem::temp_directory_path().string() + "/brovix-bench-XXXXXX";
            if (::mkdtemp(m_runtime.data()))
                ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
            else
                m_runtime.clear();
        }
    }

    std::string m_runtime;
    // Widgets too, for the benchmarks that show windows.
    QApplication m_app;
};

inline double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A picture of gradients and a few shapes, like the artwork of a deck.
inline ZEQImage makeArtwork(int pixelWidth, int pixelHeight, int hue, double scale = 2)
{
    QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, pixelWidth * 0.3, pixelHeight);
    gradient.setColorAt(0, QColor::fromHsv(hue % 360, 170, 230));
    gradient.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 120));
    p.fillRect(image.rect(), gradient);
    p.setBrush(QColor(255, 255, 255, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(pixelWidth / 2.0, pixelHeight * 0.4), pixelWidth * 0.3, pixelWidth * 0.3);
    p.drawRoundedRect(QRectF(pixelWidth * 0.1, pixelHeight * 0.75, pixelWidth * 0.8, pixelHeight * 0.15), 20, 20);
    p.end();
    return ZEQImageQt::fromQImage(image, scale);
}

// Prints the median and slowest of the frame times with their ratios to a 60 Hz frame, and
// whether they keep within the budgets (a slowest budget of 0 is not checked).
inline bool reportFrames(const std::string& what, std::vector<double> times, double medianBudgetMs, double slowestBudgetMs = 0)
{
    std::sort(times.begin(), times.end());
    double median = times[times.size() / 2];
    double slowest = times.back();
    std::printf("%s, scale 2, one core, %zu frames\n", what.c_str(), times.size());
    std::printf("median frame:  %.2f ms  (ratio to a 60 Hz frame of 16.7 ms: %.3f)\n", median, median / kFrameMs);
    std::printf("slowest frame: %.2f ms  (ratio %.3f)\n", slowest, slowest / kFrameMs);
    if (slowestBudgetMs > 0) {
        const auto over = std::count_if(times.begin(), times.end(), [&](double t) { return t > slowestBudgetMs; });
        std::printf("frames over %.1f ms: %td of %zu\n", slowestBudgetMs, over, times.size());
    }
    bool ok = median <= medianBudgetMs && (slowestBudgetMs <= 0 || slowest <= slowestBudgetMs);
    if (slowestBudgetMs > 0)
        std::printf("%s: median at most %.1f ms and slowest at most %.1f ms\n", ok ? "OK" : "TOO SLOW", medianBudgetMs, slowestBudgetMs);
    else
        std::printf("%s: median at most %.1f ms\n", ok ? "OK" : "TOO SLOW", medianBudgetMs);
    return ok;
}

} // namespace ZEQBench
