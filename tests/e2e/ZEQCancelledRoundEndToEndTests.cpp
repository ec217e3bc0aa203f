// A round dragged away on the game screen, through the real shelf, deck screen, game screen and
// transitions, after a first round that ended with results. From the moment the game screen has
// gone until the shelf is back, the screen shows the blurred shelf clearing into the shelf and
// nothing else: no part of the deck screen that is leaving (its header, its ground, the first
// round's results, "Play Again!"). The pictures stay in "pictures/cancelled-round-<device>".

#include "UIButton.h"
#include "UIImageView.h"
#include "ZEQCamViewController.h"
#include "ZEQDeckBarStack.h"
#include "ZEQDeckLayout.h"
#include "ZEQDeckRoundFlow.h"
#include "ZEQDeckViewController.h"
#include "ZEQGameResults.h"
#include "ZEQGameViewController.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQResultCollectionViewController.h"
#include "ZEQShelfScreenTestSupport.h"
#include "ZEQThreeButtons.h"
#include "ZEQTransitionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace ZEQShelfScreenTest;
using ZEQShelfStepping::stepSettledUntil;
using ZEQTransitionTest::anyAnimation;
namespace Testing = ui::Testing;

namespace {

int channel(std::uint32_t argb, int shift)
{
    return static_cast<int>((argb >> shift) & 0xFF);
}

// The share of a picture's pixels that no mix a × blurred + (1 − a) × shelf explains within a
// few levels, with the one a that fits the picture best (written to `mix`). A picture of the
// blurred shelf fading into the shelf is explained whole; anything else drawn over it is not.
double unexplainedByFade(const ZEQImage& frame, const ZEQImage& blurred, const ZEQImage& shelf, double& mix)
{
    const int width = std::min({frame.pixelWidth(), blurred.pixelWidth(), shelf.pixelWidth()});
    const int height = std::min({frame.pixelHeight(), blurred.pixelHeight(), shelf.pixelHeight()});
    double along = 0;
    double norm = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int shift : {16, 8, 0}) {
                const double s = channel(shelf.pixel(x, y), shift);
                along += (channel(frame.pixel(x, y), shift) - s) * (channel(blurred.pixel(x, y), shift) - s);
                norm += (channel(blurred.pixel(x, y), shift) - s) * (channel(blurred.pixel(x, y), shift) - s);
            }
        }
    }
    mix = norm > 0 ? std::clamp(along / norm, 0.0, 1.0) : 0;
    long unexplained = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int shift : {16, 8, 0}) {
                const double expected = mix * channel(blurred.pixel(x, y), shift) + (1 - mix) * channel(shelf.pixel(x, y), shift);
                if (std::fabs(channel(frame.pixel(x, y), shift) - expected) > 24) {
                    ++unexplained;
                    break;
                }
            }
        }
    }
    return static_cast<double>(unexplained) / std::max(1, width * height);
}

// The share of the pixels in the rows [top, bottom) that are black or nearly.
double blackShare(const ZEQImage& frame, int top, int bottom)
{
    long black = 0;
    long all = 0;
    for (int y = std::max(0, top); y < std::min(bottom, frame.pixelHeight()); ++y) {
        for (int x = 0; x < frame.pixelWidth(); ++x) {
            const std::uint32_t argb = frame.pixel(x, y);
            black += channel(argb, 16) < 16 && channel(argb, 8) < 16 && channel(argb, 0) < 16;
            ++all;
        }
    }
    return all ? static_cast<double>(black) / all : 0;
}

} // namespace

TEST(ZEQCancelledRoundEndToEnd, ARoundDraggedAwayShowsOnlyTheShelfClearingOnTheWayBack)
{
    for (const auto& [device, profile] : {std::pair{"phone", ZEQDeviceProfile::phone()}, std::pair{"tablet", ZEQDeviceProfile::tablet()}}) {
        SCOPED_TRACE(device);
        const std::string pictures = ZEQTest::picturesFolder(std::string("cancelled-round-") + device);
        ShelfApp app(profile);
        ZEQGameViewController::registerScreens(ZEQMainStoryboardName);
        ZEQUserDefaults::standardUserDefaults().setBool(true, ZEQDeckCollectionViewController::kDidAutoShowIntroViewKey);
        // No camera: the rounds start without a question and record nothing.
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Video, ZEQAuthorizationStatusDenied);
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Audio, ZEQAuthorizationStatusDenied);
        ZEQCamViewController::setAlreadyShowedCameraPermissionsAlertAfterDenial(true);
        app.launchAndLoad();
        ASSERT_TRUE(stepUntil([] { return !ZEQDefaultImageWindow::currentWindow(); }, 3));
        ui::View& container = app.navigation->view();
        auto settled = [&] { return !app.navigation->isTransitioning() && !anyAnimation(container); };
        ASSERT_TRUE(stepSettledUntil(settled, 3));

        auto cell = app.deckCell(0, ZEQDeckCollectionSectionOwned);
        ASSERT_TRUE(cell);
        Testing::tap(*cell);
        std::shared_ptr<ZEQDeckViewController> screen;
        ASSERT_TRUE(stepSettledUntil(
            [&] {
                screen = std::dynamic_pointer_cast<ZEQDeckViewController>(
                    app.navigation->topViewController() ? app.navigation->topViewController()->shared_from_this() : nullptr);
                return screen && settled();
            },
            5));
        auto play = [&] {
            Testing::tap(*screen->barStack().playButtonsView()->middleButton());
            std::shared_ptr<ZEQGameViewController> game;
            EXPECT_TRUE(stepUntil(
                [&] {
                    game = screen->roundFlow().gameViewController();
                    return game && screen->presentedViewController() == game.get();
                },
                3));
            EXPECT_TRUE(game && waitUntil([&] { return game->gameState() != nullptr; }));
            step(0.6);
            return game;
        };

        // The first round ends with its results on the deck screen.
        auto first = play();
        ASSERT_TRUE(first && first->gameState());
        first->flipDetector(*first->flipDetector(), ZEFlipStateNone, ZEFlipStateForehead);
        step(5);
        ASSERT_TRUE(first->currentCard());
        first->handleKey(static_cast<int>(ui::Key::Escape));
        ASSERT_TRUE(stepUntil([&] { return !screen->presentedViewController(); }, 10));
        ASSERT_TRUE(stepUntil([&] { return screen->resultCollectionViewController()->showSummary(); }, 10));
        step(0.5);
        ASSERT_EQ(screen->barStack().playButtonsView()->middleButton()->currentTitle(), "Play Again!");
        Testing::writePNG(Testing::renderScreen(1), pictures + "/1-results.png");

        // The blurred shelf the deck screen stands on.
        const ui::Rect canvas = container.bounds();
        ui::ImageView blurredShelf(canvas);
        blurredShelf.setContentMode(screen->blurredBackgroundView()->contentMode());
        blurredShelf.setImage(screen->blurredBackgroundView()->image());
        ASSERT_FALSE(blurredShelf.image().isNull());

        // The second round is dragged away on its start screen.
        auto second = play();
        ASSERT_TRUE(second);
        ui::View& game = second->gameContainerView();
        Testing::press(game, {300, 40});
        for (int i = 1; i <= 8; ++i)
            Testing::moveTo(game, {300, 40 + 28.0 * i});
        Testing::release(game, {300, 264});

        // Every frame from the moment the game screen has gone until the shelf is back and still.
        std::vector<ZEQImage> frames;
        for (int i = 0; i < 300 && !(app.navigation->topViewController() == app.shelf.get() && settled()); ++i) {
            step(1.0 / 60);
            if (!screen->presentedViewController())
                frames.push_back(Testing::renderScreen(1));
        }
        ASSERT_EQ(app.navigation->topViewController(), app.shelf.get());
        EXPECT_TRUE(second->gameCanceled());
        ASSERT_GE(frames.size(), 10u) << "the way back is seen for a while";
        const ZEQImage shelf = Testing::renderScreen(1);
        Testing::writePNG(shelf, pictures + "/9-shelf.png");
        // As the screen draws it, in the screen's pixels.
        const ZEQImage blurred = blurredShelf.renderImage(true, shelf.pixelWidth() / canvas.width());
        ASSERT_EQ(blurred.pixelWidth(), shelf.pixelWidth());
        ASSERT_EQ(blurred.pixelHeight(), shelf.pixelHeight());

        // The deck screen's header rows, black when it is drawn without its back panel and ground.
        const int header = static_cast<int>(
            std::lround(screen->descriptionBackgroundContainer()->frame().maxY() * shelf.pixelWidth() / canvas.width()));
        int blackHeaders = 0;
        int foreign = 0;
        double worstBlack = 0;
        double worstForeign = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (i == 0)
                Testing::writePNG(frames[i], pictures + "/2-way-back-begins.png");
            else if (i == frames.size() / 2)
                Testing::writePNG(frames[i], pictures + "/3-way-back-midway.png");
            const double black = blackShare(frames[i], 0, header);
            double mix = 0;
            const double unexplained = unexplainedByFade(frames[i], blurred, shelf, mix);
            blackHeaders += black >= 0.02;
            foreign += unexplained >= 0.02;
            worstBlack = std::max(worstBlack, black);
            worstForeign = std::max(worstForeign, unexplained);
        }
        EXPECT_EQ(blackHeaders, 0) << "of " << frames.size() << " frames; at worst " << worstBlack << " of the header black";
        EXPECT_EQ(foreign, 0) << "of " << frames.size() << " frames show more than the shelf, blurred or not; at worst " << worstForeign
                              << " of the screen";
    }
}
