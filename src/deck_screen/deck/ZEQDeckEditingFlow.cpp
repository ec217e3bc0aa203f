/*
 * Runs the editing of a custom deck: the camera over the content area, the photo picker, and the
 * paper that shows one card. A photo from the shutter or the picker ends up as a new card, a
 * selected card's photo or the cover. New cards go on to the paper, where they are named, saved to
 * the album or removed. The bar stack follows along: opening the camera or the paper pushes one
 * bar and closing it pops one, so the two must stay paired. Callbacks hold the flow weakly, since
 * saves and animations may outlast it.
 */
#include "ZEQDeckEditingFlow.h"

#include "NSThread+Helpers.h"
#include "UIAlertView.h"
#include "UICollectionView.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "UIStoryboard.h"
#include "UITextInput.h"
#include "UIWeakCall.h"
#include "ZEQCamViewController.h"
#include "ZEQCard.h"
#include "ZEQCardCollectionViewController.h"
#include "ZEQCardViewController.h"
#include "ZEQDeck.h"
#include "ZEQDeckBarStack.h"
#include "ZEQDeckCustomCoverTemplateViewController.h"
#include "ZEQDeckSelectorViewController.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQLog.h"
#include "ZEQOnAirHelper.h"
#include "ZEQPaperSlot.h"
#include "ZEQPhotoLibrary.h"
#include "ZEQShellScreens.h"
#include "ZEQThreeButtons.h"

namespace {

// Closing the camera takes 0.3 s to black, a 0.1 s pause and 0.3 s back, 0.7 s in all; opening it
// has the same three parts.
constexpr double kFadeSeconds = 0.3;
constexpr double kFadePauseSeconds = 0.1;
constexpr double kCardPaperOutSeconds = 0.4;
// How far above the bar the card's term field stays while it is typed.
constexpr double kTermAboveBar = 8;

void logEditingFailure(const std::string& what, const std::optional<ZEQError>& error)
{
    ZEQLog(what + (error ? " " + error->description() : std::string()));
}

// A view of the content area's size, black and transparent, to fade through.
std::shared_ptr<ui::View> makeBlackView(const ui::View& contentArea)
{
    // The frame starts at 0,0 because the view is placed inside the content area. Being
    // transparent, it changes nothing until an animation raises its alpha.
    auto black = ui::View::make({0, 0, contentArea.bounds().width(), contentArea.bounds().height()});
    black->setBackgroundColor(ZEQColor::black());
    black->setAlpha(0);
    return black;
}

} // namespace

std::shared_ptr<ZEQDeckEditingFlow> ZEQDeckEditingFlow::make(Parts parts)
{
    return std::make_shared<ZEQDeckEditingFlow>(Key{}, std::move(parts));
}

ZEQDeckEditingFlow::ZEQDeckEditingFlow(Key, Parts parts)
    : m_parts(std::move(parts))
{
}

// --- The camera in the content area ---

void ZEQDeckEditingFlow::presentCameraWithViewFinderType(int viewFinderType, std::shared_ptr<ZEQThreeButtons> bar)
{
    // One camera at a time: a second request while it opens or is shown (a quick second tap on a
    // cell of the grid) would stack a second capture bar over the first.
    if (m_cameraShown)
        return;
    // Set before any animation starts, so a second tap is refused during the whole fade and not
    // just once the camera is visible.
    m_cameraShown = true;
    ui::View& content = *m_parts.contentView;
    auto black = makeBlackView(content);
    content.addSubview(black);
    ui::View& camera = m_parts.camera->view();
    camera.setFrame(content.bounds());
    camera.setAlpha(0);
    // Added after the black view so that it lies on top of it; both are still transparent, and the
    // black one fades in first.
    content.addSubview(m_parts.camera->viewPointer());

    m_parts.camera->setViewFinderType(viewFinderType);
    ZEQInterfaceSounds::playSoundForKey("ButtonUp");
    m_parts.bars->push(std::move(bar));
    ui::View::animate(
        kFadeSeconds, 0, ui::CurveLinear, [black] { black->setAlpha(1); },
        ui::weakCall(weak_from_this(), [black](ZEQDeckEditingFlow& self, bool) { self.fadeInCamera(black); }));
}

// The content area is black: the camera fades in over it, and the card grid is behind it once it
// closes.
void ZEQDeckEditingFlow::fadeInCamera(const std::shared_ptr<ui::View>& black)
{
    // The animation holds the camera itself, so it needs no access to the flow while it runs.
    auto camera = m_parts.camera;
    ui::View::animate(
        kFadeSeconds, kFadePauseSeconds, ui::CurveLinear, [camera] { camera->view().setAlpha(1); },
        [weak = weak_from_this(), black](bool) {
            // By now the camera covers the content area, so the black view can go and the card
            // grid can be brought up behind it unseen. The black view is removed even if the flow
            // is gone.
            black->removeFromSuperview();
            if (auto self = weak.lock(); self && self->m_parts.showCards)
                self->m_parts.showCards();
        });
}

void ZEQDeckEditingFlow::dismissCameraView()
{
    // Cleared at once, so the camera can be opened again during the fade; the callback below reads
    // it to tell whether that happened.
    m_cameraShown = false;
    ui::View& content = *m_parts.contentView;
    auto black = makeBlackView(content);
    content.addSubview(black);
    // Takes off whichever bar is on top of the stack, so callers must make sure that this is the
    // camera's capture bar.
    m_parts.bars->pop();

    std::weak_ptr<ZEQDeckEditingFlow> weak = weak_from_this();
    ui::View::animate(
        kFadeSeconds, 0, ui::CurveLinear, [black] { black->setAlpha(1); },
        [weak, black](bool) {
            // A camera opened again while this one faded out stays.
            if (auto self = weak.lock(); self && !self->m_cameraShown)
                self->m_parts.camera->view().removeFromSuperview();
            // The second fade does not depend on the flow: if it is gone, the black view still
            // clears and leaves the content area.
            ui::View::animate(
                kFadeSeconds, kFadePauseSeconds, ui::CurveLinear, [black] { black->setAlpha(0); },
                [black](bool) { black->removeFromSuperview(); });
        });
}

void ZEQDeckEditingFlow::captureNewCardAction()
{
    presentCameraWithViewFinderType(ZEQCamViewFinderTypeCard, m_parts.bars->captureNewCardButtonsView());
}

// The viewfinder is the same as for a new card. What differs is the bar, whose shutter replaces
// the selected card's photo through captureCardButton.
void ZEQDeckEditingFlow::captureCardAction()
{
    presentCameraWithViewFinderType(ZEQCamViewFinderTypeCard, m_parts.bars->captureCardButtonsView());
}

void ZEQDeckEditingFlow::captureCoverAction()
{
    // The on-air version chooses the cover in a deck selector pushed on the navigation stack, and
    // the camera and its bar stay out of it.
    if (!ZEQOnAirHelper::isOnAirVersion()) {
        presentCameraWithViewFinderType(ZEQCamViewFinderTypeCover, m_parts.bars->captureCoverButtonsView());
        return;
    }
    auto picker = std::dynamic_pointer_cast<ZEQDeckSelectorViewController>(
        ui::Storyboard(ZEQMainStoryboardName)
            .instantiateViewControllerWithIdentifier(ZEQDeckSelectorViewController::kStoryboardIdentifier));
    // The navigation controller is asked for at the moment of use and may be absent; without it,
    // or without a selector from the storyboard, the tap does nothing.
    auto* navigation = m_parts.navigation ? m_parts.navigation() : nullptr;
    if (!picker || !navigation)
        return;
    picker->setDeck(m_parts.deck);
    navigation->pushViewController(picker, true);
}

// --- Photos from the camera ---

void ZEQDeckEditingFlow::snapPhotoWithShutterOf(const std::shared_ptr<ZEQThreeButtons>& bar, const std::string& noPhotoMessage,
                                                std::function<void(ZEQImage photo, std::shared_ptr<ui::Button> shutter)> photoTaken)
{
    // The shutter is off while a photo is being taken, so a second tap can't start another. A
    // failed shot turns it on again here; after a good one photoTaken receives the button and has
    // to do it.
    auto shutter = bar->middleButton();
    if (shutter)
        shutter->setEnabled(false);
    std::weak_ptr<ZEQDeckEditingFlow> weak = weak_from_this();
    m_parts.camera->snapStillImageWithCompletionHandler(
        [weak, shutter, noPhotoMessage, photoTaken](ZEQImage image, std::optional<ZEQError> error) {
            if (!weak.lock())
                return;
            // A null image alone marks the failure; the error is extra detail for the log and may
            // be missing.
            if (image.isNull()) {
                if (shutter)
                    shutter->setEnabled(true);
                ZEQLog(noPhotoMessage);
                if (error)
                    logEditingFailure("Error while capturing still image:", error);
                return;
            }
            photoTaken(image, shutter);
        });
}

void ZEQDeckEditingFlow::captureNewCardButton()
{
    snapPhotoWithShutterOf(
        m_parts.bars->captureNewCardButtonsView(), "No card image provided by camera.",
        ui::weakCall(weak_from_this(), [](ZEQDeckEditingFlow& self, ZEQImage photo, std::shared_ptr<ui::Button> shutter) {
            // The shutter waits for the whole chain of adding a card, not just for the photo, so
            // quick taps don't create several cards.
            self.addCardWithImage(photo, [shutter](std::shared_ptr<ZEQCard>, std::optional<ZEQError> error) {
                if (shutter)
                    shutter->setEnabled(true);
                if (error)
                    logEditingFailure("Error adding a card:", error);
            });
        }));
}

void ZEQDeckEditingFlow::captureCardButton()
{
    snapPhotoWithShutterOf(
        m_parts.bars->captureCardButtonsView(), "No card image provided by camera.",
        ui::weakCall(weak_from_this(), [](ZEQDeckEditingFlow& self, ZEQImage photo, std::shared_ptr<ui::Button> shutter) {
            // The card is taken before the selection is cleared. If the selection stayed, the next
            // photo picked from the library would replace this card's photo instead of making a
            // new card.
            std::shared_ptr<ZEQCard> card = self.m_parts.cards->selectedCard();
            self.m_parts.cards->setSelectedCard(nullptr);
            self.dismissCameraView();
            auto saved = [shutter](std::optional<ZEQError> error) {
                if (shutter)
                    shutter->setEnabled(true);
                if (error)
                    logEditingFailure("Error while saving card image:", error);
            };
            // Without a selected card the photo is dropped, and calling saved directly still turns
            // the shutter back on.
            if (card)
                card->updateWithImage(photo, saved);
            else
                saved(std::nullopt);
        }));
}

void ZEQDeckEditingFlow::captureCoverButton()
{
    snapPhotoWithShutterOf(m_parts.bars->captureCoverButtonsView(), "No cover image provided by camera.",
                           ui::weakCall(weak_from_this(), &ZEQDeckEditingFlow::updateCoverWithImage));
}

// Used by both the camera and the picker; the picker has no shutter to turn on again and passes
// null.
void ZEQDeckEditingFlow::updateCoverWithImage(ZEQImage image, std::shared_ptr<ui::Button> button)
{
    std::weak_ptr<ZEQDeckEditingFlow> weak = weak_from_this();
    m_parts.deck->updateCustomCoverWithImage(image, [weak, button](std::optional<ZEQError> error) {
        if (button)
            button->setEnabled(true);
        // On failure the camera stays open for another try. It closes only after a successful
        // save, unlike in captureCardButton, where it closes before the save starts.
        if (error) {
            logEditingFailure("Error while saving cover image:", error);
            return;
        }
        auto self = weak.lock();
        if (!self)
            return;
        self->dismissCameraView();
        self->m_parts.titleField->becomeFirstResponder();
    });
}

// A chain in which each step starts in the callback of the one before: add the card, give it an
// empty term, show it on the paper, open the term for typing, save the photo. The first error ends
// the chain and goes to completion together with the card, if there is one.
void ZEQDeckEditingFlow::addCardWithImage(ZEQImage image,
                                          std::function<void(std::shared_ptr<ZEQCard> card, std::optional<ZEQError> error)> completion)
{
    std::weak_ptr<ZEQDeckEditingFlow> weak = weak_from_this();
    auto finish = [completion](std::shared_ptr<ZEQCard> card, std::optional<ZEQError> error) {
        if (completion)
            completion(std::move(card), std::move(error));
    };
    m_parts.deck->addCardWithCompletionHandler([weak, image, finish](std::shared_ptr<ZEQCard> card, auto, std::optional<ZEQError> error) {
        // A missing card stops the chain even when no error came with it; completion then gets a
        // null card and no error.
        if (error || !card) {
            finish(card, error);
            return;
        }
        card->updateWithLocalizedTerm(std::string(), [weak, image, card, finish](std::optional<ZEQError> termError) {
            if (termError) {
                ZEQ_LOG_ERROR(*termError);
                finish(card, termError);
                return;
            }
            auto self = weak.lock();
            if (!self) {
                finish(card, std::nullopt);
                return;
            }
            // The paper shows the new card with its photo before the photo is saved.
            self->showCardOnPaper(card, image, [weak, image, card, finish](std::optional<ZEQError> paperError) {
                if (paperError) {
                    ZEQ_LOG_ERROR("TODO: Error handling: Image couldn't be saved to deck.");
                    finish(card, paperError);
                    return;
                }
                // The slide took time, so things are checked again: the paper may show another
                // card by now, or this one may already have a term, and neither should be opened
                // for typing.
                auto self = weak.lock();
                if (self && self->m_parts.cardPaper->card() == card && card->localizedTerm().empty())
                    self->m_parts.cardPaper->editCardTerm();
                // Saving needs only the card, so the photo is stored even if the flow has gone in
                // the meantime.
                card->updateWithImage(image, [card, finish](std::optional<ZEQError> imageError) { finish(card, imageError); });
            });
        });
    });
}

// --- The photo library ---

void ZEQDeckEditingFlow::showImagePickerForCard()
{
    // Must be set before showImagePicker, which chooses the decoding size by it; the finished pick
    // is routed by it too.
    m_imagePickerContext = ZEQImagePickerContextCard;
    showImagePicker();
}

void ZEQDeckEditingFlow::showImagePickerForCover()
{
    m_imagePickerContext = ZEQImagePickerContextCover;
    showImagePicker();
}

void ZEQDeckEditingFlow::showImagePicker()
{
    // Held in a member while the picker is open and released when it finishes or is cancelled.
    m_imagePickerController = ui::ImagePickerController::make();
    // The photo is decoded at the size it is stored at: a card's photo at its stored height, the
    // cover's to fill the photo's place in the cover.
    const double scale = ui::Screen::main().scale();
    if (m_imagePickerContext == ZEQImagePickerContextCover)
        m_imagePickerController->setPictureSizeToFill(ZEQSize{ZEQDeckCustomCoverTemplateViewController::kPhotoWidth * scale,
                                                              ZEQDeckCustomCoverTemplateViewController::kPhotoHeight * scale});
    else
        m_imagePickerController->setPictureSizeToFill(ZEQSize{0, ZEQDeckStoredCardPhotoHeight * scale});
    m_imagePickerController->setDelegate(m_parts.pickerDelegate);
    m_imagePickerController->setAllowsEditing(true);
    if (m_parts.present)
        m_parts.present(m_imagePickerController);
}

void ZEQDeckEditingFlow::imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                                            const ui::ImagePickerInfo& info)
{
    // Editing is allowed in the picker, so the user's crop wins; the original serves when there is
    // no edited image.
    const ZEQImage image = info.editedImage.isNull() ? info.originalImage : info.editedImage;
    // The cover is updated only once the picker has gone, because a successful save closes the
    // camera and moves the focus to the title field.
    if (m_imagePickerContext == ZEQImagePickerContextCover)
        picker.dismissViewControllerAnimated(
            true, ui::weakCall(weak_from_this(), [image](ZEQDeckEditingFlow& self) { self.updateCoverWithImage(image, nullptr); }));
    else if (m_imagePickerContext == ZEQImagePickerContextCard)
        photoForSelectedCardPicked(picker, image);
    else
        picker.dismissViewControllerAnimated(true);
    // Released last, since this pointer may be what keeps the object behind `picker` alive during
    // the calls above.
    m_imagePickerController = nullptr;
}

// A photo for the selected card replaces its photo; without a selected card it makes a new card.
void ZEQDeckEditingFlow::photoForSelectedCardPicked(ui::ImagePickerController& picker, const ZEQImage& image)
{
    if (std::shared_ptr<ZEQCard> card = m_parts.cards->selectedCard()) {
        m_parts.cards->setSelectedCard(nullptr);
        // The save starts at once and does not wait for the picker to leave; the camera closes
        // after the picker has gone.
        card->updateWithImage(image, [](std::optional<ZEQError> error) {
            if (error)
                logEditingFailure("Error adding a card:", error);
        });
        picker.dismissViewControllerAnimated(true, ui::weakCall(weak_from_this(), &ZEQDeckEditingFlow::dismissCameraView));
        return;
    }
    // The camera stays open underneath; closing the card paper closes it.
    picker.dismissViewControllerAnimated(true, ui::weakCall(weak_from_this(), [image](ZEQDeckEditingFlow& self) {
                                             self.addCardWithImage(image, [](std::shared_ptr<ZEQCard>, std::optional<ZEQError> error) {
                                                 if (error)
                                                     logEditingFailure("Error adding a card:", error);
                                             });
                                         }));
}

void ZEQDeckEditingFlow::imagePickerControllerDidCancel(ui::ImagePickerController& picker)
{
    // The camera and the selected card are left alone, so a photo can still be taken for the same
    // card.
    picker.dismissViewControllerAnimated(true);
    m_imagePickerController = nullptr;
}

// --- The card paper ---

void ZEQDeckEditingFlow::userDidSelectCard(const std::shared_ptr<ZEQCard>& card, ZEQImage image, std::function<void()> completion)
{
    // The error is dropped here: completion also runs when the card could not be shown.
    showCardOnPaper(card, std::move(image), [completion](std::optional<ZEQError>) {
        if (completion)
            completion();
    });
}

void ZEQDeckEditingFlow::showCardOnPaper(const std::shared_ptr<ZEQCard>& card, ZEQImage image,
                                         std::function<void(std::optional<ZEQError> error)> completion)
{
    std::weak_ptr<ZEQDeckEditingFlow> weak = weak_from_this();
    m_parts.cardPaper->configureWithCard(card, std::move(image), [weak, completion](std::optional<ZEQError> error) {
        auto self = weak.lock();
        // If the flow has gone without an error, completion gets an empty error, the same as on
        // success.
        if (error || !self) {
            if (completion)
                completion(error);
            return;
        }
        auto& slot = *self->m_parts.paperSlot;
        slot.setCurrentPaper(self->m_parts.cardPaper);
        // completion follows the bar's slide of 0.2 s and not the paper's move of 0.4 s, so it
        // comes while the paper is still on its way out.
        self->m_parts.bars->push(self->m_parts.bars->shareDeckButtonsView(), [completion](bool) {
            if (completion)
                completion(std::nullopt);
        });
        // The lift counts for the next move, so it has to be set before movePaperToPosition.
        slot.setPaperLiftOfNextMove(self->cardTermLiftAboveBar());
        slot.movePaperToPosition(ZEQPaperPositionMax, true, kCardPaperOutSeconds, ui::CurveEaseOut);
    });
}

// At its full length out of the slot the card paper would have its term field behind the bar,
// where it can be neither seen nor clicked: the paper comes out that much higher, so that the
// photo and the term both show, for a new card and for one opened from the grid.
double ZEQDeckEditingFlow::cardTermLiftAboveBar() const
{
    const ui::View& paper = m_parts.cardPaper->view();
    const ui::Rect field = m_parts.cardPaper->cardTermTextField().frame();
    const auto& slot = *m_parts.paperSlot;
    const double paperBottom = slot.slotTop() + slot.paperMaxPosition() + ZEQPaperSlotOverlap;
    // Goes up from the paper's bottom edge by the space below the field. With the paper's bottom
    // at 500, a height of 450 and the field ending at 430, the field ends at 480 on screen. A bar
    // top at 440 then gives 480 + 8 - 440 = 48; one at 500 gives -12, which becomes 0. Slot and
    // bar positions must be in the same coordinates for this to hold.
    const double fieldBottom = paperBottom - (paper.bounds().height() - field.maxY());
    const double barTop = m_parts.bars->buttonsView()->frame().minY();
    return std::max(0.0, fieldBottom + kTermAboveBar - barTop);
}

void ZEQDeckEditingFlow::closeCardSharing(const std::shared_ptr<ZEQCard>& card)
{
    // While the term is being edited, ending the editing saves it and comes back here with the card.
    if (m_parts.cardPaper->stopEditingCardTerm())
        return;
    m_parts.paperSlot->tugOffPaperWithCompletion();
    m_parts.bars->pop(ui::weakCall(weak_from_this(), [card](ZEQDeckEditingFlow& self, bool) {
        // Tells where the card came from. With [play, capture new card, share], the pop uncovers
        // the capture bar, so the camera is closed too and [play] remains. For a card opened from
        // the grid another bar is in front and nothing more is popped.
        if (self.m_parts.bars->isFront(self.m_parts.bars->captureNewCardButtonsView()))
            self.dismissCameraView();
        if (!card)
            return;
        auto& grid = *self.m_parts.cards;
        // The card may no longer be in the grid, in which case it doesn't scroll.
        if (auto indexPath = grid.indexPathForCard(card))
            grid.collectionView().scrollToItemAtIndexPath(*indexPath, ui::CollectionViewScrollPosition::CenteredVertically, true);
    }));
}

void ZEQDeckEditingFlow::saveDeckButton()
{
    std::shared_ptr<ZEQCard> card = m_parts.cardPaper->card();
    // A new card is on the paper before its photo is stored, so it may have no image file yet; the
    // tap then does nothing.
    if (!card || !card->imageURL())
        return;
    // The saved bar, its sound and the paper's leaving wait for the album to take the photo; a
    // failure keeps the save bar and says why.
    ZEQPhotoLibrary::saveImageAtPathToSavedPhotosAlbum(
        *card->imageURL(),
        ui::weakCall(weak_from_this(), [](ZEQDeckEditingFlow& self, std::optional<std::string>, std::optional<ZEQError> error) {
            if (error) {
                ZEQ_LOG_ERROR(*error);
                ui::AlertView::showWithTitle("The Photo Was Not Saved", error->localizedDescription, std::string("OK"), {}, nullptr);
                return;
            }
            self.deckSaved();
        }));
}

void ZEQDeckEditingFlow::deckSaved()
{
    std::weak_ptr<ZEQDeckEditingFlow> weak = weak_from_this();
    // Exchanged and not pushed, so the saved bar leaves no entry in the stack and the single pop
    // in closeCardSharing removes the save bar's.
    m_parts.bars->exchangeWith(m_parts.bars->sharedDeckButtonsView(), [weak](bool) {
        if (!weak.lock())
            return;
        ZEQInterfaceSounds::playSoundForKey("IAPComplete");
        // The delay counts from the end of the slide. The null card passed on means that the grid
        // doesn't scroll afterwards.
        NSThread::runInMainAfterDelay(kSavedBarSeconds,
                                      ui::weakCall(weak, [](ZEQDeckEditingFlow& self) { self.closeCardSharing(nullptr); }));
    });
}

void ZEQDeckEditingFlow::removeCard()
{
    std::shared_ptr<ZEQCard> card = m_parts.cardPaper->card();
    // A term being typed goes with the card: the hidden field must not keep the keys, whose
    // return would close a paper that is already gone.
    m_parts.cardPaper->abandonCardTermEditing();
    // The card is deleted only when the paper has left, so it still exists while the paper showing
    // it slides away.
    m_parts.paperSlot->tugOffPaperWithCompletion(ui::weakCall(weak_from_this(), [card](ZEQDeckEditingFlow& self, bool) {
        if (card)
            self.m_parts.deck->deleteCard(card, nullptr);
    }));
    // Unlike closeCardSharing, this doesn't close the camera: if the card was made there, its
    // capture bar comes back, ready for another photo.
    m_parts.bars->pop();
}
