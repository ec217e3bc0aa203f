/*
 * Checks the bar of three buttons: its colours for each scheme and icon, its actions, press
 * sounds, drawing, title styles and last-photo button. Stage puts a bar on a plain black screen,
 * and its recorded actions append a name when a button is tapped. Some tests read the bar's
 * properties, while others render the screen and compare pixels at points given in the bar's own
 * coordinates. The press helpers and the rendering share one fixed bar position, so a change to
 * the frame must be carried into them.
 */
#include "UIStage.h"
#include "UITesting.h"
#include "UIViewController.h"
#include "ZEQClock.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQTestSupport.h"
#include "ZEQThreeButtons.h"

#include "ZEQMediaAuthorization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using ui::Point;
using ui::Rect;
namespace Testing = ui::Testing;

namespace {

// The components of these colours are whole 256ths, such as 0.40625 = 104 / 256, so a double holds
// them exactly and they can be compared within 1e-9.
constexpr ZEQColor kGreenSide{0.40625, 0.7734375, 0.046875, 1};
constexpr ZEQColor kGreenMiddle{0.27734375, 0.73046875, 0.125, 1};
constexpr ZEQColor kBlueSide{0.0234375, 0.53515625, 0.828125, 1};
constexpr ZEQColor kBlueMiddle{0, 0.4140625, 0.8984375, 1};
constexpr ZEQColor kTrash{0.8671875, 0.18359375, 0.18359375, 1};

// Scales the three colour components and leaves alpha alone. For a factor up to 1 this gives what
// darkenColor is expected to give, by a separate and simpler route.
ZEQColor times(const ZEQColor& c, double f)
{
    return {c.red * f, c.green * f, c.blue * f, c.alpha};
}

// Two missing colours count as equal, which the unknown scheme relies on. The fatal check leaves
// only this helper, so the calling test still runs its remaining checks.
void expectColor(std::optional<ZEQColor> actual, std::optional<ZEQColor> expected)
{
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (!actual)
        return;
    EXPECT_NEAR(actual->red, expected->red, 1e-9);
    EXPECT_NEAR(actual->green, expected->green, 1e-9);
    EXPECT_NEAR(actual->blue, expected->blue, 1e-9);
    EXPECT_NEAR(actual->alpha, expected->alpha, 1e-9);
}

struct Stage {
    // The library's stage with a plain root screen, the bar placed on it.
    ui::Testing::Stage screenStage;
    // The same root the stage made, kept here so that presses can be sent to its view.
    std::shared_ptr<ui::ViewController> root = screenStage.root;
    // The top at y = 500 and the height of 68 are assumed by the pixel helpers and by the press
    // points further down.
    std::shared_ptr<ZEQThreeButtons> bar = ZEQThreeButtons::makeWithFrame({0, 500, 320, 68});
    std::vector<std::string> actions;
    Stage()
    {
        // Black differs from the bar colours, so a gap between buttons would show up in the
        // rendered pixels.
        root->view().setBackgroundColor(ZEQColor::black());
        root->view().addSubview(bar);
    }
    ~Stage() { screenStage.hide(); }
    ZEQThreeButtons::Action record(std::string name)
    {
        // The name is captured by value because the parameter is gone when the tap comes. The
        // stage is captured by pointer, so it must outlive the bar's use of the action.
        return [this, name](ui::Button&) { actions.push_back(name); };
    }
    void configure(ZEQThreeButtonsColorScheme scheme, bool withRight, ZEQThreeButtonsRightButtonIcon icon)
    {
        // The stage passes itself as the target, the identity under which its actions can later be
        // replaced. A null right action asks for a bar without a right button.
        bar->configureThreeButtonsWithTarget(this, scheme, record("back"), record("play"), "Play!", withRight ? record("right") : nullptr,
                                             icon);
    }
};

// The colour of the rendered screen at a point of the bar (scale 2), as components.
ZEQColor pixelAt(const ZEQImage& screen, Point inBar)
{
    // Bar point {8, 8} becomes screen pixel (16, 1016): x is doubled, and y is first moved down by
    // the bar's top of 500. The image must have been rendered at scale 2.
    std::uint32_t argb = screen.pixel(static_cast<int>(inBar.x * 2), static_cast<int>((500 + inBar.y) * 2));
    return ZEQColor::fromRGBA255((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}

// Two steps of 255 allow for rounding to whole bytes when drawing. Alpha is not compared.
void expectPixel(const ZEQImage& screen, Point inBar, const ZEQColor& expected)
{
    ZEQColor actual = pixelAt(screen, inBar);
    EXPECT_NEAR(actual.red, expected.red, 2.0 / 255) << "at " << inBar.x << "," << inBar.y;
    EXPECT_NEAR(actual.green, expected.green, 2.0 / 255) << "at " << inBar.x << "," << inBar.y;
    EXPECT_NEAR(actual.blue, expected.blue, 2.0 / 255) << "at " << inBar.x << "," << inBar.y;
}

// How many pixels of the middle button's title area are close to the colour.
int titlePixelsNear(const ZEQImage& screen, const ZEQColor& colour)
{
    int count = 0;
    // In bar points this covers rows 20 to 48 and columns 100 to 220, doubled for scale 2, so an
    // image rendered at another scale would be read in the wrong place.
    for (int y = 500 * 2 + 40; y < 500 * 2 + 96; ++y) {
        for (int x = 100 * 2; x < 220 * 2; ++x) {
            std::uint32_t argb = screen.pixel(x, y);
            double r = ((argb >> 16) & 0xFF) / 255.0, g = ((argb >> 8) & 0xFF) / 255.0, b = (argb & 0xFF) / 255.0;
            // A component may differ by less than 0.06, about 15 of 255 levels, so most of the
            // blended pixels at the letters' edges are left out.
            if (std::abs(r - colour.red) < 0.06 && std::abs(g - colour.green) < 0.06 && std::abs(b - colour.blue) < 0.06)
                ++count;
        }
    }
    return count;
}

void keep(const ZEQImage& image, const std::string& name)
{
    Testing::writePNG(image, ZEQTest::makeTemporaryFolder("three-buttons") + "/" + name);
}

} // namespace

TEST(ZEQThreeButtons, SchemeAndIconGiveTheColoursAndTheirPressedShades)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        // A plain int so that a value outside the named schemes, here 7, can stand in the table;
        // it is cast when the bar is configured.
        int scheme;
        bool withRight;
        ZEQThreeButtonsRightButtonIcon icon;
        std::optional<ZEQColor> left, middle, right;
    };
    // The right colour follows the icon as well as the scheme: red for the trash can and green for
    // the last photo. Without a right action the trash can is ignored and the right side keeps the
    // scheme's side colour.
    const Case cases[] = {
        {"green with a camera", ZEQThreeButtonsColorSchemeGreen, true, ZEQThreeButtonsRightButtonIconCamera, kGreenSide, kGreenMiddle,
         kGreenSide},
        {"blue with a trash can", ZEQThreeButtonsColorSchemeBlue, true, ZEQThreeButtonsRightButtonIconTrashcan, kBlueSide, kBlueMiddle,
         kTrash},
        {"blue with the last photo is green on the right", ZEQThreeButtonsColorSchemeBlue, true, ZEQThreeButtonsRightButtonIconLastPhoto,
         kBlueSide, kBlueMiddle, kGreenSide},
        {"blue without a right button", ZEQThreeButtonsColorSchemeBlue, false, ZEQThreeButtonsRightButtonIconTrashcan, kBlueSide,
         kBlueMiddle, kBlueSide},
        {"an unknown scheme is clear", 7, true, ZEQThreeButtonsRightButtonIconCamera, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        stage.configure(static_cast<ZEQThreeButtonsColorScheme>(c.scheme), c.withRight, c.icon);
        auto& bar = *stage.bar;
        expectColor(bar.colorLeftNormal(), c.left);
        expectColor(bar.colorMiddleNormal(), c.middle);
        expectColor(bar.colorRightNormal(), c.right);
        // An empty colour has an empty pressed shade; otherwise the shade is the colour at 0.8 of
        // its brightness.
        auto shade = [](std::optional<ZEQColor> color) { return color ? std::optional<ZEQColor>(times(*color, 0.8)) : std::nullopt; };
        expectColor(bar.colorLeftHighlighted(), shade(c.left));
        expectColor(bar.colorMiddleHighlighted(), shade(c.middle));
        expectColor(bar.colorRightHighlighted(), shade(c.right));
        expectColor(bar.leftButton()->backgroundColor(), c.left);
        expectColor(bar.middleButton()->backgroundColor(), c.middle);
        EXPECT_EQ(bar.middleButton()->currentTitle(), "Play!");
        EXPECT_EQ(bar.rightButton()->isHidden(), !c.withRight);
        EXPECT_EQ(bar.buttonDeviderRight()->isHidden(), !c.withRight);
        EXPECT_EQ(bar.rightButtonIcon(), c.withRight ? c.icon : ZEQThreeButtonsRightButtonIconCamera) << "kept only with a right action";
        // The last-photo button starts without an image, because its picture is loaded by a
        // separate call.
        EXPECT_EQ(bar.rightButton()->imageForState(ui::ControlStateNormal).isNull(),
                  !c.withRight || c.icon == ZEQThreeButtonsRightButtonIconLastPhoto);
    }
}

TEST(ZEQThreeButtons, DarkeningKeepsHueSaturationAndAlpha)
{
    struct Case {
        ZEQColor color;
        double factor;
        ZEQColor expected;
    };
    // Brightness is capped at 1, which limits the real factor. For 0.8 doubled the cap gives 1 /
    // 0.8 = 1.25, so 0.4 becomes 0.5 and 0.2 becomes 0.25, and the hue is kept.
    const Case cases[] = {
        {{0.5, 0.25, 0.125, 0.7}, 0.8, {0.4, 0.2, 0.1, 0.7}},
        {{0, 0, 0, 1}, 0.8, {0, 0, 0, 1}},
        {{0.8, 0.4, 0.2, 1}, 2, {1, 0.5, 0.25, 1}},
        {{0.3, 0.3, 0.3, 1}, 0, {0, 0, 0, 1}},
    };
    for (const auto& c : cases)
        expectColor(ZEQThreeButtons::darkenColor(c.color, c.factor), c.expected);
}

TEST(ZEQThreeButtons, ButtonsCallTheirTargetsAndTheMiddleTargetCanBeReplaced)
{
    ZEQTest::TemporaryContainer container;
    Stage stage;
    stage.configure(ZEQThreeButtonsColorSchemeGreen, true, ZEQThreeButtonsRightButtonIconCamera);
    Testing::tap(*stage.bar->leftButton());
    Testing::tap(*stage.bar->middleButton());
    Testing::tap(*stage.bar->rightButton());
    EXPECT_EQ(stage.actions, (std::vector<std::string>{"back", "play", "right"}));

    // Only the address of this variable matters: it serves as a target different from the stage.
    int otherTargetCalls = 0;
    int otherTarget = 0;
    // Adds an action for a second target and leaves the stage's "play" action in place.
    stage.bar->configureMiddleButtonTarget(
        &otherTarget, [&](ui::Button&) { ++otherTargetCalls; }, "Download");
    // The same target as in configure, so "play" is replaced by "save". The next tap therefore
    // runs "save" and the other target's action, one call each.
    stage.bar->configureMiddleButtonTarget(&stage, stage.record("save"), "Save");
    Testing::tap(*stage.bar->middleButton());
    EXPECT_EQ(stage.actions.back(), "save") << "the stage's earlier middle action is gone";
    EXPECT_EQ(std::count(stage.actions.begin(), stage.actions.end(), "play"), 1);
    EXPECT_EQ(otherTargetCalls, 1) << "another target's action stays";
    EXPECT_EQ(stage.bar->middleButton()->currentTitle(), "Save");
}

TEST(ZEQThreeButtons, EachPressSoundsDownOnceAndUpOnce)
{
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    Stage stage;
    stage.configure(ZEQThreeButtonsColorSchemeBlue, true, ZEQThreeButtonsRightButtonIconTrashcan);
    std::vector<std::string> sounds;
    ZEQInterfaceSounds::ScopedListener listener([&](const std::string& key) { sounds.push_back(key); });

    auto& middle = *stage.bar->middleButton();
    // Calls the press handler directly, without touch events, so that repeated press and release
    // events can be produced at will.
    stage.bar->touchInside(middle);
    EXPECT_TRUE(stage.bar->isButtonDown());
    EXPECT_EQ(sounds, (std::vector<std::string>{"ButtonDown"}));
    expectColor(middle.backgroundColor(), times(kBlueMiddle, 0.8));
    clock->advance(0.01);
    stage.bar->touchInside(middle);
    EXPECT_EQ(sounds, (std::vector<std::string>{"ButtonDown"})) << "a second press event does not start the sound again";
    stage.bar->touchUp(middle);
    // The second release comes with no press open and must be silent.
    stage.bar->touchUp(middle);
    EXPECT_EQ(sounds, (std::vector<std::string>{"ButtonDown", "ButtonUp"}));
    EXPECT_FALSE(stage.bar->isButtonDown());
    expectColor(middle.backgroundColor(), kBlueMiddle);
    // Time moves on, so the silence of the next release comes from the button's state and not from
    // two events at the same instant.
    clock->advance(0.01);
    stage.bar->touchUp(middle);
    EXPECT_EQ(sounds, (std::vector<std::string>{"ButtonDown", "ButtonUp"}));

    // Through the mouse: the press shows the darker right colour until the release.
    Testing::press(stage.root->view(), {290, 534});
    expectColor(stage.bar->rightButton()->backgroundColor(), times(kTrash, 0.8));
    // The press point {290, 534} is in root coordinates: 34 below the bar's top, half its height
    // of 68, and within the right button.
    Testing::release(stage.root->view(), {290, 534});
    expectColor(stage.bar->rightButton()->backgroundColor(), kTrash);
    Testing::press(stage.root->view(), {290, 534});
    // Drags to y = 300, well above the bar's top at 500, so the release happens outside the
    // button.
    Testing::moveTo(stage.root->view(), {290, 300});
    Testing::release(stage.root->view(), {290, 300});
    EXPECT_FALSE(stage.bar->isButtonDown()) << "a release outside ends the press too";
    expectColor(stage.bar->rightButton()->backgroundColor(), kTrash);
}

TEST(ZEQThreeButtons, DrawnBarShowsItsColoursPressedAndDisabled)
{
    ZEQTest::TemporaryContainer container;
    Stage stage;
    stage.configure(ZEQThreeButtonsColorSchemeBlue, true, ZEQThreeButtonsRightButtonIconTrashcan);
    ZEQImage normal = Testing::renderScreen(2);
    keep(normal, "normal.png");
    // Sampled 8 points below the top edge, clear of the titles and icons, so only the plain
    // background is read.
    expectPixel(normal, {8, 8}, kBlueSide);
    expectPixel(normal, {80, 8}, kBlueMiddle);
    expectPixel(normal, {316, 8}, kTrash);
    // The middle's blue has no red at all, so red at x = 255.5 tells the divider from the middle
    // button's background.
    EXPECT_GT(pixelAt(normal, {255.5, 34}).red, 0.3) << "the divider is a light line";
    // Kept as the reference for the disabled bar, whose white count must fall below a tenth of it.
    const int whiteTitle = titlePixelsNear(normal, ZEQColor::white());
    EXPECT_GT(whiteTitle, 40) << "the title is white";
    // The icons are white shapes in the middle of the side buttons.
    EXPECT_GT(pixelAt(normal, {290, 34}).red, 0.9);

    stage.bar->touchInside(*stage.bar->middleButton());
    ZEQImage pressed = Testing::renderScreen(2);
    keep(pressed, "pressed.png");
    expectPixel(pressed, {80, 8}, times(kBlueMiddle, 0.8));
    expectPixel(pressed, {8, 8}, kBlueSide);
    // Ends the press, so the disabled picture that follows does not owe its darker shade to a
    // button still held down.
    stage.bar->touchUp(*stage.bar->middleButton());

    stage.bar->setEnabledForMiddleButton(false);
    ZEQImage disabled = Testing::renderScreen(2);
    keep(disabled, "disabled.png");
    // A disabled middle button uses the same background as a pressed one; the grey title is what
    // tells the two apart.
    expectPixel(disabled, {80, 8}, times(kBlueMiddle, 0.8));
    EXPECT_LT(titlePixelsNear(disabled, ZEQColor::white()), whiteTitle / 10) << "no longer white";
    EXPECT_GT(titlePixelsNear(disabled, ZEQColor::fromWhite(0.5)), 20) << "grey";
    stage.bar->setEnabledForMiddleButton(true);
    expectPixel(Testing::renderScreen(2), {80, 8}, kBlueMiddle);

    // Without the right button the middle one reaches over its place: no gap to the ground.
    stage.bar->hideRightButton();
    ZEQImage twoButtons = Testing::renderScreen(2);
    keep(twoButtons, "two-buttons.png");
    // This point was red while the right button was there, and x = 255.5 below was the divider, so
    // both must now show the widened middle button.
    expectPixel(twoButtons, {316, 8}, kBlueMiddle);
    expectPixel(twoButtons, {255.5, 34}, kBlueMiddle);
    stage.bar->showRightButton();
    ZEQImage threeAgain = Testing::renderScreen(2);
    expectPixel(threeAgain, {316, 8}, kTrash);
    expectPixel(threeAgain, {80, 8}, kBlueMiddle);
    EXPECT_GT(pixelAt(threeAgain, {255.5, 34}).red, 0.3) << "the divider is back";
}

TEST(ZEQThreeButtons, MiddleTitleFontsIconAndStrikethrough)
{
    ZEQTest::TemporaryContainer container;
    EXPECT_EQ(ZEQThreeButtonsMiddleTitleFont(), ui::Font("AvenirNext-BoldItalic", 23));
    EXPECT_EQ(ZEQThreeButtonsMiddleTitleSmallFont(), ui::Font("AvenirNext-Bold", 21));
    Stage stage;
    stage.configure(ZEQThreeButtonsColorSchemeGreen, false, ZEQThreeButtonsRightButtonIconCamera);
    auto& middle = *stage.bar->middleButton();
    EXPECT_EQ(middle.titleLabel().font(), ZEQThreeButtonsMiddleTitleFont());
    stage.bar->setMiddleButtonTextFont(ZEQThreeButtonsMiddleTitleSmallFont());
    EXPECT_EQ(middle.titleLabel().font(), ZEQThreeButtonsMiddleTitleSmallFont());
    // The line through the text belongs to this one call: setting plain text afterwards removes it
    // again.
    stage.bar->setMiddleButtonTextWithStrikethrough("9.99");
    EXPECT_EQ(middle.currentTitle(), "9.99");
    EXPECT_TRUE(middle.titleLabel().isStrikethrough());
    stage.bar->setMiddleButtonText("Play!");
    EXPECT_FALSE(middle.titleLabel().isStrikethrough());
    // The icon takes the place of the title, so the title becomes empty rather than staying beside
    // the image.
    stage.bar->setupMiddleButtonToCameraIcon();
    EXPECT_FALSE(middle.currentImage().isNull());
    EXPECT_EQ(middle.currentTitle(), "");
    stage.bar->removeMiddleButtonIcon();
    EXPECT_TRUE(middle.currentImage().isNull());
}

TEST(ZEQThreeButtons, LastPhotoBarShowsTheNewestSavedPhotoOrHidesItsButton)
{
    ZEQTest::TemporaryContainer container;
    const std::string album = container.environment().albumPath();
    std::filesystem::create_directories(album);
    // The two photos are plain opaque blue and red, so a single centre pixel tells which one was
    // taken.
    ZEQImage older = ZEQImage::make(40, 40, 1, 0xFF0000FF);
    ZEQImage newer = ZEQImage::make(40, 40, 1, 0xFFFF0000);
    ASSERT_TRUE(Testing::writePNG(older, album + "/older.png"));
    ASSERT_TRUE(Testing::writePNG(newer, album + "/newer.png"));
    // The files are written one right after the other and could carry the same time, so the older
    // one is set back by an hour to make the order certain.
    std::filesystem::last_write_time(album + "/older.png", std::filesystem::last_write_time(album + "/newer.png") - std::chrono::hours(1));

    {
        Stage stage;
        stage.configure(ZEQThreeButtonsColorSchemeBlue, true, ZEQThreeButtonsRightButtonIconLastPhoto);
        stage.bar->updateRightButtonWithLastPhotorollImage();
        // The photo arrives some time after the call, so the test waits for an image before it
        // looks at the pixel.
        ZEQ_WAIT_UNTIL(!stage.bar->rightButton()->currentImage().isNull());
        ZEQImage shown = stage.bar->rightButton()->currentImage();
        EXPECT_EQ(shown.pixel(shown.pixelWidth() / 2, shown.pixelHeight() / 2), 0xFFFF0000u) << "the newer photo";
        EXPECT_FALSE(stage.bar->rightButton()->isHidden());
    }
    {
        // An album that cannot be read hides the button.
        std::filesystem::remove_all(album);
        // Puts a plain file where the album folder was, so the path exists but cannot be listed as
        // a folder.
        Testing::writePNG(older, album);
        // A new bar with its right button showing, so the hidden state can only come from the
        // failed read.
        Stage stage;
        stage.configure(ZEQThreeButtonsColorSchemeBlue, true, ZEQThreeButtonsRightButtonIconLastPhoto);
        stage.bar->updateRightButtonWithLastPhotorollImage();
        ZEQ_WAIT_UNTIL(stage.bar->rightButton()->isHidden());
        EXPECT_TRUE(stage.bar->buttonDeviderRight()->isHidden());
    }
    {
        // Must be set before the update call, which looks at the permission.
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, ZEQAuthorizationStatusDenied);
        Stage stage;
        stage.configure(ZEQThreeButtonsColorSchemeBlue, true, ZEQThreeButtonsRightButtonIconLastPhoto);
        stage.bar->updateRightButtonWithLastPhotorollImage();
        // Checked without waiting, unlike the case before: with access denied the button is
        // already hidden when the call returns.
        EXPECT_TRUE(stage.bar->rightButton()->isHidden()) << "photo access denied";
    }
}
