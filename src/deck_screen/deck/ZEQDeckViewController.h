#pragma once

// The screen of one deck: its back image (or its title over an empty panel), its description or,
// for custom and scavenger-hunt decks, a switch between the description and the card grid, the
// slot out of which a paper sheet slides, and a stack of three-button bars at the bottom whose top
// is the bar in front. From here a deck is downloaded, bought, played (with the camera and
// microphone permission flow, the results and the recorded movie on the paper) and edited. The
// shelf makes it (main storyboard, "ZEQDeckViewController"), hands it the deck and pushes it.
//
// The screen itself keeps its life cycle, the deck's notices, leaving, downloading and the wiring;
// its views are its layout's (ZEQDeckLayout), its bars its bar stack's (ZEQDeckBarStack), and it
// passes rounds and editing on to its round flow (ZEQDeckRoundFlow), its editing flow
// (ZEQDeckEditingFlow) and its title editing (ZEQDeckTitleEditing), which it makes when its view
// loads. Portrait only. Main thread only.

#include "UIAlertView.h"
#include "UIImagePickerController.h"
#include "UITextField.h"
#include "UIViewController.h"
#include "ZEQCardCollectionViewControllerDelegate.h"
#include "ZEQCardViewController.h"
#include "ZEQDeckBarStack.h"
#include "ZEQDeckEditingFlow.h"
#include "ZEQDeckLayout.h"
#include "ZEQDeckRoundFlow.h"
#include "ZEQDeckTitleEditing.h"
#include "ZEQDeckTypes.h"
#include "ZEQNotificationCenter.h"
#include "ZEQRecordedMovieViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZEQCamViewController;
class ZEQCard;
class ZEQCardCollectionViewController;
class ZEQDeck;
class ZEQDeckDescriptionViewController;
class ZEQGameResults;
class ZEQGameViewController;
class ZEQPaperSlot;
class ZEQResultCollectionViewController;
namespace ui {
class GestureRecognizer;
class LongPressGestureRecognizer;
class TapGestureRecognizer;
}

class ZEQDeckViewController : public ui::ViewController,
                              public ui::AlertViewDelegate,
                              public ui::TextFieldDelegate,
                              public ui::ImagePickerControllerDelegate,
                              public ZEQCardCollectionViewControllerDelegate,
                              public ZEQCardViewControllerDelegate,
                              public ZEQRecordedMovieViewControllerDelegate {
    struct Key {};

public:
    static constexpr const char* kStoryboardIdentifier = "ZEQDeckViewController";
    static constexpr double kPaperMaxPositionRecording = ZEQDeckRoundFlow::kPaperMaxPositionRecording;
    static constexpr double kCardPaperMaxPosition = 249;
    static constexpr double kOnAirLongPressSeconds = 2.0;

    // The storyboard's creation: the deck notices' observers.
    static std::shared_ptr<ZEQDeckViewController> make();
    // Registers the screen with the main storyboard (next to the other deck-screen screens).
    static void registerScreen();
    explicit ZEQDeckViewController(Key);
    ~ZEQDeckViewController() override;

    // --- The deck, handed over before the push; it never changes afterwards ---
    void setDeck(std::shared_ptr<ZEQDeck> deck) { m_deck = std::move(deck); }
    const std::shared_ptr<ZEQDeck>& deck() const { return m_deck; }

    // --- The parts, once the view has loaded ---
    const ZEQDeckLayout& layout() const { return *m_layout; }
    ZEQDeckBarStack& barStack() const { return *m_barStack; }
    ZEQDeckRoundFlow& roundFlow() const { return *m_roundFlow; }
    ZEQDeckEditingFlow& editingFlow() const { return *m_editingFlow; }
    // The paper mechanics (the slot, the current sheet, its positions).
    const std::shared_ptr<ZEQPaperSlot>& paperSlot() const { return m_paperSlot; }

    // --- What the shelf's transitions read ---
    std::shared_ptr<ui::View> descriptionBackgroundContainer() const
    {
        return m_layout ? m_layout->descriptionBackgroundContainer() : nullptr;
    }
    std::shared_ptr<ui::ImageView> descriptionBackgroundView() const { return m_layout ? m_layout->descriptionBackgroundView() : nullptr; }
    std::shared_ptr<ui::ImageView> blurredBackgroundView() const { return m_layout ? m_layout->blurredBackgroundView() : nullptr; }
    bool purchasedDeck() const { return m_purchasedDeck; }
    bool dissmissImmediately() const { return m_dissmissImmediately; }

    // --- What the game's tour and the screens around read ---
    std::shared_ptr<ui::TextField> deckTitle() const { return m_layout->deckTitle(); }
    std::shared_ptr<ui::View> deckContentView() const { return m_layout->deckContentView(); }
    std::shared_ptr<ui::Button> backgroundBackButton() const { return m_layout->backgroundBackButton(); }
    std::shared_ptr<ui::View> buttonsView() const { return m_layout->buttonsView(); }
    const std::shared_ptr<ZEQDeckDescriptionViewController>& descriptionViewController() const { return m_descriptionViewController; }
    const std::shared_ptr<ZEQCardCollectionViewController>& cardsViewController() const { return m_cardsViewController; }
    const std::shared_ptr<ZEQResultCollectionViewController>& resultCollectionViewController() const
    {
        return m_resultCollectionViewController;
    }
    const std::shared_ptr<ZEQRecordedMovieViewController>& recordedMovieViewController() const { return m_recordedMovieViewController; }
    const std::shared_ptr<ZEQCardViewController>& cardViewController() const { return m_cardViewController; }
    const std::shared_ptr<ZEQCamViewController>& camViewController() const { return m_camViewController; }
    std::shared_ptr<ZEQGameViewController> gameViewController() const;
    std::shared_ptr<ZEQGameResults> gameResults() const;
    const std::shared_ptr<ZEQThreeButtons>& playButtonsView() const { return m_barStack->playButtonsView(); }
    const std::shared_ptr<ZEQThreeButtons>& downloadButtonsView() const { return m_barStack->downloadButtonsView(); }
    const std::shared_ptr<ZEQThreeButtons>& shareMovieButtonsView() const { return m_barStack->shareMovieButtonsView(); }
    const std::shared_ptr<ZEQThreeButtons>& sharedMovieButtonsView() const { return m_barStack->sharedMovieButtonsView(); }
    const std::shared_ptr<ZEQThreeButtons>& shareDeckButtonsView() const { return m_barStack->shareDeckButtonsView(); }
    const std::shared_ptr<ZEQThreeButtons>& captureNewCardButtonsView() const { return m_barStack->captureNewCardButtonsView(); }
    const std::shared_ptr<ZEQThreeButtons>& captureCoverButtonsView() const { return m_barStack->captureCoverButtonsView(); }
    const std::vector<std::shared_ptr<ZEQThreeButtons>>& threeButtonsStack() const { return m_barStack->bars(); }
    bool isExchangingBars() const { return m_barStack && m_barStack->isExchangingBars(); }
    using BarCompletion = ZEQDeckBarStack::BarCompletion;
    void pushThreeButtonView(std::shared_ptr<ZEQThreeButtons> bar, BarCompletion completion = {});
    void popThreeButtonViewWithCompletion(BarCompletion completion = {});
    const std::shared_ptr<ui::AlertView>& lowDiskSpaceAlertView() const { return m_lowDiskSpaceAlertView; }

    // --- State ---
    ZEQDeckState openeningDeckState() const { return m_openeningDeckState; }
    const std::shared_ptr<ui::LongPressGestureRecognizer>& onAirWordsLongTapGestureRecognizer() const
    {
        return m_onAirWordsLongTapGestureRecognizer;
    }

    // --- Actions of the screen and its bars ---
    void backAction();
    void backTapGesture();
    void download();
    void learnMore();
    void segmentSwitch();
    void switchToCardCollectionAction();
    void onAirWordsLongTap(ui::GestureRecognizer& recognizer);
    void installFirstButtonForObtainableDeck();
    void updatePlayButton();

    // --- Rounds, results and the recorded movie (the round flow's) ---
    void playAction();
    void autoPlayAction();
    void displayingResultsDidFinish(const ZEQNotification& notification);
    void paperOutTimerFired();
    void presentMovieOnPaper() override;
    void saveRecordedMovieButton();
    void closeRecordedMovieSharing();
    void playbackRecordedMovieFullscreen();

    // --- Editing a custom deck (the editing flow's) ---
    void captureNewCardAction();
    void closeCardCapturing();
    void captureNewCardButton();
    void captureCardButton();
    void closeCoverCapturing();
    void captureCoverButton();
    void showImagePickerForCard();
    void showImagePickerForCover();
    void saveDeckButton();
    void removeCard();
    void closeCardSharing();
    // The card grid's requests.
    void captureNewCardAction(ZEQCardCollectionViewController& sender) override;
    void captureCardAction(ZEQCardCollectionViewController& sender) override;
    void captureCoverAction(ZEQCardCollectionViewController& sender) override;
    void userDidSelectCard(const std::shared_ptr<ZEQCard>& card, ZEQImage image, std::function<void()> completion) override;
    // The card paper's requests.
    void closeCardSharing(const std::shared_ptr<ZEQCard>& card) override;
    // The title field (editable for a custom deck that is not obtainable).
    void textFieldDidEndEditing(ui::TextField& textField) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;
    bool textFieldShouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range, const std::string& replacement) override;
    // The image picker's answers.
    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker, const ui::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;

    // --- Helpers ---
    void checkForDiskCapacity();
    void processAlertProceedHandler();
    void toggleSegmentSwitch();
    void showDescriptionAnimated(bool animated);
    void showCardsAnimated(bool animated);
    void updateBackImage();
    void backImageDidChange(const ZEQNotification& notification);

    // --- Alerts ---
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, long buttonIndex) override;
    void alertViewCancel(ui::AlertView& alert) override;

    // --- The screen's life ---
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskPortrait; }
    ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override { return ui::InterfaceOrientation::Portrait; }
    bool prefersStatusBarHidden() const override { return true; }

private:
    void registerObservers();
    void makeChildScreens();
    ZEQDeckBarActions barActions();
    void makePaperSlot();
    void makeFlows();
    void showFirstContent(ZEQDeckType deckType, bool obtainable);
    void addGestures();
    void placeFirstPaper(ZEQDeckType deckType);
    void deckDidChange(const ZEQNotification& notification);
    void cardImageDidChange(const ZEQNotification& notification);
    void downloadProgressDidChange(const ZEQNotification& notification);
    void popToShelf(bool deleteMovie);

    std::shared_ptr<ZEQDeck> m_deck;
    std::unique_ptr<ZEQDeckLayout> m_layout;
    std::shared_ptr<ZEQDeckBarStack> m_barStack;
    std::shared_ptr<ZEQPaperSlot> m_paperSlot;
    std::shared_ptr<ZEQDeckRoundFlow> m_roundFlow;
    std::shared_ptr<ZEQDeckEditingFlow> m_editingFlow;
    std::shared_ptr<ZEQDeckTitleEditing> m_titleEditing;

    // Child screens.
    std::shared_ptr<ZEQDeckDescriptionViewController> m_descriptionViewController;
    std::shared_ptr<ZEQCardCollectionViewController> m_cardsViewController;
    std::shared_ptr<ZEQResultCollectionViewController> m_resultCollectionViewController;
    std::shared_ptr<ZEQRecordedMovieViewController> m_recordedMovieViewController;
    std::shared_ptr<ZEQCardViewController> m_cardViewController;
    std::shared_ptr<ZEQCamViewController> m_camViewController;

    // The screen's own state: the deck's state when it was opened, whether leaving bought it, and
    // whether a cancelled round sends the screen straight back to the shelf.
    ZEQDeckState m_openeningDeckState = static_cast<ZEQDeckState>(0);
    bool m_purchasedDeck = false;
    bool m_dissmissImmediately = false;
    // What was presented when the screen began to appear again.
    std::shared_ptr<ui::ViewController> m_lastPresentedViewController;
    std::shared_ptr<ui::AlertView> m_lowDiskSpaceAlertView;
    std::function<void()> m_alertProceedHandler;

    // Gestures and observers.
    std::shared_ptr<ui::LongPressGestureRecognizer> m_onAirWordsLongTapGestureRecognizer;
    std::shared_ptr<ui::TapGestureRecognizer> m_backTapGestureRecognizer;
    ZEQObserverToken m_cardsDidChangeObserver;
    ZEQObserverToken m_deckStateDidChangeObserver;
    ZEQObserverToken m_downloadProgressDidChangeObserver;
    ZEQObserverToken m_cardImageDidChangeObserver;
    ZEQObserverToken m_resultsFinishedObserver;
    ZEQObserverToken m_backImageObserver;
};
