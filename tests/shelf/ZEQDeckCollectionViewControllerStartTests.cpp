// The shelf as the application starts: the first screen with the game's own decks, the launch
// lid's removal and the intro movie of the very first launch.

#include "ZEQMovieViewController.h"
#include "ZEQImageNamed.h"
#include "ZEQShelfScreenTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace ZEQShelfScreenTest;
using ui::IndexPath;

namespace {

struct MeanColour {
    double red = 0, green = 0, blue = 0;
};

// The mean colour of a rectangle of an image, in pixels.
MeanColour meanColour(const ZEQImage& image, int x0, int y0, int width, int height)
{
    MeanColour mean;
    int count = 0;
    for (int y = y0; y < y0 + height; ++y) {
        for (int x = x0; x < x0 + width; ++x) {
            std::uint32_t argb = image.pixel(x, y);
            mean.red += (argb >> 16) & 0xFF;
            mean.green += (argb >> 8) & 0xFF;
            mean.blue += argb & 0xFF;
            ++count;
        }
    }
    mean.red /= count;
    mean.green /= count;
    mean.blue /= count;
    return mean;
}

double distance(const MeanColour& a, const MeanColour& b)
{
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

ZEQImage loadCover(const std::shared_ptr<ZEQDeck>& deck)
{
    ZEQImage cover;
    bool done = false;
    deck->loadPreferredCoverThumbnailWithCompletionHandler([&](ZEQImage image, std::optional<ZEQError>) {
        cover = image;
        done = true;
    });
    EXPECT_TRUE(ui::Testing::waitUntil([&] { return done; }, 20));
    return cover;
}

} // namespace

TEST(ZEQDeckCollectionViewControllerStart, FirstLaunchSlidesTheLidAwayPlaysTheIntroOnceAndShowsOurDecks)
{
    ShelfApp app;
    app.launch();
    EXPECT_FALSE(ZEQDefaultImageWindow::isDefaultImageWindowHidden()) << "the lid covers the shelf until decks are there";
    ASSERT_TRUE(waitUntil([&] { return !app.shelf->ownedDeckItems().empty(); }));
    // The first update with owned decks asks for the lid's removal, which slides it away; on the
    // first launch the intro movie follows.
    ASSERT_TRUE(stepUntil([] { return !ZEQDefaultImageWindow::currentWindow(); }, 3));
    ASSERT_TRUE(stepUntil([&] { return app.navigation->viewControllers().size() == 2; }, 2)) << "the intro movie is pushed";
    EXPECT_TRUE(ZEQUserDefaults::standardUserDefaults().boolForKey(ZEQDeckCollectionViewController::kDidAutoShowIntroViewKey));
    auto movie = std::dynamic_pointer_cast<ZEQMovieViewController>(app.navigation->viewControllers().back());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->movieURL(), app.container.environment().pathForResource("intro", "mp4").value_or("?"));
    // The player decodes on a thread of its own: each stepped frame waits (in real time) until it
    // shows the next picture, however slow the machine; the library's stepping gives every frame
    // the same short slice, which a slow decoder can overrun.
    auto framesShown = [&] { return movie->playerLayer()->view()->framesShown(); };
    for (int frame = 0; frame < 180 && framesShown() <= 10; ++frame) {
        const auto before = framesShown();
        ui::Testing::advance(1.0 / 60);
        ui::Testing::waitUntil([&] { return framesShown() > before; }, 0.1);
    }
    ASSERT_GT(framesShown(), 10u) << "the movie plays";
    ZEQImage playing = ui::Testing::renderScreen(1);
    ui::Testing::writePNG(playing, ZEQTest::makeTemporaryFolder("shelf-start") + "/intro.png");
    // The movie ends by itself after four seconds, and the navigation returns to the shelf.
    ASSERT_TRUE(ZEQShelfStepping::stepSettledUntil(
        [&] { return app.navigation->viewControllers().size() == 1 && app.navigation->visibleViewController() == app.shelf.get(); }, 8));

    // The first screen: the owned decks in the saved order, each with its own cover.
    ASSERT_TRUE(waitUntil([&] { return app.manager->didFinishAllInitialDeckUpdates(); }, 60));
    ASSERT_TRUE(waitUntil([&] { return app.shelf->ownedDeckItems().size() == app.manager->ownedDecks().size(); }));
    auto owned = app.manager->ownedDecks();
    ASSERT_GE(owned.size(), 4u);
    for (std::size_t i = 0; i < owned.size(); ++i) {
        EXPECT_EQ(app.shelf->ownedDeckItems()[i]->deck(), owned[i]);
        EXPECT_FALSE(app.shelf->ownedDeckItems()[i]->deckInfo());
    }
    EXPECT_FALSE(app.shelf->obtainableDeckItems().empty());
    step(1);
    ASSERT_TRUE(waitUntil([&] {
        for (long item = 0; item < 4; ++item) {
            auto cell = app.deckCell(item, ZEQDeckCollectionSectionOwned);
            if (!cell || !cell->titleView().isHidden())
                return false;
        }
        return true;
    }));
    step(0.5);
    ZEQImage screen = ui::Testing::renderScreen(2);
    const std::string folder = ZEQTest::makeTemporaryFolder("shelf-start");
    ui::Testing::writePNG(screen, folder + "/first-screen.png");
    ASSERT_EQ(screen.pixelWidth(), 640);

    // Each of the first four covers is drawn where its cell lies (rows of two from y 10, the
    // cover 119 x 187 points at 14, 3 in its cell): its middle has the colours of its own cover.
    for (long item = 0; item < 4; ++item) {
        SCOPED_TRACE(owned[static_cast<std::size_t>(item)]->deckIdentifier());
        ZEQImage cover = loadCover(owned[static_cast<std::size_t>(item)]);
        ASSERT_FALSE(cover.isNull());
        const double cellX = item % 2 == 0 ? 13 : 160;
        const double cellY = 10 + 203 * static_cast<double>(item / 2);
        MeanColour drawn = meanColour(screen, static_cast<int>((cellX + 14 + 20) * 2), static_cast<int>((cellY + 3 + 30) * 2), 79 * 2,
                                      120 * 2);
        const int w = cover.pixelWidth();
        const int h = cover.pixelHeight();
        MeanColour expected = meanColour(cover, w * 20 / 119, h * 30 / 187, w * 79 / 119, h * 120 / 187);
        EXPECT_LT(distance(drawn, expected), 24) << "drawn " << drawn.red << "," << drawn.green << "," << drawn.blue << " expected "
                                                 << expected.red << "," << expected.green << "," << expected.blue;
    }
    // Between the two covers of a row lies the shelf's red background.
    MeanColour gap = meanColour(screen, 2 * 2, 60 * 2, 8 * 2, 60 * 2);
    EXPECT_GT(gap.red, gap.blue + 40);

    // The next launch in the same container slides the lid away and pushes nothing.
    app.shelf.reset();
    app.navigation.reset();
    ui::Application::shared().reset();
    app.manager = ZEQDeckManager::init();
    ZEQDeckManager::setSharedManager(app.manager);
    app.launch();
    ASSERT_TRUE(waitUntil([&] { return !app.shelf->ownedDeckItems().empty(); }));
    ASSERT_TRUE(stepUntil([] { return !ZEQDefaultImageWindow::currentWindow(); }, 3));
    step(1);
    EXPECT_EQ(app.navigation->viewControllers().size(), 1u);
}

TEST(ZEQDeckCollectionViewControllerStart, TheWholeShelfDrawsItsBandsStripsAndCards)
{
    ShelfApp app;
    ZEQUserDefaults::standardUserDefaults().setBool(true, ZEQDeckCollectionViewController::kDidAutoShowIntroViewKey);
    app.launchAndLoad();
    ASSERT_TRUE(stepUntil([] { return !ZEQDefaultImageWindow::currentWindow(); }, 3));
    auto& view = app.collectionView();
    auto& layout = view.collectionViewLayout();
    const std::string folder = ZEQTest::makeTemporaryFolder("shelf-whole");

    // Each decoration is drawn where the layout puts it, with its own image: a point left of the
    // cells (which start 13 points in) shows the image's colour there.
    struct Case {
        const char* kind;
        long section;
        const char* image;
        ui::Point at; // in the decoration
    };
    const Case cases[] = {
        {ZEQDecorationOwnedMain, ZEQDeckCollectionSectionOwned, "DeckBackgroundOwnedTop", {5, 100}},
        {ZEQDecorationOwnedMain, ZEQDeckCollectionSectionOwned, "DeckBackgroundOwnedTop", {160, 196}},
        {ZEQDecorationOwendGameOptions, ZEQDeckCollectionSectionOwned, "DeckBackgroundTopMain", {5, 25}},
        {ZEQDecorationOwnedFooter, ZEQDeckCollectionSectionOwned, "DeckBackgroundOwnedBottom", {160, 13}},
        {ZEQDecorationStatusHeader, ZEQDeckCollectionSectionStatus, "DeckBackgroundObtainableSmall", {5, 50}},
        {ZEQDecorationObtainableMain, ZEQDeckCollectionSectionObtainable, "ObtainableBackground", {5, 100}},
        {ZEQDecorationInfoCopyright, ZEQDeckCollectionSectionInfo, "DeckBackgroundObtainableSmall", {5, 10}},
    };
    int picture = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " at " + std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        auto attributes = layout.layoutAttributesForDecorationViewOfKind(c.kind, IndexPath::forItem(0, c.section));
        ASSERT_TRUE(attributes);
        const ui::Rect frame = attributes->frame;
        const double maxOffset = view.contentSize().height - view.bounds().height();
        const double offset = std::clamp(frame.minY() - 100, 0.0, maxOffset);
        view.setContentOffset({0, offset});
        step(0.2);
        waitUntil([] { return false; }, 0.3);
        step(0.1);
        ZEQImage screen = ui::Testing::renderScreen(1);
        ui::Testing::writePNG(screen, folder + "/part" + std::to_string(picture++) + ".png");
        const ui::Point onScreen{frame.minX() + c.at.x, frame.minY() + c.at.y - offset};
        ASSERT_LT(onScreen.y, screen.pixelHeight());
        ZEQImage image = ZEQImageNamed(c.image);
        const std::uint32_t expected = image.pixel(static_cast<int>(c.at.x / frame.width() * image.pixelWidth()),
                                                   static_cast<int>(c.at.y / frame.height() * image.pixelHeight()));
        const std::uint32_t drawn = screen.pixel(static_cast<int>(onScreen.x), static_cast<int>(onScreen.y));
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(static_cast<int>((drawn >> shift) & 0xFF), static_cast<int>((expected >> shift) & 0xFF), 24) << shift;
    }

    // The credits and legal cards at the foot, tilted into the screen from both sides.
    auto cards = layout.layoutAttributesForDecorationViewOfKind(ZEQDecorationInfoCreditsLegal,
                                                                IndexPath::forItem(0, ZEQDeckCollectionSectionInfo));
    ASSERT_TRUE(cards);
    view.setContentOffset({0, view.contentSize().height - view.bounds().height()});
    step(0.3);
    ZEQImage foot = ui::Testing::renderScreen(1);
    ui::Testing::writePNG(foot, folder + "/foot.png");
    const double cardsTop = cards->frame.minY() - view.contentOffset().y;
    for (double x : {110.0, 210.0}) {
        SCOPED_TRACE(x);
        const std::uint32_t cream = foot.pixel(static_cast<int>(x), static_cast<int>(cardsTop + 110));
        EXPECT_GT(static_cast<int>((cream >> 16) & 0xFF), 220);
        EXPECT_GT(static_cast<int>((cream >> 8) & 0xFF), 210);
        EXPECT_GT(static_cast<int>(cream & 0xFF), 170);
    }
    // The shelf's own new-decks button picture stands in while none was downloaded.
    EXPECT_EQ(app.shelf->decksButtonImage(), ZEQImageNamed("NewDecksButton"));
}
