// How the game screen lays out its cards, measured on the screen it draws: the width of the cards
// by the deck's shape, look and the Da Rud full-screen setting; the border and the way the face
// fills its frame; the banner or the term drawn into the face; the stack starting again when it is
// used up. And the three-finger tap, given by a click with Control and Shift.

#include "UIImageView.h"
#include "ZEQCard.h"
#include "ZEQCardResult.h"
#include "ZEQFonts.h"
#include "ZEQGameScreenStage.h"
#include "ZEQGameState.h"
#include "ZEQOnAirHelper.h"

#include <cmath>
#include <filesystem>

using ZEQGameScreenTest::Stage;

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kPictureColour = 0xFFFF00FF;    // the cards' own pictures
constexpr std::uint32_t kBackgroundColour = 0xFF00C000; // the card backgrounds

enum class Look { Plain, Wide, Backgrounds, BackgroundsWithInsets, FontAndBackgrounds, FontWithoutBackgrounds };

// A deck of five cards with solid pictures, of the given look; custom decks keep their cards
// among the user's contents. A used-up stack is saved with its position past the last card.
std::shared_ptr<ZEQDeck> makeDeck(Look look, bool custom, bool stackUsedUp)
{
    ZEQCardsTest::DeckBuilder builder(custom ? ZEQDeckTypeCustom : ZEQDeckTypeDefault,
                                      custom ? ZEQCardsTest::customDeckName() : std::string("Layout"));
    std::vector<std::pair<std::string, std::string>> terms;
    std::map<std::string, std::string> customTerms;
    fs::create_directories(builder.cardsFolder());
    for (int i = 1; i <= 5; ++i) {
        std::string identifier = "card" + std::to_string(i);
        terms.emplace_back(identifier, "Card " + std::to_string(i));
        customTerms[identifier] = "Card " + std::to_string(i);
        EXPECT_TRUE(
            ui::Testing::writePNG(ZEQImage::make(200, 200, 1.0, kPictureColour), builder.cardsFolder() + "/" + identifier + ".png"));
    }
    if (custom)
        builder.customTerms(customTerms);
    else
        builder.contentsTerms(terms);
    if (look == Look::Wide)
        ZEQDeckTest::writePropertyList(builder.path() + "/Contents/Deck.plist",
                                       ZEQValue(ZEQDictionary{{"ZEQDeckType", 0}, {"ZEQCardAspectRatio", 1}}));

    const std::string additions = builder.path() + "/Contents/Additions";
    ZEQDictionary plist;
    if (look == Look::Backgrounds || look == Look::BackgroundsWithInsets || look == Look::FontAndBackgrounds) {
        fs::create_directories(additions + "/CardBackgrounds");
        EXPECT_TRUE(ui::Testing::writePNG(ZEQImage::make(100, 100, 1.0, kBackgroundColour), additions + "/CardBackgrounds/Frame.png"));
        ZEQDictionary mappings;
        for (const auto& [identifier, term] : terms)
            mappings[identifier] = ZEQValue("Frame");
        plist["CardBackgroundMappings"] = ZEQValue(mappings);
        plist["CardBackgroundCommonResizingEdgeInset"] = ZEQValue(look == Look::BackgroundsWithInsets ? "{20, 20, 20, 20}"
                                                                                                      : "{0, 0, 0, 0}");
    }
    if (look == Look::FontAndBackgrounds || look == Look::FontWithoutBackgrounds) {
        plist["CardCopyFontName"] = ZEQValue(ZEQFonts::kApplicationFontFamily);
        plist["CardCopyFontSizePhone"] = ZEQValue(40);
        plist["CardCopyFontSizePad"] = ZEQValue(60);
    }
    if (!plist.empty())
        ZEQDeckTest::writePropertyList(additions + "/Additions.plist", ZEQValue(plist));
    if (stackUsedUp) {
        ZEQArray stack;
        for (const auto& [identifier, term] : terms)
            stack.push_back(ZEQValue(identifier));
        ZEQDeckTest::writePropertyList(
            builder.path() + "/Info.plist",
            ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}, {"CardsShuffled", ZEQValue(stack)}, {"CardLastIndex", 5}}));
    }
    return builder.makeLoadedDeck();
}

bool near(std::uint32_t argb, std::uint32_t expected)
{
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((argb >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > 24)
            return false;
    return true;
}

bool isDark(std::uint32_t argb)
{
    return ((argb >> 16) & 0xFF) * 299 + ((argb >> 8) & 0xFF) * 587 + (argb & 0xFF) * 114 < 80 * 1000;
}

TEST(ZEQGameViewControllerLayout, CardsByTheDecksShapeLookAndSettingsOnTheScreen)
{
    // The phone's screen turned sideways: 568 x 320 points; the cards area is 320 wide (square) or
    // 568 (wide), the card 10 points in from it, its face another border width in.
    struct Case {
        const char* name;
        Look look;
        bool custom = false;
        bool onAir = false;
        bool onAirFullscreen = false;
        bool showTerms = false;
        bool stackUsedUp = false;
        // What the screen shows.
        double cardsWidth;
        double border;
        ui::ContentMode contentMode;
        std::uint32_t faceAtItsLeftEdge;
        bool banner = false;
        bool termInFace = false;
    };
    const Case cases[] = {
        {"a plain deck: square cards with a white border", Look::Plain, false, false, false, false, false, 320, 6,
         ui::ContentMode::ScaleAspectFill, kPictureColour},
        {"aspect ratio 1: wide cards", Look::Wide, false, false, false, false, false, 568, 6, ui::ContentMode::ScaleAspectFill,
         kPictureColour},
        {"card backgrounds without insets: wide, no border, filled", Look::Backgrounds, false, false, false, false, false, 568, 0,
         ui::ContentMode::ScaleAspectFill, kBackgroundColour},
        {"card backgrounds with insets: stretched to the frame", Look::BackgroundsWithInsets, false, false, false, false, false, 568, 0,
         ui::ContentMode::ScaleToFill, kBackgroundColour},
        {"Da Rud, full screen, a custom deck: wide", Look::Plain, true, true, true, false, false, 568, 6, ui::ContentMode::ScaleAspectFill,
         kPictureColour},
        {"Da Rud, full screen, not a custom deck: square", Look::Plain, false, true, true, false, false, 320, 6,
         ui::ContentMode::ScaleAspectFill, kPictureColour},
        {"Da Rud without full screen, a custom deck: square", Look::Plain, true, true, false, false, false, 320, 6,
         ui::ContentMode::ScaleAspectFill, kPictureColour},
        {"terms on, no card font: the banner", Look::Plain, false, false, false, true, false, 320, 6, ui::ContentMode::ScaleAspectFill,
         kPictureColour, true, false},
        {"terms on, a card font and backgrounds: the term drawn into the face", Look::FontAndBackgrounds, false, false, false, true, false,
         568, 0, ui::ContentMode::ScaleAspectFill, kBackgroundColour, false, true},
        {"terms on, a card font but no background: no term at all", Look::FontWithoutBackgrounds, false, false, false, true, false, 320, 6,
         ui::ContentMode::ScaleAspectFill, kPictureColour, false, false},
        {"terms off, a card font and backgrounds: no term", Look::FontAndBackgrounds, false, false, false, false, false, 568, 0,
         ui::ContentMode::ScaleAspectFill, kBackgroundColour, false, false},
        {"the stack used up: a new shuffle, from its first card", Look::Plain, false, false, false, false, true, 320, 6,
         ui::ContentMode::ScaleAspectFill, kPictureColour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage::Options options;
        options.showTerms = c.showTerms;
        Stage stage(options);
        ZEQCardsTest::ScopedOnAir onAir(c.onAir);
        ZEQUserDefaults::standardUserDefaults().setBool(c.onAirFullscreen, "OnAirBuildYourOwnFullscreen");
        auto deck = makeDeck(c.look, c.custom, c.stackUsedUp);
        const std::uint64_t position = deck->cardLastIndex();
        EXPECT_EQ(position, c.stackUsedUp ? 5u : 0u);
        stage.present(deck);
        stage.tilt(ZEFlipStateForehead);
        stage.step(5);
        ASSERT_TRUE(stage.game->currentCard());

        // Where the face lies on the screen, in points of the screen.
        auto& face = *stage.game->views().currentCard.imageView;
        ui::Rect shown = face.convertRect(face.bounds(), nullptr);
        const double cardLeft = (568 - c.cardsWidth) / 2 + 10;
        EXPECT_NEAR(shown.origin.x, cardLeft + c.border, 0.5);
        EXPECT_NEAR(shown.size.width, c.cardsWidth - 20 - 2 * c.border, 0.5);
        EXPECT_NEAR(shown.origin.y, 10 + c.border, 0.5);
        EXPECT_NEAR(shown.size.height, 300 - 2 * c.border, 0.5);
        ASSERT_TRUE(face.superview());
        EXPECT_EQ(face.superview()->layer().borderWidth(), c.border) << "the card's border view";
        EXPECT_EQ(face.contentMode(), c.contentMode);

        // The picture of the screen: the face at its left edge; the card's white border or the
        // camera's picture just outside it.
        ZEQImage screen = ui::Testing::renderScreen(1);
        const int middle = static_cast<int>(shown.midY());
        const int left = static_cast<int>(std::lround(shown.origin.x));
        EXPECT_TRUE(near(screen.pixel(left + 3, middle), c.faceAtItsLeftEdge)) << std::hex << screen.pixel(left + 3, middle);
        EXPECT_FALSE(near(screen.pixel(left - 3, middle), c.faceAtItsLeftEdge)) << std::hex << screen.pixel(left - 3, middle);

        EXPECT_EQ(stage.game->dealer().termOptions().onWhiteBanner, c.banner);
        // With the terms on, a deck with a card font asks for the term in the face; a card without a
        // background gets no face drawn, so none.
        const bool cardFont = c.look == Look::FontAndBackgrounds || c.look == Look::FontWithoutBackgrounds;
        EXPECT_EQ(stage.game->dealer().termOptions().bakedIntoImage, c.showTerms && cardFont);
        EXPECT_EQ(stage.game->views().currentCard.termBorderView->isHidden(), !c.banner);
        // The term's letters lie in the lowest fifth of the face, below the shrunken picture.
        int dark = 0;
        for (int y = static_cast<int>(shown.origin.y + shown.size.height * 0.8); y < static_cast<int>(shown.maxY()) - 2; ++y)
            for (int x = static_cast<int>(shown.midX() - shown.size.width * 0.3);
                 x < static_cast<int>(shown.midX() + shown.size.width * 0.3); ++x)
                dark += isDark(screen.pixel(x, y)) ? 1 : 0;
        if (c.termInFace) {
            EXPECT_GT(dark, 40) << "the term is drawn into the face";
        } else if (!c.banner) {
            EXPECT_EQ(dark, 0) << "no term on the face";
        }

        // The first card is the one at the stack's position, or the first of a new shuffle when the
        // stack was used up; the position moves past it and the card held ready.
        auto stack = deck->cardsShuffled().value();
        const std::uint64_t first = c.stackUsedUp ? 0 : position;
        ASSERT_LT(first, stack.size());
        EXPECT_EQ(stage.game->currentCard(), stack[first]);
        EXPECT_EQ(deck->cardLastIndex(), first + 2);
        ZEQUserDefaults::standardUserDefaults().setBool(false, "OnAirBuildYourOwnFullscreen");
    }
}

// The three-finger tap is a click with Control and Shift on the game's screen: during the
// countdown there is nothing for it to end; after it, it ends the round at once.
TEST(ZEQGameViewControllerLayout, AControlShiftClickEndsTheRoundOnlyAfterTheCountdown)
{
    Stage stage;
    stage.present(ZEQGameScreenTest::makeColourDeck());
    stage.tilt(ZEFlipStateForehead);
    stage.step(2);
    ui::Testing::click(*stage.window, {284, 160}, ui::ModifierControl | ui::ModifierShift);
    stage.step(0.1);
    EXPECT_FALSE(stage.game->gameState()->isGameFinished()) << "during the countdown";
    EXPECT_FALSE(stage.played("SoundFinished"));

    stage.step(3);
    ASSERT_TRUE(stage.game->gameState()->isDisplayingWord());
    ui::Testing::click(*stage.window, {284, 160}, ui::ModifierControl | ui::ModifierShift);
    stage.step(0.1);
    EXPECT_TRUE(stage.game->gameState()->isGameFinished());
    EXPECT_TRUE(stage.played("SoundFinished"));
    ASSERT_TRUE(stage.game->gameResults());
    ASSERT_EQ(stage.game->gameResults()->cardResults().size(), 1u);
    EXPECT_EQ(stage.game->gameResults()->cardResults()[0]->state(), ZEQGuessedStateTimeUp);
}

TEST(ZEQGameViewControllerLayout, APlainClickOrOneWithControlAloneEndsNothing)
{
    Stage stage;
    stage.present(ZEQGameScreenTest::makeColourDeck());
    stage.tilt(ZEFlipStateForehead);
    stage.step(5);
    ui::Testing::click(*stage.window, {284, 160});
    ui::Testing::click(*stage.window, {284, 160}, ui::ModifierControl);
    stage.step(0.1);
    EXPECT_TRUE(stage.game->gameState()->isDisplayingWord());
    EXPECT_FALSE(stage.played("SoundFinished"));
}

} // namespace
