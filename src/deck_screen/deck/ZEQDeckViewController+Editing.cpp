// Editing a custom deck on its deck screen: the camera in the content area, the image picker, the
// card paper with its bars, and the title field.
#include "ZEQDeckViewController.h"

#include "NSThread+Helpers.h"
#include "UIAlertView.h"
#include "UICollectionView.h"
#include "UIImageView.h"
#include "UIImagePickerController.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "UISegmentedControl.h"
#include "UIStoryboard.h"
#include "UITextInput.h"
#include "ZEQCamViewController.h"
#include "ZEQCard.h"
#include "ZEQCardCollectionViewController.h"
#include "ZEQDeck.h"
#include "ZEQDeckCustomCoverTemplateViewController.h"
#include "ZEQDeckSelectorViewController.h"
#include "ZEQLog.h"
#include "ZEQOnAirHelper.h"
#include "ZEQPaperSlot.h"
#include "ZEQPhotoLibrary.h"
#include "ZEQShellScreens.h"
#include "ZEQThreeButtons.h"

namespace {

// A change of view takes about 0.3 + 0.1 + 0.3 = 0.7 seconds: to black, a pause on black, and from
// black to what comes next.
constexpr double kFadeSeconds = 0.3;
constexpr double kFadePauseSeconds = 0.1;
constexpr double kCardPaperOutSeconds = 0.4;
// ZEQDeckTitleEditing has a limit of its own with the same value; both must change for the two to
// accept the same titles.
constexpr std::size_t kMaximumTitleLength = 40;
// How far above the bar the card's term field stays while it is typed.
constexpr double kTermAboveBar = 8;

void logFailure(const std::string& what, const std::optional<ZEQError>& error)
{
    ZEQLog(what + (error ? " " + error->description() : std::string()));
}

// A view of the content area's size, black and transparent, to fade through.
std::shared_ptr<ui::View> makeBlackView(const ui::View& contentArea)
{
    // The origin is 0, 0 because the view is added inside the content area and so uses that area's
    // own coordinates.
    auto black = ui::View::make({0, 0, contentArea.bounds().width(), contentArea.bounds().height()});
    black->setBackgroundColor(ZEQColor::black());
    black->setAlpha(0);
    return black;
}

// The text without its line breaks.
std::string withoutLineBreaks(const std::string& text)
{
    std::string result;
    for (char c : text) {
        // Comparing single bytes is enough in UTF-8, where no byte of a multi-byte character
        // equals a line feed or a carriage return.
        if (c != '\n' && c != '\r')
            result += c;
    }
    return result;
}

// The first `count` characters of the text.
std::string prefixOfCharacters(const std::string& text, std::size_t count)
{
    // The count is in the unit of ui::characterCount, as the title limit is. Cutting by bytes
    // could split a multi-byte character.
    return ui::substring(text, {0, count});
}

} // namespace

// --- The camera in the content area ---

void ZEQDeckViewController::presentCameraWithViewFinderType(int viewFinderType, std::shared_ptr<ZEQThreeButtons> bar)
{
    // One camera at a time: a second request while it opens or is shown (a quick second tap on a
    // cell of the grid) would stack a second capture bar over the first.
    if (m_cameraShown)
        return;
    // Set before the first animation starts, so the test above already holds during the fade.
    // dismissCameraView clears it, and without that call no camera could be opened again.
    m_cameraShown = true;
    ui::View& content = *m_deckContentView;
    // The black view goes in before the camera and so lies under it: the old content fades to
    // black first, then the camera fades in over the black. dismissCameraView adds its black view
    // last, on top of the camera.
    auto black = makeBlackView(content);
    content.addSubview(black);
    ui::View& camera = m_camViewController->view();
    camera.setFrame(content.bounds());
    camera.setAlpha(0);
    content.addSubview(m_camViewController->viewPointer());

    m_camViewController->setViewFinderType(viewFinderType);
    playSound("ButtonUp");
    // The capture bar goes on the stack at once, without waiting for the fade. dismissCameraView
    // takes one bar off, so the two calls have to stay paired.
    pushThreeButtonView(std::move(bar));

    auto weak = weakSelf();
    // The callbacks own the black view but hold the screen weakly, so a pending fade does not keep
    // a closed screen alive up to its completion.
    ui::View::animate(kFadeSeconds, 0, ui::CurveLinear, [black] { black->setAlpha(1); },
                      [weak, black](bool) {
                          auto self = weak.lock();
                          if (!self)
                              return;
                          ui::View::animate(
                              kFadeSeconds, kFadePauseSeconds, ui::CurveLinear, [self] { self->m_camViewController->view().setAlpha(1); },
                              [weak, black](bool) {
                                  black->removeFromSuperview();
                                  if (auto self = weak.lock()) {
                                      // The segment changes only now that the camera is fully
                                      // opaque over the content area, so the switch happens behind
                                      // it.
                                      self->m_descriptionCardsSegmentedControl->setSelectedSegmentIndex(1);
                                      self->toggleSegmentSwitch();
                                  }
                              });
                      });
}

void ZEQDeckViewController::dismissCameraView()
{
    // Cleared before the fade and not after it, so that a new capture can start meanwhile; the
    // completion below reads the flag again to find out whether one did.
    m_cameraShown = false;
    ui::View& content = *m_deckContentView;
    auto black = makeBlackView(content);
    content.addSubview(black);
    popThreeButtonViewWithCompletion();

    auto weak = weakSelf();
    ui::View::animate(kFadeSeconds, 0, ui::CurveLinear, [black] { black->setAlpha(1); }, [weak, black](bool) {
        // A camera opened again while this one faded out stays.
        if (auto self = weak.lock(); self && !self->m_cameraShown)
            self->m_camViewController->view().removeFromSuperview();
        // Fading the black out needs nothing from the screen, so it runs whether or not the screen
        // still exists.
        ui::View::animate(kFadeSeconds, kFadePauseSeconds, ui::CurveLinear, [black] { black->setAlpha(0); },
                          [black](bool) { black->removeFromSuperview(); });
    });
}

void ZEQDeckViewController::closeCardCapturing()
{
    dismissCameraView();
}

void ZEQDeckViewController::closeCoverCapturing()
{
    dismissCameraView();
}

void ZEQDeckViewController::captureNewCardAction()
{
    presentCameraWithViewFinderType(ZEQCamViewFinderTypeCard, m_captureNewCardButtonsView);
}

void ZEQDeckViewController::captureNewCardAction(ZEQCardCollectionViewController&)
{
    captureNewCardAction();
}

void ZEQDeckViewController::captureCardAction(ZEQCardCollectionViewController&)
{
    presentCameraWithViewFinderType(ZEQCamViewFinderTypeCard, m_captureCardButtonsView);
}

void ZEQDeckViewController::captureCoverAction(ZEQCardCollectionViewController&)
{
    // With isOnAirVersion true the cover is not photographed: the deck selector is pushed with
    // this deck instead. The cast gives null when the storyboard returns another kind of
    // controller, and then nothing opens.
    if (!ZEQOnAirHelper::isOnAirVersion()) {
        presentCameraWithViewFinderType(ZEQCamViewFinderTypeCover, m_captureCoverButtonsView);
        return;
    }
    auto picker = std::dynamic_pointer_cast<ZEQDeckSelectorViewController>(
        ui::Storyboard(ZEQMainStoryboardName).instantiateViewControllerWithIdentifier(ZEQDeckSelectorViewController::kStoryboardIdentifier));
    if (!picker || !navigationController())
        return;
    picker->setDeck(m_deck);
    navigationController()->pushViewController(picker, true);
}

// --- Photos from the camera ---

void ZEQDeckViewController::snapPhotoWithShutterOf(const std::shared_ptr<ZEQThreeButtons>& bar, const std::string& noPhotoMessage,
                                                   std::function<void(ZEQImage photo, std::shared_ptr<ui::Button> shutter)> photoTaken)
{
    // The shutter stays disabled from the tap until the photo has been dealt with, so a second tap
    // cannot take another. Without a photo it is enabled again here; with one, photoTaken receives
    // the shutter and has to enable it. A bar may have no middle button, hence the null checks.
    auto shutter = bar->middleButton();
    if (shutter)
        shutter->setEnabled(false);
    auto weak = weakSelf();
    m_camViewController->snapStillImageWithCompletionHandler(
        [weak, shutter, noPhotoMessage, photoTaken](ZEQImage image, std::optional<ZEQError> error) {
            if (!weak.lock())
                return;
            // The image decides, not the error: a null image counts as a failure even when no
            // error comes with it.
            if (image.isNull()) {
                if (shutter)
                    shutter->setEnabled(true);
                ZEQLog(noPhotoMessage);
                if (error)
                    logFailure("Error while capturing still image:", error);
                return;
            }
            photoTaken(image, shutter);
        });
}

void ZEQDeckViewController::captureNewCardButton()
{
    auto weak = weakSelf();
    snapPhotoWithShutterOf(m_captureNewCardButtonsView, "No card image provided by camera.", [weak](ZEQImage photo, auto shutter) {
        if (auto self = weak.lock()) {
            // The camera stays open under the card paper. The shutter comes back when the whole
            // chain in addCardWithImage has ended, with or without an error, so one tap adds one
            // card.
            self->addCardWithImage(photo, [shutter](std::shared_ptr<ZEQCard>, std::optional<ZEQError> error) {
                if (shutter)
                    shutter->setEnabled(true);
                if (error)
                    logFailure("Error adding a card:", error);
            });
        }
    });
}

void ZEQDeckViewController::captureCardButton()
{
    auto weak = weakSelf();
    snapPhotoWithShutterOf(m_captureCardButtonsView, "No card image provided by camera.", [weak](ZEQImage photo, auto shutter) {
        auto self = weak.lock();
        if (!self)
            return;
        // The selected card marks whose photo is being replaced. It is read before it is cleared,
        // because a mark left behind would make the next photo picked from the library replace
        // this card's photo instead of adding a card.
        std::shared_ptr<ZEQCard> card = self->m_cardsViewController->selectedCard();
        self->m_cardsViewController->setSelectedCard(nullptr);
        self->dismissCameraView();
        auto saved = [shutter](std::optional<ZEQError> error) {
            if (shutter)
                shutter->setEnabled(true);
            if (error)
                logFailure("Error while saving card image:", error);
        };
        // The camera is already closing, and saving goes on behind it. With no card selected there
        // is nothing to save, and the handler is called by hand just to enable the shutter.
        if (card)
            card->updateWithImage(photo, saved);
        else
            saved(std::nullopt);
    });
}

void ZEQDeckViewController::captureCoverButton()
{
    auto weak = weakSelf();
    snapPhotoWithShutterOf(m_captureCoverButtonsView, "No cover image provided by camera.", [weak](ZEQImage photo, auto shutter) {
        if (auto self = weak.lock())
            self->updateCoverWithImage(photo, shutter);
    });
}

void ZEQDeckViewController::updateCoverWithImage(ZEQImage image, std::shared_ptr<ui::Button> button)
{
    auto weak = weakSelf();
    // Serves the camera, which passes its shutter, and the image picker, which passes null. On
    // failure the camera stays open with the shutter enabled for another try; on success it closes
    // and the title field takes the keyboard, ready for a name.
    m_deck->updateCustomCoverWithImage(image, [weak, button](std::optional<ZEQError> error) {
        if (button)
            button->setEnabled(true);
        if (error) {
            logFailure("Error while saving cover image:", error);
            return;
        }
        auto self = weak.lock();
        if (!self)
            return;
        self->dismissCameraView();
        self->m_deckTitle->becomeFirstResponder();
    });
}

// Works as a chain in which each step starts in the callback of the one before: the deck makes the
// card, the card gets an empty term, the paper shows it, and its photo is saved. The first error
// ends the chain and goes to the completion together with the card.
void ZEQDeckViewController::addCardWithImage(ZEQImage image,
                                             std::function<void(std::shared_ptr<ZEQCard> card, std::optional<ZEQError> error)> completion)
{
    auto weak = weakSelf();
    // Wraps the completion so that the steps below can report without testing for an empty
    // function, which would throw when called.
    auto finish = [completion](std::shared_ptr<ZEQCard> card, std::optional<ZEQError> error) {
        if (completion)
            completion(std::move(card), std::move(error));
    };
    m_deck->addCardWithCompletionHandler([weak, image, finish](std::shared_ptr<ZEQCard> card, auto, std::optional<ZEQError> error) {
        // A null card ends the chain even without an error, since the later steps call methods on
        // it.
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
                    ZEQLogf("%s:%d - TODO: Error handling: Image couldn't be saved to deck.", ZEQ_FUNCTION_NAME.c_str(), __LINE__);
                    finish(card, paperError);
                    return;
                }
                auto self = weak.lock();
                // The paper may have moved on to another card by the time this runs, and a card
                // that already has a term needs no typing, so both are checked before the term
                // field opens. The photo is saved either way.
                if (self && self->m_cardViewController->card() == card && card->localizedTerm().empty())
                    self->m_cardViewController->editCardTerm();
                card->updateWithImage(image, [card, finish](std::optional<ZEQError> imageError) { finish(card, imageError); });
            });
        });
    });
}

// --- The photo library ---

void ZEQDeckViewController::showImagePickerForCard()
{
    // The context has to be set before the picker is made: showImagePicker takes the picture size
    // from it, and the answer to the picker is sorted by it.
    m_imagePickerContext = ZEQImagePickerContextCard;
    showImagePicker();
}

void ZEQDeckViewController::showImagePickerForCover()
{
    m_imagePickerContext = ZEQImagePickerContextCover;
    showImagePicker();
}

void ZEQDeckViewController::showImagePicker()
{
    m_imagePickerController = ui::ImagePickerController::make();
    // The photo is decoded at the size it is stored at: a card's photo at its stored height, the
    // cover's to fill the photo's place in the cover.
    const double scale = ui::Screen::main().scale();
    // The sizes are in points and the picture in pixels, hence the scale: 100 points on a screen
    // of scale 2 are 200 pixels. For a card the width is 0, so the height alone sets the size.
    if (m_imagePickerContext == ZEQImagePickerContextCover)
        m_imagePickerController->setPictureSizeToFill(ZEQSize{ZEQDeckCustomCoverTemplateViewController::kPhotoWidth * scale,
                                                              ZEQDeckCustomCoverTemplateViewController::kPhotoHeight * scale});
    else
        m_imagePickerController->setPictureSizeToFill(ZEQSize{0, ZEQDeckStoredCardPhotoHeight * scale});
    // This controller owns the picker, so the picker gets only a weak reference back; two shared
    // ones would keep both alive.
    m_imagePickerController->setDelegate(std::weak_ptr<ui::ImagePickerControllerDelegate>(weakSelf().lock()));
    m_imagePickerController->setAllowsEditing(true);
    presentViewController(m_imagePickerController, true);
}

void ZEQDeckViewController::imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                                               const ui::ImagePickerInfo& info)
{
    // Editing is allowed in the picker, so an edited picture wins; the original serves when there
    // is none.
    const ZEQImage image = info.editedImage.isNull() ? info.originalImage : info.editedImage;
    auto weak = weakSelf();
    if (m_imagePickerContext == ZEQImagePickerContextCover) {
        // The update waits until the picker has gone, because it ends by giving the keyboard to
        // the title field on the screen underneath. No shutter was pressed, hence the null button.
        picker.dismissViewControllerAnimated(true, [weak, image] {
            if (auto self = weak.lock())
                self->updateCoverWithImage(image, nullptr);
        });
        // Cleared after the last use of `picker`, a plain reference that does not itself keep the
        // picker alive.
        m_imagePickerController = nullptr;
        return;
    }
    if (m_imagePickerContext == ZEQImagePickerContextCard) {
        // A selected card means its photo is replaced; without one the photo becomes a new card.
        // Replacing starts the save at once and closes the camera after the picker, while a new
        // card waits for the picker to leave, since it comes out on the paper.
        if (std::shared_ptr<ZEQCard> card = m_cardsViewController->selectedCard()) {
            m_cardsViewController->setSelectedCard(nullptr);
            card->updateWithImage(image, [](std::optional<ZEQError> error) {
                if (error)
                    logFailure("Error adding a card:", error);
            });
            picker.dismissViewControllerAnimated(true, [weak] {
                if (auto self = weak.lock())
                    self->dismissCameraView();
            });
        } else {
            // The camera stays open underneath; closing the card paper closes it.
            picker.dismissViewControllerAnimated(true, [weak, image] {
                if (auto self = weak.lock()) {
                    self->addCardWithImage(image, [](std::shared_ptr<ZEQCard>, std::optional<ZEQError> error) {
                        if (error)
                            logFailure("Error adding a card:", error);
                    });
                }
            });
        }
        m_imagePickerController = nullptr;
        return;
    }
    picker.dismissViewControllerAnimated(true);
    m_imagePickerController = nullptr;
}

void ZEQDeckViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker)
{
    picker.dismissViewControllerAnimated(true);
    m_imagePickerController = nullptr;
}

// --- The card paper ---

void ZEQDeckViewController::userDidSelectCard(const std::shared_ptr<ZEQCard>& card, ZEQImage image, std::function<void()> completion)
{
    // The caller's completion takes no error, so it runs in the same way whether the paper came
    // out or the card could not be shown.
    showCardOnPaper(card, std::move(image), [completion](std::optional<ZEQError>) {
        if (completion)
            completion();
    });
}

void ZEQDeckViewController::showCardOnPaper(const std::shared_ptr<ZEQCard>& card, ZEQImage image,
                                            std::function<void(std::optional<ZEQError> error)> completion)
{
    auto weak = weakSelf();
    // The order matters: the card view is filled first, then becomes the current paper, and only
    // then moves out, so a failure leaves the paper and the bar as they were. If the screen is
    // gone, the completion runs with whatever `error` holds, which may be nothing.
    m_cardViewController->configureWithCard(card, std::move(image), [weak, completion](std::optional<ZEQError> error) {
        auto self = weak.lock();
        if (error || !self) {
            if (completion)
                completion(error);
            return;
        }
        self->m_paperSlot->setCurrentPaper(self->m_cardViewController);
        // The completion waits for the bar, not for the paper, which starts its 0.4 second slide
        // just below.
        self->pushThreeButtonView(self->m_shareDeckButtonsView, [completion](bool) {
            if (completion)
                completion(std::nullopt);
        });
        self->m_paperSlot->movePaperToPosition(ZEQPaperPositionMax, true, kCardPaperOutSeconds, ui::CurveEaseOut);
    });
}

// The card paper out at its full length shows the photo above the bar, and the term under it
// behind the bar; while the term is typed the paper rises until its field clears the bar.
void ZEQDeckViewController::cardTermEditingDidBegin(const std::shared_ptr<ZEQCard>&)
{
    const ui::View& paper = m_cardViewController->view();
    const ui::Rect field = m_cardViewController->cardTermTextField().frame();
    // The bottom edge is worked out from the paper's full length instead of its present place, so
    // the result is right even while the paper is still sliding out.
    const double paperBottom = m_paperSlot->slotTop() + m_paperSlot->paperMaxPosition() + ZEQPaperSlotOverlap;
    const double fieldBottom = paperBottom - (paper.bounds().height() - field.maxY());
    const double barTop = m_buttonsView->frame().minY();
    // With the paper's bottom at 500, a height of 400 and the field ending at 370, the field ends
    // at 500 - (400 - 370) = 470. A bar starting at 440 needs a lift of 470 + 8 - 440 = 38; one
    // starting at 480 gives -2, which becomes 0.
    m_paperSlot->setPaperLift(std::max(0.0, fieldBottom + kTermAboveBar - barTop), true);
}

// With a card given, the grid scrolls to it after closing; the overload without one leaves the
// grid where it is.
void ZEQDeckViewController::closeCardSharing(const std::shared_ptr<ZEQCard>& card)
{
    closeCardSharingWithSender(card);
}

void ZEQDeckViewController::closeCardSharing()
{
    closeCardSharingWithSender(nullptr);
}

void ZEQDeckViewController::closeCardSharingWithSender(const std::shared_ptr<ZEQCard>& card)
{
    // While the term is being edited, ending the editing saves it and comes back here with the card.
    if (m_cardViewController->stopEditingCardTerm())
        return;
    m_paperSlot->tugOffPaperWithCompletion();
    auto weak = weakSelf();
    popThreeButtonViewWithCompletion([weak, card](bool) {
        auto self = weak.lock();
        if (!self)
            return;
        // A card added from the camera has its share bar on top of the capture bar. Once the share
        // bar is popped, the capture bar is last again, which tells that the camera is still open;
        // dismissCameraView then pops that bar as well. The test has to wait for the pop, as
        // before it the share bar is last.
        if (!self->m_threeButtonsStack.empty() && self->m_threeButtonsStack.back() == self->m_captureNewCardButtonsView)
            self->dismissCameraView();
        if (!card)
            return;
        // A card without a place in the grid has no index path, and the grid then stays still.
        if (auto indexPath = self->m_cardsViewController->indexPathForCard(card))
            self->m_cardsViewController->collectionView().scrollToItemAtIndexPath(*indexPath, ui::CollectionViewScrollPosition::CenteredVertically,
                                                                                  true);
    });
}

void ZEQDeckViewController::saveDeckButton()
{
    std::shared_ptr<ZEQCard> card = m_cardViewController->card();
    if (!card || !card->imageURL())
        return;
    // The saved bar, its sound and the paper's leaving wait for the album to take the photo; a
    // failure keeps the save bar and says why.
    auto weak = weakSelf();
    ZEQPhotoLibrary::saveImageAtPathToSavedPhotosAlbum(*card->imageURL(), [weak](std::optional<std::string>, std::optional<ZEQError> error) {
        auto self = weak.lock();
        if (!self)
            return;
        if (error) {
            ZEQ_LOG_ERROR(*error);
            ui::AlertView::showWithTitle("The Photo Was Not Saved", error->localizedDescription, std::string("OK"), {}, nullptr);
            return;
        }
        // The saved bar takes the place of the share bar instead of going on top of it, so the
        // single pop in closeCardSharing still clears the card's bar.
        self->exchangeThreeButtonsViewWith(self->m_sharedDeckButtonsView, [weak](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            self->playSound("IAPComplete");
            NSThread::runInMainAfterDelay(kSavedBarSeconds, [weak] {
                if (auto self = weak.lock())
                    self->closeCardSharing();
            });
        });
    });
}

void ZEQDeckViewController::removeCard()
{
    std::shared_ptr<ZEQCard> card = m_cardViewController->card();
    // A term being typed goes with the card: the hidden field must not keep the keys, whose
    // return would close a paper that is already gone.
    m_cardViewController->abandonCardTermEditing();
    auto weak = weakSelf();
    // The card is deleted only after the paper has left, so the paper does not show a deleted card
    // on its way out.
    m_paperSlot->tugOffPaperWithCompletion([weak, card](bool) {
        auto self = weak.lock();
        if (self && card)
            self->m_deck->deleteCard(card, nullptr);
    });
    // Only the card's own bar goes. If the card came from the camera, the capture bar is on top
    // again and the camera stays open for another photo.
    popThreeButtonViewWithCompletion();
}

// --- The title field ---

bool ZEQDeckViewController::textFieldShouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range, const std::string& replacement)
{
    // This test has to come before the one for pasted text, which would strip the line feed and
    // leave the field in editing.
    if (replacement == "\n") {
        ui::endEditing(textField, false);
        return false;
    }
    if (replacement.find('\n') != std::string::npos || replacement.find('\r') != std::string::npos) {
        // A pasted text goes in without its line breaks, cut to what the title can take.
        const std::string& current = textField.text();
        // The range may reach past the end of the text, so it is clamped before the unsigned
        // subtraction. With 39 characters of which 2 are replaced, 37 are kept and 3 fit: "ab\ncd"
        // goes in as "abc".
        const std::size_t kept = ui::characterCount(current) - std::min(range.length, ui::characterCount(current));
        const std::size_t room = kept >= kMaximumTitleLength ? 0 : kMaximumTitleLength - kept;
        std::string inserted = prefixOfCharacters(withoutLineBreaks(replacement), room);
        textField.setText(ui::replacingCharacters(current, range, inserted));
        // The caret goes behind the inserted text: a paste of 3 characters at 37 leaves it at 40.
        // Returning false afterwards keeps the field from inserting the original paste as well.
        textField.setSelectedRange({range.location + ui::characterCount(inserted), 0});
        return false;
    }
    const std::size_t length = ui::characterCount(textField.text());
    // Adding before subtracting keeps the unsigned sum from wrapping: 40 characters with 3
    // replaced by 2 give 42 - 3 = 39.
    return length + ui::characterCount(replacement) - std::min(range.length, length) <= kMaximumTitleLength;
}

bool ZEQDeckViewController::textFieldShouldReturn(ui::TextField& textField)
{
    // Nothing is stored here; the title is stored when the field reports that its editing has
    // ended.
    ui::endEditing(textField, false);
    return false;
}

void ZEQDeckViewController::textFieldDidEndEditing(ui::TextField& textField)
{
    const std::string title = textField.text();
    const std::string current = m_deck->localizedTitle();
    // A title of spaces alone is no title: the deck keeps its own.
    const bool blank = title.find_first_not_of(" \t") == std::string::npos;
    if (blank || title == current) {
        textField.setText(current);
        fitDeckTitleFont();
        return;
    }
    // The font is fitted to the typed title at once, without waiting for the deck to store it.
    fitDeckTitleFont();
    auto weak = weakSelf();
    m_deck->updateCustomCoverWithTitle(title, [weak](std::optional<ZEQError> error) {
        if (error)
            ZEQ_LOG_ERROR(*error);
        auto self = weak.lock();
        if (!self)
            return;
        ui::CollectionView& grid = self->m_cardsViewController->collectionView();
        const ui::IndexPath cover = ui::IndexPath::forItem(0, 0);
        // The cover is the first item of the first section. The counts are checked from the
        // outside in before the cell is asked for, and a cover that has no cell at the moment is
        // not scrolled to.
        if (grid.numberOfSections() > 0 && grid.numberOfItemsInSection(0) > 0 && grid.cellForItemAtIndexPath(cover))
            grid.scrollToItemAtIndexPath(cover, ui::CollectionViewScrollPosition::CenteredVertically, true);
    });
}
