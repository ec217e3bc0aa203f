/*
 * Puts a deck's card grid on a window and checks the sections it shows, the requests it sends to
 * its parent and the effect of a drag on the deck's order. The grid tests build a deck folder,
 * load it and pass it to GridStage, which waits for the cards and then lets the main queue and the
 * animations finish. Taps go in through the collection view's delegate and come back as strings in
 * Parent, while lifts and drops show up as recorded sound keys. A photo has to be on disk before
 * the deck loads, or be followed by a card notice. The last test drives a single cell without a
 * grid.
 */
#include "ZEQDeckCardsTestSupport.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIStage.h"
#include "UIStepping.h"
#include "UITesting.h"
#include "ZEQAddCardCell.h"
#include "ZEQCard.h"
#include "ZEQCardCell.h"
#include "ZEQCardCollectionViewController.h"
#include "ZEQCardCollectionViewControllerDelegate.h"
#include "ZEQClock.h"
#include "ZEQCustomDeckCoverCell.h"
#include "ZEQDeck.h"
#include "ZEQImageNamed.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQNotificationCenter.h"
#include "ZEQReorderableCardCollectionViewLayout.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using ui::IndexPath;
using ui::Point;
using ZEQCardsTest::DeckBuilder;
using Strings = std::vector<std::string>;
namespace Testing = ui::Testing;

namespace {

// The parent screen: records what the grid asks of it.
class Parent final : public ZEQCardCollectionViewControllerDelegate {
public:
    void captureNewCardAction(ZEQCardCollectionViewController&) override { calls.push_back("new"); }
    void captureCardAction(ZEQCardCollectionViewController& grid) override
    {
        // A retake request with no selected card is recorded as "retake -", so it fails the
        // comparison in the test instead of dereferencing null.
        calls.push_back("retake " + (grid.selectedCard() ? grid.selectedCard()->cardIdentifier() : std::string("-")));
    }
    void captureCoverAction(ZEQCardCollectionViewController&) override { calls.push_back("cover"); }
    void userDidSelectCard(const std::shared_ptr<ZEQCard>& card, ZEQImage, std::function<void()>) override
    {
        calls.push_back("show " + card->cardIdentifier());
    }
    // Requests are kept in the order they arrive, so one comparison checks the calls, their order
    // and that nothing extra was asked.
    Strings calls;
};

// Writes a 40 x 40 picture of one colour. A failed ASSERT_TRUE leaves just this helper: the test
// is marked as failed but carries on without the file.
void writePNG(const std::string& path, std::uint32_t argb)
{
    auto data = ZEQImage::make(40, 40, 1.0, argb).pngData();
    ASSERT_TRUE(data.ok());
    ZEQDeckTest::writeText(path, std::string(data.value().begin(), data.value().end()));
}

// Cards are named c00, c01 and so on. Keep count at 10 or below: the eleventh would be "c010",
// which the map sorts before "c02", so the name order would no longer match the number order.
DeckBuilder customDeck(int count)
{
    DeckBuilder builder(ZEQDeckTypeCustom, ZEQCardsTest::customDeckName());
    std::map<std::string, std::string> table;
    for (int i = 0; i < count; ++i)
        table["c0" + std::to_string(i)] = "term " + std::to_string(i);
    builder.customTerms(table);
    std::filesystem::create_directories(builder.path() + "/UserContents");
    return builder;
}

// The grid on a window for a deck, its cards loaded and shown.
struct GridStage {
    // The container and the clock come first so that they exist before the grid is made and
    // outlive it when the members are destroyed in reverse order.
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    std::shared_ptr<ZEQCardCollectionViewController> grid = ZEQCardCollectionViewController::make();
    // Empty until show() runs, because the stage takes the grid at construction and the grid
    // should have its deck and delegate by then.
    std::optional<Testing::Stage> screenStage;
    std::shared_ptr<Parent> parent = std::make_shared<Parent>();
    std::shared_ptr<ZEQDeck> deck;
    Strings sounds;
    // The listener captures this, so a GridStage must stay where it was built. Being declared
    // after sounds, it is destroyed first and cannot write to a dead list.
    ZEQInterfaceSounds::ScopedListener soundListener{[this](const std::string& key) { sounds.push_back(key); }};

    void show(std::shared_ptr<ZEQDeck> shown)
    {
        deck = std::move(shown);
        grid->setDeck(deck);
        grid->setDelegate(parent);
        // The deck and the delegate are already set here, so the grid first comes on screen with
        // both in place.
        screenStage.emplace(grid);
        // The grid takes the cards in when the deck's notice reaches the main queue, which can be
        // after the cards are loaded on a busy machine.
        ZEQ_WAIT_UNTIL(deck->deckType() == ZEQDeckTypeCustom ? grid->showsAddCardCell() : showsEveryCard());
        settle();
    }
    // What the main queue holds runs, then the grid's animations end.
    void settle()
    {
        Testing::settle();
        Testing::advance(0.5);
        // Layout is brought up to date last, so cells and counts read after settle() match the
        // grid's current data.
        grid->collectionView().layoutIfNeeded();
    }
    ~GridStage()
    {
        // A test that fails before show() has no stage to hide. Otherwise the stage is hidden
        // while the grid, the clock and the container are still alive.
        if (screenStage)
            screenStage->hide();
    }

    long count(long section) { return grid->collectionView().numberOfItemsInSection(section); }
    std::shared_ptr<ui::CollectionViewCell> cell(long item, long section)
    {
        return grid->collectionView().cellForItemAtIndexPath(IndexPath::forItem(item, section));
    }
    // Tells when a deck other than a custom one is fully taken in. Loaded cards are enough for a
    // plain deck; for a scavenger hunt the grid's two lists must also add up to the deck, such as
    // 3 with a photo and 2 without for 5 cards.
    bool showsEveryCard()
    {
        if (!deck->cards())
            return false;
        if (deck->deckType() != ZEQDeckTypeScavengerHunt)
            return true;
        return grid->cardsWithImage().size() + grid->cardsWithoutImage().size() == deck->cards()->size();
    }
    // Names the cards of section 1 in grid order. In a custom deck that includes cards without a
    // photo: the drag test writes no pictures and still reads three names here.
    Strings shownIdentifiers()
    {
        Strings names;
        for (const auto& card : grid->cardsWithImage())
            names.push_back(card->cardIdentifier());
        return names;
    }
};

// The centre of the tile at this place in the single column of the grid.
Point tileCentre(int position)
{
    // The top margin is 10, half a tile is 90, and tiles repeat every 190 points. Position 0 gives
    // y 100, position 1 gives 290 and position 2 gives 480.
    return {120, 10 + 90 + 190.0 * position};
}

} // namespace

TEST(ZEQCardCollectionViewController, ShowsEachDeckTypesSections)
{
    struct Case {
        const char* name;
        ZEQDeckType type;
        int cards;
        int photos;
        long expected[4];
    };
    // The four numbers are the item counts of the cover, the cards, the hunt cards still lacking a
    // photo, and the add-card cell. Five hunt cards with three photos split into 3 and 2, while
    // three custom cards with one photo stay together in section 1. A plain deck fills no section
    // even though it has two cards.
    const Case cases[] = {
        {"new custom deck", ZEQDeckTypeCustom, 0, 0, {1, 0, 0, 1}},
        {"custom deck", ZEQDeckTypeCustom, 3, 1, {1, 3, 0, 1}},
        {"scavenger hunt, 3 of 5 photos", ZEQDeckTypeScavengerHunt, 5, 3, {0, 3, 2, 0}},
        {"plain deck", ZEQDeckTypeDefault, 2, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GridStage stage;
        DeckBuilder builder = c.type == ZEQDeckTypeCustom ? customDeck(c.cards) : DeckBuilder(c.type);
        if (c.type != ZEQDeckTypeCustom) {
            std::vector<std::pair<std::string, std::string>> terms;
            for (int i = 0; i < c.cards; ++i)
                terms.push_back({"c0" + std::to_string(i), "term " + std::to_string(i)});
            builder.contentsTerms(terms);
        }
        // Photos go to the first cards, so the hunt with three of them leaves c03 and c04 without
        // one. They are written before the deck is loaded below.
        for (int i = 0; i < c.photos; ++i)
            writePNG(builder.cardsFolder() + "/c0" + std::to_string(i) + ".png", 0xFF00A000);
        stage.show(builder.makeLoadedDeck());
        for (long section = 0; section < 4; ++section)
            EXPECT_EQ(stage.count(section), c.expected[section]) << "section " << section;
        if (c.expected[0] == 1) {
            auto cover = std::dynamic_pointer_cast<ZEQCustomDeckCoverCell>(stage.cell(0, 0));
            ASSERT_TRUE(cover);
            EXPECT_EQ(cover->customCoverTitleLabel().text(), "Deck Cover");
            EXPECT_EQ(cover->customCoverImageView().image(), ZEQImageNamed("CameraIcon")) << "no cover photo yet";
            const long addItemSection = 3;
            // With an empty deck count(1) is 0, so the add-card cell itself must be found. With
            // three cards it is the fifth tile and may lie below the visible part, where no cell
            // need exist, so the count lets the check pass.
            EXPECT_TRUE(std::dynamic_pointer_cast<ZEQAddCardCell>(stage.cell(0, addItemSection)) || stage.count(1) > 1)
                << "the add-card cell closes the grid";
        }
        // The picture is there for a person to look at; no check compares it.
        ui::Testing::writePNG(ui::Testing::renderScreen(1), ZEQTest::makeTemporaryFolder("card-grid") + "/grid.png");
        if (c.type == ZEQDeckTypeScavengerHunt) {
            // Section 1 holds the hunt cards that already have a photo, so this cell shows one of
            // those.
            auto waiting = std::dynamic_pointer_cast<ZEQCardCell>(
                stage.grid->collectionView().cellForItemAtIndexPath(IndexPath::forItem(0, 1)));
            ASSERT_TRUE(waiting);
            EXPECT_FALSE(waiting->capturePhotoImage().isHidden()) << "a scavenger-hunt card offers a retake";
            // Index 4 is c04. With c03 ahead of it among the cards without a photo, it is item 1
            // of section 2.
            EXPECT_EQ(stage.grid->indexPathForCard((*stage.deck->cards())[4]), IndexPath::forItem(1, 2));
        }
    }
}

TEST(ZEQCardCollectionViewController, TapsAskTheParentForPhotosOrShowTheCard)
{
    GridStage stage;
    auto builder = customDeck(1);
    stage.show(builder.makeLoadedDeck());
    auto& view = stage.grid->collectionView();
    // The delegate is called directly rather than through touches, so a tile needs no visible cell
    // to be tapped. The order is add-card cell, cover, then card.
    view.delegate()->collectionViewDidSelectItemAtIndexPath(view, IndexPath::forItem(0, 3));
    view.delegate()->collectionViewDidSelectItemAtIndexPath(view, IndexPath::forItem(0, 0));
    view.delegate()->collectionViewDidSelectItemAtIndexPath(view, IndexPath::forItem(0, 1));
    EXPECT_EQ(stage.parent->calls, (Strings{"new", "cover", "show c00"}));
    EXPECT_EQ(stage.grid->selectedCard(), (*stage.deck->cards())[0]);

    GridStage hunt;
    DeckBuilder huntBuilder(ZEQDeckTypeScavengerHunt);
    huntBuilder.contentsTerms({{"c00", "Cat"}});
    hunt.show(huntBuilder.makeLoadedDeck());
    auto& huntView = hunt.grid->collectionView();
    // The lone hunt card has no photo and so sits in section 2. Parent reads the name from
    // selectedCard(), so the grid must set the selection before it calls the parent.
    huntView.delegate()->collectionViewDidSelectItemAtIndexPath(huntView, IndexPath::forItem(0, 2));
    EXPECT_EQ(hunt.parent->calls, (Strings{"retake c00"}));
}

TEST(ZEQCardCollectionViewController, AScavengerHuntCardWithANewPhotoMovesUpAndTheOtherCellsStay)
{
    GridStage stage;
    DeckBuilder builder(ZEQDeckTypeScavengerHunt);
    builder.contentsTerms({{"c00", "Cat"}, {"c01", "Dog"}, {"c02", "Owl"}});
    writePNG(builder.cardsFolder() + "/c00.png", 0xFF0000FF);
    stage.show(builder.makeLoadedDeck());
    ASSERT_EQ(stage.count(1), 1);
    ASSERT_EQ(stage.count(2), 2);
    // The cell object itself is kept, so the later comparisons fail if the grid swaps in another
    // cell, even one that looks the same.
    auto kept = stage.cell(0, 1);
    auto owl = (*stage.deck->cards())[2];

    // The photo arrives on disk and the card's notice follows; no cards notice of the deck.
    ASSERT_TRUE(owl->imageURL());
    // The file must exist before the notice is posted, since the notice is what makes the grid
    // look at the card again.
    writePNG(*owl->imageURL(), 0xFFFF0000);
    ZEQNotificationCenter::defaultCenter().postNotificationName(ZECardImageDidChangeNotification, owl);
    stage.settle();

    EXPECT_EQ(stage.count(1), 2);
    EXPECT_EQ(stage.count(2), 1);
    // Owl joins Cat in section 1 and comes second, as in the deck's order, while Dog stays alone
    // in section 2.
    EXPECT_EQ(stage.grid->indexPathForCard(owl), IndexPath::forItem(1, 1));
    EXPECT_EQ(stage.cell(0, 1), kept) << "the unchanged card keeps its cell";

    // A cards notice of another deck changes nothing that is shown.
    auto other = DeckBuilder(ZEQDeckTypeCustom, "Other").makeLoadedDeck();
    ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQDeckCardsDidChangeNotification, other);
    stage.settle();
    EXPECT_EQ(stage.cell(0, 1), kept);
    EXPECT_EQ(stage.count(1), 2);
}

TEST(ZEQCardCollectionViewController, InDaRudModeALongPressAndDragReordersAndTheOrderSurvivesAReload)
{
    GridStage stage;
    auto builder = customDeck(3);
    auto deck = builder.makeLoadedDeck();
    // Play-in-order is what allows a card to be lifted; the next test shows that a custom deck
    // without it stays still.
    deck->setPlayInOrder(true);
    stage.show(deck);
    ASSERT_EQ(stage.shownIdentifiers(), (Strings{"c00", "c01", "c02"}));
    auto& screen = stage.grid->view();

    // Position 0 is the cover, so position 1 is c00, the first card.
    Testing::press(screen, tileCentre(1));
    Testing::advance(0.6);
    ASSERT_TRUE(stage.grid->layout()->currentView()) << "the card was picked up";
    EXPECT_EQ(stage.sounds, (Strings{"DeckPickUpToDrag"}));
    // Eight moves of 23.75 points take the finger from y 290 to 480, the centre of c01, as a
    // gradual drag rather than one jump.
    for (int i = 1; i <= 8; ++i)
        Testing::moveTo(screen, {120, tileCentre(1).y + (tileCentre(2).y - tileCentre(1).y) * i / 8});
    Testing::advance(0.4);
    EXPECT_EQ(stage.shownIdentifiers(), (Strings{"c01", "c00", "c02"}));
    // A cards notice during the drag waits for the drop: the deck's order is still the old one.
    ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQDeckCardsDidChangeNotification, deck);
    // Just the queue is drained here. settle() would also move the clock on by half a second in
    // the middle of the drag.
    ZEQQueue::drainMain();
    EXPECT_EQ(stage.shownIdentifiers(), (Strings{"c01", "c00", "c02"}));
    // During the drag the new order lives in the grid alone; the deck takes it over after the
    // release.
    EXPECT_EQ(ZEQCardsTest::identifiers(deck->cards()), (Strings{"c00", "c01", "c02"}));
    Testing::release(screen, tileCentre(2));
    Testing::advance(0.5);
    stage.settle();

    EXPECT_EQ(stage.sounds, (Strings{"DeckPickUpToDrag", "DeckPutBack"}));
    EXPECT_EQ(ZEQCardsTest::identifiers(deck->cards()), (Strings{"c01", "c00", "c02"}));
    EXPECT_EQ(stage.shownIdentifiers(), (Strings{"c01", "c00", "c02"}));
    EXPECT_EQ(stage.count(1), 3);

    // A fresh deck of the same folder reads the new order.
    auto reloaded = builder.makeLoadedDeck();
    EXPECT_EQ(ZEQCardsTest::identifiers(ZEQCardsTest::loadCards(reloaded)), (Strings{"c01", "c00", "c02"}));
}

TEST(ZEQCardCollectionViewController, NothingLiftsOutsideDaRudModeNorInAScavengerHunt)
{
    struct Case {
        const char* name;
        ZEQDeckType type;
        bool playInOrder;
    };
    const Case cases[] = {
        {"custom deck outside Da Rud", ZEQDeckTypeCustom, false},
        {"scavenger hunt in order", ZEQDeckTypeScavengerHunt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GridStage stage;
        DeckBuilder builder = c.type == ZEQDeckTypeCustom ? customDeck(2) : DeckBuilder(c.type);
        if (c.type == ZEQDeckTypeScavengerHunt) {
            builder.contentsTerms({{"c00", "Cat"}, {"c01", "Dog"}});
            // Both cards get a photo so that both land in section 1, the part shownIdentifiers()
            // reads.
            writePNG(builder.cardsFolder() + "/c00.png", 0xFF0000FF);
            writePNG(builder.cardsFolder() + "/c01.png", 0xFF0000FF);
        }
        auto deck = builder.makeLoadedDeck();
        deck->setPlayInOrder(c.playInOrder);
        stage.show(deck);
        // A custom deck has its cover at position 0, so its first card is at 1. A scavenger hunt
        // has no cover and starts with a card at 0.
        const int first = c.type == ZEQDeckTypeCustom ? 1 : 0;
        Testing::press(stage.grid->view(), tileCentre(first));
        Testing::advance(0.6);
        // The press lasts as long as the one that lifts a card in the reorder test, so a missing
        // floating view is due to the deck's type or mode and not to a short press.
        EXPECT_FALSE(stage.grid->layout()->currentView());
        Testing::release(stage.grid->view(), tileCentre(first));
        EXPECT_TRUE(stage.sounds.empty());
        EXPECT_EQ(stage.shownIdentifiers(), (Strings{"c00", "c01"}));
    }
}

TEST(ZEQCardCollectionViewController, CorruptOrHugeCardImagesShowTheUnknownPhotoAndTheGridStaysUsable)
{
    GridStage stage;
    auto builder = customDeck(3);
    ZEQDeckTest::writeText(builder.cardsFolder() + "/c00.png", "not a picture at all");
    // A PNG header that declares 60000 x 60000 pixels.
    const std::string huge = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xea\x60\0\0\xea\x60\x08\x06\0\0\0", 29)
                             + std::string(8, '\0');
    // The length of 29 is passed because the literal contains zero bytes, at which a plain C
    // string would end. It covers 8 signature bytes, 4 of length, 4 of chunk type and 13 of header
    // data, where 0xea60 is 60000 for both width and height.
    ZEQDeckTest::writeText(builder.cardsFolder() + "/c01.png", huge);
    writePNG(builder.cardsFolder() + "/c02.png", 0xFF00FF00);
    stage.show(builder.makeLoadedDeck());
    for (long item = 0; item < 2; ++item) {
        SCOPED_TRACE(item);
        auto cell = std::dynamic_pointer_cast<ZEQCardCell>(stage.cell(item, 1));
        ASSERT_TRUE(cell);
        // A cell shows PhotoFrame until its thumbnail request is answered, so the wait ends with
        // either a picture or the unknown photo.
        ZEQ_WAIT_UNTIL(cell->previewImageView().image() != ZEQImageNamed("PhotoFrame"));
        EXPECT_EQ(cell->previewImageView().image(), ZEQImageNamed("PhotoUnkown"));
    }
    // The third card is the fourth tile, starting at y 580, so it is scrolled into view before its
    // cell is asked for.
    stage.grid->collectionView().scrollToItemAtIndexPath(IndexPath::forItem(2, 1), ui::CollectionViewScrollPosition::Bottom, false);
    stage.grid->collectionView().layoutIfNeeded();
    auto good = std::dynamic_pointer_cast<ZEQCardCell>(stage.cell(2, 1));
    ASSERT_TRUE(good);
    ZEQ_WAIT_UNTIL(good->previewImageView().image() != ZEQImageNamed("PhotoFrame"));
    EXPECT_NE(good->previewImageView().image(), ZEQImageNamed("PhotoUnkown"));
    auto& view = stage.grid->collectionView();
    // A card whose picture cannot be read must still be selectable and reach the parent.
    view.delegate()->collectionViewDidSelectItemAtIndexPath(view, IndexPath::forItem(0, 1));
    EXPECT_EQ(stage.parent->calls, (Strings{"show c00"}));
}

TEST(ZEQCardCollectionViewController, ALateThumbnailIsDroppedByACellShowingAnotherCard)
{
    ZEQTest::TemporaryContainer container;
    // A card delegate that answers nothing by itself. It stores the thumbnail completions so the
    // test can choose when, and with what, each request is answered.
    struct Held final : ZEQCardDelegateProtocol {
        void cardLoadImageWithCompletionHandler(const std::shared_ptr<ZEQCard>&, ImageCompletion) override {}
        void cardLoadThumbnailImageWithCompletionHandler(const std::shared_ptr<ZEQCard>&, ImageCompletion completion) override
        {
            pending.push_back(std::move(completion));
        }
        void cardLoadResultImageWithCompletionHandler(const std::shared_ptr<ZEQCard>&, ImageCompletion) override {}
        void cardUpdateWithImageCompletionHandler(const std::shared_ptr<ZEQCard>&, const ZEQImage&, ErrorCompletion) override {}
        void cardUpdateLocalizedTermCompletionHandler(const std::shared_ptr<ZEQCard>&, const std::optional<std::string>&,
                                                      ErrorCompletion) override
        {
        }
        // Completions are in request order: index 0 belongs to the first card and index 1 to the
        // second.
        std::vector<ImageCompletion> pending;
    };
    auto held = std::make_shared<Held>();
    auto first = ZEQCard::cardWithImageURL(std::nullopt, "One", "one", ZEQDeckTypeCustom, held);
    auto second = ZEQCard::cardWithImageURL(std::nullopt, "Two", "two", ZEQDeckTypeCustom, held);
    auto cell = std::make_shared<ZEQCardCell>();
    cell->setCard(first);
    cell->setCard(second);
    // Both setCard calls must have asked for a thumbnail; the assert also guards the two indexes
    // used below.
    ASSERT_EQ(held->pending.size(), 2u);
    held->pending[0](ZEQImage::make(10, 10, 1.0, 0xFFFF0000), std::nullopt);
    EXPECT_EQ(cell->previewImageView().image(), ZEQImageNamed("PhotoFrame")) << "the first card's thumbnail came too late";
    EXPECT_EQ(cell->termLabel().text(), "Two");
    // An empty image without an error counts as no picture, so the cell changes from the frame to
    // the unknown photo.
    held->pending[1](ZEQImage(), std::nullopt);
    EXPECT_EQ(cell->previewImageView().image(), ZEQImageNamed("PhotoUnkown"));

    // The card's term notice refreshes the cell showing it.
    second->setLocalizedTerm("Deux");
    ZEQNotificationCenter::defaultCenter().postNotificationName(ZECardLocalizedTermDidChangeNotification, second);
    // The label is read after the main queue has run, so a refresh that the cell queues there is
    // included.
    ZEQQueue::drainMain();
    EXPECT_EQ(cell->termLabel().text(), "Deux");
}
