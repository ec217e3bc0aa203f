// How long a frame of a quarter-turn flip of the deck screen takes to draw at scale 2 on one core:
// the screen turns about its vertical axis, seen from 500 points away, one degree a frame from 0
// to 90 degrees. The median frame may take a third of a 60 Hz frame (5.6 ms), the slowest half of
// one (8.3 ms). The frames are drawn as the game draws them: the screen in a window, painted by
// the screen's widget, with the main queue run between two frames. With "exact" every frame is
// drawn exactly, for comparison.
//   UIFlipDrawingBench [rounds] [exact]

#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UITesting.h"
#include "UIWindow.h"
#include "ZEQBackgroundJobs.h"
#include "ZEQBenchRenderCounts.h"
#include "ZEQBenchScreen.h"
#include "ZEQBenchShortRun.h"
#include "ZEQQueue.h"
#include "private/UIRendering.h"

#include <cstring>

namespace {

constexpr double kMedianBudgetMs = ZEQBench::kFrameMs / 3;
constexpr double kSlowestBudgetMs = ZEQBench::kFrameMs / 2;

std::shared_ptr<ui::Label> makeLabel(ui::Rect frame, const std::string& text, double size, int lines = 1)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setFont(ui::Font::systemFont(size));
    label->setTextColor(ZEQColor::fromWhite(0.15, 1));
    label->setNumberOfLines(lines);
    return label;
}

// The deck screen as the flip shows it: its blurred backdrop, the panel with the deck's back
// image and title, the content area with the description and a few cards, the bars, the slot.
std::shared_ptr<ui::View> makeDeckScreen()
{
    auto screen = ui::View::make({0, 0, 320, 568});
    auto backdrop = std::make_shared<ui::ImageView>(ZEQBench::makeArtwork(640, 1136, 210));
    backdrop->setFrame({0, 0, 320, 568});
    screen->addSubview(backdrop);
    auto panel = std::make_shared<ui::ImageView>(ZEQBench::makeArtwork(600, 340, 20));
    panel->setFrame({10, 10, 300, 170});
    panel->setClipsToBounds(true);
    panel->layer().setCornerRadius(10);
    screen->addSubview(panel);
    auto title = makeLabel({20, 140, 280, 30}, "Famous animals", 24);
    title->setTextColor(ZEQColor::white());
    title->setShadowColor(ZEQColor::fromWhite(0, 0.6));
    screen->addSubview(title);
    auto content = ui::View::make({10, 190, 300, 220});
    content->setBackgroundColor(ZEQColor::fromRGBA255(250, 248, 240));
    content->layer().setCornerRadius(8);
    screen->addSubview(content);
    content->addSubview(makeLabel({12, 8, 276, 28}, "Description", 16));
    content->addSubview(makeLabel({12, 40, 276, 90},
                                  "Hold the phone to your forehead and let your friends describe the animal on the card. "
                                  "Tilt down when you guessed it, up to pass.",
                                  13, 0));
    for (int i = 0; i < 4; ++i) {
        auto card = std::make_shared<ui::ImageView>(ZEQBench::makeArtwork(120, 160, i * 70));
        card->setFrame({12.0 + i * 70, 140, 60, 70});
        content->addSubview(card);
    }
    for (int i = 0; i < 3; ++i) {
        auto bar = std::make_shared<ui::Button>(ui::Rect{10, 420.0 + i * 40, 300, 34});
        bar->setBackgroundColor(ZEQColor::fromRGBA255(60, 140 + i * 30, 90));
        bar->layer().setCornerRadius(6);
        bar->setTitle(std::string(i == 0 ? "Play" : i == 1 ? "Share" : "Edit"));
        bar->setTitleColor(ZEQColor::white());
        screen->addSubview(bar);
    }
    auto slot = ui::View::make({40, 540, 240, 20});
    slot->setBackgroundColor(ZEQColor::fromWhite(0.1, 1));
    screen->addSubview(slot);
    return screen;
}

} // namespace

int main(int argc, char** argv)
{
    ZEQBench::Screen benchScreen(argc, argv);
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : ZEQBench::repetitions(3);
    bool exact = argc > 2 && std::strcmp(argv[2], "exact") == 0;
    ui::detail::setTurnedLayerDrawing(exact ? ui::detail::TurnedLayerDrawing::AlwaysExact
                                            : ui::detail::TurnedLayerDrawing::PictureWhileMoving);

    auto root = std::make_shared<ui::Window>();
    root->setBackgroundColor(ZEQColor::black());
    auto deck = makeDeckScreen();
    root->addSubview(deck);
    root->makeKeyAndVisible();
    auto draw = [] {
        ZEQQueue::runMainUntil([] { return ZEQBackgroundJobs::busyQueues().empty() && !ZEQBackgroundJobs::hasPendingMainJobs(); }, 10);
        return std::chrono::steady_clock::now();
    };
    // Shown for a few frames first, as the screen was before the flip began.
    for (int i = 0; i < 3; ++i) {
        draw();
        ui::Testing::drawScreenWidget(2);
    }
    // The first flip of the process is left out: it pays for the first picture's memory, once.
    auto flip = [&](std::vector<double>* times) {
        for (int degrees = 0; degrees <= 90; ++degrees) {
            auto start = draw();
            deck->layer().setTransform(ui::Transform3D::makePerspective(500).rotated(ui::degreesToRadians(degrees), 0, 1, 0));
            ui::Testing::drawScreenWidget(2);
            if (times)
                times->push_back(ZEQBench::milliseconds(std::chrono::steady_clock::now() - start));
        }
        draw();
        deck->layer().setTransform({});
        ui::Testing::drawScreenWidget(2);
    };
    auto firstStart = std::chrono::steady_clock::now();
    flip(nullptr);
    std::printf("the first flip of the process, left out: %.1f ms for 91 frames\n",
                ZEQBench::milliseconds(std::chrono::steady_clock::now() - firstStart));

    std::vector<double> times;
    ZEQBench::RenderCountsPerFrame counts;
    for (int round = 0; round < rounds; ++round) {
        // Something on the screen changed since the last flip: its picture is made anew.
        deck->subviews().back()->setBackgroundColor(ZEQColor::fromWhite(0.1 + 0.05 * round, 1));
        flip(&times);
    }
    // Each flip also draws its resting frame after the last turned one.
    counts.print("flip frames", times.size() + static_cast<std::size_t>(rounds));
    return ZEQBench::verdict(
        ZEQBench::reportFrames(std::string("deck screen in a quarter-turn flip, 0 to 90 degrees") + (exact ? ", drawn exactly" : ""), times,
                               kMedianBudgetMs, kSlowestBudgetMs));
}
