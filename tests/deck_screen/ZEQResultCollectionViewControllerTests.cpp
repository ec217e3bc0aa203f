/*
 * Checks the result screen, which reveals a round's cards one a second with a sound for each, then
 * shows the footer and posts a single notice. ResultsStage runs the screen on a virtual clock and
 * records when each sound and notice came. A test adds results first, then calls present, which
 * hands them over, clears the board, sets the time origin and starts the timer. The cards ask
 * HeldImages for their pictures, so a test can let a picture arrive late.
 */
#include "UIImageView.h"
#include "UILabel.h"
#include "UIStage.h"
#include "UITesting.h"
#include "ZEQDeckTestAccess.h"
#include "ZEQCard.h"
#include "ZEQDeck.h"
#include "ZEQGameResults.h"
#include "ZEQImageNamed.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQNotificationCenter.h"
#include "ZEQResultCollectionFooterView.h"
#include "ZEQResultCollectionViewCell.h"
#include "ZEQResultCollectionViewController.h"
#include "ZEQTestSupport.h"
#include "ZEQTimer.h"

#include <gtest/gtest.h>

namespace {

// The cards' deck: it keeps the result-image requests so that a test answers them when it likes.
class HeldImages final : public ZEQCardDelegateProtocol {
public:
    // Only result pictures are under test, so the other requests are answered at once, inside the
    // call, with an empty image or no error. Nothing is left waiting on them.
    void cardLoadImageWithCompletionHandler(const std::shared_ptr<ZEQCard>&, ImageCompletion completion) override
    {
        completion({}, std::nullopt);
    }
    void cardLoadThumbnailImageWithCompletionHandler(const std::shared_ptr<ZEQCard>&, ImageCompletion completion) override
    {
        completion({}, std::nullopt);
    }
    void cardLoadResultImageWithCompletionHandler(const std::shared_ptr<ZEQCard>& card, ImageCompletion completion) override
    {
        // The completion is kept uncalled. The cell gets no picture until a test calls it, which
        // makes late and out-of-order answers possible.
        pending.push_back({card, std::move(completion)});
    }
    void cardUpdateWithImageCompletionHandler(const std::shared_ptr<ZEQCard>&, const ZEQImage&, ErrorCompletion completion) override
    {
        completion(std::nullopt);
    }
    void cardUpdateLocalizedTermCompletionHandler(const std::shared_ptr<ZEQCard>&, const std::optional<std::string>&,
                                                  ErrorCompletion completion) override
    {
        completion(std::nullopt);
    }
    // Entries stay in the order of the requests and are not removed when answered, so front() is
    // the oldest request and back() the newest. One card can appear more than once.
    std::vector<std::pair<std::shared_ptr<ZEQCard>, ImageCompletion>> pending;
};

// The recording vectors are declared before the listener and the token whose callbacks fill them,
// so they are built earlier and destroyed later.
struct ResultsStage {
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    std::shared_ptr<HeldImages> images = std::make_shared<HeldImages>();
    std::shared_ptr<ZEQResultCollectionViewController> screen = ZEQResultCollectionViewController::make();
    ui::Testing::Stage screenStage{screen};
    std::shared_ptr<ZEQGameResults> results = std::make_shared<ZEQGameResults>();
    std::vector<std::pair<double, std::string>> sounds;
    ZEQInterfaceSounds::ScopedListener soundListener{[this](const std::string& key) { sounds.push_back({elapsed(), key}); }};
    std::vector<double> notices;
    ZEQObserverToken token;

    ResultsStage()
    {
        // Filtered by this screen, so a notice posted for another object is not counted.
        token = ZEQNotificationCenter::defaultCenter().addObserverForName(
            ZEQResultCollectionViewController::kPresentationFinishedNotification, screen.get(),
            [this](const ZEQNotification&) { notices.push_back(elapsed()); });
        // A first origin for times recorded before present, which sets its own.
        start = clock->monotonicSeconds();
    }
    ~ResultsStage() { screenStage.hide(); }
    double elapsed() { return clock->monotonicSeconds() - start; }
    void add(ZEQGuessedState state, const std::string& term)
    {
        // The card gets no image URL; its pictures are asked of the delegate given as the last
        // argument.
        auto card = ZEQCard::cardWithImageURL(std::nullopt, term, term, ZEQDeckTypeCustom, images);
        results->storeResult(state, card);
    }
    void present()
    {
        // The reset follows the new results, so the reveal begins with an empty board. The origin
        // is taken just before the timer starts, so that elapsed() gives the seconds since the
        // start.
        screen->setGameResults(results);
        screen->resetScoreBoard();
        start = clock->monotonicSeconds();
        screen->startPresentingResults();
    }
    std::shared_ptr<ZEQResultCollectionViewCell> cell(long item)
    {
        // Null if the collection view has no cell at that place, which is why callers assert the
        // cell before they use it.
        return std::dynamic_pointer_cast<ZEQResultCollectionViewCell>(screen->collectionView().cellForItemAtIndexPath({0, item}));
    }
    // In virtual monotonic seconds; elapsed() subtracts it.
    double start = 0;
};

} // namespace

TEST(ZEQResultCollectionViewController, RevealsOneResultASecondWithItsSoundThenTheFooterAndOneNotice)
{
    struct Case {
        const char* name;
        std::vector<ZEQGuessedState> states;
        std::vector<std::string> sounds;
    };
    // A card that timed out sounds the same as one that was passed, so three results give only two
    // different sounds.
    const Case cases[] = {
        {"one guessed", {ZEQGuessedStateCorrect}, {"ScoreCardCorrect"}},
        {"guessed, passed, timed out",
         {ZEQGuessedStateCorrect, ZEQGuessedStatePass, ZEQGuessedStateTimeUp},
         {"ScoreCardCorrect", "SoundPass", "SoundPass"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsStage stage;
        for (std::size_t i = 0; i < c.states.size(); ++i)
            stage.add(c.states[i], "card " + std::to_string(i));
        stage.present();
        const std::size_t n = c.states.size();
        // Looked at a quarter of a second before and after each whole second.
        ui::Testing::advance(0.25);
        // For k = 1 the looks fall at 0.75 s and 1.25 s, around the first tick at 1 s. Keeping a
        // quarter second away from the ticks means that frame rounding cannot change the count.
        for (std::size_t k = 1; k <= n; ++k) {
            ui::Testing::advance(0.5);
            EXPECT_EQ(stage.screen->displayedResults().size(), k - 1);
            ui::Testing::advance(0.5);
            EXPECT_EQ(stage.screen->displayedResults().size(), k) << "result " << k << " after " << k << " s";
            EXPECT_EQ(stage.screen->currentSoundKey(), c.sounds[k - 1]);
        }
        ASSERT_EQ(stage.sounds.size(), n);
        for (std::size_t k = 0; k < n; ++k) {
            // k counts from zero here, so the first sound is due at 1 s. A timer fires on a frame,
            // hence the tolerance of one frame of 1/60 s plus a little for rounding.
            EXPECT_NEAR(stage.sounds[k].first, k + 1.0, 1.0 / 60 + 1e-6);
            EXPECT_EQ(stage.sounds[k].second, c.sounds[k]);
        }
        // The time is now n + 0.75 s. The tick that ends the presentation comes a full second
        // after the last card, at n + 1, so for three cards the footer appears at 4 s.
        ui::Testing::advance(0.5);
        EXPECT_FALSE(stage.screen->showSummary());
        EXPECT_TRUE(stage.notices.empty());
        ui::Testing::advance(0.5);
        EXPECT_TRUE(stage.screen->showSummary());
        ASSERT_EQ(stage.notices.size(), 1u);
        EXPECT_NEAR(stage.notices[0], n + 1.0, 1.0 / 60 + 1e-6);
        // The timer is given up with the last tick; the five seconds that follow confirm that
        // nothing fires again.
        EXPECT_FALSE(stage.screen->resultDisplayTimer());
        ui::Testing::advance(5);
        EXPECT_EQ(stage.notices.size(), 1u) << "once";
        EXPECT_EQ(stage.sounds.size(), n);
    }
}

TEST(ZEQResultCollectionViewController, ARoundWithoutResultsStartsNoTimerAndPostsNothing)
{
    ResultsStage stage;
    stage.present();
    // Checked before any time passes: with nothing to reveal the timer is not started at all,
    // instead of being started and then stopped.
    EXPECT_FALSE(stage.screen->resultDisplayTimer());
    ui::Testing::advance(5);
    EXPECT_TRUE(stage.notices.empty());
    EXPECT_TRUE(stage.sounds.empty());
    EXPECT_FALSE(stage.screen->showSummary());
}

TEST(ZEQResultCollectionViewController, ASecondStartStopsTheRunningTimerFirst)
{
    ResultsStage stage;
    stage.add(ZEQGuessedStateCorrect, "one");
    stage.add(ZEQGuessedStatePass, "two");
    stage.present();
    // Half a second in, so that the two timers would tick at different moments and can be told
    // apart.
    ui::Testing::advance(0.5);
    stage.screen->startPresentingResults();
    // One timer: a result a second from the second start, then one notice, and nothing for ever.
    ui::Testing::advance(0.75);
    EXPECT_EQ(stage.screen->displayedResults().size(), 0u) << "the first timer is gone";
    // Now 1.25 s after the second start, so its first tick has come. A surviving first timer would
    // already have shown a card 0.5 s after that start, before the look at 0.75 s.
    ui::Testing::advance(0.5);
    EXPECT_EQ(stage.screen->displayedResults().size(), 1u);
    ui::Testing::advance(1.0);
    EXPECT_EQ(stage.screen->displayedResults().size(), 2u);
    // Enough for the closing tick 3 s after the second start, and for any further ticks that would
    // add a second notice.
    ui::Testing::advance(10);
    EXPECT_EQ(stage.notices.size(), 1u);
    EXPECT_EQ(stage.sounds.size(), 2u);
}

TEST(ZEQResultCollectionViewController, LeavingMidRevealStopsAndStartingAgainContinuesFromWhatWasShown)
{
    ResultsStage stage;
    for (auto state : {ZEQGuessedStateCorrect, ZEQGuessedStatePass, ZEQGuessedStateCorrect})
        stage.add(state, "card");
    stage.present();
    // Stops between the first tick at 1 s and the second at 2 s, with one of the three cards
    // shown.
    ui::Testing::advance(1.5);
    ASSERT_EQ(stage.screen->displayedResults().size(), 1u);
    // False for appearing: the screen is told that it goes away, without animation. The begin and
    // end calls belong together as a pair.
    stage.screen->beginAppearanceTransition(false, false);
    stage.screen->endAppearanceTransition();
    EXPECT_FALSE(stage.screen->resultDisplayTimer());
    ui::Testing::advance(5);
    EXPECT_EQ(stage.screen->displayedResults().size(), 1u);
    // Called directly and not through present, whose reset would clear the board and reveal the
    // first card again.
    stage.screen->startPresentingResults();
    // Covers the ticks 1 s and 2 s after the restart, which show the two cards left. The further
    // second reaches the closing tick at 3 s.
    ui::Testing::advance(2.25);
    EXPECT_EQ(stage.screen->displayedResults().size(), 3u);
    EXPECT_EQ(stage.sounds.size(), 3u) << "no result is revealed twice";
    ui::Testing::advance(1);
    EXPECT_EQ(stage.notices.size(), 1u);
}

TEST(ZEQResultCollectionViewController, CellsTintOnlyUndecidedCardsAndTheFooterSpeaksInTheDecksColour)
{
    ResultsStage stage;
    const std::string deckPath = stage.container.path() + "/net.brovix.Brovix.Deck.Animals";
    auto deck = ZEQDeckTestAccess::makeDeck(deckPath);
    ASSERT_TRUE(deck);
    const ZEQColor textColor{0.2, 0.4, 0.6, 1};
    deck->setTextColor(textColor);
    // The deck is set before present, so the footer can take its text colour from it.
    stage.results->setDeck(deck);
    stage.add(ZEQGuessedStateCorrect, "Elephant");
    stage.add(ZEQGuessedStatePass, "Guitar");
    stage.add(ZEQGuessedStateTimeUp, "Rainbow");
    stage.present();
    // Three cards at 1, 2 and 3 s and the footer at 4 s, then a quarter second of margin.
    ui::Testing::advance(4.25);
    struct Case {
        long item;
        const char* term;
        bool tinted;
    };
    const Case cases[] = {{0, "Elephant", false}, {1, "Guitar", true}, {2, "Rainbow", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        auto cell = stage.cell(c.item);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->termLabel().text(), c.term);
        // A guessed card has no background colour at all on its tint view, not a transparent one,
        // so the presence of a value is what is compared.
        EXPECT_EQ(cell->cardTintColorView().backgroundColor().has_value(), c.tinted);
        EXPECT_EQ(cell->resultStateImageView().isHidden(), !c.tinted);
        if (c.tinted) {
            EXPECT_DOUBLE_EQ(cell->cardTintColorView().backgroundColor()->alpha, 0.66);
        }
    }
    auto footer = stage.screen->footerView();
    ASSERT_TRUE(footer);
    EXPECT_FALSE(footer->resultLabel().isHidden());
    EXPECT_EQ(footer->resultLabel().textColor(), textColor);
    // Fatal on purpose, since back() on an empty string is undefined behaviour.
    ASSERT_FALSE(footer->resultLabel().text().empty());
    EXPECT_EQ(footer->resultLabel().text().back(), '!');
    ui::Testing::writePNG(ui::Testing::renderScreen(1), ZEQTest::makeTemporaryFolder("results") + "/results.png");

    // The reset undoes the presentation on the same screen: the shown results go and the footer's
    // label is hidden again.
    stage.screen->resetScoreBoard();
    EXPECT_TRUE(stage.screen->displayedResults().empty());
    EXPECT_TRUE(footer->resultLabel().isHidden());
}

TEST(ZEQResultCollectionViewController, ALateResultImageIsShownOnlyIfTheCellStillShowsThatResult)
{
    ResultsStage stage;
    stage.add(ZEQGuessedStateCorrect, "first");
    stage.add(ZEQGuessedStatePass, "second");
    stage.present();
    // Both cards are out after 2 s, so each cell has asked for its picture.
    ui::Testing::advance(2.25);
    auto cell = stage.cell(0);
    ASSERT_TRUE(cell);
    ASSERT_GE(stage.images->pending.size(), 2u);
    // The first cell is handed the second result before the first picture arrives.
    auto firstRequest = stage.images->pending.front();
    cell->setCardResult(stage.results->cardResults()[1]);
    // The cell now asks for the second result's picture, which adds a request to the list. Growing
    // the vector may move its elements, so firstRequest has to be a copy and not a reference.
    cell->updateVisibleInformation();
    const ZEQImage picture = ZEQImage::make(8, 6, 1.0, 0xFF00FF00);
    // The answer belongs to the first result, which the cell no longer shows, so the cell must
    // drop it.
    firstRequest.second(picture, std::nullopt);
    EXPECT_TRUE(cell->cardImageView().image().isNull()) << "the first card's picture does not land on the second card";
    // Its own picture does, and a card without one shows the unknown photo.
    stage.images->pending.back().second(picture, std::nullopt);
    EXPECT_EQ(cell->cardImageView().image(), picture);
    // Asks for the same card's picture again, so that back() is a fresh request that can be
    // answered with an empty image.
    cell->updateVisibleInformation();
    stage.images->pending.back().second(ZEQImage(), std::nullopt);
    EXPECT_EQ(cell->cardImageView().image(), ZEQImageNamed(ZEQResultCollectionViewCell::kUnknownPhotoImageName));
}
