/*
 * Makes the shelf's decoration views from their kind strings and checks what each one shows and
 * does. The views are reached through their subview order: the background image comes first and an
 * optional additional view second, and the text images, words and cards are found through that
 * second view. Most checks read a view as soon as it is made. The options strip is also put on a
 * stage and tapped, and its stored option is then read back after the standard defaults are reset.
 * The credits and legal cards are sent their touch event directly while an observer records the
 * notifications they post.
 */
#include "UIStage.h"
#include "UITesting.h"
#include "UIViewController.h"
#include "ZEQClock.h"
#include "ZEQDecorationInfoCreditsLegalView.h"
#include "ZEQDecorationOwendGameOptionsView.h"
#include "ZEQDecorationView.h"
#include "ZEQDeckCollectionViewLayout.h"
#include "ZEQImageNamed.h"
#include "ZEQNotificationCenter.h"
#include "ZEQTestSupport.h"
#include "ZEQTransitionTestSupport.h"
#include "ZEQUserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

namespace {

// Answers null in two cases: the kind has no maker, or the maker's view is not a
// ZEQDecorationView. A caller that dereferences the result at once needs a known kind.
std::shared_ptr<ZEQDecorationView> makeDecoration(const std::string& kind)
{
    auto maker = ZEQDecorationView::makerForKind(kind);
    return maker ? std::dynamic_pointer_cast<ZEQDecorationView>(maker()) : nullptr;
}

// Index 0 holds the background image, so a view with a single subview has no additional view and
// gives null.
std::shared_ptr<ui::View> additionalViewOf(const ZEQDecorationView& view)
{
    return view.subviews().size() > 1 ? view.subviews()[1] : nullptr;
}

} // namespace

TEST(ZEQDecorationView, EachKindHasItsViewClassImageAndSize)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* kind;
        const char* className;
        const char* image;
        double height;
        bool additional;
    };
    // An image name does not settle the height: DeckBackgroundObtainableSmall serves a strip of 65
    // points and others of 51, so each row states both.
    const Case cases[] = {
        {ZEQDecorationTopHeader, "ZEQDecorationTopHeaderBackgroundView", "DeckBackgroundOwnedTop", 203, false},
        {ZEQDecorationTopMain, "ZEQDecorationTopMainBackgroundView", "DeckBackgroundTopMain", 51, false},
        {ZEQDecorationOwnedMain, "ZEQDecorationOwnedMainBackgroundView", "DeckBackgroundOwnedTop", 203, false},
        {ZEQDecorationOwnedFooter, "ZEQDecorationOwnedFooterView", "DeckBackgroundOwnedBottom", 27, false},
        {ZEQDecorationOwendGameOptions, "ZEQDecorationOwendGameOptionsView", "DeckBackgroundTopMain", 51, true},
        {ZEQDecorationStatusHeader, "ZEQDecorationStatusHeaderBackgroundView", "DeckBackgroundObtainableSmall", 65, true},
        {ZEQDecorationStatusMain, "ZEQDecorationStatusMainBackgroundView", "DeckBackgroundObtainableSmall", 51, false},
        {ZEQDecorationObtainableMain, "ZEQDecorationObtainableMainBackgroundView", "ObtainableBackground", 203, false},
        {ZEQDecorationObtainableFooter, "ZEQDecorationObtainableFooterBackgroundView", "ObtainableBackground", 203, false},
        {ZEQDecorationInfoCreditsLegal, "ZEQDecorationInfoCreditsLegalView", "ObtainableBackground", 203, true},
        {ZEQDecorationInfoCopyright, "ZEQDecorationInfoCopyrightView", "DeckBackgroundObtainableSmall", 51, true},
    };
    // A kind added to the layout without a row here fails at this count. Only the counts are
    // compared; the loop then shows that each listed kind has a maker.
    ASSERT_EQ(std::size(cases), ZEQDeckCollectionViewLayout::decorationKinds().size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto view = makeDecoration(c.kind);
        ASSERT_TRUE(view);
        // typeid names are implementation-defined and often carry extra characters around the
        // class name, so the test searches for the name instead of comparing whole strings.
        EXPECT_NE(std::string(typeid(*view).name()).find(c.className), std::string::npos) << typeid(*view).name();
        EXPECT_EQ(view->imageNameForDecoration(), c.image);
        EXPECT_EQ(view->bounds().size, (ui::Size{320, c.height}));
        // The image fills the view and follows its size; the additional view lies above it.
        EXPECT_EQ(&view->backgroundImageView(), view->subviews().front().get());
        // The image's frame is in the view's own coordinates, so it is compared with the view's
        // bounds and not with its frame.
        EXPECT_EQ(view->backgroundImageView().frame(), view->bounds());
        // Checked apart from the comparison below, which by itself would not show that the
        // resource was found.
        EXPECT_FALSE(view->backgroundImageView().image().isNull()) << "the image is in the resources";
        EXPECT_EQ(view->backgroundImageView().image(), ZEQImageNamed(c.image));
        EXPECT_EQ(static_cast<bool>(additionalViewOf(*view)), c.additional);
    }
    EXPECT_FALSE(ZEQDecorationView::makerForKind("ZEQDecorationUnknown"));
    // The base class can be used by itself: it has its own image name and adds nothing above the
    // background.
    auto plain = ZEQDecorationView::make<ZEQDecorationView>({0, 0, 320, 203});
    EXPECT_EQ(plain->imageNameForDecoration(), "DeckBackgroundOwnedLeft");
    EXPECT_EQ(plain->subviews().size(), 1u);
}

TEST(ZEQDecorationView, TextImagesSitWhereTheShelfPutsThem)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* kind;
        const char* image;
        ui::Rect frame;
    };
    const Case cases[] = {
        {ZEQDecorationStatusHeader, "MoreDecksText", {0, 12, 320, 44}},
        {ZEQDecorationInfoCopyright, "CopyrightText", {53, 12.5, 214, 26}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto view = makeDecoration(c.kind);
        // The cast gives null both when there is no additional view and when it is not an image
        // view, so the one assertion below covers both.
        auto text = std::dynamic_pointer_cast<ui::ImageView>(additionalViewOf(*view));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->frame(), c.frame);
        EXPECT_EQ(text->image(), ZEQImageNamed(c.image));
    }
}

TEST(ZEQDecorationView, GameOptionsButtonTurnsTheTermsOptionOverWithItsSound)
{
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    ui::Testing::Stage stage;
    // The static cast checks nothing at run time; it relies on this kind's maker giving this
    // class, which the table test above checks by name.
    auto view = std::static_pointer_cast<ZEQDecorationOwendGameOptionsView>(makeDecoration(ZEQDecorationOwendGameOptions));
    stage.screen().addSubview(view);
    auto button = view->showTermsOptionButton();
    ASSERT_TRUE(button);
    // The words and the button are centred together at y 30, 10 points apart.
    auto words = std::dynamic_pointer_cast<ui::ImageView>(additionalViewOf(*view)->subviews().front());
    ASSERT_TRUE(words);
    const double wordsWidth = words->bounds().width();
    EXPECT_EQ(button->bounds().size, (ui::Size{63, 28}));
    EXPECT_NEAR(button->center().y, 30, 1e-9);
    EXPECT_NEAR(words->center().y, 30, 1e-9);
    EXPECT_NEAR(button->frame().minX() - words->frame().maxX(), 10, 1e-9);
    // The pair is centred as one block, so the midpoint of its outer edges is half of 320. With
    // words 100 points wide, say, the block is 100 + 10 + 63 = 173 wide and runs from 73.5 to
    // 246.5.
    EXPECT_NEAR((words->frame().minX() + button->frame().maxX()) / 2, 160, 1e-9);
    EXPECT_EQ(wordsWidth, ZEQImageNamed("GameOptionsShowWordClues").width());

    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    // A registered value is only a fallback and is not part of the persistent domain, which lets
    // the loop tell a stored option from a default one.
    defaults.registerDefaults({{ZEQDecorationOwendGameOptionsView::kShouldDisplayTermsInGamePlayKey, ZEQValue(0LL)}});
    EXPECT_EQ(button->imageForState(ui::ControlStateNormal), ZEQImageNamed("GameOptionOff"));
    ZEQTransitionTest::SoundLog sounds;
    struct Step {
        const char* name;
        bool on;
        const char* sound;
        const char* normal;
        const char* highlighted;
    };
    // The steps build on each other: each starts from the option the one before left, and the last
    // must leave it on for the reload below. The highlighted image is the one of the opposite
    // state.
    const Step steps[] = {
        {"off turns on with the up sound", true, "ButtonUp", "GameOptionOn", "GameOptionOff"},
        {"on turns off with the down sound", false, "ButtonDown", "GameOptionOff", "GameOptionOn"},
        {"and on again", true, "ButtonUp", "GameOptionOn", "GameOptionOff"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // The third step expects the same sound as the first, so an old record would satisfy it
        // without a new sound.
        sounds.forget(s.sound);
        ui::Testing::tap(*button);
        EXPECT_EQ(defaults.boolForKey(ZEQDecorationOwendGameOptionsView::kShouldDisplayTermsInGamePlayKey), s.on);
        // Needed above all in the second step, where the stored false equals the registered
        // fallback and boolForKey alone could not tell them apart.
        EXPECT_EQ(defaults.persistentDomain().count(ZEQDecorationOwendGameOptionsView::kShouldDisplayTermsInGamePlayKey), 1u)
            << "stored, not only registered";
        EXPECT_TRUE(sounds.played(s.sound));
        EXPECT_EQ(button->imageForState(ui::ControlStateNormal), ZEQImageNamed(s.normal));
        EXPECT_EQ(button->imageForState(ui::ControlStateHighlighted), ZEQImageNamed(s.highlighted));
    }
    // The stored option is what the next strip shows.
    ZEQUserDefaults::resetStandardUserDefaults();
    EXPECT_TRUE(ZEQUserDefaults::standardUserDefaults().boolForKey(ZEQDecorationOwendGameOptionsView::kShouldDisplayTermsInGamePlayKey))
        << "synchronised to disk";
    // This view has had no tap, so its image can only come from the option as read back.
    auto next = std::static_pointer_cast<ZEQDecorationOwendGameOptionsView>(makeDecoration(ZEQDecorationOwendGameOptions));
    EXPECT_EQ(next->showTermsOptionButton()->imageForState(ui::ControlStateNormal), ZEQImageNamed("GameOptionOn"));
    stage.hide();
}

TEST(ZEQDecorationView, CreditsAndLegalCardsAskForTheirScreenWithTheTappedCard)
{
    ZEQTest::TemporaryContainer container;
    auto view = std::static_pointer_cast<ZEQDecorationInfoCreditsLegalView>(makeDecoration(ZEQDecorationInfoCreditsLegal));
    auto credits = view->creditsButton();
    auto legal = view->legalButton();
    ASSERT_TRUE(credits && legal);
    ASSERT_EQ(additionalViewOf(*view)->subviews().size(), 2u);
    EXPECT_EQ(additionalViewOf(*view)->subviews()[0], credits) << "credits first";
    EXPECT_EQ(additionalViewOf(*view)->bounds().size, (ui::Size{320, 203}));
    struct Case {
        const char* name;
        std::shared_ptr<ui::Button> card;
        const char* image;
        ui::Point centre;
        double radians;
        const char* notification;
    };
    // The cards mirror each other about the middle of the strip: 320 - 50 = 270, and the angles
    // are 7 degrees either way. At 219 points wide they run past the edges: before the tilt,
    // credits starts at 50 - 109.5 = -59.5 and legal ends at 379.5.
    const Case cases[] = {
        {"credits", credits, "CreditsCard", {50, 90}, -0.12217304763960307, ZEQDeckShouldShowCreditsNotification},
        {"legal", legal, "LegalsCard", {270, 90}, 0.12217304763960307, ZEQDeckShouldShowLegalsNotification},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The size is read from the bounds because the frame of a turned view is the larger box
        // around it.
        EXPECT_EQ(c.card->bounds().size, (ui::Size{219, 134}));
        EXPECT_EQ(c.card->center(), c.centre);
        // For a rotation a is the cosine and b the sine, so atan2(b, a) gives back the signed
        // angle.
        EXPECT_NEAR(std::atan2(c.card->transform().b, c.card->transform().a), c.radians, 1e-12);
        EXPECT_EQ(c.card->imageForState(ui::ControlStateNormal), ZEQImageNamed(c.image));
        std::vector<std::string> heard;
        auto owner = std::make_shared<int>(0);
        auto token = ZEQNotificationCenter::defaultCenter().addObserverForName("", nullptr, owner, [&](const ZEQNotification& note) {
            // Keeps only notes that carry the tapped card as their object, so a note posted
            // without it fails the comparison below.
            if (note.object == c.card)
                heard.push_back(note.name);
        });
        c.card->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        // Comparing the whole list also catches a second notification or the other card's name.
        EXPECT_EQ(heard, std::vector<std::string>{c.notification});
    }
}
