/*
 * Drives the paper slot on a staged deck and checks the slot's height, its sounds and the requests
 * it makes of its owner. SlotStage replaces the owner's callbacks with ones that only log their
 * names, so a test sees what was asked for while nothing else reacts. Each test sets a paper,
 * moves it to a position, and then pans or tears it off. Animated moves need the virtual clock
 * advanced past their duration before the final state is read. Slot heights are the position's
 * offset plus 35: 70 when peeking low and 284 fully out at 249.
 */
#include "UIPanGestureRecognizer.h"
#include "UIStage.h"
#include "UITesting.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQPaperSlot.h"
#include "ZEQPrinterPaperViewController.h"
#include "ZEQRecordedMovieViewController.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Builds a deck with a slot view, a back button and both kinds of paper. Members are initialized
// in the order written, and some rely on it: the stage takes the deck, and the sound listener
// writes to the vector declared just before it, which therefore also outlives it.
struct SlotStage {
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    std::shared_ptr<ui::ViewController> deck = std::make_shared<ui::ViewController>();
    ui::Testing::Stage screenStage{deck};
    std::shared_ptr<ui::View> slotView = ui::View::make({35, 250, 250, 35});
    std::shared_ptr<ui::View> backButton = ui::View::make({0, 0, 44, 44});
    std::shared_ptr<ZEQPaperSlot> slot;
    std::shared_ptr<ZEQPrinterPaperViewController> cardPaper = std::make_shared<ZEQPrinterPaperViewController>();
    std::shared_ptr<ZEQRecordedMovieViewController> moviePaper = ZEQRecordedMovieViewController::make();
    std::vector<std::string> sounds;
    ZEQInterfaceSounds::ScopedListener soundListener{[this](const std::string& key) { sounds.push_back(key); }};
    std::vector<std::string> calls;

    SlotStage()
    {
        deck->view().addSubview(slotView);
        deck->view().addSubview(backButton);
        slot = ZEQPaperSlot::make(slotView, deck->viewPointer(), backButton);
        // The callbacks capture this object, so it must stay in place as long as the slot can call
        // them.
        slot->closeCardSharing = [this] { calls.push_back("closeCardSharing"); };
        slot->pushShareMovieBarIfNeeded = [this] { calls.push_back("pushShareMovieBar"); };
        slot->popTopBar = [this] { calls.push_back("popTopBar"); };
        slot->clearSelectedCard = [this] { calls.push_back("clearSelectedCard"); };
        cardPaper->view().setFrame({0, 0, 250, 306});
        // The strip covers the lowest 40 points of the 306 point sheet. It is registered as the
        // paper's bottom view, which the tear-off test watches being hidden and shown again.
        auto strip = ui::View::make({0, 266, 250, 40});
        strip->setBackgroundColor(ZEQColor::white());
        cardPaper->view().addSubview(strip);
        cardPaper->setPaperBottomView(strip);
        deck->addChildViewController(moviePaper);
        slot->setMoviePaper(moviePaper);
    }
    ~SlotStage() { screenStage.hide(); }
    // Needs a current paper. The value is the lower edge of the sheet's frame, in its superview's
    // coordinates.
    double sheetBottom() const { return slot->currentPaper()->view().frame().maxY(); }
};

} // namespace

TEST(ZEQPaperSlot, PositionsSetTheSlotTheBackButtonAndTheSoundOnlyOutwards)
{
    SlotStage stage;
    stage.slot->setPaperMaxPosition(249);
    stage.slot->setCurrentPaper(stage.cardPaper);
    EXPECT_TRUE(stage.slotView->isHidden());

    stage.slot->movePaperToPosition(ZEQPaperPositionPeekLow, true, 0.2, ui::CurveEaseInOut);
    // The sound is already there before the clock moves, so it belongs to the start of the move
    // and not to its end.
    EXPECT_EQ(stage.sounds, std::vector<std::string>{"ShortcutsDown"});
    ui::Testing::advance(0.3);
    EXPECT_FALSE(stage.slotView->isHidden());
    EXPECT_TRUE(stage.backButton->isHidden());
    EXPECT_EQ(stage.slotView->frame().height(), 70);
    EXPECT_EQ(stage.sheetBottom(), 70) << "the sheet's bottom lies on the slot's bottom";

    stage.slot->movePaperToPosition(ZEQPaperPositionMax, true, 0.4, ui::CurveEaseOut);
    ui::Testing::advance(0.5);
    EXPECT_EQ(stage.slotView->frame().height(), 284);
    EXPECT_EQ(stage.sounds.size(), 2u);
    stage.slot->movePaperToPosition(ZEQPaperPositionPeekLow, true, 0.2, ui::CurveEaseInOut);
    ui::Testing::advance(0.3);
    EXPECT_EQ(stage.sounds.size(), 2u) << "no sound inwards";

    bool finished = false;
    // Without animation the completion runs within the call, which is why the result is read with
    // no advance of the clock.
    stage.slot->movePaperToPosition(ZEQPaperPositionClosed, false, 0, ui::AnimationOptionsNone, [&](bool done) { finished = done; });
    EXPECT_TRUE(finished);
    EXPECT_TRUE(stage.slotView->isHidden());
    EXPECT_FALSE(stage.backButton->isHidden());
}

TEST(ZEQPaperSlot, TheMoviePaperTakesTheVolumeAndSharingOfEachPosition)
{
    SlotStage stage;
    stage.slot->setCurrentPaper(stage.moviePaper);
    struct Case {
        ZEQPaperPosition position;
        bool sharing;
    };
    // Fully out comes first, so that peeking has to switch sharing off again and can't pass on a
    // value left from the start.
    for (const auto& c : {Case{ZEQPaperPositionMax, true}, Case{ZEQPaperPositionPeekLow, false}, Case{ZEQPaperPositionClosed, false}}) {
        stage.slot->movePaperToPosition(c.position, false, 0, ui::AnimationOptionsNone);
        EXPECT_EQ(stage.moviePaper->enableSharingInteraction(), c.sharing);
    }
}

TEST(ZEQPaperSlot, ACardPaperPulledPastHalfClosesAndOneLetGoEarlierSpringsBack)
{
    SlotStage stage;
    stage.slot->setPaperMaxPosition(249);
    stage.slot->setCurrentPaper(stage.cardPaper);
    stage.slot->movePaperToPosition(ZEQPaperPositionMax, false, 0, ui::AnimationOptionsNone);
    stage.slot->panPaperWithTranslation(10, ui::GestureRecognizerState::Changed);
    EXPECT_GT(stage.slotView->frame().height(), 284);
    // Translations count from the start of the pan and don't add up. 20 after 10 is a pull of 20,
    // which ends at 264.2, below the threshold of 266.5; a sum of 30 would have closed the paper.
    stage.slot->panPaperWithTranslation(20, ui::GestureRecognizerState::Ended);
    EXPECT_TRUE(stage.calls.empty());
    ui::Testing::advance(0.3);
    EXPECT_EQ(stage.slotView->frame().height(), 284) << "sprung back";
    stage.slot->panPaperWithTranslation(30, ui::GestureRecognizerState::Ended);
    // The slot asks its owner to close the sharing of the card.
    EXPECT_EQ(stage.calls, std::vector<std::string>{"closeCardSharing"});
}

TEST(ZEQPaperSlot, ACancelledPanSettlesBackToTheCurrentPosition)
{
    SlotStage stage;
    stage.slot->setPaperMaxPosition(249);
    stage.slot->setCurrentPaper(stage.cardPaper);
    stage.slot->movePaperToPosition(ZEQPaperPositionMax, false, 0, ui::AnimationOptionsNone);
    stage.slot->panPaperWithTranslation(25, ui::GestureRecognizerState::Changed);
    EXPECT_GT(stage.slotView->frame().height(), 300);
    // A pull of 25 gives 249 + 18.6 = 267.6, already past the threshold of 266.5. Ended here, the
    // pan would close the paper; cancelled, it must go back and call nothing.
    stage.slot->panPaperWithTranslation(25, ui::GestureRecognizerState::Cancelled);
    ui::Testing::advance(0.3);
    EXPECT_EQ(stage.slotView->frame().height(), 284);
    EXPECT_EQ(stage.slot->currentPaperPosition(), ZEQPaperPositionMax);
    EXPECT_TRUE(stage.calls.empty());
}

TEST(ZEQPaperSlot, ATearOffClosesThePaperOnceAndIgnoresPansAndTearOffsWhileItRuns)
{
    SlotStage stage;
    stage.slot->setPaperMaxPosition(249);
    stage.slot->setCurrentPaper(stage.cardPaper);
    stage.slot->movePaperToPosition(ZEQPaperPositionMax, false, 0, ui::AnimationOptionsNone);
    std::vector<bool> first;
    std::vector<bool> second;
    stage.slot->tugOffPaperWithCompletion([&](bool finished) { first.push_back(finished); });
    EXPECT_TRUE(stage.slot->isTearingOff());
    EXPECT_TRUE(stage.cardPaper->paperBottomView()->isHidden());
    EXPECT_EQ(stage.sounds, std::vector<std::string>{"TearOff"});
    EXPECT_FALSE(stage.slot->moviePaperPanRecognizer()->isEnabled());
    const double height = stage.slotView->frame().height();
    // A pull of 100 lies far beyond the closing threshold, so a pan that got through would change
    // the height or add a closeCardSharing to the calls checked below.
    stage.slot->panPaperWithTranslation(100, ui::GestureRecognizerState::Ended);
    EXPECT_EQ(stage.slotView->frame().height(), height) << "the pan is ignored";
    // A refused tear-off still gets its completion, with false, so a caller that waits for it
    // isn't left hanging. The one already running goes on and reports true.
    stage.slot->tugOffPaperWithCompletion([&](bool finished) { second.push_back(finished); });
    ui::Testing::advance(1.0);
    EXPECT_EQ(first, std::vector<bool>{true});
    EXPECT_EQ(second, std::vector<bool>{false}) << "the second tear-off was refused";
    EXPECT_EQ(stage.slot->currentPaperPosition(), ZEQPaperPositionClosed);
    EXPECT_TRUE(stage.slotView->isHidden());
    // The strip and the pan recognizer are restored once the paper is closed, so the next paper
    // starts complete and can be pulled.
    EXPECT_FALSE(stage.cardPaper->paperBottomView()->isHidden());
    EXPECT_TRUE(stage.slot->moviePaperPanRecognizer()->isEnabled());
    EXPECT_EQ(stage.calls, std::vector<std::string>{"clearSelectedCard"});
    EXPECT_EQ(stage.sounds.size(), 1u);
    // Another second passes to show that the first completion isn't called again.
    ui::Testing::advance(1.0);
    EXPECT_EQ(first.size(), 1u);
}

TEST(ZEQPaperSlot, APeekingMoviePaperPulledFarEnoughComesFullyOutWithTheShareBar)
{
    SlotStage stage;
    // The movie paper's release is worked out from the recording maximum. With 300, a pull of 250
    // gives 252.6 - 35 = 217.6, above the threshold of 185, so the paper goes to its full
    // position.
    stage.slot->setPaperMaxPositionRecording(300);
    stage.slot->setPaperMaxPosition(300);
    stage.slot->setCurrentPaper(stage.moviePaper);
    stage.slot->showPaperWithPeeking();
    ui::Testing::advance(0.6);
    EXPECT_EQ(stage.slot->currentPaperPosition(), ZEQPaperPositionPeekLow);
    EXPECT_EQ(stage.sounds, std::vector<std::string>{"ShortcutsDown"}) << "only the first, outward move sounds";
    stage.slot->panPaperWithTranslation(250, ui::GestureRecognizerState::Ended);
    ui::Testing::advance(0.3);
    EXPECT_EQ(stage.slot->currentPaperPosition(), ZEQPaperPositionMax);
    // Coming fully out by a pull requests the share bar once, and sharing on the movie paper is
    // switched on along with it.
    EXPECT_EQ(stage.calls, std::vector<std::string>{"pushShareMovieBar"});
    EXPECT_TRUE(stage.moviePaper->enableSharingInteraction());
}
