// The shelf's pull-down shortcut overlay, driven through the real shelf with the mouse: the
// dimming and the cards following the pull, opening and closing, the intro movie's card and what
// the open overlay looks like.

#include "ZEQDeckCollectionOverlayView.h"
#include "ZEQMovieViewController.h"
#include "ZEQShelfScreenTestSupport.h"
#include "ZEQTransitionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ZEQShelfScreenTest;

namespace {

// The shelf of a second start (no intro movie of its own), loaded and with the lid gone.
void launchLoadedShelf(ShelfApp& app)
{
    ZEQUserDefaults::standardUserDefaults().setBool(true, ZEQDeckCollectionViewController::kDidAutoShowIntroViewKey);
    app.launchAndLoad();
    ASSERT_TRUE(stepUntil([] { return !ZEQDefaultImageWindow::currentWindow(); }, 3));
    step(0.5);
}

double pullOf(ShelfApp& app)
{
    return -app.collectionView().contentOffset().y;
}

// Presses on the shelf and moves the mouse down until the shelf shows at least `pull` points
// above its top; the mouse stays down. Answers the screen point where it is.
ui::Point pullTo(ShelfApp& app, double pull, std::function<void()> eachStep = {})
{
    auto& screen = app.navigation->view();
    ui::Point at{160, 120};
    ui::Testing::press(screen, at);
    while (pullOf(app) < pull && at.y < screen.bounds().height() - 2) {
        at.y += 1;
        ui::Testing::moveTo(screen, at);
        ui::Testing::advance(1.0 / 60);
        if (eachStep)
            eachStep();
    }
    return at;
}

// Lets go after holding still, so that the release carries no speed.
void releaseStill(ShelfApp& app, ui::Point at)
{
    ui::Testing::advance(0.3);
    ui::Testing::release(app.navigation->view(), at);
}

bool anyDeckOpened(ShelfApp& app)
{
    for (const auto& deck : app.manager->ownedDecks())
        if (deck->isDeckOpened())
            return true;
    return false;
}

} // namespace

TEST(ZEQDeckCollectionOverlayView, DimsWithThePullAndSwingsTheCardsPastSeventySevenPoints)
{
    ShelfApp app;
    launchLoadedShelf(app);
    auto overlay = app.shelf->overlayView();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->superview(), &app.collectionView());
    EXPECT_EQ(overlay->frame(), (ui::Rect{0, -180, 320, 568 + 180}));
    EXPECT_EQ(overlay->state(), ZEQDeckCollectionOverlayStateClosed);
    EXPECT_EQ(overlay->backgroundOpacity(), 0) << "no dimming at rest";

    struct Case {
        double pull;
        double dimming;
        bool open; // the cards' pose
    };
    const Case cases[] = {
        {0, 0, false},
        {30, 0, false},
        {60, 0.225, false},
        {77, 0.3525, false},
        {78, 0.36, true},
        {110, 0.6, true},
        {150, 0.6, true},
        // Scrolled down into the shelf, the dimming stays off.
        {-400, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pull);
        app.collectionView().setContentOffset({0, -c.pull});
        EXPECT_NEAR(overlay->backgroundOpacity(), c.dimming, 1e-9);
        EXPECT_GE(overlay->backgroundOpacity(), 0);
        EXPECT_LE(overlay->backgroundOpacity(), 1);
        if (c.pull >= 0) {
            EXPECT_EQ(overlay->shortcutPullThresholdReached(), c.open);
            const double rotation = std::get<double>(*overlay->leftShortcutButton()->layer().valueForKeyPath("transform.rotation.z"));
            EXPECT_NEAR(rotation, c.open ? 0.07 : -1.495, 1e-9);
            const double follow = std::get<double>(*overlay->rightShortcutButton()->layer().valueForKeyPath("transform.translation.y"));
            EXPECT_NEAR(follow, -15 * std::min(c.pull / 110, 1.0), 1e-4);
        }
    }
    // The open pose (phone): the left card at (100 - 45, 150), the right one at (220 + 45, 147).
    app.collectionView().setContentOffset({0, -110});
    EXPECT_EQ(overlay->leftShortcutButton()->center(), (ui::Point{55, 150}));
    EXPECT_EQ(overlay->rightShortcutButton()->center(), (ui::Point{265, 147}));
    app.collectionView().setContentOffset({0, 0});
    step(1.2);
    EXPECT_EQ(overlay->leftShortcutButton()->center(), overlay->leftStartCenter());
    EXPECT_EQ(overlay->leftStartCenter(), (ui::Point{100, 90}));
    EXPECT_EQ(overlay->rightStartCenter(), (ui::Point{220, 90}));
}

TEST(ZEQDeckCollectionOverlayView, AReleaseShortOfTheThresholdClosesAndOnePastItOpensAndHoldsAtOneHundredTen)
{
    ShelfApp app;
    ZEQTransitionTest::SoundLog sounds;
    launchLoadedShelf(app);
    auto overlay = app.shelf->overlayView();
    auto& view = app.collectionView();

    // Released at 60 points: the shelf springs back, nothing opens, no sound of the cards.
    sounds.forget("ShortcutsDown");
    ui::Point at = pullTo(app, 60);
    EXPECT_NEAR(pullOf(app), 60, 1.5);
    EXPECT_TRUE(view.isTracking());
    EXPECT_FALSE(overlay->shortcutPullThresholdReached());
    releaseStill(app, at);
    step(1.5);
    EXPECT_EQ(overlay->state(), ZEQDeckCollectionOverlayStateClosed);
    EXPECT_NEAR(pullOf(app), 0, 0.5);
    EXPECT_EQ(view.contentInset().top, 0);
    EXPECT_EQ(overlay->backgroundOpacity(), 0);
    EXPECT_FALSE(sounds.played("ShortcutsDown"));

    // Pulled past 77 points with the mouse down, the cards swing open with their sound; released
    // at 90 points the overlay opens and holds the shelf at 110.
    bool soundAtThreshold = false;
    at = pullTo(app, 90, [&] {
        if (overlay->shortcutPullThresholdReached() && !soundAtThreshold) {
            soundAtThreshold = sounds.played("ShortcutsDown");
            EXPECT_GT(pullOf(app), 77);
        }
    });
    EXPECT_TRUE(soundAtThreshold);
    releaseStill(app, at);
    EXPECT_EQ(overlay->state(), ZEQDeckCollectionOverlayStateAnimating);
    EXPECT_FALSE(view.bounces());
    step(1.0);
    EXPECT_EQ(overlay->state(), ZEQDeckCollectionOverlayStateOpen);
    EXPECT_NEAR(pullOf(app), 110, 0.5);
    EXPECT_EQ(view.contentInset().top, 110);
    EXPECT_NEAR(overlay->backgroundOpacity(), 0.6, 1e-6);
    EXPECT_TRUE(overlay->shortcutPullThresholdReached());

    // Asking whether points are inside, as hovering does, changes nothing.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(overlay->pointInside({160, 400}));
    EXPECT_TRUE(overlay->pointInside(overlay->leftShortcutButton()->center()));
    EXPECT_EQ(overlay->state(), ZEQDeckCollectionOverlayStateOpen);

    // A press on a deck below closes the overlay with its sound and opens no deck.
    sounds.forget("ShortcutsUp");
    ui::Testing::click(*app.delegate->window(), {86, 110 + 10 + 100});
    EXPECT_TRUE(sounds.played("ShortcutsUp"));
    step(0.5);
    EXPECT_EQ(overlay->state(), ZEQDeckCollectionOverlayStateClosed);
    EXPECT_EQ(view.contentInset().top, 0);
    EXPECT_NEAR(pullOf(app), 0, 0.5);
    EXPECT_TRUE(view.bounces());
    EXPECT_FALSE(anyDeckOpened(app));
    EXPECT_EQ(app.navigation->viewControllers().size(), 1u);
    // Closed, points outside the cards belong to the shelf again.
    EXPECT_FALSE(overlay->pointInside({160, 400}));
}

TEST(ZEQDeckCollectionOverlayView, WhileOpenTheShelfStillScrollsAndTheLeftCardPlaysTheIntro)
{
    ShelfApp app;
    launchLoadedShelf(app);
    auto overlay = app.shelf->overlayView();
    auto& view = app.collectionView();
    auto& screen = app.navigation->view();

    releaseStill(app, pullTo(app, 120));
    step(1.0);
    ASSERT_EQ(overlay->state(), ZEQDeckCollectionOverlayStateOpen);
    // A drag of the shelf while it is open scrolls it (and closes the overlay).
    ui::Testing::drag(screen, {160, 500}, {160, 200}, 30);
    step(1.5);
    EXPECT_GT(view.contentOffset().y, 100);
    EXPECT_EQ(overlay->state(), ZEQDeckCollectionOverlayStateClosed);
    EXPECT_EQ(view.contentInset().top, 0);
    EXPECT_FALSE(anyDeckOpened(app));

    // Back at the top and open again: the left card plays the intro movie, and the overlay is
    // closed when the movie screen shows.
    view.setContentOffset({0, 0});
    releaseStill(app, pullTo(app, 120));
    step(1.0);
    ASSERT_EQ(overlay->state(), ZEQDeckCollectionOverlayStateOpen);
    const ui::Point card = overlay->convertPoint(overlay->leftShortcutButton()->center(), &screen);
    ui::Testing::click(*app.delegate->window(), card);
    ASSERT_TRUE(stepUntil([&] { return app.navigation->viewControllers().size() == 2; }, 2));
    auto movie = std::dynamic_pointer_cast<ZEQMovieViewController>(app.navigation->viewControllers().back());
    ASSERT_TRUE(movie);
    ASSERT_TRUE(stepUntil([&] { return app.navigation->visibleViewController() == movie.get() && !app.navigation->isTransitioning(); }, 2));
    step(0.1);
    EXPECT_EQ(overlay->state(), ZEQDeckCollectionOverlayStateClosed);
    EXPECT_EQ(view.contentInset().top, 0);
    EXPECT_TRUE(view.bounces());
    EXPECT_NEAR(view.contentOffset().y, 0, 0.5);
    // The movie ends by itself and the shelf comes back at its top.
    ASSERT_TRUE(stepUntil([&] { return app.navigation->viewControllers().size() == 1; }, 8));
}

TEST(ZEQDeckCollectionOverlayView, TheOpenOverlayDrawsItsCardsOverTheDimmedShelf)
{
    struct Profile {
        const char* name;
        ZEQDeviceProfile device;
    };
    const Profile profiles[] = {{"phone", ZEQDeviceProfile::phone()}, {"tablet", ZEQDeviceProfile::tablet()}};
    const std::string folder = ZEQTest::makeTemporaryFolder("shortcut-overlay");
    for (const auto& profile : profiles) {
        SCOPED_TRACE(profile.name);
        ShelfApp app(profile.device);
        launchLoadedShelf(app);
        auto overlay = app.shelf->overlayView();
        ZEQImage closed = ui::Testing::renderScreen(1);
        releaseStill(app, pullTo(app, 120));
        step(1.5);
        ASSERT_EQ(overlay->state(), ZEQDeckCollectionOverlayStateOpen);
        ZEQImage open = ui::Testing::renderScreen(1);
        ui::Testing::writePNG(open, folder + "/open-" + profile.name + ".png");
        ASSERT_FALSE(open.isNull());

        // The left card (hanging over the screen's left edge) shows the intro card's cream edge right of its film strip, where the card
        // stands: turned by 0.07 radians about its centre and lifted 15 points by the pull.
        auto& screen = app.navigation->view();
        const auto& left = *overlay->leftShortcutButton();
        const ui::Point centre = overlay->convertPoint(left.center(), &screen);
        const double dx = 0.44 * left.bounds().width();
        const ui::Point edge{centre.x + dx * std::cos(0.07), centre.y + dx * std::sin(0.07) - 15};
        const double scale = open.pixelWidth() / screen.bounds().width();
        ASSERT_TRUE(edge.x >= 0 && edge.y >= 0 && edge.x * scale < open.pixelWidth() && edge.y * scale < open.pixelHeight())
            << "the card is on screen at " << edge.x << "," << edge.y;
        const std::uint32_t face = open.pixel(static_cast<int>(edge.x * scale), static_cast<int>(edge.y * scale));
        EXPECT_GT((face >> 16) & 0xFF, 200u) << std::hex << face;
        EXPECT_GT((face >> 8) & 0xFF, 190u) << std::hex << face;
        // Far below the cards the shelf is darker than before the pull.
        const int x = static_cast<int>(10 * scale);
        const int y = static_cast<int>((screen.bounds().height() - 40) * scale);
        const auto brightness = [](std::uint32_t argb) { return ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF); };
        EXPECT_LT(brightness(open.pixel(x, y)), brightness(closed.pixel(x, y)) * 0.6);
    }
}
