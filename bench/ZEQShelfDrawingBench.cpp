// How long one frame of a shelf of 12 deck covers with their titles takes to draw at scale 2 on
// one core while it scrolls, against the third of a 60 Hz frame that it may take (16.7 ms / 3).
// The frames are drawn as the game draws them: the shelf in a window on the screen, painted by
// the screen's widget, with the main queue run between two frames (where pictures scaled in the
// background arrive). For comparison, the same frames drawn as images of the view with nothing
// run in between (View::renderImage, the path this benchmark once measured). Besides the times,
// the renderer's counts per frame, which no processor changes.
//   ZEQShelfDrawingBench [frames]

#include "UIImageView.h"
#include "UILabel.h"
#include "UITesting.h"
#include "UIView.h"
#include "UIWindow.h"
#include "ZEQBenchRenderCounts.h"
#include "ZEQBenchScreen.h"
#include "ZEQBackgroundJobs.h"
#include "ZEQBenchShortRun.h"
#include "ZEQQueue.h"

#include <cmath>
#include <functional>

namespace {

using ZEQBench::kFrameMs;
using ZEQBench::milliseconds;
constexpr int kCovers = 12;

// A cover as the decks ship them: 476 x 736 pixels of gradient and a few shapes.
ZEQImage makeCover(int index)
{
    QImage image(476, 736, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, 736);
    gradient.setColorAt(0, QColor::fromHsv((index * 29) % 360, 170, 230));
    gradient.setColorAt(1, QColor::fromHsv((index * 29 + 40) % 360, 200, 120));
    p.fillRect(image.rect(), gradient);
    p.setBrush(QColor(255, 255, 255, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(238, 300), 150, 150);
    p.drawRoundedRect(QRectF(60, 560, 356, 100), 30, 30);
    return ZEQImageQt::fromQImage(image, 2);
}

// A soft shadow picture to lay under each cover.
ZEQImage makeShadow()
{
    QImage image(300, 440, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 12; ++i) {
        p.setBrush(QColor(0, 0, 0, 10));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(i, i, 300 - 2 * i, 440 - 2 * i), 20, 20);
    }
    return ZEQImageQt::fromQImage(image, 2);
}

// Runs the main queue until the background work started so far has come back, as the screen's
// event loop does while it waits for the next frame.
void settle()
{
    ZEQQueue::runMainUntil([] { return ZEQBackgroundJobs::busyQueues().empty() && !ZEQBackgroundJobs::hasPendingMainJobs(); }, 10);
}

struct Frames {
    double firstMs = 0;
    std::vector<double> times;
};

// Draws the first frame (timed apart), five more to warm up, then `frames` measured ones.
Frames measure(int frames, bool settleBetween, const std::function<void(int)>& scrollTo, const std::function<void()>& draw,
               const char* what)
{
    Frames result;
    auto start = std::chrono::steady_clock::now();
    scrollTo(0);
    draw();
    result.firstMs = milliseconds(std::chrono::steady_clock::now() - start);
    for (int i = 1; i <= 5; ++i) {
        if (settleBetween)
            settle();
        scrollTo(i);
        draw();
    }
    ZEQBench::RenderCountsPerFrame counts;
    for (int i = 0; i < frames; ++i) {
        if (settleBetween)
            settle();
        auto frameStart = std::chrono::steady_clock::now();
        scrollTo(i + 6);
        draw();
        result.times.push_back(milliseconds(std::chrono::steady_clock::now() - frameStart));
    }
    counts.print(what, result.times.size());
    std::sort(result.times.begin(), result.times.end());
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    ZEQBench::Screen screen(argc, argv);
    int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : ZEQBench::repetitions(120, 10);

    // The shelf: a 320-point screen with two columns of covers, each with its shadow and its
    // title below it, scrolled a little further every frame (by fractions of a point, as a drag
    // moves it).
    auto window = std::make_shared<ui::Window>();
    window->setBackgroundColor(ZEQColor::fromRGBA255(92, 58, 38));
    auto shelf = ui::View::make({0, 0, 320, 568});
    shelf->setBackgroundColor(ZEQColor::fromRGBA255(92, 58, 38));
    shelf->setClipsToBounds(true);
    window->addSubview(shelf);
    auto content = ui::View::make({0, 0, 320, 1400});
    shelf->addSubview(content);
    ZEQImage shadow = makeShadow();
    for (int i = 0; i < kCovers; ++i) {
        double x = i % 2 == 0 ? 18 : 166;
        double y = 20 + (i / 2) * 225;
        auto shadowView = std::make_shared<ui::ImageView>(shadow);
        shadowView->setFrame({x - 4, y + 2, 144, 208});
        content->addSubview(shadowView);
        auto cover = std::make_shared<ui::ImageView>(makeCover(i));
        cover->setFrame({x, y, 136, 200});
        content->addSubview(cover);
        auto title = std::make_shared<ui::Label>(ui::Rect{x, y + 202, 136, 18});
        title->setText("Deck number " + std::to_string(i + 1));
        title->setFont(ui::Font::boldSystemFont(13));
        title->setTextColor(ZEQColor::white());
        title->setTextAlignment(ui::TextAlignment::Center);
        title->setShadowColor(ZEQColor::fromWhite(0, 0.5));
        content->addSubview(title);
    }
    window->makeKeyAndVisible();
    auto scrollTo = [&](int frame) { content->setFrame({0, -std::fmod(frame * 1.37, 600.0), 320, 1400}); };

    // The images first, while no cover has its scaled picture yet.
    Frames image = measure(
        frames, false, scrollTo, [&] { shelf->renderImage(true, 2); }, "drawn as images (renderImage),");
    Frames game = measure(
        frames, true, scrollTo, [] { ui::Testing::drawScreenWidget(2); }, "drawn as the screen draws them,");

    const double median = game.times[game.times.size() / 2];
    const double slowest = game.times.back();
    const double imageMedian = image.times[image.times.size() / 2];
    const double budget = kFrameMs / 3;
    std::printf("shelf of %d covers with titles, 640x1136 pixels (scale 2), one core, scrolling\n", kCovers);
    std::printf("first frame:   %.2f ms\n", game.firstMs);
    std::printf("median frame:  %.2f ms  (ratio to a 60 Hz frame of 16.7 ms: %.3f)\n", median, median / kFrameMs);
    std::printf("slowest frame: %.2f ms  (ratio %.3f)\n", slowest, slowest / kFrameMs);
    std::printf("the same frames drawn as images with nothing run in between: median %.2f ms (ratio to the screen's %.2f)\n", imageMedian,
                imageMedian / median);
    bool ok = median <= budget;
    std::printf("%s: the median frame %s a third of a frame (%.2f ms)\n", ok ? "OK" : "TOO SLOW", ok ? "takes at most" : "takes more than",
                budget);
    window->setHidden(true);
    return ZEQBench::verdict(ok);
}
