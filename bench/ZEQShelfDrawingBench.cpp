// How long one frame of a shelf of 12 deck covers with their titles takes to draw at scale 2 on
// one core, against the third of a 60 Hz frame that it may take (16.7 ms / 3).
//   ZEQShelfDrawingBench [frames]

#include "UIImageView.h"
#include "UILabel.h"
#include "UIView.h"
#include "ZEQBenchRenderCounts.h"
#include "ZEQBenchScreen.h"
#include "ZEQBenchShortRun.h"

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

} // namespace

int main(int argc, char** argv)
{
    ZEQBench::Screen screen(argc, argv);
    int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : ZEQBench::repetitions(120, 10);

    // The shelf: a 320-point canvas with two columns of covers, each with its shadow and its
    // title below it, scrolled a little further every frame.
    auto shelf = ui::View::make({0, 0, 320, 568});
    shelf->setBackgroundColor(ZEQColor::fromRGBA255(92, 58, 38));
    shelf->setClipsToBounds(true);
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

    auto drawFrame = [&](int frame) {
        content->setFrame({0, -static_cast<double>(frame % 600), 320, 1400});
        return shelf->renderImage(true, 2);
    };

    auto start = std::chrono::steady_clock::now();
    ZEQImage first = drawFrame(0);
    double coldMs = milliseconds(std::chrono::steady_clock::now() - start);
    for (int i = 1; i <= 5; ++i)
        drawFrame(i);

    std::vector<double> times;
    ZEQBench::RenderCountsPerFrame counts;
    for (int i = 0; i < frames; ++i) {
        auto frameStart = std::chrono::steady_clock::now();
        ZEQImage image = drawFrame(i + 6);
        times.push_back(milliseconds(std::chrono::steady_clock::now() - frameStart));
    }
    counts.print("measured frames", times.size());
    std::sort(times.begin(), times.end());
    double median = times[times.size() / 2];
    double slowest = times.back();
    double budget = kFrameMs / 3;

    std::printf("shelf of %d covers with titles, %dx%d pixels (scale 2), one core\n", kCovers, first.pixelWidth(), first.pixelHeight());
    std::printf("first frame:   %.2f ms\n", coldMs);
    std::printf("median frame:  %.2f ms  (ratio to a 60 Hz frame of 16.7 ms: %.3f)\n", median, median / kFrameMs);
    std::printf("slowest frame: %.2f ms  (ratio %.3f)\n", slowest, slowest / kFrameMs);
    bool ok = median <= budget;
    std::printf("%s: the median frame %s a third of a frame (%.2f ms)\n", ok ? "OK" : "TOO SLOW", ok ? "takes at most" : "takes more than",
                budget);
    return ZEQBench::verdict(ok);
}
