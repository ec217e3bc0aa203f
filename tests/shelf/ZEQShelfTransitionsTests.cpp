// The shelf's other transitions on the real shelf: the intro movie growing out of the overlay's
// card and flying off again, and the credits and legal cards growing out of their buttons on the
// shelf's strip and flying back.

#include "UIButton.h"
#include "UIImageView.h"
#include "UITesting.h"
#include "ZEQCreditsViewController.h"
#include "ZEQDeckShelfFixture.h"
#include "ZEQDecorationInfoCreditsLegalView.h"
#include "ZEQCreditsToDeckCollectionTransition.h"
#include "ZEQDeckCollectionToIntroMovieTransition.h"
#include "ZEQIntroMovieToDeckCollectionTransition.h"
#include "ZEQLegalsViewController.h"
#include "ZEQMovieViewController.h"
#include "ZEQParentalGateViewController.h"
#include "ZEQScreenTransitions.h"
#include "ZEQTransitionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace ZEQDeckShelfTest;
using namespace ZEQTransitionTest;

namespace {

// The angle in radians, from -pi to pi. A uniform scale cancels out, since a is the scale times
// the cosine and b the scale times the sine: a half-size quarter turn (a 0, b 0.5) still gives
// pi/2.
double rotationOf(const ui::AffineTransform& t)
{
    return std::atan2(t.b, t.a);
}

// Searches depth first, the view itself before its subviews, and answers null if there is no
// strip. The pointer is borrowed from the view tree. The strip sits at the end of the shelf's
// content, so the tests scroll there and lay out before they call this.
ZEQDecorationInfoCreditsLegalView* findStrip(ui::View& view)
{
    if (auto* strip = dynamic_cast<ZEQDecorationInfoCreditsLegalView*>(&view))
        return strip;
    for (const auto& subview : view.subviews())
        if (auto* strip = findStrip(*subview))
            return strip;
    return nullptr;
}

// Each test starts on a loaded shelf of two decks with the shelf's own transitions installed. Both
// decks are installed before the shelf is shown.
class ZEQShelfTransitions : public ZEQDeckShelf {
protected:
    void SetUp() override
    {
        ZEQDeckShelf::SetUp();
        ZEQScreenTransitions::install();
        installDeck("Alpha");
        installDeck("Beta");
        showLoadedShelf();
    }
    void TearDown() override
    {
        ZEQParentalGateViewController::forgetShared();
        ZEQDeckShelf::TearDown();
    }
    ui::View& container() { return navigation->view(); }
    ui::CollectionView& collection() { return shelf->collectionView(); }
};

} // namespace

TEST_F(ZEQShelfTransitions, TheIntroMovieGrowsOutOfTheOverlaysCardAndFliesOffAgain)
{
    auto button = shelf->overlayView()->leftShortcutButton();
    const ui::Point p = button->superview()->convertPoint(button->center(), &container());
    // The movie starts at the button's height over 320, times 0.88: a button 80 points high would
    // give 0.22.
    const double s = button->bounds().height() / 320 * 0.88;
    auto movie = ZEQMovieViewController::make();
    bool shown = false;
    navigation->pushViewController(movie, true, [&] { shown = true; });

    // Where the movie starts (what is shown: the model is already where it goes).
    ui::View& view = movie->view();
    const ui::LayerState shownAtStart = view.layer().presentation();
    EXPECT_EQ(shownAtStart.position, (ui::Point{p.x, p.y - 22}));
    EXPECT_EQ(shownAtStart.opacity, 0);
    // -1.495 radians is about -85.7 degrees. On the next line the length of (a, b) gives the scale
    // back, whatever the rotation.
    EXPECT_NEAR(rotationOf(shownAtStart.transform.affine()), -1.495, 1e-9);
    EXPECT_NEAR(std::hypot(shownAtStart.transform.affine().a, shownAtStart.transform.affine().b), s, 1e-9);
    EXPECT_TRUE(button->isHidden());
    ASSERT_EQ(strayViews(container(), *navigation), 1) << "the card's picture";
    // Steps are whole frames, rounded up: 0.69 s would be 42 frames, the flight's full 0.7 s, and
    // whether it had then ended would depend on the rounding of the clock's starting time, which
    // varies with how long the shelf took to load. 41 frames end clearly before it.
    step(0.68);
    EXPECT_FALSE(shown);
    // Together with the step above, this puts the end of the flight between 0.68 and about 0.78
    // seconds.
    ASSERT_TRUE(stepUntil([&] { return shown; }, 0.1));
    EXPECT_EQ(view.center(), (ui::Point{160, 284}));
    EXPECT_TRUE(view.transform() == ui::AffineTransform::identity());
    EXPECT_EQ(view.alpha(), 1);
    EXPECT_EQ(strayViews(container(), *navigation), 0) << "the card's picture is gone with the shelf's view";

    bool back = false;
    navigation->popViewControllerAnimated(true, [&] { back = true; });
    // The button is back as soon as the pop is asked for, with no step in between; on the push it
    // was hidden while the card's picture flew.
    EXPECT_FALSE(button->isHidden());
    step(0.08);
    EXPECT_EQ(view.layer().presentation().position, (ui::Point{160, 284})) << "0.1 s of delay";
    // 0.45 seconds in all: past the delay, so the movie has moved up (y grows downwards), but the
    // pop has not completed.
    step(0.37);
    EXPECT_LT(view.layer().presentation().position.y, 284);
    EXPECT_FALSE(back);
    ASSERT_TRUE(stepUntil([&] { return back; }, 0.3));
    EXPECT_FALSE(view.superview());
    EXPECT_EQ(strayViews(container(), *navigation), 0);
    EXPECT_TRUE(container().isUserInteractionEnabled());
}

// Cuts both flights short and checks that each still runs its completion a single time and leaves
// the same state as an undisturbed one.
TEST_F(ZEQShelfTransitions, AnInterruptedMovieStillArrivesAndLeavesOnce)
{
    // The counters are set up before the push, so that no completion can be missed.
    CompletionCounter<ZEQDeckCollectionToIntroMovieTransition> pushes;
    CompletionCounter<ZEQIntroMovieToDeckCollectionTransition> pops;
    auto movie = ZEQMovieViewController::make();
    navigation->pushViewController(movie, true);
    step(0.3);
    interruptAnimations(container());
    ASSERT_TRUE(stepUntil([&] { return !navigation->isTransitioning(); }, 0.5));
    EXPECT_EQ(pushes.completions, 1);
    EXPECT_EQ(movie->view().layer().presentation().position, (ui::Point{160, 284})) << "put where it goes";
    EXPECT_EQ(movie->view().alpha(), 1);
    EXPECT_EQ(strayViews(container(), *navigation), 0);

    navigation->popViewControllerAnimated(true);
    // 0.3 seconds is past the pop's delay of 0.1, so the movie is already moving when it is
    // interrupted.
    step(0.3);
    interruptAnimations(container());
    ASSERT_TRUE(stepUntil([&] { return !navigation->isTransitioning(); }, 0.5));
    EXPECT_EQ(pops.completions, 1);
    EXPECT_EQ(navigation->topViewController(), shelf.get());
    EXPECT_FALSE(movie->view().superview());
    EXPECT_FALSE(shelf->overlayView()->leftShortcutButton()->isHidden());
    EXPECT_EQ(strayViews(container(), *navigation), 0);
    EXPECT_TRUE(container().isUserInteractionEnabled());
}

// With a height of 0 the starting scale would be 0 / 320 * 0.88 = 0, a transform that shrinks the
// view to nothing and has no inverse. The movie must keep the identity instead and still complete
// its push.
TEST_F(ZEQShelfTransitions, ACardOfZeroHeightLeavesTheMoviesTransformAlone)
{
    auto button = shelf->overlayView()->leftShortcutButton();
    const ui::Rect bounds = button->bounds();
    button->setBounds({0, 0, bounds.width(), 0});
    CompletionCounter<ZEQDeckCollectionToIntroMovieTransition> counter;
    auto movie = ZEQMovieViewController::make();
    navigation->pushViewController(movie, true);
    EXPECT_TRUE(movie->view().transform() == ui::AffineTransform::identity());
    step(0.35);
    const ui::AffineTransform midway = movie->view().layer().presentation().transform.affine();
    // A NaN or infinite value here would mean that the zero height had got into the transform.
    EXPECT_TRUE(std::isfinite(midway.a) && std::isfinite(midway.d));
    step(0.5);
    EXPECT_EQ(counter.completions, 1);
    EXPECT_EQ(strayViews(container(), *navigation), 0);
    button->setBounds(bounds);
}

TEST_F(ZEQShelfTransitions, TheCreditsAndLegalCardsGrowOutOfTheirButtonsAndFlyBack)
{
    ZEQCreditsViewController::registerScreens();
    // The largest offset: 1000 points of content in a view 568 high would give 432. The layout
    // that follows brings the views of that part into the tree, where findStrip can see them.
    collection().setContentOffset({0, collection().contentSize().height - collection().bounds().height()});
    collection().layoutIfNeeded();
    auto* strip = findStrip(collection());
    ASSERT_TRUE(strip);
    const std::string folder = ZEQTest::makeTemporaryFolder("credits-transition");
    struct Case {
        const char* name;
        std::shared_ptr<ui::Button> button;
        double turnDegrees;
    };
    // 83 and 97 degrees are a quarter turn less 7 and plus 7, so the two cards lean opposite ways
    // from it.
    const Case cases[] = {{"credits", strip->creditsButton(), 83}, {"legals", strip->legalButton(), 97}};
    SoundLog sounds;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sounds logged in the round before would otherwise satisfy the checks of this one.
        sounds.forget("CreditsOpen");
        sounds.forget("CreditsClose");
        c.button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        ASSERT_EQ(shelf->creditsButton(), c.button);
        ASSERT_TRUE(stepUntil([&] { return navigation->viewControllers().size() == 2; }, 1));
        // The cast has to succeed for the legal screen as well, whose card is reached through the
        // same members.
        auto credits = std::dynamic_pointer_cast<ZEQCreditsViewController>(navigation->viewControllers().back());
        ASSERT_TRUE(credits);
        // credits is held to the end of the round, so this view can still be read after the pop
        // has taken its screen off the stack.
        ui::View& flying = *credits->flyingCardView();
        const ui::Point p = c.button->superview()->convertPoint(c.button->center(), &container());
        EXPECT_TRUE(c.button->isHidden());
        EXPECT_TRUE(sounds.played("CreditsOpen"));
        const ui::LayerState shownAtStart = flying.layer().presentation();
        EXPECT_EQ(shownAtStart.position, p) << "the card starts on its button";
        EXPECT_NEAR(rotationOf(shownAtStart.transform.affine()) * 180 / M_PI, c.turnDegrees, 1e-9);
        EXPECT_GT(credits->smallCardView()->image().pixelHeight(), credits->smallCardView()->image().pixelWidth())
            << "the small card's picture stands upright";
        step(0.3);
        EXPECT_FALSE(credits->blurredBackgroundView()->image().isNull()) << "the blurred shelf arrived on a later turn";
        ui::Testing::writePNG(ui::Testing::renderScreen(1), folder + "/" + c.name + "-growing.png");
        ASSERT_TRUE(stepUntil([&] { return !navigation->isTransitioning(); }, 0.4));
        EXPECT_FALSE(c.button->isHidden());
        EXPECT_EQ(flying.center(), (ui::Point{160, 284}));
        EXPECT_TRUE(flying.transform() == ui::AffineTransform::identity());
        EXPECT_EQ(credits->creditsCardView()->alpha(), 1);
        EXPECT_EQ(strayViews(container(), *navigation), 0);

        bool back = false;
        navigation->popViewControllerAnimated(true, [&] { back = true; });
        EXPECT_TRUE(sounds.played("CreditsClose"));
        EXPECT_TRUE(c.button->isHidden());
        // The flight back must end between 0.38 and about 0.48 seconds after the pop.
        step(0.38);
        EXPECT_FALSE(back);
        ASSERT_TRUE(stepUntil([&] { return back; }, 0.1));
        // The model values are read here: the transition leaves the card on the button and turned,
        // not back at the centre.
        EXPECT_EQ(flying.center(), p) << "the card ends on its button";
        EXPECT_NEAR(rotationOf(flying.transform()) * 180 / M_PI, c.turnDegrees, 1e-9);
        EXPECT_FALSE(c.button->isHidden());
        EXPECT_EQ(navigation->topViewController(), shelf.get());
        EXPECT_EQ(strayViews(container(), *navigation), 0);
    }
}

// The same demand as for the movie: an animation cut off must still end in the completed state,
// with one completion each way.
TEST_F(ZEQShelfTransitions, AnInterruptedCreditsCardStillArrivesAndLeavesOnce)
{
    ZEQCreditsViewController::registerScreens();
    collection().setContentOffset({0, collection().contentSize().height - collection().bounds().height()});
    collection().layoutIfNeeded();
    auto* strip = findStrip(collection());
    ASSERT_TRUE(strip);
    CompletionCounter<ZEQDeckCollectionToCreditsTransition> pushes;
    CompletionCounter<ZEQCreditsToDeckCollectionTransition> pops;

    strip->creditsButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    step(0.2);
    interruptAnimations(container());
    ASSERT_TRUE(stepUntil([&] { return !navigation->isTransitioning(); }, 0.5));
    // topViewController() gives a plain pointer; shared_from_this() makes an owner of it, so the
    // screen outlives its pop.
    auto credits = std::dynamic_pointer_cast<ZEQCreditsViewController>(navigation->topViewController()->shared_from_this());
    ASSERT_TRUE(credits);
    EXPECT_EQ(pushes.completions, 1);
    EXPECT_EQ(credits->flyingCardView()->center(), (ui::Point{160, 284})) << "put where it goes";
    EXPECT_EQ(credits->creditsCardView()->alpha(), 1);
    EXPECT_FALSE(strip->creditsButton()->isHidden());

    navigation->popViewControllerAnimated(true);
    step(0.2);
    interruptAnimations(container());
    ASSERT_TRUE(stepUntil([&] { return !navigation->isTransitioning(); }, 0.5));
    EXPECT_EQ(pops.completions, 1);
    EXPECT_EQ(navigation->topViewController(), shelf.get());
    EXPECT_FALSE(strip->creditsButton()->isHidden());
    EXPECT_EQ(strayViews(container(), *navigation), 0);
    EXPECT_TRUE(container().isUserInteractionEnabled());
}

namespace {

// Channels run from 0 to 255, kept as doubles so that a mean is not cut to a whole number.
struct MeanColour {
    double red = 0, green = 0, blue = 0;
    // The largest difference in a single channel: from (60, 14, 12) to (70, 10, 12) it is 10. For
    // an even mix of two colours, the distances to both add up to the distance between them, which
    // the fade check relies on.
    double distanceTo(const MeanColour& other) const
    {
        return std::max({std::abs(red - other.red), std::abs(green - other.green), std::abs(blue - other.blue)});
    }
};

// The card screens' backdrop before the blurred shelf comes (once the whole root's colour).
constexpr MeanColour kBackdropRed{60, 14, 12};

// The mean colour of a square of the picture around a point of the canvas (320 points wide).
MeanColour meanAround(const ZEQImage& picture, ui::Point centre, double halfPoints)
{
    // Pixels per point: 1 for a picture 320 pixels wide, 2 for one of 640.
    const double scale = picture.pixelWidth() / 320.0;
    MeanColour mean;
    int count = 0;
    // Takes one sample a point, both edges included: a half-width of 6 gives 13 by 13, or 169
    // samples. The square has to lie inside the picture; around the corner (20, 20) it reaches
    // from 14 to 26.
    for (double y = centre.y - halfPoints; y <= centre.y + halfPoints; y += 1)
        for (double x = centre.x - halfPoints; x <= centre.x + halfPoints; x += 1) {
            // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7; the top byte is left out.
            // 0xFF3C0E0C gives 60, 14, 12.
            const std::uint32_t pixel = picture.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
            mean.red += (pixel >> 16) & 0xFF;
            mean.green += (pixel >> 8) & 0xFF;
            mean.blue += pixel & 0xFF;
            ++count;
        }
    mean.red /= count;
    mean.green /= count;
    mean.blue /= count;
    return mean;
}

} // namespace

// Frames of the card screens coming and going: the shelf stays in sight under the backdrop that
// fades in and out, and the card grows out of the strip's card and goes back into it.
TEST_F(ZEQShelfTransitions, TheCardScreensGrowOutOfTheStripsCardOverTheShelf)
{
    ZEQCreditsViewController::registerScreens();
    collection().setContentOffset({0, collection().contentSize().height - collection().bounds().height()});
    collection().layoutIfNeeded();
    auto* strip = findStrip(collection());
    ASSERT_TRUE(strip);
    const std::string folder = ZEQTest::makeTemporaryFolder("card-screen-frames");
    // Beside the card at every moment: the shelf's top corners.
    const ui::Point corners[] = {{20, 20}, {300, 20}};
    for (const auto& [name, button] : {std::pair{"credits", strip->creditsButton()}, std::pair{"legals", strip->legalButton()}}) {
        SCOPED_TRACE(name);
        // Lets what the previous round set going come to rest, as the next picture is the measure
        // for the frames of this round.
        step(0.5);
        const ZEQImage shelfAlone = ui::Testing::renderScreen(1);
        const ui::Point p = button->superview()->convertPoint(button->center(), &container());
        auto frame = [&](const std::string& moment) {
            ZEQImage picture = ui::Testing::renderScreen(1);
            ui::Testing::writePNG(picture, folder + "/" + name + "-" + moment + ".png");
            return picture;
        };
        auto cornersDistance = [&](const ZEQImage& picture) {
            double distance = 0;
            for (ui::Point corner : corners)
                distance = std::max(distance, meanAround(picture, corner, 6).distanceTo(meanAround(shelfAlone, corner, 6)));
            return distance;
        };
        const MeanColour cardOnStrip = meanAround(shelfAlone, p, 3);
        // A frame halfway through the backdrop's fade shows, at each corner, a mix of the sharp shelf
        // and the blurred one with both in sight, and nothing else under them (such as the backdrop's
        // dark red, which stands in only until the blurred shelf comes).
        auto expectHalfFaded = [&](const ZEQImage& middle, const ZEQImage& blurred) {
            for (ui::Point corner : corners) {
                SCOPED_TRACE(testing::Message() << "corner " << corner.x << "," << corner.y);
                const MeanColour sharpColour = meanAround(shelfAlone, corner, 6);
                const MeanColour blurredColour = meanAround(blurred, corner, 6);
                const MeanColour mixed = meanAround(middle, corner, 6);
                // With a span of 40, a halfway mix lies 20 from each colour: the sum of 40 is
                // within the limit of 44, and 20 is above the quarter, 10. A third colour showing
                // through tends to raise the sum, and a fade hardly begun or nearly over fails the
                // quarter.
                const double span = sharpColour.distanceTo(blurredColour);
                ASSERT_GT(span, 8) << "the blurred shelf differs from the sharp one here";
                EXPECT_LE(mixed.distanceTo(sharpColour) + mixed.distanceTo(blurredColour), span + 4) << "on the way from one to the other";
                EXPECT_GT(std::min(mixed.distanceTo(sharpColour), mixed.distanceTo(blurredColour)), span / 4) << "both in sight";
                EXPECT_GT(mixed.distanceTo(kBackdropRed), blurredColour.distanceTo(kBackdropRed)) << "no nearer the dark red";
            }
        };

        button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        ASSERT_TRUE(stepUntil([&] { return navigation->viewControllers().size() == 2; }, 1));
        const ZEQImage pushFirst = frame("push-first");
        step(0.3);
        const ZEQImage pushMiddle = frame("push-middle");
        // 0.58 seconds in all; the frame drawn next serves as the fully blurred reference for the
        // middle one.
        step(0.28);
        const ZEQImage pushLast = frame("push-last");
        ASSERT_TRUE(stepUntil([&] { return !navigation->isTransitioning(); }, 0.4));

        // The push: the sharp shelf with the small card where the strip's card was; the blurred
        // shelf half faded in over it; the blurred shelf.
        EXPECT_LT(cornersDistance(pushFirst), 8) << "the shelf is in sight at the start";
        EXPECT_LT(meanAround(pushFirst, p, 3).distanceTo(cardOnStrip), 40) << "the card starts as the strip's card";
        expectHalfFaded(pushMiddle, pushLast);
        EXPECT_GT(cornersDistance(pushLast), 8);

        bool back = false;
        navigation->popViewControllerAnimated(true, [&] { back = true; });
        // Drawn before any step, so it still shows the full blurred shelf and can serve as the
        // reference for the pop's middle frame.
        const ZEQImage popFirst = frame("pop-first");
        step(0.2);
        const ZEQImage popMiddle = frame("pop-middle");
        // 0.37 seconds in all, just short of the 0.38 at which the credits test above still finds
        // the pop running.
        step(0.17);
        const ZEQImage popLast = frame("pop-last");
        ASSERT_TRUE(stepUntil([&] { return back; }, 0.2));

        // The pop: the screen as it was; the shelf half in sight again; the sharp shelf with the
        // card almost back on the strip.
        EXPECT_LT(meanAround(popFirst, {160, 284}, 10).distanceTo(meanAround(pushLast, {160, 284}, 10)), 8);
        expectHalfFaded(popMiddle, popFirst);
        EXPECT_LT(cornersDistance(popLast), 12) << "the shelf is in sight at the end";
        EXPECT_LT(meanAround(popLast, p, 3).distanceTo(cardOnStrip), 40) << "the card ends as the strip's card";
    }
}
