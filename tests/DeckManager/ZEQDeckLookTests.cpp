/*
 * Checks what a deck reads from its additions folder: colours, flags, text attributes, fonts, card
 * backgrounds and images. Most tests copy the fixture folder into a temporary container, ask the
 * deck through its readers, then in some cases rewrite Additions.plist or change the files and ask
 * again. The container is set up before the deck because the deck's folder and the device profile
 * come from it. Font registration outlives a single call, so the font tests also check that a
 * deck's font is gone after cleanup.
 */
#include "ZEQArtworkTestSupport.h"
#include "ZEQFontManager.h"
#include "ZEQFonts.h"
#include "ZEQImageCanvas.h"

#include <filesystem>

namespace fs = std::filesystem;
using namespace ZEQArtworkTest;

namespace {

const std::string kBlockFamily = "Brovix Test Blocks";

std::shared_ptr<ZEQDeck> deckWithAdditions(const std::string& name)
{
    return ZEQDeckTestAccess::makeDeck(makeDeckFolder(name, "deck-with-additions"));
}

// Dereferences the optional without a check, so the deck must have been made with an additions
// folder.
std::string additionsFolder(const std::shared_ptr<ZEQDeck>& deck)
{
    return *deck->additionsDirectoryURL();
}

// Replaces the whole property list: fixture keys that are not passed in are gone for every later
// read.
void writeAdditions(const std::shared_ptr<ZEQDeck>& deck, const ZEQDictionary& additions)
{
    ZEQDeckTest::writePropertyList(additionsFolder(deck) + "/Additions.plist", ZEQValue(additions));
}

// Whether text drawn with the font comes out as the block font's solid blocks.
bool drawsBlocks(const ZEQFont& font)
{
    // At scale 1 one unit is one pixel, so the canvas has 120 x 40 = 4800 pixels to count.
    const ZEQRect box{0, 0, 120, 40};
    ZEQImageCanvas canvas(box.size(), 1);
    ZEQImageCanvas::TextOptions options;
    // Shrinking would change the glyph size that the ink threshold below is worked out for.
    options.shrinkToFit = false;
    // Takes just the name from the font passed in and draws at size 20, so fonts of any size meet
    // the same threshold.
    canvas.drawText(ZEQAttributedText{"MMMM", ZEQFont{font.name, 20}, ZEQColor::black()}, box, options);
    ZEQImage image = canvas.image();
    int ink = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            ink += alphaOf(image.pixel(x, y)) > 200 ? 1 : 0;
    // Four solid 20 x 20 blocks cover 80 x 20 = 1600 pixels. More than 1440 of them must be nearly
    // opaque, which leaves room for soft edges but not for ordinary letter shapes.
    return ink > 0.9 * 80 * 20;
}

// What the completion delivered. The insets can be set while the image is null, as for a card
// mapped to a missing image.
struct BackgroundAnswer {
    ZEQImage image;
    ZEQEdgeInsets insets;
};

// Turns the asynchronous load into a plain call by running the main queue until the completion
// arrives. It also checks the contract for each card: the completion runs on the main thread,
// exactly once, and not before the load call has returned.
BackgroundAnswer waitForBackground(const std::shared_ptr<ZEQDeck>& deck, const std::string& cardIdentifier)
{
    int calls = 0;
    // Set after the load call, so a completion run from inside that call finds it still false and
    // fails the check.
    bool returned = false;
    BackgroundAnswer answer;
    deck->loadBackgroundImageForCard(ZEQCard::cardWithImageURL(std::nullopt, "", cardIdentifier, ZEQDeckTypeDefault),
                                     [&](ZEQImage image, ZEQEdgeInsets insets) {
                                         EXPECT_TRUE(ZEQQueue::isMainThread());
                                         EXPECT_TRUE(returned);
                                         ++calls;
                                         answer = {std::move(image), insets};
                                     });
    returned = true;
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return calls > 0; }, 20.0));
    // Lets a second completion that is already queued run, so that the count below would show 2.
    ZEQQueue::drainMain();
    EXPECT_EQ(calls, 1);
    return answer;
}

} // namespace

TEST(ZEQDeckLook, WithoutAdditionsEveryReaderGivesItsDefault)
{
    ZEQTest::TemporaryContainer container;
    auto deck = ZEQDeckTestAccess::makeDeck(makeDeckFolder("Plain"));

    EXPECT_FALSE(deck->additionsDictionary());
    EXPECT_TRUE(deck->additionsValueForKey("CardColorNormal").isNull());
    EXPECT_FALSE(deck->cardColorNormal());
    EXPECT_FALSE(deck->scorecardImageIncludesPullDownCopy());
    EXPECT_FALSE(deck->cardCopyFont());
    EXPECT_FALSE(deck->descriptionCopyFont());
    EXPECT_FALSE(deck->cardTextDrawingAttributes());
    EXPECT_FALSE(deck->scoreCardWordLabelCorrectTextAttributes());
    EXPECT_FALSE(deck->deckDescriptionTopMargin());
    EXPECT_FALSE(deck->hasCardBackgrounds());
    EXPECT_FALSE(deck->isFeaturedDeck());
    EXPECT_FALSE(deck->promotionURL());
    EXPECT_FALSE(deck->acvNormalFileURL());
    EXPECT_TRUE(deck->availableAdditions().empty());
    EXPECT_TRUE(deck->imageAdditionWithName("Logo.png").isNull());
    // The completion is still called when there is nothing to load, with a null image and zero
    // insets; otherwise this would wait for the full 20 seconds.
    auto background = waitForBackground(deck, "A1");
    EXPECT_TRUE(background.image.isNull());
    EXPECT_EQ(background.insets, ZEQEdgeInsets{});
    // Cleanup must also cope with a deck that never had additions.
    deck->cleanupAdditions();
}

TEST(ZEQDeckLook, ColoursAndFlagsAreReadByTheirForms)
{
    ZEQTest::TemporaryContainer container;
    auto deck = deckWithAdditions("Colours");
    // Pairs a reader with its expected answer; the name tells in which form the fixture stores
    // that reader's value.
    struct ColourCase {
        const char* name;
        std::optional<ZEQColor> (ZEQDeck::*reader)() const;
        std::optional<ZEQColor> expected;
    };
    // Three parts match a colour built without an alpha, and a fourth part is the alpha, here 128.
    // Text with two parts, a plain number and a missing key all give no colour instead of a partly
    // filled one.
    const ColourCase colours[] = {
        {"three-parts", &ZEQDeck::cardColorNormal, ZEQColor::fromRGBA255(255, 128, 0)},
        {"four-parts", &ZEQDeck::cardColorCorrect, ZEQColor::fromRGBA255(0, 0, 0, 128)},
        {"two-parts", &ZEQDeck::cardColorPass, std::nullopt},
        {"a-number", &ZEQDeck::cardColorTimeIsUp, std::nullopt},
        {"missing", &ZEQDeck::scoreCardBackgroundColor, std::nullopt},
    };
    for (const auto& c : colours) {
        SCOPED_TRACE(c.name);
        // The outer parentheses are needed because a call binds tighter than the member pointer
        // operator.
        EXPECT_EQ(((*deck).*(c.reader))(), c.expected);
    }
    struct FlagCase {
        const char* name;
        bool (ZEQDeck::*reader)() const;
        bool expected;
    };
    // Booleans and numbers can switch a flag on, while a flag stored as a string reads as false.
    const FlagCase flags[] = {
        {"boolean", &ZEQDeck::scorecardImageIncludesPullDownCopy, true},
        {"number", &ZEQDeck::scorecardImageIncludesWatchVideoCopy, true},
        {"string", &ZEQDeck::videoPreviewCardImageIncludesShareButtonCopy, false},
    };
    for (const auto& c : flags) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(((*deck).*(c.reader))(), c.expected);
    }
    EXPECT_EQ(deck->promotionURL(), "https://example.org/promotion");
    EXPECT_TRUE(deck->isFeaturedDeck());
    // The margin comes back as the raw property list value, so it is compared with a wrapped 12.
    EXPECT_EQ(deck->deckDescriptionTopMargin(), ZEQValue(12));
    EXPECT_TRUE(deck->acvNormalFileURL());
    EXPECT_FALSE(deck->acvPassFileURL());

    // Read afresh at every call.
    writeAdditions(deck, {{"CardColorNormal", "1,2,3"}, {"PromotionURL", ""}});
    EXPECT_EQ(deck->cardColorNormal(), ZEQColor::fromRGBA255(1, 2, 3));
    EXPECT_FALSE(deck->isFeaturedDeck());
}

TEST(ZEQDeckLook, TextAttributesCarryANegativeStrokeWidth)
{
    ZEQTest::TemporaryContainer container;
    auto deck = deckWithAdditions("Attributes");

    ZEQTextDrawingAttributes card;
    card.shadow = ZEQTextShadow{ZEQColor::fromRGBA255(0, 0, 0), 2.5};
    card.foregroundColor = ZEQColor::fromRGBA255(255, 255, 255);
    card.strokeColor = ZEQColor::fromRGBA255(10, 20, 30);
    // In Cocoa text attributes a negative stroke width both fills and strokes the glyphs, while a
    // positive one only strokes them.
    card.strokeWidth = -3;
    EXPECT_EQ(deck->cardTextDrawingAttributes(), card);

    // Only the foreground is set, so the comparison also expects the default shadow and stroke.
    ZEQTextDrawingAttributes description;
    description.foregroundColor = ZEQColor::fromRGBA255(1, 2, 3);
    EXPECT_EQ(deck->deckDescriptionTextDrawingAttributes(), description) << "no stroke width given still gives 0";

    // Without a text colour of its own the correct label takes the look's colour for it.
    ZEQTextDrawingAttributes correct;
    correct.shadow = ZEQTextShadow{ZEQColor::fromRGBA255(9, 9, 9), 0};
    correct.foregroundColor = ZEQColor::fromRGBA255(0, 255, 0);
    EXPECT_EQ(deck->scoreCardWordLabelCorrectTextAttributes(), correct);
}

TEST(ZEQDeckLook, ADeckFontIsUsedByItsNameUntilTheDeckIsClosed)
{
    ZEQTest::TemporaryContainer container;
    auto deck = deckWithAdditions("Fonts");
    ZEQTest::LogCapture refusals; // the fixture's description font name is refused at every cleanup
    fs::copy_file(blockFontPath(), additionsFolder(deck) + "/Blocks.ttf");
    // Were the font still registered from elsewhere, the checks below could pass without the deck
    // loading anything, so the test stops here.
    ASSERT_FALSE(ZEQFonts::hasFont(kBlockFamily));

    auto font = deck->cardCopyFont();
    ASSERT_TRUE(font);
    // The font is named by the family inside the file, not by the file name Blocks.ttf.
    EXPECT_EQ(*font, (ZEQFont{kBlockFamily, 20}));
    EXPECT_TRUE(drawsBlocks(*font));
    EXPECT_EQ(deck->cardCopyFont(), font) << "asked again, the registered font is reused";

    deck->cleanupAdditions();
    EXPECT_FALSE(ZEQFonts::hasFont(kBlockFamily));
    // The font value still carries the name, but the name no longer leads to the block glyphs.
    EXPECT_FALSE(drawsBlocks(*font));
    // The manager keys its entries by the font file's path, and cleanup must drop that entry too.
    EXPECT_EQ(ZEQFontManager::sharedManager().fontNamesDictionary().count(additionsFolder(deck) + "/Blocks.ttf"), 0u);

    // Asked for again, the font comes back; closing the deck screen unloads it.
    ASSERT_TRUE(deck->cardCopyFont());
    EXPECT_TRUE(ZEQFonts::hasFont(kBlockFamily));
    // Opening must leave the font loaded; it is the change back to closed that unloads it.
    deck->setDeckOpened(true);
    EXPECT_TRUE(ZEQFonts::hasFont(kBlockFamily));
    deck->setDeckOpened(false);
    EXPECT_FALSE(ZEQFonts::hasFont(kBlockFamily));
}

TEST(ZEQDeckLook, DeckFontsFollowTheDeviceAndFallBackToInstalledFonts)
{
    ZEQTest::TemporaryContainer tablet(ZEQEdition::Word, ZEQDeviceProfile::tablet());
    auto deck = deckWithAdditions("TabletFonts");
    ZEQTest::LogCapture refusals; // the fixture's description font name is refused at every cleanup
    fs::copy_file(blockFontPath(), additionsFolder(deck) + "/Blocks.ttf");
    // The same fixture gives size 20 in the default container and 30.5 here, so the size depends
    // on the device profile.
    EXPECT_EQ(deck->cardCopyFont(), (ZEQFont{kBlockFamily, 30.5}));
    // Unloads the block font while the property list that names it is still in place; the cases
    // below overwrite that list.
    deck->cleanupAdditions();

    struct Case {
        const char* name;
        ZEQDictionary additions;
        std::optional<ZEQFont> font;
    };
    // The order of choice is font file, then installed name, then no font. The size must come from
    // the key for the current device: a phone size alone gives nothing on a tablet. A missing file
    // is no dead end, so Gone.ttf falls through to the named font at size 12.
    const Case cases[] = {
        {"installed-name",
         {{"CardCopyFontName", ZEQFonts::kApplicationFontFamily}, {"CardCopyFontSizePad", 18}},
         ZEQFont{ZEQFonts::kApplicationFontFamily, 18}},
        {"unknown-name", {{"CardCopyFontName", "Not Installed Anywhere"}, {"CardCopyFontSizePad", 18}}, std::nullopt},
        {"size-without-file-or-name", {{"CardCopyFontSizePad", 18}}, std::nullopt},
        {"name-without-size-for-the-device",
         {{"CardCopyFontName", ZEQFonts::kApplicationFontFamily}, {"CardCopyFontSizePhone", 18}},
         std::nullopt},
        {"missing-file-then-name",
         {{"CardCopyFontFileName", "Gone.ttf"}, {"CardCopyFontName", ZEQFonts::kApplicationFontFamily}, {"CardCopyFontSizePad", 12}},
         ZEQFont{ZEQFonts::kApplicationFontFamily, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeAdditions(deck, c.additions);
        EXPECT_EQ(deck->cardCopyFont(), c.font);
    }
}

TEST(ZEQDeckLook, FileNamesThatAreNotPlainNamesAreRefused)
{
    ZEQTest::TemporaryContainer container;
    auto deck = deckWithAdditions("Refusing");
    // The description font names "../../../Blocks.ttf": a file that exists, outside the folder.
    fs::copy_file(blockFontPath(), additionsFolder(deck) + "/../../../Blocks.ttf");
    ZEQTest::LogCapture log;

    EXPECT_FALSE(deck->descriptionCopyFont());
    EXPECT_FALSE(ZEQFonts::hasFont(kBlockFamily));
    EXPECT_TRUE(log.contains("Refused the additions file name \"../../../Blocks.ttf\""));
    // A path into a subfolder is refused as well, although it stays inside the additions folder:
    // any separator disqualifies a name, and so does a bare "..".
    for (const char* name : {"../Info.plist", "/etc/hostname", "CardBackgrounds/Stripe.png", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(deck->additionsURLForFileName(name));
        EXPECT_TRUE(deck->imageAdditionWithName(name).isNull());
    }
}

TEST(ZEQDeckLook, CardBackgroundsComeWithTheirInsets)
{
    ZEQTest::TemporaryContainer container;
    auto deck = deckWithAdditions("Backgrounds");
    EXPECT_TRUE(deck->hasCardBackgrounds());
    struct Case {
        const char* card;
        int width; // 0: no image
        ZEQEdgeInsets insets;
    };
    const Case cases[] = {
        {"A1", 3, {1, 2, 3, 4}}, // its own insets
        {"B2", 2, {5, 6, 7, 8}}, // the common insets
        {"C3", 0, {5, 6, 7, 8}}, // mapped to an image that is not there
        {"D4", 0, {}},           // no mapping
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        auto answer = waitForBackground(deck, c.card);
        // A null image counts as width 0, which is how the table marks a card without an image.
        EXPECT_EQ(answer.image.isNull() ? 0 : answer.image.pixelWidth(), c.width);
        EXPECT_EQ(answer.insets, c.insets);
    }

    writeAdditions(deck, {{"CardBackgroundCommonResizingEdgeInset", "1, 2, 3"}});
    // Insets need four numbers; with three the result is zero on all sides, not 1, 2, 3 and a
    // zero. The lookup here goes by image name, not by card identifier.
    EXPECT_EQ(deck->resizingEdgeInsetsForCardBackgroundImageWithName("Plain"), ZEQEdgeInsets{}) << "a malformed string";
    fs::remove_all(additionsFolder(deck) + "/CardBackgrounds");
    fs::create_directories(additionsFolder(deck) + "/CardBackgrounds");
    // A folder that exists but holds just a dot file counts as having no backgrounds.
    ZEQTest::writeBytes(additionsFolder(deck) + "/CardBackgrounds/.hidden", "x");
    EXPECT_FALSE(deck->hasCardBackgrounds());
}

TEST(ZEQDeckLook, AdditionsAreListedAndFoundByTheirPlainNames)
{
    ZEQTest::TemporaryContainer container;
    auto deck = deckWithAdditions("Listing");
    auto names = deck->availableAdditions();
    // Sorted first, so the test does not depend on the order in which the folder is listed.
    std::sort(names.begin(), names.end());
    // Logo@2x~iphone.png is listed under its plain name Logo.png, and the subfolder counts as one
    // entry.
    EXPECT_EQ(names, (std::vector<std::string>{"Additions.plist", "Badge.png", "CardBackgrounds", "Logo.png", "Normal Curves.acv"}));

    EXPECT_EQ(deck->imageAdditionWithName("Badge.png").pixelWidth(), 1);
    ZEQImage logo = deck->imageAdditionWithName("Logo.png");
    ASSERT_FALSE(logo.isNull()) << "the phone's variant Logo@2x~iphone.png stands in";
    EXPECT_EQ(logo.pixelWidth(), 4);
    // The @2x variant has two pixels per point, so 4 pixels make a width of 2.
    EXPECT_EQ(logo.width(), 2);

    // The same deck object now answers for a tablet, so the variant is chosen at each call and not
    // when the deck is made.
    ZEQTest::TemporaryContainer tablet(ZEQEdition::Word, ZEQDeviceProfile::tablet());
    EXPECT_TRUE(deck->imageAdditionWithName("Logo.png").isNull()) << "no variant for the tablet";
}
