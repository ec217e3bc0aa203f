// What the deck screen builds when its view has loaded, after its layout: the child screens, the
// bar stack wired to the screen's actions, the paper slot, the round and editing flows, the first
// content and paper, and the gestures.
#include "ZEQDeckViewController.h"

#include "UIButton.h"
#include "UILongPressGestureRecognizer.h"
#include "UIPanGestureRecognizer.h"
#include "UIStoryboard.h"
#include "UITapGestureRecognizer.h"
#include "UIView+UIQRemoveAllSubviews.h"
#include "UIWeakCall.h"
#include "ZEQCamViewController.h"
#include "ZEQCardCollectionViewController.h"
#include "ZEQDeckDescriptionViewController.h"
#include "ZEQOnAirHelper.h"
#include "ZEQPaperSlot.h"
#include "ZEQResultCollectionViewController.h"
#include "ZEQShellScreens.h"

namespace {

// A child screen as the storyboard makes it, under the identifier its class names; the library's
// screens are registered once at start-up (ZEQRegisterDeckScreens).
template <class Screen>
std::shared_ptr<Screen> deckChildScreen(const char* storyboardName, const char* identifier)
{
    // The cast gives null when the storyboard's screen is not a Screen. makeChildScreens uses its
    // results without a check, so the class must be registered under this very name and identifier
    // beforehand.
    return std::dynamic_pointer_cast<Screen>(ui::Storyboard(storyboardName).instantiateViewControllerWithIdentifier(identifier));
}

// The short form for screens of the main storyboard. It needs a kStoryboardIdentifier in the class
// that equals the identifier used at registration.
template <class Screen>
std::shared_ptr<Screen> deckChildScreen()
{
    return deckChildScreen<Screen>(ZEQMainStoryboardName, Screen::kStoryboardIdentifier);
}

} // namespace

// Comes before makePaperSlot, makeFlows, showFirstContent and placeFirstPaper, which all use the
// screens made here. m_deck must already be set, because the description and the card grid receive
// it at once.
void ZEQDeckViewController::makeChildScreens()
{
    m_descriptionViewController = deckChildScreen<ZEQDeckDescriptionViewController>();
    m_cardsViewController = deckChildScreen<ZEQCardCollectionViewController>();
    m_resultCollectionViewController = deckChildScreen<ZEQResultCollectionViewController>();
    m_recordedMovieViewController = deckChildScreen<ZEQRecordedMovieViewController>();
    m_cardViewController = deckChildScreen<ZEQCardViewController>();
    // The camera screen is registered under a storyboard name of its own, so it needs the long
    // form.
    m_camViewController = deckChildScreen<ZEQCamViewController>(ZEQCamViewController::kInterfaceFileName,
                                                                ZEQCamViewController::kStoryboardIdentifier);
    // The papers get their size here because the slot places a sheet by the height of its bounds.
    // A custom deck's card paper is made taller, 321 instead of 306, in placeFirstPaper.
    m_recordedMovieViewController->view().setFrame({0, 0, 250, 215});
    m_cardViewController->view().setFrame({0, 0, 250, 306});
    m_descriptionViewController->setDeck(m_deck);
    m_cardsViewController->setDeck(m_deck);
    // Taking a shared pointer to the screen requires that one already owns it, so this cannot move
    // into the constructor.
    auto self = ui::sharedFrom(this);
    // The screen owns these children, so they get it as a weak delegate; a strong one would form a
    // cycle that keeps both alive.
    m_cardsViewController->setDelegate(std::weak_ptr<ZEQCardCollectionViewControllerDelegate>(self));
    m_cardViewController->setDelegate(std::weak_ptr<ZEQCardViewControllerDelegate>(self));
    addChildViewController(m_descriptionViewController);
    addChildViewController(m_cardsViewController);
    addChildViewController(m_resultCollectionViewController);
    addChildViewController(m_recordedMovieViewController);
    addChildViewController(m_cardViewController);
    addChildViewController(m_camViewController);
}

// Every bar button is one of the screen's actions, held weakly.
ZEQDeckBarActions ZEQDeckViewController::barActions()
{
    using Self = ZEQDeckViewController;
    std::weak_ptr<Self> weak = ui::weakFrom(this);
    // The parameter type takes methods without arguments only, and that is what picks the right
    // overload of captureNewCardAction and closeCardSharing, which also exist with an argument for
    // the delegates. The helper captures weak by reference and so must not outlive this method.
    auto action = [&weak](void (Self::*method)()) -> std::function<void()> { return ui::weakCall(weak, method); };
    ZEQDeckBarActions actions;
    actions.back = action(&Self::backAction);
    actions.download = action(&Self::download);
    actions.learnMore = action(&Self::learnMore);
    actions.play = action(&Self::playAction);
    actions.captureNewCard = action(&Self::captureNewCardAction);
    actions.switchToCardCollection = action(&Self::switchToCardCollectionAction);
    actions.closeRecordedMovieSharing = action(&Self::closeRecordedMovieSharing);
    actions.saveRecordedMovie = action(&Self::saveRecordedMovieButton);
    actions.closeCardSharing = action(&Self::closeCardSharing);
    actions.saveDeck = action(&Self::saveDeckButton);
    actions.removeCard = action(&Self::removeCard);
    actions.closeCardCapturing = action(&Self::closeCardCapturing);
    actions.captureNewCardButton = action(&Self::captureNewCardButton);
    actions.captureCardButton = action(&Self::captureCardButton);
    actions.closeCoverCapturing = action(&Self::closeCoverCapturing);
    actions.captureCoverButton = action(&Self::captureCoverButton);
    actions.showImagePickerForCard = action(&Self::showImagePickerForCard);
    actions.showImagePickerForCover = action(&Self::showImagePickerForCover);
    return actions;
}

// The paper slot and what its mechanics ask of the screen.
void ZEQDeckViewController::makePaperSlot()
{
    // The slot notes the top of its view while being made, so the layout must have placed
    // recordedMovieView by now. The bar stack and the child screens have to exist too, since the
    // callbacks below are bound to them.
    m_paperSlot = ZEQPaperSlot::make(m_layout->recordedMovieView(), viewPointer(), m_layout->backgroundBackButton());
    m_paperSlot->closeCardSharing = ui::weakCall(this, [](ZEQDeckViewController& self) { self.closeCardSharing(); });
    // The slot asks for this after each movie paper pull that ends at the maximum. Without the
    // front bar check, pulling the paper twice would stack the sharing bar twice, and one pop
    // would no longer remove it.
    m_paperSlot->pushShareMovieBarIfNeeded = ui::weakCall(m_barStack, [](ZEQDeckBarStack& bars) {
        if (bars.frontBar() && !bars.isFront(bars.shareMovieButtonsView()))
            bars.push(bars.shareMovieButtonsView());
    });
    m_paperSlot->popTopBar = ui::weakCall(m_barStack, [](ZEQDeckBarStack& bars) { bars.pop(); });
    // Runs at the end of a tear-off, so the grid no longer marks a card as selected once the paper
    // has gone.
    m_paperSlot->clearSelectedCard = ui::weakCall(m_cardsViewController,
                                                  [](ZEQCardCollectionViewController& cards) { cards.setSelectedCard(nullptr); });
    // setMoviePaper puts a pan recognizer on the movie paper itself. The slot does no such thing
    // for the card paper, which therefore gets its own recognizer just below, leading to the same
    // handler.
    m_paperSlot->setMoviePaper(m_recordedMovieViewController);
    m_cardViewController->view().addGestureRecognizer(
        std::make_shared<ui::PanGestureRecognizer>(ui::weakCall(m_paperSlot, [](ZEQPaperSlot& slot, ui::GestureRecognizer& recognizer) {
            slot.handlePaperPan(static_cast<ui::PanGestureRecognizer&>(recognizer));
        })));
}

// Runs after makePaperSlot, as both flows receive m_paperSlot. The flows are kept by the screen,
// so what they need from it goes in as weak callbacks and weak delegates.
void ZEQDeckViewController::makeFlows()
{
    std::weak_ptr<ZEQDeckViewController> weak = ui::weakFrom(this);
    // The navigation controller is looked up at each call and not stored, so the flows see the
    // current one. They get null once the screen is gone and have to allow for that.
    auto navigation = [weak]() -> ui::NavigationController* {
        auto self = weak.lock();
        return self ? self->navigationController() : nullptr;
    };
    ZEQDeckRoundFlow::Parts round;
    round.deck = m_deck;
    round.bars = m_barStack;
    round.paperSlot = m_paperSlot;
    round.moviePaper = m_recordedMovieViewController;
    round.results = m_resultCollectionViewController;
    round.backPanel = m_layout->descriptionBackgroundContainer();
    round.blurredBackground = m_layout->blurredBackgroundView();
    round.slotView = m_layout->recordedMovieView();
    round.alertDelegate = std::weak_ptr<ui::AlertViewDelegate>(ui::sharedFrom(this));
    round.showContent = ui::weakCall(
        weak, [](ZEQDeckViewController& self, const std::shared_ptr<ui::View>& view) { self.m_layout->replaceContentWith(view); });
    // The game appears without animation, while the image picker further down is presented with
    // it.
    round.present = ui::weakCall(
        weak, [](ZEQDeckViewController& self, std::shared_ptr<ui::ViewController> game) { self.presentViewController(game, false); });
    round.navigation = navigation;
    m_roundFlow = ZEQDeckRoundFlow::make(std::move(round));

    ZEQDeckEditingFlow::Parts editing;
    editing.deck = m_deck;
    editing.bars = m_barStack;
    editing.paperSlot = m_paperSlot;
    editing.camera = m_camViewController;
    editing.cards = m_cardsViewController;
    editing.cardPaper = m_cardViewController;
    editing.contentView = m_layout->deckContentView();
    editing.titleField = m_layout->deckTitle();
    editing.pickerDelegate = std::weak_ptr<ui::ImagePickerControllerDelegate>(ui::sharedFrom(this));
    // The editing flow returns to the card grid through the same action as the bar button, so both
    // take one path.
    editing.showCards = ui::weakCall(weak, &ZEQDeckViewController::switchToCardCollectionAction);
    editing.present = ui::weakCall(
        weak, [](ZEQDeckViewController& self, std::shared_ptr<ui::ViewController> picker) { self.presentViewController(picker, true); });
    editing.navigation = navigation;
    m_editingFlow = ZEQDeckEditingFlow::make(std::move(editing));

    // Title editing works on the same deck and card grid as the editing flow.
    m_titleEditing = ZEQDeckTitleEditing::make(m_deck, m_cardsViewController);
}

// The content area by deck type: the description, or the switch between it and the card grid.
void ZEQDeckViewController::showFirstContent(ZEQDeckType deckType, bool obtainable)
{
    // The two conditions are independent. A custom deck that is not obtainable passes only this
    // one and a default deck only the next, while an obtainable scavenger hunt passes both, with
    // replaceContentWith coming last.
    if (deckType == ZEQDeckTypeCustom || deckType == ZEQDeckTypeScavengerHunt)
        m_layout->setupDeckDetailsContainerContent(m_descriptionViewController->viewPointer());
    if (deckType == ZEQDeckTypeDefault || obtainable)
        m_layout->replaceContentWith(m_descriptionViewController->viewPointer());
}

// The gestures on the background and the screen's own buttons.
void ZEQDeckViewController::addGestures()
{
    using Self = ZEQDeckViewController;
    std::weak_ptr<Self> weak = ui::weakFrom(this);
    const auto& background = m_layout->backgroundTapView();
    // The long press exists in the on-air version alone, so m_onAirWordsLongTapGestureRecognizer
    // is not set here otherwise. It asks for two fingers, which keeps it apart from the one-finger
    // tap on the same background.
    if (ZEQOnAirHelper::isOnAirVersion()) {
        m_onAirWordsLongTapGestureRecognizer = std::make_shared<ui::LongPressGestureRecognizer>(
            ui::weakCall(weak, &Self::onAirWordsLongTap));
        m_onAirWordsLongTapGestureRecognizer->setMinimumPressDuration(kOnAirLongPressSeconds);
        m_onAirWordsLongTapGestureRecognizer->setNumberOfTouchesRequired(2);
        background->addGestureRecognizer(m_onAirWordsLongTapGestureRecognizer);
    }
    m_backTapGestureRecognizer = std::make_shared<ui::TapGestureRecognizer>(
        ui::weakCall(weak, [](Self& self, ui::GestureRecognizer&) { self.backTapGesture(); }));
    m_backTapGestureRecognizer->setNumberOfTouchesRequired(1);
    background->addGestureRecognizer(m_backTapGestureRecognizer);
    // The button leads to backAction, whereas a tap on the background goes to backTapGesture. The
    // paper slot hides this button while a paper is out.
    m_layout->backgroundBackButton()->addTarget(ui::weakCall(weak, [](Self& self, ui::Control&) { self.backAction(); }),
                                                ui::ControlEventTouchUpInside);
    m_layout->descriptionCardsSegmentedControl()->addTarget(ui::weakCall(weak, [](Self& self, ui::Control&) { self.segmentSwitch(); }),
                                                            ui::ControlEventValueChanged);
    m_layout->autoPlayButtonView()->addTarget(ui::weakCall(weak, [](Self& self, ui::Control&) { self.autoPlayAction(); }),
                                              ui::ControlEventTouchUpInside);
}

// The current paper: the card paper of a custom deck, none otherwise.
void ZEQDeckViewController::placeFirstPaper(ZEQDeckType deckType)
{
    const auto& slotView = m_layout->recordedMovieView();
    // Clears the slot before the card paper goes in; done after setCurrentPaper, it would remove
    // that paper's view again.
    UIView::removeAllSubviews(*slotView);
    if (deckType == ZEQDeckTypeCustom) {
        // The size has to be set before setCurrentPaper, which reads the height to stand the
        // sheet's bottom on the slot's bottom.
        m_cardViewController->view().setFrame({0, 0, 250, 321});
        m_paperSlot->setPaperMaxPosition(kCardPaperMaxPosition);
        m_paperSlot->setCurrentPaper(m_cardViewController);
    }
    // Closed leaves the slot 35 points high, so a sheet of 321 starts at y = 35 - 321 = -286. The
    // move also mutes the movie paper and shows the back button.
    m_paperSlot->movePaperToPosition(ZEQPaperPositionClosed, false, 0, ui::CurveEaseOut);
    slotView->setHidden(true);
}
