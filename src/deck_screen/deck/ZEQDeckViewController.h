#pragma once

#include "UIAlertView.h"
#include "UIImagePickerController.h"
#include "UITextField.h"
#include "UIViewController.h"
#include "ZEQCardCollectionViewControllerDelegate.h"
#include "ZEQCardViewController.h"
#include "ZEQDeckTypes.h"
#include "ZEQError.h"
#include "ZEQImage.h"
#include "ZEQNotificationCenter.h"
#include "ZEQRecordedMovieViewController.h"
#include "ZEQThreeButtons.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "ZEQUserDefaultsKeys.h"

class ZEQCamViewController;
class ZEQCard;
class ZEQCardCollectionViewController;
class ZEQDeck;
class ZEQDeckDescriptionViewController;
class ZEQGameResults;
class ZEQGameViewController;
class ZEQFullScreenMovieViewController;
class ZEQPaperSlot;
class ZEQResultCollectionViewController;
class ZEQTimer;
namespace ui {
class Button;
class GestureRecognizer;
class ImageView;
class Label;
class LongPressGestureRecognizer;
class PanGestureRecognizer;
class ProgressView;
class SegmentedControl;
class TapGestureRecognizer;
class View;
}

// What a photo picked from the library is for.
enum ZEQImagePickerContext : int {
    ZEQImagePickerContextCard = 0,
    ZEQImagePickerContextCover = 1,
};

// The screen of one deck: its back image (or its title over an empty panel), its description or,
// for custom and scavenger-hunt decks, a switch between the description and the card grid, the
// slot out of which a paper sheet slides, and a stack of three-button bars at the bottom whose top
// is the bar in front. From here a deck is downloaded, bought, played (with the camera and
// microphone permission flow, the results and the recorded movie on the paper) and edited. The
// shelf makes it (main storyboard, "ZEQDeckViewController"), hands it the deck and pushes it.
// Portrait only. Main thread only.
class ZEQDeckViewController : public ui::ViewController,
                              public ui::AlertViewDelegate,
                              public ui::TextFieldDelegate,
                              public ui::ImagePickerControllerDelegate,
                              public ZEQCardCollectionViewControllerDelegate,
                              public ZEQCardViewControllerDelegate,
                              public ZEQRecordedMovieViewControllerDelegate {
public:
    static constexpr const char* kIdentifier = "ZEQDeckViewController";
    static constexpr double kPaperMaxPositionRecording = 146;
    static constexpr double kCardPaperMaxPosition = 249;
    static constexpr double kBarExchangeSeconds = 0.2;
    static constexpr double kBackPanelSlideSeconds = 0.5;
    static constexpr double kPaperOutDelaySeconds = 2.0;
    static constexpr double kSavedBarSeconds = 1.0;
    static constexpr double kOnAirLongPressSeconds = 2.0;
    static constexpr const char* kNumberOfSharesKey = ZEQUserDefaultsKey::NumberOfShares;
    static constexpr const char* kAutoSaveToPhotoRollKey = ZEQUserDefaultsKey::AutoSaveToPhotoRoll;

    // The storyboard's creation: the empty bar stack and the deck notices' observers.
    static std::shared_ptr<ZEQDeckViewController> make();
    // Registers the screen with the main storyboard (next to the other deck-screen screens).
    static void registerScreen();
    ZEQDeckViewController();
    ~ZEQDeckViewController() override;

    // --- The deck, handed over before the push; it never changes afterwards ---
    void setDeck(std::shared_ptr<ZEQDeck> deck) { m_deck = std::move(deck); }
    const std::shared_ptr<ZEQDeck>& deck() const { return m_deck; }

    // --- What the shelf's transitions read ---
    std::shared_ptr<ui::View> descriptionBackgroundContainer() const { return m_descriptionBackgroundContainer; }
    std::shared_ptr<ui::ImageView> descriptionBackgroundView() const { return m_descriptionBackgroundView; }
    std::shared_ptr<ui::ImageView> blurredBackgroundView() const { return m_blurredBackgroundView; }
    bool purchasedDeck() const { return m_purchasedDeck; }
    bool dissmissImmediately() const { return m_dissmissImmediately; }

    // --- Outlets ---
    std::shared_ptr<ui::View> backgroundTapView() const { return m_backgroundTapView; }
    std::shared_ptr<ui::Button> backgroundBackButton() const { return m_backgroundBackButton; }
    std::shared_ptr<ui::TextField> deckTitle() const { return m_deckTitle; }
    std::shared_ptr<ui::View> deckContentView() const { return m_deckContentView; }
    std::shared_ptr<ui::View> deckDetailsContainerView() const { return m_deckDetailsContainerView; }
    std::shared_ptr<ui::SegmentedControl> descriptionCardsSegmentedControl() const { return m_descriptionCardsSegmentedControl; }
    std::shared_ptr<ui::View> recordedMovieView() const { return m_recordedMovieView; }
    std::shared_ptr<ui::View> buttonsView() const { return m_buttonsView; }
    std::shared_ptr<ui::ProgressView> downloadProgressView() const { return m_downloadProgressView; }
    std::shared_ptr<ui::Button> autoPlayButtonView() const { return m_autoPlayButtonView; }

    // --- Child screens ---
    const std::shared_ptr<ZEQDeckDescriptionViewController>& descriptionViewController() const { return m_descriptionViewController; }
    const std::shared_ptr<ZEQCardCollectionViewController>& cardsViewController() const { return m_cardsViewController; }
    const std::shared_ptr<ZEQResultCollectionViewController>& resultCollectionViewController() const
    {
        return m_resultCollectionViewController;
    }
    const std::shared_ptr<ZEQRecordedMovieViewController>& recordedMovieViewController() const { return m_recordedMovieViewController; }
    const std::shared_ptr<ZEQCardViewController>& cardViewController() const { return m_cardViewController; }
    const std::shared_ptr<ZEQCamViewController>& camViewController() const { return m_camViewController; }
    const std::shared_ptr<ZEQGameViewController>& gameViewController() const { return m_gameViewController; }
    const std::shared_ptr<ZEQFullScreenMovieViewController>& fullscreenMovieViewController() const
    {
        return m_fullscreenMovieViewController;
    }
    // The paper mechanics (the slot, the current sheet, its positions).
    const std::shared_ptr<ZEQPaperSlot>& paperSlot() const { return m_paperSlot; }

    // --- The ten bars ---
    const std::shared_ptr<ZEQThreeButtons>& playButtonsView() const { return m_playButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& downloadButtonsView() const { return m_downloadButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& learnMoreButtonsView() const { return m_learnMoreButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& shareMovieButtonsView() const { return m_shareMovieButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& sharedMovieButtonsView() const { return m_sharedMovieButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& shareDeckButtonsView() const { return m_shareDeckButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& sharedDeckButtonsView() const { return m_sharedDeckButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& captureNewCardButtonsView() const { return m_captureNewCardButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& captureCardButtonsView() const { return m_captureCardButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& captureCoverButtonsView() const { return m_captureCoverButtonsView; }

    // --- The bar stack: its last element is the bar in front ---
    const std::vector<std::shared_ptr<ZEQThreeButtons>>& threeButtonsStack() const { return m_threeButtonsStack; }
    using BarCompletion = std::function<void(bool finished)>;
    void pushThreeButtonView(std::shared_ptr<ZEQThreeButtons> bar, BarCompletion completion = {});
    // The bottom bar stays: popping a stack of one bar does nothing.
    void popThreeButtonViewWithCompletion(BarCompletion completion = {});
    // Changes the bar in front without touching the stack; the same bar, or none, does nothing.
    void exchangeThreeButtonsViewWith(std::shared_ptr<ZEQThreeButtons> bar, BarCompletion completion = {});
    bool isExchangingBars() const { return m_exchangingBars > 0; }
    void installFirstButtonForObtainableDeck();
    void updatePlayButton();

    // --- State ---
    ZEQDeckState openeningDeckState() const { return m_openeningDeckState; }
    const std::shared_ptr<ZEQGameResults>& gameResults() const { return m_gameResults; }
    void setGameResults(std::shared_ptr<ZEQGameResults> results) { m_gameResults = std::move(results); }
    void setGameViewController(std::shared_ptr<ZEQGameViewController> game) { m_gameViewController = std::move(game); }
    bool autoGamePlay() const { return m_autoGamePlay; }
    void setAutoGamePlay(bool autoGamePlay) { m_autoGamePlay = autoGamePlay; }
    bool supressCameraOrMicrophoneAccessAlertView() const { return m_supressCameraOrMicrophoneAccessAlertView; }
    const std::shared_ptr<ui::AlertView>& cameraOrMicrophoneAccessAlertView() const { return m_cameraOrMicrophoneAccessAlertView; }
    const std::shared_ptr<ui::AlertView>& lowDiskSpaceAlertView() const { return m_lowDiskSpaceAlertView; }
    bool hasPaperOutTimer() const { return m_paperOutTimer != nullptr; }
    const std::shared_ptr<ui::LongPressGestureRecognizer>& onAirWordsLongTapGestureRecognizer() const
    {
        return m_onAirWordsLongTapGestureRecognizer;
    }
    const std::shared_ptr<ui::TapGestureRecognizer>& backTapGestureRecognizer() const { return m_backTapGestureRecognizer; }

    // Plays an interface sound (the sound manager's by default; tests listen here instead).
    void setSoundPlayer(std::function<void(const std::string& key)> player) { m_soundPlayer = std::move(player); }

    // --- Actions of the screen and its bars ---
    void backAction();
    void backTapGesture();
    void download();
    void learnMore();
    void segmentSwitch();
    void switchToCardCollectionAction();
    void onAirWordsLongTap(ui::GestureRecognizer& recognizer);

    // --- Rounds, results and the recorded movie ---
    void playAction();
    void autoPlayAction();
    void displayingResultsDidFinish(const ZEQNotification& notification);
    void paperOutTimerFired();
    void presentMovieOnPaper() override;
    void saveRecordedMovieButton();
    void closeRecordedMovieSharing();
    void playbackRecordedMovieFullscreen();

    // --- Editing a custom deck (camera, image picker, card paper) ---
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
    void presentCameraWithViewFinderType(int viewFinderType, std::shared_ptr<ZEQThreeButtons> bar);
    void dismissCameraView();
    void showImagePicker();
    void addCardWithImage(ZEQImage image, std::function<void(std::shared_ptr<ZEQCard> card, std::optional<ZEQError> error)> completion);
    ZEQImagePickerContext imagePickerContext() const { return m_imagePickerContext; }
    // The card grid's requests.
    void captureNewCardAction(ZEQCardCollectionViewController& sender) override;
    void captureCardAction(ZEQCardCollectionViewController& sender) override;
    void captureCoverAction(ZEQCardCollectionViewController& sender) override;
    void userDidSelectCard(const std::shared_ptr<ZEQCard>& card, ZEQImage image, std::function<void()> completion) override;
    // The card paper's requests.
    void closeCardSharing(const std::shared_ptr<ZEQCard>& card) override;
    void cardTermEditingDidBegin(const std::shared_ptr<ZEQCard>& card) override;
    // The title field (editable for a custom deck that is not obtainable).
    void textFieldDidEndEditing(ui::TextField& textField) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;
    // At most 40 characters; a line feed alone ends the editing, a pasted text loses its line breaks.
    bool textFieldShouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range, const std::string& replacement) override;
    // The image picker (while it is shown) and its answers.
    const std::shared_ptr<ui::ImagePickerController>& imagePickerController() const { return m_imagePickerController; }
    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker, const ui::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;

    // --- Helpers ---
    void checkForDiskCapacity();
    void processAlertProceedHandler();
    void toggleSegmentSwitch();
    void showDescriptionAnimated(bool animated);
    void showCardsAnimated(bool animated);
    void setupDeckDetailsContainerContent(const std::shared_ptr<ui::View>& view);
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
    bool isKindOfClass(const std::string& className) const override
    {
        return className == kIdentifier || ui::ViewController::isKindOfClass(className);
    }

private:
    std::weak_ptr<ZEQDeckViewController> weakSelf();
    void playSound(const std::string& key);
    std::shared_ptr<ZEQThreeButtons> makeBar();
    // Editing (ZEQDeckViewController+Editing.cpp).
    // Takes a photo with the bar's shutter off meanwhile. Without a photo the shutter comes back
    // and the message is logged; with one, `photoTaken` gets it and turns the shutter on again.
    void snapPhotoWithShutterOf(const std::shared_ptr<ZEQThreeButtons>& bar, const std::string& noPhotoMessage,
                                std::function<void(ZEQImage photo, std::shared_ptr<ui::Button> shutter)> photoTaken);
    void updateCoverWithImage(ZEQImage image, std::shared_ptr<ui::Button> button);
    void showCardOnPaper(const std::shared_ptr<ZEQCard>& card, ZEQImage image, std::function<void(std::optional<ZEQError> error)> completion);
    void closeCardSharingWithSender(const std::shared_ptr<ZEQCard>& card);
    ZEQThreeButtons::Action barAction(const std::shared_ptr<ZEQThreeButtons>& bar, void (ZEQDeckViewController::*method)());
    bool isBarInFront(const ZEQThreeButtons& bar) const;
    std::string playAgainTitle() const;
    void registerObservers();
    void deckDidChange(const ZEQNotification& notification);
    void cardImageDidChange(const ZEQNotification& notification);
    void downloadProgressDidChange(const ZEQNotification& notification);
    void replaceContentWith(const std::shared_ptr<ui::View>& view);
    void placeDeckTitleOverBackImage();
    void fitDeckTitleFont();
    // The return handling of appearing; false when appearing ends there (a cancelled round).
    bool returnFromRound();
    void revealRoundResults();
    void autoSaveRecordedMovie();
    void startRound();
    void accessAlertAnswered(ui::AlertView& alert, long buttonIndex);
    void popToShelf(bool deleteMovie);
    // Deletes the last round's movie, once no save is still copying it.
    std::function<void()> movieCleanUp();

    std::shared_ptr<ZEQDeck> m_deck;

    // Outlets (the screen builds its own layout).
    std::shared_ptr<ui::View> m_backgroundTapView;
    std::shared_ptr<ui::View> m_descriptionBackgroundContainer;
    std::shared_ptr<ui::ImageView> m_descriptionBackgroundView;
    std::shared_ptr<ui::ImageView> m_blurredBackgroundView;
    std::shared_ptr<ui::Button> m_backgroundBackButton;
    std::shared_ptr<ui::TextField> m_deckTitle;
    std::shared_ptr<ui::View> m_deckContentView;
    std::shared_ptr<ui::View> m_deckDetailsContainerView;
    std::shared_ptr<ui::SegmentedControl> m_descriptionCardsSegmentedControl;
    std::shared_ptr<ui::View> m_recordedMovieView;
    std::shared_ptr<ui::View> m_buttonsView;
    std::shared_ptr<ui::ProgressView> m_downloadProgressView;
    std::shared_ptr<ui::Button> m_autoPlayButtonView;
    std::shared_ptr<ui::Label> m_deckContentVersionLabel;

    // Child screens.
    std::shared_ptr<ZEQDeckDescriptionViewController> m_descriptionViewController;
    std::shared_ptr<ZEQCardCollectionViewController> m_cardsViewController;
    std::shared_ptr<ZEQResultCollectionViewController> m_resultCollectionViewController;
    std::shared_ptr<ZEQRecordedMovieViewController> m_recordedMovieViewController;
    std::shared_ptr<ZEQCardViewController> m_cardViewController;
    std::shared_ptr<ZEQCamViewController> m_camViewController;
    std::shared_ptr<ZEQGameViewController> m_gameViewController;
    std::shared_ptr<ZEQFullScreenMovieViewController> m_fullscreenMovieViewController;
    std::shared_ptr<ZEQPaperSlot> m_paperSlot;

    // The bars and their stack.
    std::shared_ptr<ZEQThreeButtons> m_playButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_downloadButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_learnMoreButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_shareMovieButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_sharedMovieButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_shareDeckButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_sharedDeckButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_captureNewCardButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_captureCardButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_captureCoverButtonsView;
    std::vector<std::shared_ptr<ZEQThreeButtons>> m_threeButtonsStack;
    int m_exchangingBars = 0;

    // State.
    ZEQDeckState m_openeningDeckState = static_cast<ZEQDeckState>(0);
    bool m_purchasedDeck = false;
    bool m_dissmissImmediately = false;
    bool m_autoGamePlay = false;
    bool m_supressCameraOrMicrophoneAccessAlertView = false;
    std::shared_ptr<ZEQGameResults> m_gameResults;
    std::shared_ptr<ui::ViewController> m_lastPresentedViewController;
    std::shared_ptr<ui::AlertView> m_cameraOrMicrophoneAccessAlertView;
    std::shared_ptr<ui::AlertView> m_lowDiskSpaceAlertView;
    std::function<void()> m_alertProceedHandler;
    std::shared_ptr<ZEQTimer> m_paperOutTimer;
    // From the request to show the camera until the request to close it.
    bool m_cameraShown = false;
    ZEQImagePickerContext m_imagePickerContext = ZEQImagePickerContextCard;
    std::shared_ptr<ui::ImagePickerController> m_imagePickerController;
    std::function<void(const std::string& key)> m_soundPlayer;
    // Saves of movies to the album still copying, and the work that waits for them.
    struct MovieSaves {
        int inProgress = 0;
        std::vector<std::function<void()>> waiting;
    };
    std::shared_ptr<MovieSaves> m_movieSaves = std::make_shared<MovieSaves>();
    static void saveFinished(MovieSaves& saves);
    bool m_startingRound = false;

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
