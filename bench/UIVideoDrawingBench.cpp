// How long a frame takes to draw at scale 2 on one core when a new video picture arrives every
// frame, against the 3 ms that each may take (a fifth of a 60 Hz frame), drawn as the game draws
// it: the window on the screen, painted by the screen's widget, the main queue run between frames:
//   - the game screen: the full-screen camera preview (a new 640 x 480 camera frame every frame),
//     mirrored as the game shows it (turned half round its vertical axis), under the card, its
//     term on a stretched bubble, and the clock ring;
//   - the movie paper: a new 640 x 360 movie picture every frame on the paper sheet that came out
//     of the deck screen's slot.
//   UIVideoDrawingBench [frames]

#include "UICircularProgressView.h"
#include "UIDisplayLink.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIVideoView.h"
#include "UIWindow.h"
#include "UITesting.h"
#include "ZEQBackgroundJobs.h"
#include "ZEQBenchRenderCounts.h"
#include "ZEQBenchScreen.h"
#include "ZEQBenchShortRun.h"
#include "ZEQQueue.h"
#include "ZEQVideoFrame.h"

#include <numbers>
#include <optional>

namespace {

constexpr double kBudgetMs = 3.0;
constexpr int kPictures = 8;

std::shared_ptr<ui::Label> makeLabel(ui::Rect frame, const std::string& text, double size, ZEQColor color)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setFont(ui::Font::boldSystemFont(size));
    label->setTextColor(color);
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

// A speech bubble with a tail at its bottom left, stretched by its caps.
ZEQImage makeBubble()
{
    QImage image(140, 106, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(40, 40, 40), 4));
    QPainterPath path;
    path.addRoundedRect(QRectF(4, 4, 132, 76), 30, 30);
    path.moveTo(30, 78);
    path.lineTo(22, 102);
    path.lineTo(58, 78);
    p.drawPath(path.simplified());
    p.end();
    return ZEQImageQt::fromQImage(image, 2).resizableImageWithCapInsets({22, 22, 31, 48});
}

// Runs `frames` frames: each publishes a new picture, lets the display tick take it, and paints
// the screen's widget as the screen does; between two frames the main queue runs (where pictures
// scaled in the background arrive). The window is shown for the frames and hidden after them.
std::vector<double> run(ui::Window& window, const std::function<void(int)>& publish, int frames)
{
    window.makeKeyAndVisible();
    std::vector<double> times;
    std::optional<ZEQBench::RenderCountsPerFrame> counts;
    for (int i = -5; i < frames; ++i) {
        ZEQQueue::runMainUntil([] { return ZEQBackgroundJobs::busyQueues().empty() && !ZEQBackgroundJobs::hasPendingMainJobs(); }, 10);
        if (i == 0)
            counts.emplace();
        publish(i + 5);
        auto start = std::chrono::steady_clock::now();
        ui::AnimationDriver::shared().tick();
        ui::Testing::drawScreenWidget(2);
        if (i >= 0)
            times.push_back(ZEQBench::milliseconds(std::chrono::steady_clock::now() - start));
        // The next display tick comes a frame later.
        while (ZEQBench::milliseconds(std::chrono::steady_clock::now() - start) < 1.0)
            ;
    }
    counts->print("measured frames", times.size());
    window.setHidden(true);
    return times;
}

bool gameScreen(int frames)
{
    ui::Window window;
    window.setBackgroundColor(ZEQColor::black());
    auto background = std::make_shared<ui::ImageView>(ZEQBench::makeArtwork(640, 1136, 200));
    background->setFrame({0, 0, 320, 568});
    window.addSubview(background);
    auto container = ui::View::make({0, 0, 320, 568});
    window.addSubview(container);
    auto slot = std::make_shared<ui::VideoFrameSlot>();
    auto camera = ui::VideoView::make({0, 0, 320, 568});
    camera->setVideoGravity(ui::VideoGravity::ResizeAspectFill);
    ui::Transform3D mirror = ui::Transform3D::identity();
    mirror.m34 = -0.002;
    camera->layer().setTransform(mirror.rotated(-std::numbers::pi, 0, 1, 0));
    camera->setFrameSlot(slot);
    container->addSubview(camera);
    auto cards = ui::View::make({20, 150, 280, 300});
    container->addSubview(cards);
    auto border = ui::View::make({0, 0, 280, 300});
    border->setBackgroundColor(ZEQColor::white());
    border->layer().setCornerRadius(12);
    cards->addSubview(border);
    auto face = std::make_shared<ui::ImageView>(ZEQBench::makeArtwork(536, 480, 30));
    face->setFrame({12, 12, 256, 240});
    face->setClipsToBounds(true);
    face->layer().setCornerRadius(8);
    cards->addSubview(face);
    auto bubble = std::make_shared<ui::ImageView>(makeBubble());
    bubble->setFrame({30, 60, 260, 90});
    container->addSubview(bubble);
    container->addSubview(makeLabel({40, 70, 220, 50}, "Lighthouse keeper", 24, ZEQColor::black()));
    auto ring = std::make_shared<ui::CircularProgressView>(ui::Rect{250, 20, 54, 54});
    ring->setProgress(0.4);
    container->addSubview(ring);
    container->addSubview(makeLabel({250, 20, 54, 54}, "42", 20, ZEQColor::white()));

    std::vector<ZEQVideoFrame> pictures;
    for (int i = 0; i < kPictures; ++i)
        pictures.push_back(ZEQVideoFrame::fromImage(ZEQBench::makeArtwork(640, 480, i * 40, 1), i));
    auto times = run(
        window, [&](int i) { slot->publish(pictures[static_cast<std::size_t>(i % kPictures)]); }, frames);
    return ZEQBench::reportFrames("game screen with a new 640x480 camera frame every frame", times, kBudgetMs);
}

bool moviePaper(int frames)
{
    ui::Window window;
    window.setBackgroundColor(ZEQColor::black());
    auto background = std::make_shared<ui::ImageView>(ZEQBench::makeArtwork(640, 1136, 100));
    background->setFrame({0, 0, 320, 568});
    window.addSubview(background);
    auto panel = std::make_shared<ui::ImageView>(ZEQBench::makeArtwork(600, 360, 300));
    panel->setFrame({10, 10, 300, 180});
    window.addSubview(panel);
    window.addSubview(makeLabel({10, 200, 300, 30}, "Famous animals", 22, ZEQColor::white()));
    auto paper = ui::View::make({16, 250, 288, 300});
    paper->setBackgroundColor(ZEQColor::fromRGBA255(250, 248, 240));
    paper->layer().setShadowOpacity(0.5);
    paper->layer().setShadowRadius(4);
    window.addSubview(paper);
    auto slot = std::make_shared<ui::VideoFrameSlot>();
    auto movie = ui::VideoView::make({12, 12, 264, 148.5});
    movie->setFrameSlot(slot);
    paper->addSubview(movie);
    auto score = makeLabel({12, 170, 264, 30}, "7 correct, 3 passed", 18, ZEQColor::black());
    paper->addSubview(score);
    auto bottom = ui::View::make({0, 270, 288, 30});
    bottom->setBackgroundColor(ZEQColor::fromRGBA255(235, 230, 220));
    paper->addSubview(bottom);

    std::vector<ZEQImage> pictures;
    for (int i = 0; i < kPictures; ++i)
        pictures.push_back(ZEQBench::makeArtwork(640, 360, i * 40, 1));
    auto times = run(
        window, [&](int i) { slot->publish(pictures[static_cast<std::size_t>(i % kPictures)]); }, frames);
    return ZEQBench::reportFrames("movie paper with a new 640x360 movie picture every frame", times, kBudgetMs);
}

} // namespace

int main(int argc, char** argv)
{
    ZEQBench::Screen screen(argc, argv);
    int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : ZEQBench::repetitions(120, 10);
    bool ok = gameScreen(frames);
    std::printf("\n");
    ok = moviePaper(frames) && ok;
    return ZEQBench::verdict(ok);
}
