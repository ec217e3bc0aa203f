// The round on the game screen in virtual time: its schedule from the forehead start, the
// demonstration, the decisions, the cards and the mends around them.

#include "UICircularProgressView.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "ZEQCard.h"
#include "ZEQCardResult.h"
#include "ZEQGameScreenStage.h"
#include "ZEQGameState.h"
#include "ZEQLog.h"
#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "private/UIRendering.h"

#include <atomic>
#include <cmath>
#include <future>
#include <thread>

using ZEQGameScreenTest::Stage;

namespace {

constexpr double kFrame = 1.0 / 60;

void expectTimes(const std::vector<double>& times, const std::vector<double>& expected)
{
    ASSERT_EQ(times.size(), expected.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i], expected[i], 1e-6) << "at " << i;
}

TEST(ZEQGameViewControllerRound, ScheduleFromTheForeheadStartToTheEnd)
{
    Stage stage;
    stage.present(ZEQGameScreenTest::makeColourDeck());
    ASSERT_TRUE(stage.isPresented());
    EXPECT_EQ(stage.game->view().bounds().size, ui::Size(568, 320)) << "the screen turns to landscape";

    double start = stage.clock->monotonicSeconds();
    stage.tilt(ZEFlipStateForehead);
    EXPECT_TRUE(dynamic_cast<const ZEQGameStateCountdownRunning*>(stage.game->gameState().get()));
    // The wall clock jumping does not move the countdown or the round: they run on the monotonic clock.
    stage.clock->setCurrentDate(ZEQDate{1'900'000'000.0});

    std::vector<std::string> numbers;
    for (double t : {1.4, 2.4, 3.4}) {
        stage.step(t + kFrame - (stage.clock->monotonicSeconds() - start));
        numbers.push_back(stage.game->views().countDownLabel->text());
        EXPECT_FALSE(stage.game->views().countDownLabel->isHidden());
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"3", "2", "1"}));
    stage.step(4.4 - kFrame / 2 - (stage.clock->monotonicSeconds() - start));
    EXPECT_FALSE(stage.played("DrawNewCard"));
    stage.step(kFrame);
    EXPECT_TRUE(stage.game->gameState()->isDisplayingWord());
    EXPECT_TRUE(stage.game->views().gameStartView->isHidden());
    EXPECT_TRUE(stage.game->hasThreeFingerTap());
    stage.step(0.5);
    EXPECT_FALSE(stage.game->views().currentCard.view->isHidden());
    EXPECT_FALSE(stage.game->views().currentCard.imageView->image().isNull());

    // The clock ring: hidden until the round's first tick, then shown with the share of the minute
    // left, and hidden again, empty, when the time is up.
    const auto& ring = *stage.game->views().circularProgressView;
    EXPECT_TRUE(ring.isHidden()) << "no tick yet";
    for (double t : {5.4, 34.4, 63.4}) {
        SCOPED_TRACE(t);
        stage.step(t + kFrame - (stage.clock->monotonicSeconds() - start));
        EXPECT_FALSE(ring.isHidden());
        EXPECT_NEAR(ring.progress(), (64.4 - t) / 60, 1e-6);
    }
    stage.step(64.4 + kFrame - (stage.clock->monotonicSeconds() - start));
    EXPECT_TRUE(ring.isHidden());
    EXPECT_EQ(ring.progress(), 0);

    stage.step(70 - (stage.clock->monotonicSeconds() - start));

    expectTimes(stage.timesOf("GetReady", start), {0});
    expectTimes(stage.timesOf("SoundCountdown", start), {1.4, 2.4, 3.4});
    expectTimes(stage.timesOf("DrawNewCard", start), {4.4});
    expectTimes(stage.timesOf("TimeLowLoop", start), {54.4, 55.4, 56.4, 57.4, 58.4, 59.4, 60.4, 61.4, 62.4, 63.4});
    expectTimes(stage.timesOf("SoundFinished", start), {64.4});
    expectTimes(stage.timesOf("ScoreCard", start), {68.4});
    EXPECT_FALSE(stage.isPresented()) << "the screen left 4 seconds after the end, sliding up for half a second";

    // The card on the screen when the time ran out counts as timed out.
    ASSERT_TRUE(stage.game->gameResults());
    ASSERT_EQ(stage.game->gameResults()->cardResults().size(), 1u);
    EXPECT_EQ(stage.game->gameResults()->cardResults()[0]->state(), ZEQGuessedStateTimeUp);
    EXPECT_EQ(stage.game->gameResults()->cardResults()[0]->card(), stage.game->currentCard());
    EXPECT_FALSE(stage.game->gameResults()->recordedMovieURL().has_value()) << "no recording without access";
    EXPECT_EQ(stage.game->views().gameTimeLabel->text(), "0:00");
}

TEST(ZEQGameViewControllerRound, DemonstrationScriptPlaysFourCardsAndTimesOutTheFifth)
{
    Stage stage;
    auto deck = ZEQGameScreenTest::makeColourDeck(8);
    stage.present(deck, true);
    stage.step(25);
    ASSERT_FALSE(stage.isPresented());
    auto results = stage.game->gameResults();
    ASSERT_TRUE(results);
    std::vector<ZEQGuessedState> states;
    std::vector<std::string> cards;
    for (const auto& result : results->cardResults()) {
        states.push_back(result->state());
        cards.push_back(result->card()->cardIdentifier());
    }
    EXPECT_EQ(states, (std::vector<ZEQGuessedState>{ZEQGuessedStateCorrect, ZEQGuessedStateCorrect, ZEQGuessedStatePass,
                                                    ZEQGuessedStateCorrect, ZEQGuessedStateTimeUp}));
    EXPECT_EQ(results->correctCards(), 3u);
    EXPECT_EQ(results->passedCards(), 1u);
    // Five different cards, in the stack's order.
    auto stack = deck->cardsShuffled().value();
    for (std::size_t i = 0; i < cards.size(); ++i)
        EXPECT_EQ(cards[i], stack[i]->cardIdentifier());

    // The deck was saved with the position past the five cards shown and the one held ready.
    EXPECT_EQ(deck->cardLastIndex(), 6u);
    auto reloaded = ZEQDeckTestAccess::makeDeck(deck->presentedItemPath());
    EXPECT_FALSE(ZEQDeckTest::load(reloaded));
    EXPECT_EQ(reloaded->cardLastIndex(), 6u);
}

TEST(ZEQGameViewControllerRound, DecisionsShowTheirColourIconAndSoundAndWaitForTheForehead)
{
    Stage stage;
    ZEQTest::LogCapture log;
    stage.present(ZEQGameScreenTest::makeColourDeck());
    stage.tilt(ZEFlipStateForehead);
    stage.step(5);
    auto first = stage.game->currentCard();
    ASSERT_TRUE(first);

    stage.tilt(ZEFlipStateFaceDown);
    EXPECT_FALSE(stage.game->views().gameStateView->isHidden());
    EXPECT_EQ(stage.game->views().gameStateView->backgroundColor(), ZEQCardResult::colorForGuessedState(ZEQGuessedStateCorrect));
    EXPECT_FALSE(stage.game->views().gameStateImageView->image().isNull());
    EXPECT_TRUE(stage.played("SoundCorrect"));
    EXPECT_TRUE(log.contains("Vibrate"));
    // Further tilts are ignored until the forehead draws the next card.
    stage.tilt(ZEFlipStateFaceUp);
    EXPECT_FALSE(stage.played("SoundPass"));
    stage.tilt(ZEFlipStateForehead);
    EXPECT_EQ(stage.timesOf("DrawNewCard", 0).size(), 2u);
    stage.tilt(ZEFlipStateFaceUp);
    EXPECT_FALSE(stage.played("SoundPass")) << "ignored while the card drops in";
    stage.step(0.4);
    EXPECT_TRUE(stage.game->views().gameStateView->isHidden());
    EXPECT_NE(stage.game->currentCard(), first);
    stage.tilt(ZEFlipStateFaceUp);
    EXPECT_TRUE(stage.played("SoundPass"));
    EXPECT_EQ(stage.game->views().gameStateView->backgroundColor(), ZEQCardResult::colorForGuessedState(ZEQGuessedStatePass));

    // The three-finger tap (here the Escape key) ends the round at once.
    stage.game->handleKey(static_cast<int>(ui::Key::Escape));
    EXPECT_TRUE(stage.game->gameState()->isGameFinished());
    ASSERT_EQ(stage.game->gameResults()->cardResults().size(), 2u) << "a decided card gets no time-up result";
}

TEST(ZEQGameViewControllerRound, EscapeDuringTheCountdownDoesNothing)
{
    Stage stage;
    stage.present(ZEQGameScreenTest::makeColourDeck());
    stage.tilt(ZEFlipStateForehead);
    stage.step(2);
    stage.game->handleKey(static_cast<int>(ui::Key::Escape));
    EXPECT_FALSE(stage.game->gameState()->isGameFinished());
    stage.step(3);
    EXPECT_TRUE(stage.game->gameState()->isDisplayingWord());
}

TEST(ZEQGameViewControllerRound, StartImagesSwapEveryTwoSecondsUntilTheForehead)
{
    Stage stage;
    stage.present(ZEQGameScreenTest::makeColourDeck());
    EXPECT_EQ(stage.game->views().gameStartView->backgroundColor(), (ZEQColor{10.0 / 256, 110.0 / 256, 193.0 / 256, 1}));
    EXPECT_EQ(stage.game->views().gameStartImageView(2).alpha(), 0);
    stage.step(2.0);
    EXPECT_EQ(stage.game->views().gameStartImageView(2).alpha(), 1);
    stage.step(2.0);
    EXPECT_EQ(stage.game->views().gameStartImageView(2).alpha(), 0);
    stage.tilt(ZEFlipStateForehead);
    EXPECT_EQ(stage.game->views().gameStartView->backgroundColor(), (ZEQColor{31.0 / 256, 194.0 / 256, 33.0 / 256, 1}));
    EXPECT_EQ(stage.game->views().gameStartImageView(3).alpha(), 1);
    stage.step(1.0);
    EXPECT_EQ(stage.game->views().gameStartImageView(2).alpha(), 0) << "the swap ended with the forehead start";
}

TEST(ZEQGameViewControllerRound, TermsOnABannerOrNotAtAll)
{
    struct Case {
        const char* name;
        bool showTerms;
        bool banner;
    };
    const Case cases[] = {{"terms on, no card font: banner", true, true}, {"terms off: neither", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage::Options options;
        options.showTerms = c.showTerms;
        Stage stage(options);
        stage.present(ZEQGameScreenTest::makeColourDeck());
        EXPECT_EQ(stage.game->dealer().termOptions().onWhiteBanner, c.banner);
        EXPECT_FALSE(stage.game->dealer().termOptions().bakedIntoImage);
        stage.tilt(ZEFlipStateForehead);
        stage.step(5);
        EXPECT_EQ(stage.game->views().currentCard.termBorderView->isHidden(), !c.banner);
        EXPECT_EQ(stage.game->views().currentCard.termLabel->text(), stage.game->currentCard()->localizedTerm());
    }
}

TEST(ZEQGameViewControllerRound, ATermOfMillionsOfCharactersIsFittedAndDrawnAndTheRoundGoesOn)
{
    Stage::Options options;
    options.showTerms = true;
    Stage stage(options);
    auto deck = ZEQGameScreenTest::makeColourDeck(4);
    stage.present(deck);
    // Set on the round's cards themselves: deck files cannot bring a term this long. The first
    // card may already be held ahead with its own term; the ones after it show the long one.
    const std::string term = "Wordy " + std::string(2'000'000, 'w');
    for (const auto& card : deck->cardsShuffled().value_or(ZEQCardSet{}))
        card->setLocalizedTerm(term);
    stage.tilt(ZEFlipStateForehead);
    // Every frame of the countdown and the cards is drawn, as on the screen.
    auto play = [&](double seconds) {
        for (int frame = 0; frame < seconds * 60; ++frame) {
            stage.step(kFrame);
            if (frame % 20 == 0)
                ui::Testing::renderScreen(1);
        }
    };
    play(5);
    ASSERT_TRUE(stage.game->currentCard()) << "the countdown ended and a card is shown";
    stage.tilt(ZEFlipStateFaceDown);
    play(0.5);
    stage.tilt(ZEFlipStateForehead);
    play(1);
    ASSERT_EQ(stage.game->views().currentCard.termLabel->text().size(), term.size()) << "the next card shows the long term";
    const ui::Label& label = *stage.game->views().currentCard.termLabel;
    EXPECT_NEAR(label.effectiveStyle().font.pointSize(), label.font().pointSize() * label.minimumScaleFactor(), 0.1)
        << "shrunk as far as it may go, and no further";
    auto picture = ui::detail::renderLayerImage(label.layer(), false, 1);
    int inked = 0;
    for (int y = 0; y < picture.pixelHeight(); ++y)
        for (int x = 0; x < picture.pixelWidth(); ++x)
            inked += (picture.pixel(x, y) >> 24) > 0x80;
    EXPECT_GT(inked, 20) << "the term's visible part is drawn";
    stage.game->handleKey(static_cast<int>(ui::Key::Escape));
    EXPECT_TRUE(stage.game->gameState()->isGameFinished()) << "the round ends";
    ASSERT_TRUE(stage.game->gameResults());
    EXPECT_EQ(stage.game->gameResults()->cardResults().size(), 2u);
}

// --- Mends ---

TEST(ZEQGameViewControllerRound, NoCountdownStartsOnAScreenCleanedUpWithinTheFirstMoment)
{
    Stage stage;
    stage.present(ZEQGameScreenTest::makeColourDeck());
    stage.tilt(ZEFlipStateForehead);
    stage.step(0.2);
    ui::Application::shared().enterBackground();
    ui::Application::shared().enterForeground();
    stage.step(3);
    EXPECT_FALSE(stage.played("SoundCountdown"));
    EXPECT_FALSE(stage.game->clocks().hasGameTimer());
    EXPECT_FALSE(stage.isPresented());
    EXPECT_FALSE(stage.game->gameResults());
}

TEST(ZEQGameViewControllerRound, PendingDemonstrationStepsAreCancelledByTheCleanUp)
{
    Stage stage;
    stage.present(ZEQGameScreenTest::makeColourDeck(), true);
    stage.step(7);
    ASSERT_TRUE(stage.game->gameState()->isDisplayingWord());
    ui::Application::shared().enterBackground();
    ui::Application::shared().enterForeground();
    auto heard = stage.sounds.size();
    stage.step(15);
    EXPECT_EQ(stage.sounds.size(), heard) << "no step of the script ran after the clean-up";
    EXPECT_TRUE(stage.game->gameState()->isDisplayingWord());
}

TEST(ZEQGameViewControllerRound, OneDrawAtATimeAndOneCardHeldAhead)
{
    Stage stage;
    stage.present(ZEQGameScreenTest::makeColourDeck());
    stage.tilt(ZEFlipStateForehead);
    stage.step(4.45);
    // The first card is dropping in: another preload changes nothing, and another draw waits
    // until the card has dropped in.
    ASSERT_TRUE(stage.game->isDrawingCard());
    EXPECT_EQ(stage.game->dealer().state(), ZEQCardDealer::State::Dropping);
    auto dropping = stage.game->currentCard();
    stage.game->prepareNextCard();
    stage.game->preloadNextCard();
    EXPECT_EQ(stage.game->dealer().state(), ZEQCardDealer::State::DroppingThenDrawAgain);
    EXPECT_EQ(stage.game->currentCard(), dropping);
    EXPECT_EQ(stage.timesOf("DrawNewCard", 0).size(), 1u);
    EXPECT_TRUE(stage.stepUntil([&] { return stage.timesOf("DrawNewCard", 0).size() == 2; }, 1)) << "the draw asked for followed the drop";
    EXPECT_NE(stage.game->currentCard(), dropping);
    stage.step(0.5);
    ASSERT_TRUE(stage.game->dealer().nextCard()) << "the next card is held ready";
    EXPECT_EQ(stage.game->dealer().state(), ZEQCardDealer::State::Ready);
    auto held = stage.game->dealer().nextCard();
    auto position = stage.deck->cardLastIndex();
    stage.game->preloadNextCard();
    EXPECT_EQ(stage.game->dealer().nextCard(), held);
    EXPECT_EQ(stage.deck->cardLastIndex(), position) << "no card is skipped";
}

// A file held by a coordinated writer on a thread of its own until released (or the holder goes):
// whoever reads it meanwhile waits.
class HeldFile {
public:
    ~HeldFile() { release(); }
    void hold(const std::string& path)
    {
        m_writer = std::thread([this, path, letGo = m_letGo.get_future()] {
            NSFileCoordinator::coordinateWritingItemAtURL(path, 0, nullptr, [&](const std::string&) {
                m_held = true;
                letGo.wait();
            });
        });
    }
    bool isHeld() const { return m_held; }
    void release()
    {
        if (!m_writer.joinable())
            return;
        m_letGo.set_value();
        m_writer.join();
    }

private:
    std::promise<void> m_letGo;
    std::atomic<bool> m_held{false};
    std::thread m_writer;
};

// The countdown's end shows the first card at once, while it still drops in: a decision then
// counts for that card, and the forehead's draw follows the drop, in either order of the drop's
// end and the forehead; no card gets a second result.
TEST(ZEQGameViewControllerRound, AFirstCardDecidedWhileItDropsInGetsOneResult)
{
    struct Case {
        const char* name;
        double foreheadAfter; // seconds after the decision
    };
    const Case cases[] = {{"back at the forehead during the drop", 0.05}, {"back at the forehead after the drop", 0.6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        stage.present(ZEQGameScreenTest::makeColourDeck());
        stage.tilt(ZEFlipStateForehead);
        stage.step(4.3);
        ASSERT_TRUE(stage.waitUntil([&] { return !stage.game->dealer().isPreloadingImage(); }, 10)) << "the picture is in";
        stage.step(0.15);
        ASSERT_TRUE(stage.game->isDrawingCard()) << "the first card drops in";
        auto first = stage.game->currentCard();
        ASSERT_TRUE(first);
        EXPECT_EQ(stage.timesOf("DrawNewCard", 0).size(), 1u);

        stage.tilt(ZEFlipStateFaceDown);
        stage.step(c.foreheadAfter);
        EXPECT_EQ(stage.game->currentCard(), first);
        EXPECT_FALSE(stage.game->views().gameStateView->isHidden()) << "the decision shows until the next card";
        stage.tilt(ZEFlipStateFaceUp);
        stage.tilt(ZEFlipStateForehead);
        ASSERT_TRUE(stage.stepUntil([&] { return stage.game->currentCard() != first && !stage.game->isDrawingCard(); }, 2))
            << "the card asked for was drawn";
        EXPECT_EQ(stage.timesOf("DrawNewCard", 0).size(), 2u);
        EXPECT_TRUE(dynamic_cast<const ZEQGameStateDisplayingWord*>(stage.game->gameState().get()));
        EXPECT_TRUE(stage.game->views().gameStateView->isHidden());
        auto second = stage.game->currentCard();

        // The first card is not shown again: the next decision is the second card's.
        stage.tilt(ZEFlipStateFaceUp);
        stage.step(0.2);
        stage.game->handleKey(static_cast<int>(ui::Key::Escape));
        ASSERT_TRUE(stage.game->gameResults());
        const auto& results = stage.game->gameResults()->cardResults();
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[0]->card(), first);
        EXPECT_EQ(results[0]->state(), ZEQGuessedStateCorrect);
        EXPECT_EQ(results[1]->card(), second);
        EXPECT_EQ(results[1]->state(), ZEQGuessedStatePass);
    }
}

std::size_t linesContaining(const ZEQTest::LogCapture& log, const std::string& part)
{
    std::size_t count = 0;
    for (const auto& line : log.lines())
        count += line.find(part) != std::string::npos;
    return count;
}

// The countdown's end draws the first card at once, but the draw waits while the card's picture
// loads (here held 5 s): a decision meanwhile has no card to count for. When the device is back at
// the forehead before the picture comes, that return asks for the card already waited for, so the
// waiting draw shows the first card and the player decides it as usual. When the device is still
// tilted as the picture comes, the first card lands without the decision's colour and icon (the
// decision was not its own) and without a result, and the next return to the forehead draws the
// next card.
TEST(ZEQGameViewControllerRound, ADecisionWhileTheFirstCardWaitsForItsPictureHasNoCard)
{
    struct Case {
        const char* name;
        bool foreheadBeforePicture;
        std::vector<std::pair<std::uint64_t, ZEQGuessedState>> results; // card (after the start) and outcome
    };
    const Case cases[] = {
        {"back at the forehead before the picture",
         true,
         {{0, ZEQGuessedStatePass}, {1, ZEQGuessedStateCorrect}, {2, ZEQGuessedStateTimeUp}}},
        {"still tilted as the picture comes", false, {{1, ZEQGuessedStateCorrect}, {2, ZEQGuessedStateTimeUp}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        ZEQTest::LogCapture log;
        stage.present(ZEQGameScreenTest::makeColourDeck());
        const auto stack = stage.deck->cardsShuffled().value();
        const std::uint64_t start = stage.deck->cardLastIndex();
        ASSERT_LT(start + 3, stack.size());
        HeldFile slowPicture;
        slowPicture.hold(stack[start]->imageURL().value());
        ASSERT_TRUE(stage.waitUntil([&] { return slowPicture.isHeld(); }, 10));
        stage.tilt(ZEFlipStateForehead);
        const double forehead = stage.clock->monotonicSeconds();
        stage.step(4.45);
        EXPECT_TRUE(dynamic_cast<const ZEQGameStateDisplayingWord*>(stage.game->gameState().get())) << "the countdown is over";
        EXPECT_EQ(stage.game->dealer().state(), ZEQCardDealer::State::WaitingForPicture);
        EXPECT_EQ(stage.game->dealer().nextCard(), stack[start]);
        EXPECT_FALSE(stage.game->currentCard()) << "no card on the screen yet";
        EXPECT_FALSE(stage.played("DrawNewCard"));

        const std::string noCard = "Error currently no card to store as result.";
        stage.tilt(ZEFlipStateFaceDown);
        EXPECT_TRUE(stage.played("SoundCorrect"));
        EXPECT_FALSE(stage.game->views().gameStateView->isHidden());
        EXPECT_EQ(linesContaining(log, noCard), 1u);
        EXPECT_TRUE(stage.game->gameResults()->cardResults().empty());
        if (c.foreheadBeforePicture) {
            stage.tilt(ZEFlipStateForehead);
            EXPECT_TRUE(dynamic_cast<const ZEQGameStateTransitioningWord*>(stage.game->gameState().get()));
            EXPECT_EQ(stage.game->dealer().state(), ZEQCardDealer::State::WaitingForPicture) << "the draw asked for is the one waiting";
            EXPECT_EQ(stage.deck->cardLastIndex(), start + 1) << "no other card is taken";
        }

        // The picture comes 5 s after the countdown's end; the draw looks for it every 0.1 s meanwhile.
        stage.step(forehead + 4.4 + 5 - stage.clock->monotonicSeconds());
        EXPECT_FALSE(stage.played("DrawNewCard"));
        EXPECT_GE(linesContaining(log, "Waiting for image to be loaded."), 49u);
        slowPicture.release();
        ASSERT_TRUE(stage.waitUntil([&] { return !stage.game->dealer().isPreloadingImage(); }, 10)) << "the picture is in";
        ASSERT_TRUE(stage.stepUntil([&] { return stage.played("DrawNewCard"); }, 0.2)) << "the waiting draw shows the picture";
        EXPECT_EQ(stage.game->currentCard(), stack[start]);
        ASSERT_TRUE(stage.stepUntil([&] { return !stage.game->isDrawingCard(); }, 1));
        EXPECT_EQ(stage.timesOf("DrawNewCard", 0).size(), 1u) << "one draw for the first card";
        EXPECT_TRUE(stage.game->views().gameStateView->isHidden()) << "the card lands without a colour or icon";
        EXPECT_TRUE(stage.game->gameResults()->cardResults().empty());
        // The card's own colour shows in the middle of its place, untinted.
        const ui::Point middle = stage.game->currentCardImageView().convertPoint(stage.game->currentCardImageView().bounds().center(),
                                                                                 nullptr);
        const ZEQImage shown = ui::Testing::renderScreen(1);
        const std::string folder = ZEQTest::picturesFolder(std::string("first-card-after-a-tilt-")
                                                           + (c.foreheadBeforePicture ? "forehead" : "tilted"));
        EXPECT_TRUE(ui::Testing::writePNG(shown, folder + "/first-card-landed.png"));
        EXPECT_EQ(shown.pixel(static_cast<int>(middle.x), static_cast<int>(middle.y)) & 0xFFFFFF, 0xFF00FFu)
            << std::hex << shown.pixel(static_cast<int>(middle.x), static_cast<int>(middle.y));

        // The first card is decided as usual, or was passed over by the decision before it; the
        // next two follow in the stack's order.
        if (c.foreheadBeforePicture) {
            EXPECT_TRUE(dynamic_cast<const ZEQGameStateDisplayingWord*>(stage.game->gameState().get()));
            stage.tilt(ZEFlipStateFaceUp);
        } else {
            EXPECT_TRUE(dynamic_cast<const ZEQGameStateCorrectWord*>(stage.game->gameState().get())) << "the tilt is still held";
        }
        stage.tilt(ZEFlipStateForehead);
        ASSERT_TRUE(stage.stepUntil([&] { return stage.game->currentCard() == stack[start + 1] && !stage.game->isDrawingCard(); }, 2));
        EXPECT_TRUE(stage.game->views().gameStateView->isHidden());
        stage.tilt(ZEFlipStateFaceDown);
        EXPECT_FALSE(stage.game->views().gameStateView->isHidden()) << "the next card's decision shows as usual";
        stage.tilt(ZEFlipStateForehead);
        ASSERT_TRUE(stage.stepUntil([&] { return stage.game->currentCard() == stack[start + 2] && !stage.game->isDrawingCard(); }, 2));
        stage.step(0.2);
        stage.game->handleKey(static_cast<int>(ui::Key::Escape));
        EXPECT_EQ(linesContaining(log, noCard), 1u);

        ASSERT_TRUE(stage.game->gameResults());
        const auto& results = stage.game->gameResults()->cardResults();
        ASSERT_EQ(results.size(), c.results.size());
        for (std::size_t i = 0; i < results.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(results[i]->card(), stack[start + c.results[i].first]);
            EXPECT_EQ(results[i]->state(), c.results[i].second);
        }
        EXPECT_EQ(stage.game->gameResults()->correctCards(), 1u);

        // The deck is saved with the position past the three cards shown and the one held ready.
        ASSERT_TRUE(stage.stepUntil([&] { return !stage.isPresented(); }, 6));
        EXPECT_EQ(stage.deck->cardLastIndex(), start + 4);
        auto reloaded = ZEQDeckTestAccess::makeDeck(stage.deck->presentedItemPath());
        EXPECT_FALSE(ZEQDeckTest::load(reloaded));
        EXPECT_EQ(reloaded->cardLastIndex(), start + 4);
    }
}

TEST(ZEQGameViewControllerRound, AnEmptyStackRunsOnTheClockAlone)
{
    Stage stage;
    ZEQCardsTest::DeckBuilder builder;
    builder.contentsTerms({});
    stage.present(builder.makeLoadedDeck());
    stage.tilt(ZEFlipStateForehead);
    stage.step(6);
    EXPECT_FALSE(stage.game->currentCard());
    EXPECT_FALSE(stage.played("DrawNewCard"));
    stage.tilt(ZEFlipStateFaceDown);
    stage.tilt(ZEFlipStateForehead);
    stage.step(66);
    EXPECT_TRUE(stage.played("SoundFinished"));
    EXPECT_FALSE(stage.isPresented());
    ASSERT_TRUE(stage.game->gameResults());
    EXPECT_TRUE(stage.game->gameResults()->cardResults().empty());
}

// --- Bad input ---

TEST(ZEQGameViewControllerRound, MissingAndCorruptCardImagesPlayWithTheTermsAlone)
{
    Stage::Options options;
    options.showTerms = true;
    Stage stage(options);
    ZEQCardsTest::DeckBuilder builder;
    builder.contentsTerms({{"broken", "Broken"}, {"missing", "Missing"}});
    ZEQDeckTest::writeText(builder.cardsFolder() + "/broken.png", "not a picture at all");
    auto deck = builder.makeLoadedDeck();
    stage.present(deck);
    stage.tilt(ZEFlipStateForehead);
    stage.step(5);
    ASSERT_TRUE(stage.game->currentCard());
    EXPECT_TRUE(stage.game->views().currentCard.imageView->image().isNull());
    EXPECT_EQ(stage.game->views().currentCard.termLabel->text(), stage.game->currentCard()->localizedTerm());
    stage.tilt(ZEFlipStateFaceDown);
    stage.tilt(ZEFlipStateForehead);
    stage.step(0.5);
    stage.tilt(ZEFlipStateFaceUp);
    stage.game->handleKey(static_cast<int>(ui::Key::Escape));
    stage.step(5);
    ASSERT_TRUE(stage.game->gameResults());
    EXPECT_EQ(stage.game->gameResults()->correctCards(), 1u);
    EXPECT_EQ(stage.game->gameResults()->passedCards(), 1u);
    // Nothing of the deck is lost: its files are where they were.
    EXPECT_TRUE(std::filesystem::exists(builder.cardsFolder() + "/broken.png"));
    EXPECT_TRUE(std::filesystem::exists(builder.path() + "/Contents/en.lproj/Cards.strings"));
}

} // namespace

namespace {

// Pictures of the screen through a round, written to the test's output folder for a person to look
// at; the start screen's colour is checked here too.
TEST(ZEQGameViewControllerRound, ScreenPicturesThroughARound)
{
    Stage::Options options;
    options.showTerms = true;
    Stage stage(options);
    stage.present(ZEQGameScreenTest::makeColourDeck(5, 0xFF3080F0));
    std::string folder = ZEQGameScreenTest::outputFolder();
    auto shoot = [&](const std::string& name) {
        auto image = ui::Testing::renderScreen(1);
        EXPECT_TRUE(ui::Testing::writePNG(image, folder + "/" + name + ".png"));
        return image;
    };
    auto start = shoot("1-start");
    EXPECT_EQ(start.pixelWidth(), 568);
    EXPECT_EQ(start.pixelHeight(), 320);
    auto corner = start.pixel(4, 316);
    EXPECT_NEAR(static_cast<int>((corner >> 16) & 0xFF), 10, 2) << std::hex << corner << " is the waiting blue";
    EXPECT_NEAR(static_cast<int>((corner >> 8) & 0xFF), 110, 2);
    EXPECT_NEAR(static_cast<int>(corner & 0xFF), 193, 2);
    stage.tilt(ZEFlipStateForehead);
    stage.step(2.5);
    shoot("2-countdown");
    stage.step(3);
    shoot("3-card");
    stage.tilt(ZEFlipStateFaceDown);
    stage.step(0.2);
    shoot("4-correct");
    stage.game->handleKey(static_cast<int>(ui::Key::Escape));
    stage.step(0.2);
    shoot("5-time-up");
    std::cout << "Pictures of the game screen: " << folder << "\n";
}

} // namespace
