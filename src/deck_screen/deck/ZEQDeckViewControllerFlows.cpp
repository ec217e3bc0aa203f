// The deck screen's round and editing actions and the delegate calls of its card grid, card paper,
// title field and image picker: each goes on to the flow that owns it.
#include "ZEQDeckViewController.h"

// --- Rounds, results and the recorded movie ---

void ZEQDeckViewController::playAction()
{
    // The round actions of this group run through m_roundFlow, which makeFlows sets, so makeFlows
    // has to come before the first of them.
    m_roundFlow->playAction();
}
void ZEQDeckViewController::autoPlayAction()
{
    m_roundFlow->autoPlayAction();
}
// The notification serves as a signal alone: its content is dropped and the flow is told without
// it.
void ZEQDeckViewController::displayingResultsDidFinish(const ZEQNotification&)
{
    m_roundFlow->displayingResultsDidFinish();
}
void ZEQDeckViewController::paperOutTimerFired()
{
    m_roundFlow->paperOutTimerFired();
}
void ZEQDeckViewController::presentMovieOnPaper()
{
    m_roundFlow->presentMovieOnPaper();
}
void ZEQDeckViewController::saveRecordedMovieButton()
{
    m_roundFlow->saveRecordedMovieButton();
}
void ZEQDeckViewController::closeRecordedMovieSharing()
{
    m_roundFlow->closeRecordedMovieSharing();
}
void ZEQDeckViewController::playbackRecordedMovieFullscreen()
{
    m_roundFlow->playbackRecordedMovieFullscreen();
}

// --- Editing a custom deck ---

void ZEQDeckViewController::captureNewCardAction()
{
    // makeFlows sets m_editingFlow as well, after the paper slot it works on. It must stand before
    // a bar button, the card grid or the slot calls into this group.
    m_editingFlow->captureNewCardAction();
}
// For the flow, closing the card camera and closing the cover camera are the same step: both end
// in dismissCameraView. They are two actions here because barActions binds a separate entry to
// each.
void ZEQDeckViewController::closeCardCapturing()
{
    m_editingFlow->dismissCameraView();
}
void ZEQDeckViewController::captureNewCardButton()
{
    m_editingFlow->captureNewCardButton();
}
void ZEQDeckViewController::captureCardButton()
{
    m_editingFlow->captureCardButton();
}
void ZEQDeckViewController::closeCoverCapturing()
{
    m_editingFlow->dismissCameraView();
}
void ZEQDeckViewController::captureCoverButton()
{
    m_editingFlow->captureCoverButton();
}
void ZEQDeckViewController::showImagePickerForCard()
{
    m_editingFlow->showImagePickerForCard();
}
void ZEQDeckViewController::showImagePickerForCover()
{
    m_editingFlow->showImagePickerForCover();
}
void ZEQDeckViewController::saveDeckButton()
{
    m_editingFlow->saveDeckButton();
}
void ZEQDeckViewController::removeCard()
{
    m_editingFlow->removeCard();
}
// Serves the bar button and the paper slot's pull-off of a card. Neither has a card to hand over,
// so the flow gets null in its place.
void ZEQDeckViewController::closeCardSharing()
{
    m_editingFlow->closeCardSharing(nullptr);
}
// The calling grid is not passed on, since makeFlows has already given the flow
// m_cardsViewController. The call ends in the same flow method as the bar button's overload.
void ZEQDeckViewController::captureNewCardAction(ZEQCardCollectionViewController&)
{
    m_editingFlow->captureNewCardAction();
}
void ZEQDeckViewController::captureCardAction(ZEQCardCollectionViewController&)
{
    m_editingFlow->captureCardAction();
}
void ZEQDeckViewController::captureCoverAction(ZEQCardCollectionViewController&)
{
    m_editingFlow->captureCoverAction();
}

// The image and the completion arrive by value and are moved on, so neither may be used here after
// the call.
void ZEQDeckViewController::userDidSelectCard(const std::shared_ptr<ZEQCard>& card, ZEQImage image, std::function<void()> completion)
{
    m_editingFlow->userDidSelectCard(card, std::move(image), std::move(completion));
}

void ZEQDeckViewController::closeCardSharing(const std::shared_ptr<ZEQCard>& card)
{
    m_editingFlow->closeCardSharing(card);
}

// The picker's calls arrive here because makeFlows names this screen as the flow's pickerDelegate.
void ZEQDeckViewController::imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                                               const ui::ImagePickerInfo& info)
{
    m_editingFlow->imagePickerControllerDidFinishPickingMediaWithInfo(picker, info);
}

void ZEQDeckViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker)
{
    m_editingFlow->imagePickerControllerDidCancel(picker);
}

// --- The title field ---

void ZEQDeckViewController::textFieldDidEndEditing(ui::TextField& textField)
{
    m_titleEditing->textFieldDidEndEditing(textField);
}
bool ZEQDeckViewController::textFieldShouldReturn(ui::TextField& textField)
{
    return m_titleEditing->textFieldShouldReturn(textField);
}

// The field waits for this answer before it takes the typed text, so the result of the title
// editing has to be returned unchanged.
bool ZEQDeckViewController::textFieldShouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range,
                                                                   const std::string& replacement)
{
    return m_titleEditing->textFieldShouldChangeCharactersInRange(textField, range, replacement);
}
