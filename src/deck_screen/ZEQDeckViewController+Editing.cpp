// Editing a custom deck on its deck screen: the camera, the image picker, the card paper and the
// title. Until the editor lands these are stand-ins that only say what was asked.
#include "ZEQDeckViewController.h"

#include "ZEQCamViewController.h"
#include "ZEQCard.h"
#include "ZEQLog.h"
#include "ZEQThreeButtons.h"

void ZEQDeckViewController::captureNewCardAction()
{
    // The log line for this action comes from the presenting method, under that method's name and
    // with the view finder's type.
    presentCameraWithViewFinderType(ZEQCamViewFinderTypeCard, m_captureNewCardButtonsView);
}

void ZEQDeckViewController::closeCardCapturing()
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
}

void ZEQDeckViewController::captureNewCardButton()
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
}

void ZEQDeckViewController::captureCardButton()
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
}

void ZEQDeckViewController::closeCoverCapturing()
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
}

void ZEQDeckViewController::captureCoverButton()
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
}

void ZEQDeckViewController::showImagePickerForCard()
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
}

void ZEQDeckViewController::showImagePickerForCover()
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
}

void ZEQDeckViewController::saveDeckButton()
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
}

void ZEQDeckViewController::removeCard()
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
}

void ZEQDeckViewController::closeCardSharing()
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
}

void ZEQDeckViewController::presentCameraWithViewFinderType(int viewFinderType, std::shared_ptr<ZEQThreeButtons> bar)
{
    ZEQLogf("%s: view finder %d: not yet available", ZEQ_FUNCTION_NAME.c_str(), viewFinderType);
    (void)bar;
}

void ZEQDeckViewController::dismissCameraView()
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
}

void ZEQDeckViewController::showImagePicker()
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
}

void ZEQDeckViewController::addCardWithImage(ZEQImage, std::function<void(std::shared_ptr<ZEQCard> card, std::optional<ZEQError> error)> completion)
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
    // The completion runs before this method returns, with neither a card nor an error. A caller
    // must therefore test the card itself and not take a missing error as success. An empty
    // completion is allowed.
    if (completion)
        completion(nullptr, std::nullopt);
}

// The card collection's form of the action. It drops the sender and takes the same path as the
// button, so a change to captureNewCardAction covers both.
void ZEQDeckViewController::captureNewCardAction(ZEQCardCollectionViewController&)
{
    captureNewCardAction();
}

void ZEQDeckViewController::captureCardAction(ZEQCardCollectionViewController&)
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
}

void ZEQDeckViewController::captureCoverAction(ZEQCardCollectionViewController&)
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
}

void ZEQDeckViewController::userDidSelectCard(const std::shared_ptr<ZEQCard>&, ZEQImage, std::function<void()> completion)
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
    // Called at once, so that a caller waiting for the selection to finish can go on; it may be
    // empty.
    if (completion)
        completion();
}

// The card is not used: both forms of closing end in the method without arguments.
void ZEQDeckViewController::closeCardSharing(const std::shared_ptr<ZEQCard>&)
{
    closeCardSharing();
}

void ZEQDeckViewController::textFieldDidEndEditing(ui::TextField&)
{
    ZEQLogf("%s: not yet available", ZEQ_FUNCTION_NAME.c_str());
}

bool ZEQDeckViewController::textFieldShouldReturn(ui::TextField& textField)
{
    // Return ends the typing by giving up the first responder. The text is not read here.
    textField.resignFirstResponder();
    return true;
}
