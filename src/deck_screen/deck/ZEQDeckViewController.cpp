/*
 * Loads one deck's screen, keeps it in step with notices about that deck, and takes it back to the
 * shelf. The factory subscribes to the deck notices, loading the view then builds the layout, bars
 * and flows, and from then on the notice handlers refresh the play button, the download progress
 * or the first bar. Those handlers return early until there is a deck and a loaded view, because
 * the parts they touch are created during loading. Both ways out, the back action and the return
 * from an abandoned round, end in one pop routine that marks the deck as closed. A download passes
 * through a stored handler, which runs at once when there is disk space and is dropped when the
 * low-space alert is answered.
 */
#include "ZEQDeckViewController.h"

#include "UIAlertView+UIQButtonContext.h"
#include "UIButton.h"
#include "UILongPressGestureRecognizer.h"
#include "UIScreen.h"
#include "UIStoryboard.h"
#include "UIWeakCall.h"
#include "ZEQCamViewController.h"
#include "ZEQCard.h"
#include "ZEQCardCollectionViewController.h"
#include "ZEQDeck.h"
#include "ZEQDeckDescriptionViewController.h"
#include "ZEQDeckManager.h"
#include "ZEQGameResults.h"
#include "ZEQGameViewController.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQLocalization.h"
#include "ZEQLog.h"
#include "ZEQNavigationController.h"
#include "ZEQQueue.h"
#include "ZEQRatingPrompt.h"
#include "ZEQResultCollectionViewController.h"
#include "ZEQShellScreens.h"
#include "ZEQUserDefaults.h"
#include "ZEQUserDefaultsKeys.h"

#include "NSError+ZEQAdditions.h"

#include <algorithm>

// Creation takes two steps because the observers need a weak pointer to the screen, and none can
// be had inside the constructor, before a shared pointer owns the object.
std::shared_ptr<ZEQDeckViewController> ZEQDeckViewController::make()
{
    auto screen = std::make_shared<ZEQDeckViewController>(Key{});
    screen->registerObservers();
    return screen;
}

void ZEQDeckViewController::registerScreen()
{
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, kStoryboardIdentifier, [] { return ZEQDeckViewController::make(); });
}

ZEQDeckViewController::ZEQDeckViewController(Key) {}

// Walks a copy of the child list, since removing a child from its parent changes the list being
// iterated.
ZEQDeckViewController::~ZEQDeckViewController()
{
    for (const auto& child : std::vector<std::shared_ptr<ui::ViewController>>(childViewControllers()))
        child->removeFromParentViewController();
}

// The deck notices are heard for any sender and sorted out here; each callback holds the screen
// weakly, so a notice after the screen has gone does nothing.
void ZEQDeckViewController::registerObservers()
{
    // The deck is handed over after creation, so no sender can be named as a filter here. Card and
    // state changes share one handler, which tells them apart by the notice's name.
    auto& center = ZEQNotificationCenter::defaultCenter();
    std::weak_ptr<ZEQDeckViewController> weak = ui::weakFrom(this);
    m_cardsDidChangeObserver = center.addObserverForName(ZEQDeckCardsDidChangeNotification, nullptr, weak,
                                                         ui::weakCall(weak, &ZEQDeckViewController::deckDidChange));
    m_deckStateDidChangeObserver = center.addObserverForName(ZEQDeckStateDidChangeNotification, nullptr, weak,
                                                             ui::weakCall(weak, &ZEQDeckViewController::deckDidChange));
    m_downloadProgressDidChangeObserver = center.addObserverForName(ZEQDeckDownloadProgressDidChangeNotification, nullptr, weak,
                                                                    ui::weakCall(weak, &ZEQDeckViewController::downloadProgressDidChange));
    // A new photo can make a custom deck playable without any deck notice.
    m_cardImageDidChangeObserver = center.addObserverForName(ZECardImageDidChangeNotification, nullptr, weak,
                                                             ui::weakCall(weak, &ZEQDeckViewController::cardImageDidChange));
}

// --- Loading ---

void ZEQDeckViewController::loadView()
{
    m_layout = std::make_unique<ZEQDeckLayout>(ui::Screen::main().canvasBounds());
    setView(m_layout->root());
}

void ZEQDeckViewController::viewDidLoad()
{
    // The deck has to be set before the view loads: its type and state are read once here to
    // choose the bar, the first content and whether the title can be edited. Without a deck the
    // type is unknown and the play bar is installed.
    const ZEQDeckType deckType = m_deck ? m_deck->deckType() : ZEQDeckTypeUnknown;
    const bool obtainable = m_deck && m_deck->deckState() == ZEQDeckStateObtainable;
    makeChildScreens();
    m_barStack = ZEQDeckBarStack::make(m_layout->buttonsView(), deckType, barActions());
    makePaperSlot();
    makeFlows();

    // The title field takes typing for a custom deck the user has.
    auto& title = *m_layout->deckTitle();
    title.setUserInteractionEnabled(deckType == ZEQDeckTypeCustom && !obtainable);
    title.setDelegate(std::weak_ptr<ui::TextFieldDelegate>(ui::sharedFrom(this)));
    showFirstContent(deckType, obtainable);

    // The first bar.
    if (obtainable)
        installFirstButtonForObtainableDeck();
    else
        m_barStack->installPlayBar();
    // Runs after a bar is installed and the flows exist, as it reads the round results to decide
    // how the button looks.
    updatePlayButton();

    m_layout->addTiltEffects();
    addGestures();
    placeFirstPaper(deckType);

    auto& center = ZEQNotificationCenter::defaultCenter();
    std::weak_ptr<ZEQDeckViewController> weak = ui::weakFrom(this);
    // These two observers name their sender, so they wait until the results screen and the deck
    // are at hand. The sender is fixed at this point, which is one reason the deck must not be
    // replaced later.
    m_resultsFinishedObserver = center.addObserverForName("ResultCollectionPresentationFinished", m_resultCollectionViewController.get(),
                                                          weak, ui::weakCall(weak, &ZEQDeckViewController::displayingResultsDidFinish));
    m_backImageObserver = center.addObserverForName(ZEQDeckCustomBackImageDidChangeNotification, m_deck.get(), weak,
                                                    ui::weakCall(weak, &ZEQDeckViewController::backImageDidChange));
    updateBackImage();
}

// --- Appearing ---

void ZEQDeckViewController::viewWillAppear(bool)
{
    const auto& segments = m_layout->descriptionCardsSegmentedControl();
    if (m_deck) {
        m_layout->deckTitle()->setText(m_deck->localizedTitle());
        if (auto color = m_deck->textColor())
            segments->setTintColor(*color);
    }
    m_layout->autoPlayButtonView()->setHidden(true);
    m_layout->deckContentVersionLabel()->setHidden(true);
    // Takes a strong reference to the screen being dismissed, because viewDidAppear still needs it
    // once it is no longer presented.
    m_lastPresentedViewController = presentedViewController() ? presentedViewController()->shared_from_this() : nullptr;
    if (!m_roundFlow->returnFromRound(m_lastPresentedViewController)) {
        // The round was dragged away: the screen goes back to the shelf at once. What it showed
        // before the round (the last results, "Play Again!") is not seen again on the way, nor
        // its black ground where the way back takes the blurred shelf out of it.
        m_dissmissImmediately = true;
        m_layout->showOnlyBlurredBackground();
        return;
    }
    // Index 0 is the description and index 1 the card grid; toggleSegmentSwitch depends on this
    // order.
    segments->setTitle(ZEQLocalizedString("BYODeckSegmentedControllDeckDescriptionTitle", "Description"), 0);
    segments->setTitle(ZEQLocalizedString("BYODeckSegmentedControllDeckCollectionTitle", "Card Collection"), 1);
}

void ZEQDeckViewController::viewDidAppear(bool)
{
    // The pop waits until the screen has fully appeared, and the recorded movie is not cleaned up
    // on this path.
    if (m_dissmissImmediately) {
        popToShelf(false);
        return;
    }
    m_roundFlow->revealRoundResults(m_lastPresentedViewController);
    m_lastPresentedViewController.reset();
    // Recorded on every normal appearance, so also after a round. A later change is judged against
    // this value: a deck that was obtainable here and is owned on leaving counts as purchased.
    if (m_deck)
        m_openeningDeckState = m_deck->deckState();
}

// --- The deck's notices ---

void ZEQDeckViewController::deckDidChange(const ZEQNotification& notification)
{
    // The observers hear all decks, so notices are matched by the deck's address.
    if (!m_deck || notification.object.get() != m_deck.get() || !isViewLoaded())
        return;
    // Example: the deck was obtainable when the screen appeared, the user buys it, and the state
    // notice finds it updating or among the owned decks, so the screen leaves. A deck that was
    // already owned on appearing skips this and just has its button refreshed.
    if (notification.name == ZEQDeckStateDidChangeNotification && m_openeningDeckState == ZEQDeckStateObtainable) {
        auto owned = ZEQDeckManager::sharedManager()->ownedDecks();
        bool isOwned = std::find(owned.begin(), owned.end(), m_deck) != owned.end();
        if (m_deck->isUpdating() || isOwned) {
            // The download goes on on the shelf, where the deck's cell shows its progress.
            ZEQQueue::main().async(ui::weakCall(this, &ZEQDeckViewController::backAction));
            return;
        }
    }
    updatePlayButton();
    if (m_deck->deckState() == ZEQDeckStateObtainable)
        installFirstButtonForObtainableDeck();
}

void ZEQDeckViewController::cardImageDidChange(const ZEQNotification& notification)
{
    if (!m_deck || !notification.object || !isViewLoaded())
        return;
    auto cards = m_deck->cardSet();
    if (!cards)
        return;
    // The notice's object is the changed card, compared by address with this deck's cards. Photos
    // changed in other decks leave the button alone.
    bool ownCard = std::any_of(cards->begin(), cards->end(),
                               [&](const std::shared_ptr<ZEQCard>& card) { return card.get() == notification.object.get(); });
    if (ownCard)
        updatePlayButton();
}

void ZEQDeckViewController::downloadProgressDidChange(const ZEQNotification& notification)
{
    if (!m_deck || notification.object.get() != m_deck.get() || !isViewLoaded())
        return;
    const double progress = m_deck->downloadProgress();
    const auto& progressView = m_layout->downloadProgressView();
    // The progress view shows strictly between the ends: 0.4 is visible, while 0 and 1 hide it.
    // The middle button is disabled whatever the value.
    progressView->setHidden(progress <= 0 || progress >= 1);
    progressView->setProgress(progress);
    m_barStack->downloadButtonsView()->setEnabledForMiddleButton(false);
}

// --- The bars ---

void ZEQDeckViewController::installFirstButtonForObtainableDeck()
{
    m_barStack->installFirstButtonForObtainableDeck(m_deck);
}

void ZEQDeckViewController::updatePlayButton()
{
    // Can be called before the view has loaded, when there is no bar stack yet.
    if (!m_barStack || !m_deck)
        return;
    m_barStack->updatePlayButton(*m_deck, gameResults() != nullptr);
}

void ZEQDeckViewController::pushThreeButtonView(std::shared_ptr<ZEQThreeButtons> bar, BarCompletion completion)
{
    m_barStack->push(std::move(bar), std::move(completion));
}

void ZEQDeckViewController::popThreeButtonViewWithCompletion(BarCompletion completion)
{
    m_barStack->pop(std::move(completion));
}

std::shared_ptr<ZEQGameViewController> ZEQDeckViewController::gameViewController() const
{
    // Null until the view has loaded and the round flow is made; the results getter below behaves
    // the same way.
    return m_roundFlow ? m_roundFlow->gameViewController() : nullptr;
}

std::shared_ptr<ZEQGameResults> ZEQDeckViewController::gameResults() const
{
    return m_roundFlow ? m_roundFlow->gameResults() : nullptr;
}

// --- Leaving ---

void ZEQDeckViewController::backTapGesture()
{
    backAction();
}

void ZEQDeckViewController::backAction()
{
    if (m_recordedMovieViewController)
        m_recordedMovieViewController->stopMoviePlayback();
    auto owned = ZEQDeckManager::sharedManager()->ownedDecks();
    // Set before the pop, since the shelf's transition reads it. True only if the deck was
    // obtainable at the last appearance and is owned now.
    m_purchasedDeck = m_openeningDeckState == ZEQDeckStateObtainable && std::find(owned.begin(), owned.end(), m_deck) != owned.end();
    if (auto results = gameResults(); results && results->wasShared()) {
        auto& defaults = ZEQUserDefaults::standardUserDefaults();
        // Counts visits that ended with shared results, not single shares. With 1 stored, this
        // visit makes it 2 and the rating prompt appears unless it was shown before; with 0 stored
        // it becomes 1 and nothing is asked.
        const auto shares = defaults.integerForKey(ZEQUserDefaultsKey::NumberOfShares) + 1;
        defaults.setInteger(shares, ZEQUserDefaultsKey::NumberOfShares);
        defaults.synchronize();
        if (shares >= 2 && !ZEQDidPromptForAppRating())
            ZEQPromptForAppRating();
    }
    // A camera that was never shown is not made only to be taken away.
    if (m_camViewController && m_camViewController->isViewLoaded())
        m_camViewController->view().removeFromSuperview();
    popToShelf(true);
}

void ZEQDeckViewController::popToShelf(bool deleteMovie)
{
    auto deck = m_deck;
    // The clean-up is fetched while the round flow still exists, and run after the pop.
    std::function<void()> cleanUp = deleteMovie && m_roundFlow ? m_roundFlow->movieCleanUp() : std::function<void()>();
    // Captures the deck and the clean-up but not the screen, which may be destroyed by the time
    // the pop has finished.
    auto done = [deck, cleanUp] {
        if (deck)
            deck->setDeckOpened(false);
        if (cleanUp)
            cleanUp();
    };
    auto* navigation = navigationController();
    // The app's own navigation controller takes the closing work as a completion. A plain one has
    // no such parameter here, so the work follows the call directly, and with no navigation
    // controller it still runs, so the deck is marked closed in each case.
    if (auto* ours = dynamic_cast<ZEQNavigationController*>(navigation)) {
        ours->popViewControllerAnimated(true, done);
    } else if (navigation) {
        navigation->popViewControllerAnimated(true);
        done();
    } else {
        done();
    }
}

// --- The description and the cards ---

void ZEQDeckViewController::segmentSwitch()
{
    ZEQInterfaceSounds::playSoundForKey("ButtonUp");
    toggleSegmentSwitch();
}

void ZEQDeckViewController::toggleSegmentSwitch()
{
    // Any index other than 0 shows the cards.
    if (m_layout->descriptionCardsSegmentedControl()->selectedSegmentIndex() == 0)
        showDescriptionAnimated(true);
    else
        showCardsAnimated(true);
}

void ZEQDeckViewController::switchToCardCollectionAction()
{
    // Moves the switch to the cards segment and then shows the cards itself, without the button
    // sound that a tap on the switch plays.
    m_layout->descriptionCardsSegmentedControl()->setSelectedSegmentIndex(1);
    showCardsAnimated(true);
}

void ZEQDeckViewController::showDescriptionAnimated(bool)
{
    m_layout->setupDeckDetailsContainerContent(m_descriptionViewController->viewPointer());
}

void ZEQDeckViewController::showCardsAnimated(bool)
{
    m_layout->setupDeckDetailsContainerContent(m_cardsViewController->viewPointer());
}

// --- The back image ---

void ZEQDeckViewController::backImageDidChange(const ZEQNotification&)
{
    updateBackImage();
}

void ZEQDeckViewController::updateBackImage()
{
    if (!m_deck)
        return;
    auto deck = m_deck;
    // Holds the screen weakly, so an image that arrives after it has gone is dropped. The deck is
    // captured strongly instead, as the second load is started from the first one's callback.
    auto show = ui::weakCall(
        this, [](ZEQDeckViewController& self, const ZEQImage& image) { self.m_layout->showBackImage(image, self.m_deck->deckType()); });
    // The custom image is tried first and the deck's ordinary one second. The first error is
    // ignored because the fallback follows.
    deck->loadCustomBackImageWithCompletionHandler([deck, show](ZEQImage image, std::optional<ZEQError>) {
        if (!image.isNull()) {
            show(image);
            return;
        }
        deck->loadBackImageWithCompletionHandler([deck, show](ZEQImage image, std::optional<ZEQError> error) {
            if (!image.isNull()) {
                show(image);
                return;
            }
            // A custom deck may have neither image, so for it this is not logged as an error.
            if (!deck->isCustomDeck())
                ZEQ_LOG_ERROR("missing back image for deck '" + deck->deckIdentifier() + "': " + (error ? error->description() : "(null)"));
        });
    });
}

// --- Downloading and buying ---

void ZEQDeckViewController::download()
{
    // The download is stored rather than started, so that the disk check can decide whether it
    // runs.
    m_alertProceedHandler = ui::weakCall(this, [](ZEQDeckViewController& self) {
        // The completion captures nothing from the screen, so failures are logged and the
        // disk-space warning shown even after the user has left. Other errors are logged without
        // an alert.
        ZEQDeckManager::sharedManager()->downloadDeck(self.m_deck, [](bool, std::optional<ZEQError> error) {
            if (!error)
                return;
            ZEQ_LOG_ERROR("downloading deck: " + error->description());
            if (error->code == ZEQDeckErrorCodeLowDiskSpace)
                UIAlertView::lowDiskSpaceWarningAlertView()->show();
        });
        self.m_barStack->downloadButtonsView()->setEnabledForMiddleButton(false);
    });
    checkForDiskCapacity();
}

void ZEQDeckViewController::checkForDiskCapacity()
{
    if (ZEQDeckManager::sharedManager()->isDiskSpaceLow()) {
        // Kept in a member so that the delegate methods can recognise this alert by address. The
        // stored download stays pending until the alert is answered.
        m_lowDiskSpaceAlertView = ui::AlertView::make(
            ZEQLocalizedString("DiskSpaceLowTitle", "Brovix! needs more space!"),
            ZEQLocalizedString("DiskSpaceLowMessage",
                               "The app can\u2019t download more decks until you clear up some space on your device! You "
                               "can do this in your Settings app > General > Usage > Manage Storage."),
            std::weak_ptr<ui::AlertViewDelegate>(ui::sharedFrom(this)), std::nullopt, {ZEQLocalizedString("OKButtonTitle", "OK")});
        m_lowDiskSpaceAlertView->show();
        return;
    }
    processAlertProceedHandler();
}

void ZEQDeckViewController::processAlertProceedHandler()
{
    // The handler is moved out and the member cleared before the call, so it runs once and may
    // store a new handler itself. The explicit null is needed because a moved-from std::function
    // has no specified state.
    auto handler = std::move(m_alertProceedHandler);
    m_alertProceedHandler = nullptr;
    if (handler)
        handler();
}

void ZEQDeckViewController::learnMore()
{
    UIAlertView::showAlertViewWithTitle(
        ZEQLocalizedString("DeckLearnMoreAlertTitle", "Device seems to be offline"),
        ZEQLocalizedString("DeckLearnMoreAlertMessage", "Please connect to the Internet to download or purchase more decks."),
        ZEQLocalizedString("DeckLearnMoreAlertDismissButton", "OK"));
}

// --- Alerts ---

void ZEQDeckViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, long buttonIndex)
{
    // The alert has a single button, so the index is not looked at. Dropping the handler cancels
    // the pending download. The alert is not used after the reset, which may release its last
    // reference.
    if (&alert == m_lowDiskSpaceAlertView.get()) {
        m_lowDiskSpaceAlertView.reset();
        m_alertProceedHandler = nullptr;
        return;
    }
    if (m_roundFlow && &alert == m_roundFlow->cameraOrMicrophoneAccessAlertView().get())
        m_roundFlow->accessAlertAnswered(alert, buttonIndex);
}

void ZEQDeckViewController::alertViewCancel(ui::AlertView& alert)
{
    // An alert dismissed without a button press gets the same clean-up, so no old download handler
    // stays behind.
    if (&alert == m_lowDiskSpaceAlertView.get()) {
        m_lowDiskSpaceAlertView.reset();
        m_alertProceedHandler = nullptr;
        return;
    }
    if (m_roundFlow && &alert == m_roundFlow->cameraOrMicrophoneAccessAlertView().get())
        m_roundFlow->accessAlertCancelled();
}

// --- The Da Rud word list ---

void ZEQDeckViewController::onAirWordsLongTap(ui::GestureRecognizer& recognizer)
{
    // A long press reports several states; acting on the end alone asks the question once, when
    // the finger lifts.
    if (recognizer.state() != ui::GestureRecognizerState::Ended)
        return;
    ZEQInterfaceSounds::playSoundForKey("ShortcutsDown");
    // Disabled while the question is open and the update runs, so that a second press cannot start
    // another. It is enabled again on "No" or when the update finishes, whether or not it
    // succeeded.
    recognizer.setEnabled(false);
    auto answered = ui::weakCall(this, [](ZEQDeckViewController& self, ui::AlertView& alert, long index) {
        auto recognizer = self.m_onAirWordsLongTapGestureRecognizer;
        if (index == alert.cancelButtonIndex()) {
            if (recognizer)
                recognizer->setEnabled(true);
            return;
        }
        // Captures the recognizer rather than the screen, so it is enabled again even if the
        // screen has gone. A message means the update failed; no message means success.
        ZEQDeckManager::sharedManager()->updateOnAirDeck(self.m_deck, [recognizer](std::optional<std::string> message) {
            if (recognizer)
                recognizer->setEnabled(true);
            if (message)
                ui::AlertView::showWithTitle("An error happened while updating Da Rud resources", "Error: " + *message, std::nullopt,
                                             {"OK"}, {});
        });
    });
    ui::AlertView::showWithTitle("Do you want to modify the custom word list of this deck?", "", std::string("No"), {"Yes"}, answered);
}
