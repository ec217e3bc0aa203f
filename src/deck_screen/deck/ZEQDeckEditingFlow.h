#pragma once

// Editing a custom deck on its deck screen: the camera in the content area and its three capture
// bars, the photo library, and the card paper with its bars. The deck screen makes
// one when its view loads and passes its editing actions and the delegate calls of the card grid,
// the card paper and the image picker on to it. Main thread only.

#include "UIImagePickerController.h"
#include "ZEQError.h"
#include "ZEQImage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ZEQCamViewController;
class ZEQCard;
class ZEQCardCollectionViewController;
class ZEQCardViewController;
class ZEQDeck;
class ZEQDeckBarStack;
class ZEQPaperSlot;
class ZEQThreeButtons;
namespace ui {
class Button;
class NavigationController;
class View;
class ViewController;
}

// What a photo picked from the library is for.
enum ZEQImagePickerContext : int {
    ZEQImagePickerContextCard = 0,
    ZEQImagePickerContextCover = 1,
};

class ZEQDeckEditingFlow : public std::enable_shared_from_this<ZEQDeckEditingFlow> {
    struct Key {};

public:
    static constexpr double kSavedBarSeconds = 1.0;

    // What editing needs of the deck screen.
    struct Parts {
        std::shared_ptr<ZEQDeck> deck;
        std::shared_ptr<ZEQDeckBarStack> bars;
        std::shared_ptr<ZEQPaperSlot> paperSlot;
        std::shared_ptr<ZEQCamViewController> camera;
        std::shared_ptr<ZEQCardCollectionViewController> cards;
        std::shared_ptr<ZEQCardViewController> cardPaper;
        // The content area the camera fades into, and the title field over the back image.
        std::shared_ptr<ui::View> contentView;
        std::shared_ptr<ui::View> titleField;
        // Answers the image picker.
        std::weak_ptr<ui::ImagePickerControllerDelegate> pickerDelegate;
        // The content area switches to the card grid.
        std::function<void()> showCards;
        // Presents the image picker over the deck screen.
        std::function<void(std::shared_ptr<ui::ViewController>)> present;
        // The navigation the Da Rud deck picker is pushed on.
        std::function<ui::NavigationController*()> navigation;
    };

    static std::shared_ptr<ZEQDeckEditingFlow> make(Parts parts);
    ZEQDeckEditingFlow(Key, Parts parts);

    // --- The camera ---
    void captureNewCardAction();
    void captureCardAction();
    void captureCoverAction();
    void presentCameraWithViewFinderType(int viewFinderType, std::shared_ptr<ZEQThreeButtons> bar);
    void dismissCameraView();
    void captureNewCardButton();
    void captureCardButton();
    void captureCoverButton();
    void addCardWithImage(ZEQImage image, std::function<void(std::shared_ptr<ZEQCard> card, std::optional<ZEQError> error)> completion);

    // --- The photo library ---
    void showImagePickerForCard();
    void showImagePickerForCover();
    void showImagePicker();
    ZEQImagePickerContext imagePickerContext() const { return m_imagePickerContext; }
    const std::shared_ptr<ui::ImagePickerController>& imagePickerController() const { return m_imagePickerController; }
    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker, const ui::ImagePickerInfo& info);
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker);

    // --- The card paper ---
    void userDidSelectCard(const std::shared_ptr<ZEQCard>& card, ZEQImage image, std::function<void()> completion);
    // `card`: the card whose paper closes (its cell is scrolled to), or none.
    void closeCardSharing(const std::shared_ptr<ZEQCard>& card);
    void saveDeckButton();
    void removeCard();

private:
    // Takes a photo with the bar's shutter off meanwhile. Without a photo the shutter comes back
    // and the message is logged; with one, `photoTaken` gets it and turns the shutter on again.
    void snapPhotoWithShutterOf(const std::shared_ptr<ZEQThreeButtons>& bar, const std::string& noPhotoMessage,
                                std::function<void(ZEQImage photo, std::shared_ptr<ui::Button> shutter)> photoTaken);
    void fadeInCamera(const std::shared_ptr<ui::View>& black);
    void updateCoverWithImage(ZEQImage image, std::shared_ptr<ui::Button> button);
    double cardTermLiftAboveBar() const;
    void showCardOnPaper(const std::shared_ptr<ZEQCard>& card, ZEQImage image,
                         std::function<void(std::optional<ZEQError> error)> completion);
    void photoForSelectedCardPicked(ui::ImagePickerController& picker, const ZEQImage& image);
    void deckSaved();

    Parts m_parts;
    // From the request to show the camera until the request to close it.
    bool m_cameraShown = false;
    ZEQImagePickerContext m_imagePickerContext = ZEQImagePickerContextCard;
    std::shared_ptr<ui::ImagePickerController> m_imagePickerController;
};
