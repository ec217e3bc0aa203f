#include "UIStepping.h"
#include "UITesting.h"
#include "ZEQClock.h"
#include "ZEQDeckCell.h"
#include "ZEQImageNamed.h"
#include "ZEQShelfDeckFixtures.h"

#include <gtest/gtest.h>

using namespace ZEQShelfDeckFixtures;

namespace {

constexpr std::uint32_t kRed = 0xFFD02020;
constexpr std::uint32_t kBlue = 0xFF2040D0;

// The colour of the cover the cell shows, at its middle.
std::uint32_t shownCover(const ZEQDeckCell& cell)
{
    const ZEQImage& image = cell.previewImageView().image();
    if (image.isNull())
        return 0;
    return image.pixel(image.pixelWidth() / 2, image.pixelHeight() / 2);
}

bool showsGenericCover(const ZEQDeckCell& cell)
{
    return cell.previewImageView().image() == ZEQImageNamed("GenericCoverThumbnail");
}

// Runs the main queue (and the stepped clock) until the cover answers have arrived.
void settleCovers(double steppedSeconds = 0.05)
{
    // The cover loads in the background in real time: on a busy machine it takes what it takes.
    // The fixed waits give the loading time to be queued before the queues are asked.
    ui::Testing::waitUntil([] { return false; }, 0.3);
    ui::Testing::settle();
    ui::Testing::advance(steppedSeconds);
    ui::Testing::waitUntil([] { return false; }, 0.1);
    ui::Testing::settle();
}

struct CellStage {
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    std::string decks = ZEQDeckTest::makeDecksFolder();
    std::shared_ptr<ZEQDeckCell> cell = ZEQDeckCell::make();

    std::shared_ptr<ZEQDeck> deck(const std::string& name, const std::string& title, std::optional<std::uint32_t> cover)
    {
        return loadedDeck(writeDeckFolder(decks, ZEQManagerTest::identifierFor(name), title, cover));
    }
};

} // namespace

TEST(ZEQDeckCell, MadeAsTheStoryboardMakesItWithItsViewsInPlace)
{
    CellStage stage;
    auto& cell = *stage.cell;
    EXPECT_EQ(cell.bounds().size, (ui::Size{147, 203}));
    EXPECT_FALSE(cell.deckItem());
    EXPECT_FALSE(cell.showNewBadge());
    EXPECT_EQ(cell.progressContainerView().layer().cornerRadius(), 8);
    EXPECT_EQ(cell.progressContainerView().superview()->subviews().back().get(), &cell.progressContainerView())
        << "the progress lies above the cover";
    EXPECT_EQ(cell.titleView().font(), ui::Font("AvenirNext-BoldItalic", 18));
    EXPECT_EQ(cell.progressContainerView().alpha(), 0);
    cell.setShowNewBadge(true);
    EXPECT_TRUE(cell.showNewBadge());
    EXPECT_FALSE(cell.badgeImageView().isHidden());
}

TEST(ZEQDeckCell, ShowsTheInfoCoverWhileLoadingThenTheDeckWithItsTitle)
{
    CellStage stage;
    const std::string folder = writeDeckFolder(stage.decks, ZEQManagerTest::identifierFor("Ocean"), "Ocean Life", kBlue);
    auto info = ZEQDeckInfo::initWithDeckPropertyListForDeckURL(folder);
    ASSERT_TRUE(info);
    auto item = ZEQDeckCollectionViewItem::initWithDeckInfo(info);
    EXPECT_EQ(item->deckIdentifier(), ZEQManagerTest::identifierFor("Ocean"));
    stage.cell->setDeckItem(item);
    settleCovers();
    EXPECT_EQ(shownCover(*stage.cell), kBlue) << "the info's cover thumbnail";
    EXPECT_TRUE(stage.cell->titleView().isHidden());

    // The shelf gives the same item its deck, whose cover is now red, and clears the info.
    writeCover(folder + "/CoverThumbnail.png", kRed);
    auto deck = loadedDeck(folder);
    item->setDeckInfo(nullptr);
    settleCovers();
    EXPECT_EQ(shownCover(*stage.cell), kBlue) << "clearing the info reloads nothing";
    item->setDeck(deck);
    EXPECT_EQ(stage.cell->titleView().text(), "Ocean Life");
    settleCovers();
    EXPECT_EQ(shownCover(*stage.cell), kRed);
    EXPECT_TRUE(stage.cell->titleView().isHidden());
    EXPECT_NE(item->description().find(" -> " + ZEQManagerTest::identifierFor("Ocean") + " hasDeck: 1 hasInfo: 0"), std::string::npos)
        << item->description();
}

TEST(ZEQDeckCell, DeckWithoutCoverShowsTheGenericCoverUnderItsTitleDrawnAsPlainText)
{
    CellStage stage;
    struct Case {
        const char* name;
        const char* title;
    };
    const Case cases[] = {
        {"plain", "Garden Things"},
        {"markup stays text", "<b>Bold</b> &amp; <i>Co</i>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto deck = stage.deck(std::string("NoCover") + (c.name[0] == 'p' ? "A" : "B"), c.title, std::nullopt);
        stage.cell->setDeckItem(ZEQDeckCollectionViewItem::initWithDeck(deck));
        settleCovers();
        EXPECT_TRUE(showsGenericCover(*stage.cell));
        EXPECT_FALSE(stage.cell->titleView().isHidden());
        EXPECT_EQ(stage.cell->titleView().text(), c.title);
    }
    // Drawn as it stands: the tags take room of their own, so the title with markup is drawn
    // wider than its words alone would be.
    auto inked = [](const std::string& text) {
        ui::Label label(ui::Rect{0, 0, 600, 40});
        label.setFont(ui::Font("AvenirNext-BoldItalic", 18));
        label.setText(text);
        ZEQImage image = label.renderImage(false, 1);
        int right = 0;
        for (int y = 0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x)
                if ((image.pixel(x, y) >> 24) > 80)
                    right = std::max(right, x);
        return right;
    };
    EXPECT_GT(inked("<b>Bold</b> &amp; <i>Co</i>"), inked("Bold & Co") + 40);
}

TEST(ZEQDeckCell, ProgressFollowsTheDeckStateAndItsDownload)
{
    CellStage stage;
    auto deck = stage.deck("Download", "Download", kRed);
    deck->setDeckState(ZEQDeckStateObtainable);
    settleCovers();
    stage.cell->setDeckItem(ZEQDeckCollectionViewItem::initWithDeck(deck));
    settleCovers(0.4);
    auto& cell = *stage.cell;
    auto& ring = cell.progressView();
    EXPECT_EQ(cell.progressContainerView().alpha(), 0) << "an offered deck shows no progress";

    struct Step {
        const char* name;
        ZEQDeckState state;
        float progress;
        double containerAlpha;
        bool indeterminate;
        double ringProgress;
    };
    const Step steps[] = {
        {"downloading shows the ring with the download", ZEQDeckStateDownloadingContent, 0.4f, 1, false, 0.4},
        {"more of the download", ZEQDeckStateDownloadingContent, 0.7f, 1, false, 0.7},
        {"installing turns the ring indeterminate at a tenth", ZEQDeckStateInstallingContent, 0.9f, 1, true, 0.1},
        {"progress while installing does not move the ring", ZEQDeckStateInstallingContent, 1.0f, 1, true, 0.1},
        {"playable fades the progress out", ZEQDeckStatePlayable, 1.0f, 0, false, 1.0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        if (deck->deckState() != s.state)
            deck->setDeckState(s.state);
        deck->setDownloadProgress(s.progress);
        ZEQQueue::drainMain();
        if (s.state == ZEQDeckStateInstallingContent && s.progress < 1.0f) {
            // Until the fade has ended the ring keeps what it showed.
            EXPECT_FALSE(ring.isIndeterminate());
            ui::Testing::advance(0.15);
            EXPECT_FALSE(ring.isIndeterminate());
        }
        ui::Testing::advance(0.35);
        ZEQQueue::drainMain();
        EXPECT_NEAR(cell.progressContainerView().alpha(), s.containerAlpha, 1e-9);
        EXPECT_EQ(ring.isIndeterminate(), s.indeterminate);
        EXPECT_NEAR(ring.progress(), s.ringProgress, 1e-6);
    }
}

TEST(ZEQDeckCell, ObservesOnlyTheItemItShowsAndDropsLateCovers)
{
    CellStage stage;
    auto red = stage.deck("Red", "Red", kRed);
    auto blue = stage.deck("Blue", "Blue", kBlue);
    auto first = ZEQDeckCollectionViewItem::initWithDeck(red);
    auto second = ZEQDeckCollectionViewItem::initWithDeck(blue);
    stage.cell->setDeckItem(first);
    // Another item before the first cover has arrived: the first answer is dropped.
    stage.cell->setDeckItem(second);
    settleCovers();
    EXPECT_EQ(shownCover(*stage.cell), kBlue);
    EXPECT_EQ(stage.cell->titleView().text(), "Blue");

    // The item it no longer shows changes: nothing happens to the cell.
    first->setDeck(blue);
    first->setDeck(red);
    red->setDeckState(ZEQDeckStateDownloadingContent);
    settleCovers(0.4);
    EXPECT_EQ(stage.cell->titleView().text(), "Blue");
    EXPECT_EQ(stage.cell->progressContainerView().alpha(), 0);

    // Reuse clears the cover, shows the title and takes the badge off until the next item.
    stage.cell->setShowNewBadge(true);
    stage.cell->prepareForReuse();
    EXPECT_TRUE(stage.cell->previewImageView().image().isNull());
    EXPECT_FALSE(stage.cell->titleView().isHidden());
    EXPECT_FALSE(stage.cell->showNewBadge());

    // A cell that goes away leaves its item without observers of it.
    std::weak_ptr<ZEQDeckCell> gone = stage.cell;
    stage.cell.reset();
    EXPECT_TRUE(gone.expired());
    second->setDeck(red);
    second->setDeckInfo(nullptr);
    settleCovers();
}

TEST(ZEQDeckCell, HandedBackItsOwnItemAfterReuseLoadsTheCoverAndRaisesTheProgressAgain)
{
    CellStage stage;
    auto deck = stage.deck("Returning", "Returning", kRed);
    deck->setDeckState(ZEQDeckStateDownloadingContent);
    deck->setDownloadProgress(0.6f);
    auto item = ZEQDeckCollectionViewItem::initWithDeck(deck);
    auto& cell = *stage.cell;
    // The cover arrives from the deck's loading; the progress fade runs on the stepped clock.
    auto showsRedCover = [&] { return ui::Testing::waitUntil([&] { return shownCover(cell) == kRed; }, 20); };
    cell.setDeckItem(item);
    ASSERT_TRUE(showsRedCover());
    settleCovers(0.4);
    ASSERT_EQ(cell.progressContainerView().alpha(), 1);

    // The collection view reuses the cell for the same item, and the shelf lowers the progress
    // as it does for every cell it hands out.
    cell.prepareForReuse();
    cell.setDeckItem(item);
    cell.progressContainerView().setAlpha(0);
    EXPECT_TRUE(showsRedCover());
    settleCovers(0.4);
    EXPECT_TRUE(cell.titleView().isHidden());
    EXPECT_EQ(cell.progressContainerView().alpha(), 1);
    EXPECT_NEAR(cell.progressView().progress(), 0.6, 1e-6);

    // Still one observation of the deck: one change moves the ring once, and a cell that goes
    // away leaves the item without observers.
    deck->setDownloadProgress(0.8f);
    ZEQQueue::drainMain();
    EXPECT_NEAR(cell.progressView().progress(), 0.8, 1e-6);
    std::weak_ptr<ZEQDeckCell> gone = stage.cell;
    stage.cell.reset();
    EXPECT_TRUE(gone.expired());
    item->setDeck(nullptr);
    settleCovers();
}
